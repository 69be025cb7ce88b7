// Agreeing to Xcode's licence as root, then checking the selected Xcode again and recording what
// was found for the later screens and telemetry.

#include "homebrew/PackageInstallHelpers.h"
#include "runner/PrivilegedCommand.h"
#include "runner/SetupRemediationRunner.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qrvn {

namespace {

using Event = SetupRemediationRunner::Event;

constexpr const char* passwordPrompt = "Accepting Xcode's license needs your Mac password.";
constexpr const char* failurePrefix = "Couldn't agree to Xcode's license: ";
// The check's limit when the runner holds none that can bound a wait.
constexpr double defaultLicenseCheckTimeout = 10.0;

double boundedCheckTimeout(double seconds) {
    return std::isfinite(seconds) && seconds >= 0 ? seconds : defaultLicenseCheckTimeout;
}

} // namespace

void SetupRemediationRunner::acceptXcodeLicense(const Continuation& continuation,
                                                CancellableProcess& step) const {
    if (step.isCanceled()) {
        continuation.send(Event::canceled()); // a cancelled step starts nothing
        continuation.finish();
        return;
    }
    std::optional<PrivilegedSession> session;
    try {
        session.emplace(PrivilegedExecutor{.fs = fs}.prepare(passwordPrompt));
    } catch (const std::exception& error) {
        continuation.send(Event::output(failurePrefix + std::string(error.what())));
        continuation.send(Event::completed(-1));
        continuation.finish();
        return;
    }

    // No introductory line: the dialog says what is happening.
    const auto run = runPrivilegedCommand(*process, {"/usr/bin/xcodebuild", "-license", "accept"},
                                          session->environment(), step, continuation);

    std::vector<Event> last;
    if (run.startFailure) {
        last = {Event::output(failurePrefix + *run.startFailure), Event::completed(-1)};
    } else if (step.isCanceled() ||
               (run.exitStatus != 0 && isPasswordFailure(run.lowercasedOutput))) {
        last = {Event::canceled()}; // the evidence stays as it was
    } else if (run.exitStatus != 0) {
        last = {Event::completed(run.exitStatus)};
    } else if (const auto folder = readSelectedDeveloperFolder(*process); !folder) {
        last = {Event::completed(0)}; // nothing to check: the agreement itself went through
    } else {
        const auto check = XcodeLicense::check(
            *fs, *folder, boundedCheckTimeout(licenseCheckTimeout), *process, clock);
        if (enclosingAppPath(*folder) && licenseEvidence) {
            licenseEvidence->setLatest(XcodeLicense::readEvidence(
                *folder, *fs,
                check ? std::optional<std::int32_t>(check->exitStatus) : std::nullopt));
        }
        std::int32_t exitCode = 0;
        if (check && check->verdict == XcodeLicense::CheckVerdict::refused) {
            const std::string_view text = check->output;
            for (std::size_t start = 0; start <= text.size();) {
                const auto end = std::min(text.find('\n', start), text.size());
                const auto piece = text.substr(start, end - start);
                if (!trimmedSpacesAndTabs(piece).empty())
                    last.push_back(Event::output(std::string(piece)));
                start = end + 1;
            }
            exitCode = 1;
        }
        last.push_back(Event::completed(exitCode));
    }
    session.reset(); // before the stream ends: a reader that saw the end finds nothing left
    continuation.sendAll(last);
    continuation.finish();
}

} // namespace qrvn
