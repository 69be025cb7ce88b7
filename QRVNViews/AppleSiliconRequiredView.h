#pragma once
// The stop screen of a Mac with an Intel processor: why this application cannot set it up,
// guide links with which the user can go on alone (Apple's Command Line Tools, MacPorts), and
// Quit. Shown, it sends "apple_silicon_required_shown" once per process; opening one of its
// links sends "apple_silicon_required_link_opened" with the link's raw value.

#include "views/StopScreenParts.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qrvn {

namespace AppleSiliconRequiredCopy {

inline constexpr const char* title = "This app needs a Mac with Apple Silicon";
inline constexpr const char* explainer =
    "This Mac has an Intel processor. Since September 2026, Homebrew, the tool these apps use "
    "to install software, can't be installed on Intel Macs. So this app can't set up this Mac.";
inline constexpr const char* introduction =
    "You can still set up this Mac yourself with these guides:";

enum class Link { clt, macports };
inline constexpr Link allLinks[] = {Link::clt, Link::macports};
std::string_view rawValue(Link link);
std::optional<Link> linkFromRawValue(std::string_view raw);
// Every link's raw value, title, path under the article base and object name, in order.
const std::vector<StopScreenLink>& links();

} // namespace AppleSiliconRequiredCopy

class AppleSiliconRequiredView : public QWidget {
    Q_OBJECT
public:
    // `quit` is the shell's termination request; `flags` the process's shown flags.
    AppleSiliconRequiredView(LinkServices services, std::function<void()> quit,
                             StopScreenFlags& flags = StopScreenFlags::shared(),
                             QWidget* parent = nullptr);

    // What opening one of the screen's links does: the link event for an address of one of its
    // links (built from the current article base), then the address opened in every case.
    void openLink(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    LinkServices services_;
    StopScreenFlags& flags_;
};

} // namespace qrvn
