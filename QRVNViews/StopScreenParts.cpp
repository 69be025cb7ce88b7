/*
 * Builds the page of a stop screen and handles its links. stopScreenContent stacks the
 * introduction, the links and the Quit button, and stopScreenPage puts such content into a
 * scaffold that fills the screen. A click or key press on a TextLink hands its address to the
 * callback it was built with. openStopScreenLink can serve as that callback: it finds the link by
 * its address, reports it and opens it. Matching rebuilds each address from path and article base,
 * so both sides need the same base.
 */
#include "views/StopScreenParts.h"

#include "model/ProductConfig.h"
#include "telemetry/TelemetryEvents.h"
#include "views/CrayonButton.h"
#include "views/QRVNTheme.h"
#include "views/ThemedText.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qrvn {

StopScreenFlags& StopScreenFlags::shared() {
    // Built on the first call and kept until the process ends, so all callers share one set of
    // flags.
    static StopScreenFlags flags;
    return flags;
}

const StopScreenLink* matchingStopScreenLink(const std::vector<StopScreenLink>& links,
                                             const std::string& articleBase, const QUrl& url) {
    // The result points into `links`, so it is good only while that vector lives unchanged. When
    // two links share an address, the first wins.
    for (const auto& link : links)
        if (QUrl(QString::fromStdString(articleAddress(articleBase, link.path))) == url)
            return &link;
    return nullptr;
}

void openStopScreenLink(const std::vector<StopScreenLink>& links, const char* eventName,
                        const LinkServices& services, const QUrl& url) {
    // An address built from another article base finds no match here: it is still opened, but no
    // event is sent.
    if (const auto* link =
            matchingStopScreenLink(links, ProductConfig::current().urls.articleBase, url))
        TelemetryEvents::send(eventName, {{"link", JSONValue::string(link->rawValue)}});
    // Without an opener the event above has still been sent. The fully encoded form
    // percent-encodes spaces and non-ASCII characters.
    if (services.opener)
        services.opener->open(url.toString(QUrl::FullyEncoded).toStdString());
}

TextLink::TextLink(const QString& title, QUrl address, std::function<void(const QUrl&)> onActivate,
                   QWidget* parent)
    : QWidget(parent), title_(title), address_(std::move(address)),
      onActivate_(std::move(onActivate)) {
    setFont(QRVNTheme::body.font());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The fixed size keeps the clickable area to the text; if a layout stretched the widget, the
    // blank space beside the title would take clicks too.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Appearance::shared().repaintOnChange(this);
}

void TextLink::activate() {
    if (onActivate_)
        onActivate_(address_);
}

QSize TextLink::sizeHint() const {
    const QFontMetrics metrics(font());
    // Two spare pixels beyond the text: a title 120 wide gives a widget 122 wide.
    return {metrics.horizontalAdvance(title_) + 2, metrics.height()};
}

void TextLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(QRVNTheme::blue.resolved(Appearance::shared().scheme()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, title_);
    // The widget paints itself without a style, so it must draw its own sign of keyboard focus.
    if (hasFocus()) {
        QPen pen(QRVNTheme::blue.resolved(Appearance::shared().scheme()), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
}

void TextLink::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the link and released outside it does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

void TextLink::keyPressEvent(QKeyEvent* event) {
    // Return is the main key and Enter the one on the keypad.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* stopScreenContent(const QString& introduction, const std::vector<StopScreenLink>& links,
                           const std::string& articleBase, const QString& quitIdentifier,
                           std::function<void(const QUrl&)> onLink, std::function<void()> quit) {
    // The widget has no parent yet, so the caller must give it one or delete it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* block = new QVBoxLayout;
    block->setSpacing(10);
    block->addWidget(new ThemedText(introduction, QRVNTheme::body, QRVNTheme::ink));
    for (const auto& link : links) {
        // Each link gets its own copy of `onLink`; moving it here would leave the links after the
        // first without a handler.
        auto* widget = new TextLink(
            link.title, QUrl(QString::fromStdString(articleAddress(articleBase, link.path))),
            onLink);
        widget->setObjectName(link.identifier);
        block->addWidget(widget, 0, Qt::AlignLeft);
    }
    column->addLayout(block);

    auto* quitButton =
        new CrayonButton(QObject::tr("Quit"), CrayonButton::Style::primary,
                         CrayonButton::Size::regular, true, std::nullopt, std::move(quit));
    quitButton->setObjectName(quitIdentifier);
    column->addWidget(quitButton, 0, Qt::AlignLeft);
    return content;
}

ScreenScaffold* stopScreenPage(QWidget* screen, const QString& title, const QString& explainer,
                               const QString& titleIdentifier, QWidget* content,
                               LinkServices links) {
    auto* scaffold = new ScreenScaffold(
        ScreenScaffold::Options{
            .title = title,
            .largeTitle = true,
            .explainer = explainer,
            .titleAccessibilityIdentifier = titleIdentifier,
            .explainerAccessibilityIdentifier = std::nullopt,
            .articleURL = std::nullopt,
            .showsArticleLink = false,
            .videoURL = std::nullopt,
        },
        content, std::move(links));
    // The layout belongs to `screen`, which must not have one already. Adding the scaffold makes
    // `screen` its parent, and so its owner.
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);
    return scaffold;
}

} // namespace qrvn
