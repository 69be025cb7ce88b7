#pragma once
// The page of a full-window screen: a title, an optional Markdown explainer and the screen's own
// content in one column that scrolls, on the paper colour, with either the caller's bottom bar
// or a footer of help links (an explainer video and a guide-site article) below it.
//
// The column is at most kColumnWidth wide, kTopSpace below the top, the page margin (26 below a
// width of 940, else 48) from the sides, kBottomSpace above the bottom, its items kItemSpacing
// apart, and at least as tall as the visible area, so a short page keeps its content at the
// top. The margins follow the width live. All text on the page is selectable. The page is no
// keyboard stop of its own: Tab goes from control to control.

#include "views/FeldrakeLinks.h"
#include "views/QRVNTheme.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QScrollArea;
class QBoxLayout;

class QVBoxLayout;

namespace qrvn {

class CrayonWrap;
class HelpLinkFocus;

class ScreenScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWideWidth = 940;
    static constexpr int kNarrowMargin = 26;
    static constexpr int kWideMargin = 48;
    static constexpr int kColumnWidth = 660;
    static constexpr int kTopSpace = 44;
    static constexpr int kBottomSpace = 26;
    static constexpr int kItemSpacing = 20;

    struct Options {
        QString title;
        // The larger (34-point) title; otherwise the 30-point screen title.
        bool largeTitle = false;
        // Inline Markdown; empty leaves the explainer out.
        QString explainer;
        std::optional<QString> titleAccessibilityIdentifier;
        std::optional<QString> explainerAccessibilityIdentifier;
        // The footer's article; none: the edition's troubleshooting page.
        std::optional<QUrl> articleURL;
        bool showsArticleLink = false;
        std::optional<QUrl> videoURL;
        // The caller's bar of controls; when given it replaces the footer. The scaffold owns it.
        QWidget* bottomBar = nullptr;
        // The page's own actions. They follow the content in the column while the whole page
        // fits the window; on a page taller than that they are pinned in a strip under the
        // scrolling column (above the footer, which still shows), so a long page never hides
        // the way on. Placed again whenever the page or the window changes size. The scaffold
        // owns them.
        QWidget* pinnedActions = nullptr;
    };

    // The horizontal page margin for a page `width` wide.
    static int pageMargin(double width);

    // `content` is the screen's own body; the scaffold owns it.
    ScreenScaffold(Options options, QWidget* content, LinkServices links,
                   QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    // Nothing when the explainer is empty.
    QLabel* explainerLabel() const { return explainer_; }
    QWidget* content() const { return content_; }
    QWidget* column() const { return column_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Nothing when there is a bottom bar or neither link.
    QWidget* footer() const { return footer_; }
    // The strip that holds the caller's bottom bar; nothing without one.
    QWidget* bottomBarStrip() const { return bottomBarStrip_; }
    // The strip that keeps the page's own actions in view; none without them, hidden while
    // they follow the content.
    QWidget* pinnedActionsStrip() const { return pinnedStrip_; }
    // Whether the page's actions are pinned under the page now.
    bool actionsPinned() const;
    // The footer's video link ("help-video-link"); nothing without one.
    HelpLinkFocus* videoLink() const { return videoLink_; }
    // The footer's article link; nothing without one.
    FeldrakeLink* articleLink() const { return articleLink_; }

    // Opens the footer's video: reports "video_link_opened" after consent, then opens it.
    void openVideo();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyMargins();
    // Pins the page's actions when the page overflows, else puts them after the content.
    void placeActions();
    void applyColors();
    // Sets `label` up as the page's text in `style` and `format`.
    static QLabel* makeText(QLabel* label, const QString& text, const TextStyle& style,
                            Qt::TextFormat format);

    Options options_;
    LinkServices links_;
    QLabel* title_ = nullptr;
    QLabel* explainer_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* page_ = nullptr;
    QBoxLayout* pageLayout_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* footer_ = nullptr;
    QBoxLayout* footerLayout_ = nullptr;
    QWidget* bottomBarStrip_ = nullptr;
    QBoxLayout* bottomBarLayout_ = nullptr;
    QWidget* pinnedStrip_ = nullptr;
    QBoxLayout* pinnedLayout_ = nullptr;
    QBoxLayout* columnLayout_ = nullptr;
    bool placementQueued_ = false;
    HelpLinkFocus* videoLink_ = nullptr;
    FeldrakeLink* articleLink_ = nullptr;
};

// A vertical stack on `widget` for a screen's content: no margins, `spacing` between items,
// items kept at the top left.
QVBoxLayout* contentStack(QWidget* widget, int spacing);

} // namespace qrvn
