#pragma once
// The stop screen of a Mac whose macOS is older than 15: why this application cannot set it up,
// the guide to upgrading macOS, and Quit. Shown, it sends "macos_upgrade_required_shown" (with
// the Mac's major version and 15) once per process; opening its link sends
// "macos_upgrade_required_link_opened" with the link's raw value.

#include "views/StopScreenParts.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qrvn {

namespace MacOSUpgradeRequiredCopy {

inline constexpr const char* title = "This app needs macOS 15 Sequoia or later";
inline constexpr const char* introduction =
    "Upgrading macOS is free on every Mac. When it's done, open this app again.";
// "This Mac has macOS <major>. Since September 2026, …"
QString explainer(std::int64_t macOSMajor);

enum class Link { upgrade };
inline constexpr Link allLinks[] = {Link::upgrade};
std::string_view rawValue(Link link);
std::optional<Link> linkFromRawValue(std::string_view raw);
const std::vector<StopScreenLink>& links();

} // namespace MacOSUpgradeRequiredCopy

class MacOSUpgradeRequiredView : public QWidget {
    Q_OBJECT
public:
    MacOSUpgradeRequiredView(std::int64_t macOSMajor, LinkServices services,
                             std::function<void()> quit,
                             StopScreenFlags& flags = StopScreenFlags::shared(),
                             QWidget* parent = nullptr);

    std::int64_t macOSMajor() const { return macOSMajor_; }
    // As AppleSiliconRequiredView::openLink, with this screen's link and event.
    void openLink(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::int64_t macOSMajor_;
    LinkServices services_;
    StopScreenFlags& flags_;
};

} // namespace qrvn
