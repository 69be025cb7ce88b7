/*
 * Makes the links of a rich text label reachable by keyboard by reading them from the label's own
 * QTextDocument instead of keeping a list. `linkRanges` turns the document into character ranges,
 * `focused_` is an index into them, and `focusedLinkRects` maps the chosen range to the rectangles
 * that the focus ring asks for. Tab, focus and text changes move or clamp `focused_` and then
 * update the ring. Since ranges are read afresh on each use, the index has to be clamped whenever
 * the text changes.
 */
#include "views/LinkedText.h"

#include "views/OutsideFocusRing.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace qrvn {

namespace {

// The document the label draws, laid out at the width it draws it (the label lays it out
// lazily, while painting).
QTextDocument* drawnDocument(const QLabel& label) {
    (void)label.sizeHint(); // fills the document from the text
    // Null when the label has created no document. `linkRanges` then reports no links, and with no
    // links there is no focused link, so `focusedLinkRects` returns before it would use the
    // pointer.
    auto* document = label.findChild<QTextDocument*>();
    // Line breaks depend on this width. Without it the rectangles could be computed for a
    // different wrapping than the one painted; the comparison avoids a needless new layout.
    if (document && label.wordWrap() && document->textWidth() != label.contentsRect().width())
        document->setTextWidth(label.contentsRect().width());
    return document;
}

} // namespace

LinkedText::LinkedText(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setOpenExternalLinks(false);
    // The ring calls back for the rectangles instead of storing them, so a `refresh()` is enough
    // after a change of text, size or link.
    ring_ = OutsideFocusRing::attach(this, kLinkRadius, [this] { return focusedLinkRects(); });
}

// The order matters: the text has to be in place before its links are counted, and the count
// decides the focus policy and the valid range of `focused_`.
void LinkedText::setLinkedText(const QString& text, Qt::TextFormat format, bool selectable) {
    setTextFormat(format);
    setText(text);
    Qt::TextInteractionFlags flags = Qt::LinksAccessibleByMouse;
    if (selectable)
        flags |= Qt::TextSelectableByMouse;
    setTextInteractionFlags(flags);
    // After the flags, which set a policy of their own.
    const auto count = static_cast<int>(linkRanges().size());
    setFocusPolicy(count > 0 ? Qt::StrongFocus : selectable ? Qt::ClickFocus : Qt::NoFocus);
    // Keeps the index valid for the new text: index 3 with two links left becomes 1, and with no
    // links the upper bound is max(-1, 0), so it becomes 0.
    focused_ = std::clamp(focused_, 0, std::max(count - 1, 0));
    ring_->refresh();
}

std::vector<LinkedText::Link> LinkedText::linkRanges() const {
    std::vector<Link> links;
    const QTextDocument* document = drawnDocument(*this);
    if (!document)
        return links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            // Positions count characters from the start of the document, with `end` exclusive.
            // Fragments 5–9 and 9–12 with the same address become one link 5–12; the same address
            // again at 15 is a separate stop.
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A link drawn in several formats is several fragments, one after the other.
            if (!links.empty() && links.back().href == format.anchorHref() &&
                links.back().end == start)
                links.back().end = end;
            else
                links.push_back({format.anchorHref(), start, end});
        }
    }
    return links;
}

QStringList LinkedText::links() const {
    QStringList hrefs;
    for (const auto& link : linkRanges())
        hrefs.append(link.href);
    return hrefs;
}

std::optional<int> LinkedText::focusedLink() const {
    if (!hasFocus() || linkRanges().empty())
        return std::nullopt;
    return focused_;
}

bool LinkedText::focusRingShown() const {
    return !ring_->ringRects().isEmpty();
}

// Walks the blocks the link touches and, in each, the laid-out lines, cutting the link's range to
// each line. A link that wraps once therefore gives two rectangles.
QList<QRect> LinkedText::focusedLinkRects() const {
    const auto index = focusedLink();
    if (!index)
        return {};
    QTextDocument* document = drawnDocument(*this);
    const Link link = linkRanges().at(std::size_t(*index));
    const QPointF origin = contentsRect().topLeft();
    QList<QRect> rects;
    for (QTextBlock block = document->findBlock(link.start);
         block.isValid() && block.position() < link.end; block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF blockOrigin =
            document->documentLayout()->blockBoundingRect(block).topLeft() + origin;
        const int from = link.start - block.position();
        const int to = link.end - block.position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            // Both ranges exclude their end, so a line that merely touches the link's edge is
            // skipped and adds no empty rectangle.
            if (lineEnd <= from || lineStart >= to)
                continue;
            const double left = line.cursorToX(std::max(from, lineStart));
            const double right = line.cursorToX(std::min(to, lineEnd));
            const QRectF run(left, line.y(), right - left, line.height());
            rects.append(run.translated(blockOrigin).toAlignedRect());
        }
    }
    return rects;
}

bool LinkedText::focusNextPrevChild(bool next) {
    // From link to link inside the text, then on to the next control. After a click the first
    // Tab shows which link has the focus.
    if (hasFocus() && !ring_->shown() && !linkRanges().empty()) {
        // Focus stays where it is: this key press just picks the first link, or the last when
        // walking backwards, and reveals the ring.
        focused_ = next ? 0 : static_cast<int>(linkRanges().size()) - 1;
        ring_->showFromKeyboard();
        return true;
    }
    if (hasFocus()) {
        // With three links and `focused_` at 1, Tab goes to 2; from 2 the target 3 is out of
        // range, as -1 is when going back from 0, and focus leaves the label. Returning true tells
        // Qt the key was used here.
        const int target = focused_ + (next ? 1 : -1);
        if (target >= 0 && target < static_cast<int>(linkRanges().size())) {
            focused_ = target;
            ring_->refresh();
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next); // the label's own walk needs keyboard links
}

void LinkedText::focusInEvent(QFocusEvent* event) {
    const int count = static_cast<int>(linkRanges().size());
    // Entering backwards starts at the last link and entering with Tab at the first. Other
    // reasons, such as a click or the window becoming active, keep the earlier index. With no
    // links, `count - 1` is -1 and the clamp below lifts it to 0.
    if (event->reason() == Qt::BacktabFocusReason)
        focused_ = count - 1;
    else if (event->reason() == Qt::TabFocusReason)
        focused_ = 0;
    focused_ = std::clamp(focused_, 0, std::max(count - 1, 0));
    QLabel::focusInEvent(event);
    ring_->refresh();
}

void LinkedText::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
        // Only a link the ring shows: a click on the text leaves no link chosen.
        if (const auto index = focusedLink(); index && ring_->shown()) {
            // Emits the same signal as a click on the link, so the receiver needs no separate
            // keyboard path.
            event->accept();
            emit linkActivated(linkRanges().at(std::size_t(*index)).href);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An ignored key event travels on to the parent widget; returning here also keeps QLabel
        // from handling the key itself.
        event->ignore(); // the screen's default action
        return;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void LinkedText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    ring_->refresh(); // the lines wrap anew
}

} // namespace qrvn
