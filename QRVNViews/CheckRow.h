#pragma once
// One row of a picker: a check box beside a title, an optional subtitle and an optional
// detail, the whole row one button. A click or Space runs the action; the row is disabled
// (drawn normally, but it takes neither) when it is unavailable or has no action. A checked row
// reports itself checked and selected to assistive technology. While focus came from the
// keyboard, the ring goes around the whole row (control radius 7).
//
// Geometry as for every crayon control (CrayonGeometry.h). Children: "checkBox", "checkTitle",
// "checkSubtitle", and the detail, named by `detailAccessibilityIdentifier` ("checkDetail"
// without one).

#include "views/CrayonGeometry.h"
#include "views/CrayonPaint.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace qrvn {

class FocusRingOverlay;
class ThemedText;

class CheckRow : public QAbstractButton {
    Q_OBJECT
public:
    enum class State { unchecked, checked, unavailable };
    enum class Detail { normal, caution };

    struct Content {
        State state = State::unchecked;
        QString title = {};
        std::optional<QString> subtitle = std::nullopt;
        std::optional<QString> detail = std::nullopt;
        Detail detailStyle = Detail::normal;
        std::optional<QString> detailAccessibilityIdentifier = std::nullopt;
        bool fillWidth = false;
        std::function<void()> action = nullptr;
    };

    static constexpr double kFocusRadius = 7;
    static constexpr int kBoxSize = 24;
    // Between the control's edge and its box and texts, where the focus ring is drawn.
    static constexpr int kRingClearance = 3;
    static constexpr int kTextSpacing = 12;
    // From the widget's leading edge to its texts, for lines set under the title.
    static constexpr int kTitleInset = kRingMargin + kRingClearance + kBoxSize + kTextSpacing;

    explicit CheckRow(Content content, QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }
    State state() const { return content_.state; }

    QRect controlRect() const;
    bool focusRingShown() const { return keyboardFocus_.ringShown(*this); }
    // What assistive technology is told: checked and selected only when checked.
    bool reportsChecked() const { return content_.state == State::checked; }

    ThemedText* detailText() const { return detail_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Content content_;
    QWidget* box_;
    ThemedText* title_;
    ThemedText* subtitle_;
    ThemedText* detail_;
    FocusRingOverlay* ring_;
    KeyboardFocus keyboardFocus_;
};

// Draws the check box of a row in `state` into `box`: "✓" in paper on green when checked,
// empty on the card (unchecked) or on the disabled fill (unavailable), corners of 7, an ink
// outline.
void paintCheckBox(QPainter& painter, const QRectF& box, CheckRow::State state, ColorScheme scheme);

} // namespace qrvn
