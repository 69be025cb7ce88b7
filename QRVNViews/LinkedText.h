#pragma once
// A text with links inside it (rich text or Markdown, word-wrapped), whose links are keyboard
// stops like every other link of the window: Tab walks into the text and from link to link in
// reading order, then on to the next control; the focused link wears the app's focus ring
// (OutsideFocusRing, control radius 4) while focus came from the keyboard; Space opens it
// (`linkActivated`, as a click does) and Return is left to the screen's default action. A text
// without links is no stop. The platform's dotted focus box and its Return are never used.
//
// The text is set with `setLinkedText`, which decides whether the text is a stop.

#include <QLabel>

#include <optional>
#include <vector>

namespace qrvn {

class OutsideFocusRing;

class LinkedText : public QLabel {
    Q_OBJECT
public:
    static constexpr double kLinkRadius = 4;

    explicit LinkedText(QWidget* parent = nullptr);

    // Sets the text (`format`: rich text or Markdown); `selectable` lets the mouse select it.
    void setLinkedText(const QString& text, Qt::TextFormat format, bool selectable = false);

    // The addresses of the text's links, in reading order.
    QStringList links() const;
    // The focused link's index; none while the text does not have focus.
    std::optional<int> focusedLink() const;
    bool focusRingShown() const;
    // Where the focused link is drawn, one rectangle per line it spans, in this widget's
    // coordinates; empty without a focused link.
    QList<QRect> focusedLinkRects() const;

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Link {
        QString href;
        int start;
        int end;
    };
    std::vector<Link> linkRanges() const;

    int focused_ = 0;
    OutsideFocusRing* ring_;
};

} // namespace qrvn
