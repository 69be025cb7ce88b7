#pragma once
// A short monospaced text, such as a command, on an ink-tinted chip with round corners and a
// thin ink outline. The text can be selected with the mouse (a double click selects all) and
// copied with the copy shortcut; the selection is shown on the blue tint.

#include <QString>
#include <QWidget>

namespace qrvn {

class MonoChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 7;
    static constexpr int kVerticalPadding = 2;
    static constexpr double kRadius = 7;
    static constexpr double kOutlineWidth = 1.5;

    explicit MonoChip(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QString selectedText() const;
    void selectAll();
    // Puts the selection on the clipboard; nothing when nothing is selected.
    void copy() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The cursor position in the text nearest to `x` (widget coordinates).
    int positionAt(double x) const;
    double xOf(int position) const;

    QString text_;
    int anchor_ = 0;
    int cursor_ = 0;
};

} // namespace qrvn
