#pragma once
// The design system's button: a flat theme fill, a 2-point outline with round corners, a hard
// shadow that the button sinks onto while pressed (PressLift), and a blue ring while it has
// keyboard focus. Its title is one line at its ideal width: a long title widens the button and
// never wraps. A push button underneath, so a window can make it its default.
//
// Geometry (CrayonGeometry.h): the widget holds the ring margin and the shadow room around the
// drawn control, `controlRect()`. A regular button is 44 points tall; a chip is its text's
// height plus 14.

#include "support/Clock.h"
#include "views/CrayonPaint.h"
#include "views/QRVNTheme.h"

#include <QPoint>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>

namespace qrvn {

class PressLift;

class CrayonButton : public QPushButton {
    Q_OBJECT
public:
    enum class Style { primary, secondary, help, tertiary };
    enum class Size { regular, chip };

    static constexpr int kRegularHeight = 44;
    static constexpr int kChipVerticalPadding = 7;
    static constexpr int kChipHorizontalPadding = 14;
    static constexpr int kRegularHorizontalPadding = 22;
    static constexpr double kFocusRadius = 10;      // the ring's control radius, both sizes
    static constexpr int kPressCancelDistance = 10; // a press that moves further is let go

    // Runs `action` when clicked; `minWidth`, when given, is the narrowest the drawn button is,
    // its title staying at the leading edge.
    CrayonButton(const QString& title, Style style, Size size, bool enabled,
                 std::optional<double> minWidth, std::function<void()> action,
                 QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    Style style() const { return style_; }
    void setStyle(Style style);
    Size size() const { return size_; }
    void setSize(Size size);
    std::optional<double> minWidth() const { return minWidth_; }
    void setMinWidth(std::optional<double> minWidth);
    void setAction(std::function<void()> action);

    // The clock the press effect reads (the system's by default).
    void setClock(std::shared_ptr<Clock> clock);

    // The drawn control at rest, inside the widget.
    QRect controlRect() const;
    // The title's baseline from the widget's top, for the button at its size hint.
    int titleBaseline() const;
    // The press effect, for what it draws now.
    const PressLift& pressLift() const { return *lift_; }
    bool focusRingShown() const { return keyboardFocus_.ringShown(*this); }

    // The shadow the button casts at rest.
    static Shadow restingShadow(Style style, bool enabled);
    static const ThemeColor& fillColor(Style style, bool enabled);
    static const ThemeColor& textColor(Style style, bool enabled);
    static const TextStyle& textStyle(Size size);
    double cornerRadius() const { return size_ == Size::chip ? 9 : 10; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize controlSize() const;
    void refreshGeometry();
    void syncPress();

    QString title_;
    Style style_;
    Size size_;
    std::optional<double> minWidth_;
    std::function<void()> action_;
    PressLift* lift_;
    KeyboardFocus keyboardFocus_;
    bool tracking_ = false; // a mouse press not yet let go
    QPoint pressAt_;
};

} // namespace qrvn
