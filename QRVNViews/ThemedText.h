#pragma once
// A run of verbatim text in a theme text style and colour token, drawn by the widget itself:
// the colour is resolved while painting, so an appearance change repaints it in the new value
// and the widget keeps no colour. It wraps at word boundaries when its width is short of the
// text (height for width), or stays on one line when made single-line. The text sits inside
// the contents margins, which its sizes include.
//
// On a page that allows it (a container marked with `allowTextSelection`), a text outside any
// control (button, link, focusable row) is selectable: the mouse selects, a double click selects
// all, and Copy puts the selection on the clipboard. Anywhere else clicks pass through it to
// the control that holds it.

#include "views/QRVNTheme.h"

#include <QString>
#include <QWidget>

class QTextLayout;

namespace qrvn {

class ThemedText : public QWidget {
    Q_OBJECT
public:
    // `color` (and the token of setColor) is a QRVNTheme token, kept by reference.
    ThemedText(const QString& text, const TextStyle& style, const ThemeColor& color,
               QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const ThemeColor& color() const { return *color_; }
    void setColor(const ThemeColor& color);
    void setSingleLine(bool singleLine);

    // Whether the text takes the mouse for selecting; decided each time it is shown.
    bool isSelectable() const { return selectable_; }
    QString selectedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !singleLine_; }
    // The baseline of the first line, from the widget's top.
    int firstBaseline() const;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setSelectable(bool selectable);
    // The text laid out in the contents rectangle as the painter wraps it.
    void lay(QTextLayout& layout) const;
    int position(QPointF point) const;
    int flags() const;
    QSize withMargins(QSize text) const;

    QString text_;
    const ThemeColor* color_; // a QRVNTheme token, resolved while painting
    bool singleLine_ = false;
    bool selectable_ = false;
    int anchor_ = 0;
    int cursor_ = 0;
};

// Lets the texts inside `container` (outside its controls) be selected with the mouse.
void allowTextSelection(QWidget* container);

} // namespace qrvn
