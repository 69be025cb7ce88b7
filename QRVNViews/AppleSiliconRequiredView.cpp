/*
 * Builds the stop screen for Intel Macs from fixed copy and a small link table, leaving the layout
 * to the shared stop-screen helpers. A chosen link comes back through openLink, which hands on the
 * same table so that the telemetry event can be matched to its link. Showing the widget is
 * reported once, through a flag kept outside it.
 */
#include "views/AppleSiliconRequiredView.h"

#include "model/ProductConfig.h"
#include "telemetry/TelemetryEvents.h"

namespace qrvn {

namespace AppleSiliconRequiredCopy {

std::string_view rawValue(Link link) {
    return link == Link::clt ? "clt" : "macports";
}

// Matches exactly, case included: "macports" gives Link::macports, while "MacPorts" or an empty
// string gives nullopt.
std::optional<Link> linkFromRawValue(std::string_view raw) {
    for (Link link : allLinks)
        if (rawValue(link) == raw)
            return link;
    return std::nullopt;
}

const std::vector<StopScreenLink>& links() {
    // The raw values are literals here and must agree with rawValue(), so a link renamed in one
    // place has to be renamed in the other.
    static const std::vector<StopScreenLink> all{
        {"clt", "Install Apple's Command Line Tools (free developer tools)", "commandlinetools/4",
         "apple-silicon-link-clt"},
        {"macports", "Install MacPorts, a software installer that works on Intel Macs",
         "homebrew/macports", "apple-silicon-link-macports"},
    };
    return all;
}

} // namespace AppleSiliconRequiredCopy

AppleSiliconRequiredView::AppleSiliconRequiredView(LinkServices services,
                                                   std::function<void()> quit,
                                                   StopScreenFlags& flags, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), flags_(flags) {
    setObjectName(QStringLiteral("apple-silicon-screen"));
    setScreenID(this, QStringLiteral("apple_silicon_required"));
    auto* content = stopScreenContent(
        QString::fromUtf8(AppleSiliconRequiredCopy::introduction),
        AppleSiliconRequiredCopy::links(), ProductConfig::current().urls.articleBase,
        QStringLiteral("apple-silicon-quit"), [this](const QUrl& url) { openLink(url); },
        std::move(quit));
    stopScreenPage(this, QString::fromUtf8(AppleSiliconRequiredCopy::title),
                   QString::fromUtf8(AppleSiliconRequiredCopy::explainer),
                   QStringLiteral("apple-silicon-required"), content, services_);
}

void AppleSiliconRequiredView::openLink(const QUrl& url) {
    openStopScreenLink(AppleSiliconRequiredCopy::links(), "apple_silicon_required_link_opened",
                       services_, url);
}

void AppleSiliconRequiredView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag belongs to the StopScreenFlags passed in, so showing this view again, or a second
    // view on the same flags, sends nothing more.
    if (!flags_.appleSiliconShown) {
        flags_.appleSiliconShown = true;
        TelemetryEvents::send("apple_silicon_required_shown", {});
    }
}

} // namespace qrvn
