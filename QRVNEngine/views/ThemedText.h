#pragma once
// A run of verbatim text in a theme text style and colour token, drawn by the widget itself:
// the colour is resolved while painting, so an appearance change repaints it in the new value
// and the widget keeps no colour. It wraps at word boundaries when its width is short of the
// text (height for width), or stays on one line when made single-line. The text sits inside
// the contents margins, which its sizes include.

#include "views/QRVNTheme.h"

#include <QString>
#include <QWidget>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !singleLine_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int flags() const;
    QSize withMargins(QSize text) const;

    QString text_;
    const ThemeColor* color_; // a QRVNTheme token, resolved while painting
    bool singleLine_ = false;
};

} // namespace qrvn
