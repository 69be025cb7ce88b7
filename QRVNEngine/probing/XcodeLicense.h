#pragma once
// Xcode's licence agreement: the check that asks xcodebuild, what Xcode's and the system's
// property lists record about the agreement (the evidence), the fallback judgement from them,
// the agreement's text, and the recogniser of a rejected Mac password.
//
// Operations that take a path take the developer directory that `xcode-select -p` printed,
// trimmed. Files are read through the FileSystemOperating service; nothing here throws.

#include "services/FileSystemOperating.h"
#include "services/ProcessRunning.h"
#include "support/Clock.h"
#include "support/Guarded.h"
#include "support/RawValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

// The app bundle that contains the path: the pieces of the path up to and including the first
// that ends in ".app" ("/Applications/Xcode.app" for a path below it); nothing when no piece does.
std::optional<std::string> enclosingAppPath(std::string_view path);

struct XcodeLicense {
    // What `xcodebuild -license check` answered: exit 0, exit 69, anything else or no exit in time.
    enum class CheckVerdict { accepted, refused, cantTell };

    // How reading Xcode's system preferences file went.
    enum class PreferencesState { absent, unreadable, read };

    // What was read about the selected Xcode's licence; a field is absent when its file could
    // not be read or lacks the key.
    struct Evidence {
        std::optional<std::string> xcodeVersion;  // Info.plist CFBundleShortVersionString
        std::optional<std::string> xcodeBuild;    // version.plist ProductBuildVersion
        std::optional<std::string> licenseID;     // LicenseInfo.plist licenseID
        std::optional<std::string> licenseType;   // LicenseInfo.plist licenseType
        std::optional<std::string> licenseAgreed; // the preferences' agreement value
        PreferencesState preferencesState = PreferencesState::absent;
        std::optional<std::int32_t> checkExit; // the preceding licence check; -1 on time-out

        bool operator==(const Evidence&) const = default;
    };

    // The answer of the licence check.
    struct CheckResult {
        CheckVerdict verdict = CheckVerdict::cantTell;
        std::int32_t exitStatus = -1; // -1 when the check ran into its time limit
        std::string output;           // standard output and standard error, as lines
        bool operator==(const CheckResult&) const = default;
    };

    // The latest evidence, shared between the probe, the licence remedy and the workflow
    // controller. Every read copies it and every write replaces it under the lock.
    class EvidenceRecord {
    public:
        std::optional<Evidence> latest() const { return latest_.get(); }
        void setLatest(std::optional<Evidence> evidence) { latest_.set(std::move(evidence)); }

        // The one process-wide record, created empty on first use.
        static const std::shared_ptr<EvidenceRecord>& shared();

    private:
        Guarded<std::optional<Evidence>> latest_; // the lock and the latest evidence
    };

    static constexpr std::string_view preferencesFile =
        "/Library/Preferences/com.apple.dt.Xcode.plist";
    static constexpr std::string_view checkProgram = "/usr/bin/xcodebuild";

    // The preferences key under which the agreed licence id is recorded:
    // "IDELast" + licence type + "LicenseAgreedTo", the type "GM" when absent or empty.
    static std::string agreementKey(const std::optional<std::string>& licenseType);

    // A developer directory that the check can ask: not empty, no space, not "/", inside an app
    // bundle, existing, and holding "usr/bin/xcodebuild".
    static bool isCheckable(const std::string& path, const FileSystemOperating& fs);

    // Runs "/usr/bin/xcodebuild -license check" with DEVELOPER_DIR set to the path, under the
    // time limit; nothing (and no program run) when the directory is not checkable.
    static std::optional<CheckResult> check(const FileSystemOperating& fs, const std::string& path,
                                            double timeLimitSeconds, ProcessRunning& runner,
                                            std::shared_ptr<Clock> clock = Clock::system());

    // Reads the evidence of the Xcode that contains the path; `checkExit` is copied into it.
    static Evidence readEvidence(const std::string& path, const FileSystemOperating& fs,
                                 std::optional<std::int32_t> checkExit);

    // The fallback judgement when neither the check nor the compiler lookup decided: the
    // preferences do not record the licence id of the Xcode that contains the path.
    static bool preferencesLackAgreement(const std::string& path, const FileSystemOperating& fs);

    // The non-empty lines of the agreement text of the Xcode that contains the path, trimmed of
    // spaces and tabs; empty when there is none or it cannot be loaded.
    static std::vector<std::string> licenseLines(const std::optional<std::string>& path,
                                                 const FileSystemOperating& fs);

    // Whether the output of a step run with administrator rights shows a rejected password
    // (and not a cancelled dialog).
    static bool passwordWasRejected(std::string_view text);
};

std::ostream& operator<<(std::ostream& os, XcodeLicense::CheckVerdict verdict);
std::ostream& operator<<(std::ostream& os, const XcodeLicense::Evidence& evidence);

template <> struct RawValues<XcodeLicense::PreferencesState> {
    using E = XcodeLicense::PreferencesState;
    static constexpr std::array<std::pair<E, std::string_view>, 3> table{{
        {E::absent, "absent"},
        {E::unreadable, "unreadable"},
        {E::read, "read"},
    }};
};

} // namespace qrvn
