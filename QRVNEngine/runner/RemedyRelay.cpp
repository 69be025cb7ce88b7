/*
 * Holds helpers shared by remedies: a BrewRunner filled from the runner's own services, a relay
 * that makes sure a stream ends with a result, and the wording of download progress.
 */
#include "downloads/AdoptiumAPI.h"
#include "runner/SetupRemediationRunner.h"

#include <charconv>

namespace qrvn {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;

BrewRunner Runner::brewRunner(bool administrator) const {
    BrewRunner runner;
    runner.brewPath = brewPath.value_or(std::filesystem::path{});
    runner.process = process;
    runner.http = http;
    runner.fs = fs;
    runner.executor = PrivilegedExecutor{fs};
    runner.adoptium = std::make_shared<const AdoptiumAPI>(AdoptiumAPI{http});
    runner.timing = BrewRunner::Timing{2.0, 15.0, 3.0, 300.0};
    runner.isAdministrator = administrator;
    runner.clock = clock;
    runner.architecture = architecture;
    return runner;
}

bool RelayEnding::send(Event event) {
    // Both events count as an ending, so finish adds nothing after a cancel.
    if (event.as<Event::Completed>() || event.as<Event::Canceled>())
        ended_ = true;
    return out_.send(std::move(event));
}

void RelayEnding::finish() {
    // A procedure that returned without a result would leave the reader with none; -1 stands in
    // for it.
    if (!ended_) {
        ended_ = true;
        out_.send(Event::completed(-1));
    }
    out_.finish();
}

namespace {
// One decimal with a point, whatever the process's locale.
std::string megabytes(std::int64_t bytes) {
    char text[64];
    // 1572864 bytes divided by 1048576 gives "1.5".
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(bytes) / 1048576.0,
                                   std::chars_format::fixed, 1);
    return std::string(text, end.ptr);
}
} // namespace

std::string downloadProgressLine(std::int64_t bytesReceived,
                                 std::optional<std::int64_t> totalBytes) {
    // A missing or zero total leaves out the "of" part.
    if (totalBytes && *totalBytes > 0)
        return "Downloaded " + megabytes(bytesReceived) + " MB of " + megabytes(*totalBytes) +
               " MB";
    return "Downloaded " + megabytes(bytesReceived) + " MB";
}

} // namespace qrvn
