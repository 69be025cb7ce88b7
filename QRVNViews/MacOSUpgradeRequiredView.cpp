/*
 * Shows a stop screen for a Mac whose macOS version is too old, with an explanation, a link to
 * upgrade instructions and a quit action. The constructor hands the texts and the link table to
 * the shared stop screen helpers, and a click on a link comes back through `openLink`, which
 * passes the same table on. The first showing is reported once, tracked in flags that the caller
 * supplies.
 */
#include "views/MacOSUpgradeRequiredView.h"

#include "model/ProductConfig.h"
#include "telemetry/TelemetryEvents.h"

namespace qrvn {

namespace MacOSUpgradeRequiredCopy {

// For 13 the text begins "This Mac has macOS 13. Since September 2026".
QString explainer(std::int64_t macOSMajor) {
    return QStringLiteral("This Mac has macOS ") + QString::number(macOSMajor) +
           QStringLiteral(". Since September 2026, Homebrew, the tool these apps use to install "
                          "software, no longer supports that version.");
}

std::string_view rawValue(Link) {
    return "upgrade";
}

// Compares with each link's raw value, so unknown or empty text gives no link instead of a
// default.
std::optional<Link> linkFromRawValue(std::string_view raw) {
    for (Link link : allLinks)
        if (rawValue(link) == raw)
            return link;
    return std::nullopt;
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid.
const std::vector<StopScreenLink>& links() {
    static const std::vector<StopScreenLink> all{
        {"upgrade", "How to upgrade macOS", "macos/upgrade", "macos-upgrade-link"},
    };
    return all;
}

} // namespace MacOSUpgradeRequiredCopy

MacOSUpgradeRequiredView::MacOSUpgradeRequiredView(std::int64_t macOSMajor, LinkServices services,
                                                   std::function<void()> quit,
                                                   StopScreenFlags& flags, QWidget* parent)
    : QWidget(parent), macOSMajor_(macOSMajor), services_(std::move(services)), flags_(flags) {
    // `services` has been moved from by now, so the body has to use `services_`.
    setObjectName(QStringLiteral("macos-upgrade-screen"));
    setScreenID(this, QStringLiteral("macos_upgrade_required"));
    auto* content = stopScreenContent(
        QString::fromUtf8(MacOSUpgradeRequiredCopy::introduction),
        MacOSUpgradeRequiredCopy::links(), ProductConfig::current().urls.articleBase,
        QStringLiteral("macos-upgrade-quit"), [this](const QUrl& url) { openLink(url); },
        std::move(quit));
    stopScreenPage(this, QString::fromUtf8(MacOSUpgradeRequiredCopy::title),
                   MacOSUpgradeRequiredCopy::explainer(macOSMajor),
                   QStringLiteral("macos-upgrade-required"), content, services_);
}

void MacOSUpgradeRequiredView::openLink(const QUrl& url) {
    openStopScreenLink(MacOSUpgradeRequiredCopy::links(), "macos_upgrade_required_link_opened",
                       services_, url);
}

void MacOSUpgradeRequiredView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget appears, so the flag is what limits the report to
    // the first showing.
    if (!flags_.macOSUpgradeShown) {
        flags_.macOSUpgradeShown = true;
        TelemetryEvents::macOSUpgradeRequiredShown(macOSMajor_);
    }
}

} // namespace qrvn
