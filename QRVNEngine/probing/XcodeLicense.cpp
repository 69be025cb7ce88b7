/*
 * Finds out whether the Xcode around a developer directory still waits for its licence, in two
 * independent ways. One runs xcodebuild and maps its exit status to a verdict; the other compares
 * the licence id in Xcode's bundle with the one recorded in the system preferences. Both start
 * from the enclosing app bundle, and file reading goes through helpers that turn a failed read or
 * parse into an empty optional, so callers test for absence instead of catching. The remaining
 * functions load the agreement's text, recognise a rejected password and print values for
 * diagnosis.
 */
#include "probing/XcodeLicense.h"

#include "services/ProcessTimeout.h"
#include "support/PropertyList.h"
#include "support/RTFText.h"
#include "support/Text.h"

#include <cstdlib>
#include <limits>

namespace qrvn {

namespace {

constexpr std::string_view kLicenseInfo = "/Contents/Resources/LicenseInfo.plist";
constexpr std::string_view kInfo = "/Contents/Info.plist";
constexpr std::string_view kVersion = "/Contents/version.plist";
constexpr std::string_view kAgreementText = "/Contents/Resources/en.lproj/License.rtf";
constexpr std::string_view kToolInDeveloperDirectory = "/usr/bin/xcodebuild";
// The one exit status that counts as a refusal; other non-zero statuses leave the question open.
constexpr std::int32_t kRefusedStatus = 69;

// A parsed property list whose root is a dictionary.
class PlistDictionary {
public:
    explicit PlistDictionary(PropertyList root) : root_(std::move(root)) {}

    std::optional<std::string> text(const std::string& key) const {
        return propertyListString(root_.get(), key);
    }

private:
    PropertyList root_;
};

// Reads a property list of any format; nothing when it cannot be read or parsed, or its root is
// not a dictionary.
std::optional<PlistDictionary> readDictionary(const FileSystemOperating& fs,
                                              const std::string& path) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = fs.readData(path);
    } catch (...) {
        return std::nullopt;
    }
    PropertyList root = parsePropertyList(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The null test comes first, so that a failed parse does not reach the node type query.
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    return PlistDictionary(std::move(root));
}

// Passes absence on: a file that could not be read and a key that is missing both come out as an
// empty optional.
std::optional<std::string> textOf(const std::optional<PlistDictionary>& dictionary,
                                  const std::string& key) {
    return dictionary ? dictionary->text(key) : std::nullopt;
}

} // namespace

std::optional<std::string> enclosingAppPath(std::string_view path) {
    std::size_t start = 0;
    // Goes through the path piece by piece. For "/Applications/Xcode.app/Contents/Developer" the
    // pieces are "", "Applications" and "Xcode.app"; the last ends at index 23, and the first 23
    // characters are the bundle path. A final piece without a slash behind it ends at the path's
    // size, so a path that is itself a bundle is found too.
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (hasSuffix(path.substr(start, end - start), ".app"))
            return std::string(path.substr(0, end));
        if (slash == std::string_view::npos)
            return std::nullopt;
        start = slash + 1;
    }
}

const std::shared_ptr<XcodeLicense::EvidenceRecord>& XcodeLicense::EvidenceRecord::shared() {
    // Initialisation of a local static is thread-safe, so callers racing for the first use get the
    // same record.
    static const auto record = std::make_shared<EvidenceRecord>();
    return record;
}

std::string XcodeLicense::agreementKey(const std::optional<std::string>& licenseType) {
    // An absent or empty type gives "IDELastGMLicenseAgreedTo", while the type "Beta" gives
    // "IDELastBetaLicenseAgreedTo".
    const std::string type = licenseType && !licenseType->empty() ? *licenseType : "GM";
    return "IDELast" + type + "LicenseAgreedTo";
}

bool XcodeLicense::isCheckable(const std::string& path, const FileSystemOperating& fs) {
    // The tests on the text come first, so a path that fails them costs no file access.
    return !path.empty() && path.find(' ') == std::string::npos && path != "/" &&
           enclosingAppPath(path) && fs.fileExists(path) &&
           fs.fileExists(path + std::string(kToolInDeveloperDirectory));
}

std::optional<XcodeLicense::CheckResult>
XcodeLicense::check(const FileSystemOperating& fs, const std::string& path, double timeLimitSeconds,
                    ProcessRunning& runner, std::shared_ptr<Clock> clock) {
    if (!isCheckable(path, fs))
        return std::nullopt;
    // The path goes to the program through its environment only, never through a shell.
    Environment environment = currentEnvironment();
    // Overrides the selected directory for this run only; the rest of the current environment is
    // passed on unchanged.
    environment["DEVELOPER_DIR"] = path;
    const auto run = runProcessWithTimeout(runner, std::string(checkProgram), {"-license", "check"},
                                           environment, timeLimitSeconds, std::move(clock));
    if (!run.finished)
        return CheckResult{CheckVerdict::cantTell, -1, run.output};
    // Status 0 accepts and 69 refuses. A status such as 1 may have another reason, so it becomes
    // cantTell and the caller can turn to other signs.
    const CheckVerdict verdict = run.status == 0                ? CheckVerdict::accepted
                                 : run.status == kRefusedStatus ? CheckVerdict::refused
                                                                : CheckVerdict::cantTell;
    return CheckResult{verdict, run.status, run.output};
}

XcodeLicense::Evidence XcodeLicense::readEvidence(const std::string& path,
                                                  const FileSystemOperating& fs,
                                                  std::optional<std::int32_t> checkExit) {
    Evidence evidence;
    // Without a bundle the four fields from Xcode's files stay absent, but the preferences are
    // still read, under the "GM" key.
    if (const auto bundle = enclosingAppPath(path)) {
        const auto licenseInfo = readDictionary(fs, *bundle + std::string(kLicenseInfo));
        evidence.licenseID = textOf(licenseInfo, "licenseID");
        evidence.licenseType = textOf(licenseInfo, "licenseType");
        evidence.xcodeVersion =
            textOf(readDictionary(fs, *bundle + std::string(kInfo)), "CFBundleShortVersionString");
        evidence.xcodeBuild =
            textOf(readDictionary(fs, *bundle + std::string(kVersion)), "ProductBuildVersion");
    }
    const std::string preferences(preferencesFile);
    // Existence is tested separately because readDictionary answers a missing file and a broken
    // one alike.
    if (!fs.fileExists(preferences)) {
        evidence.preferencesState = PreferencesState::absent;
    } else if (const auto dictionary = readDictionary(fs, preferences)) {
        evidence.preferencesState = PreferencesState::read;
        // The key depends on the licence type, so LicenseInfo.plist has to be read before this
        // line.
        evidence.licenseAgreed = dictionary->text(agreementKey(evidence.licenseType));
    } else {
        evidence.preferencesState = PreferencesState::unreadable;
    }
    evidence.checkExit = checkExit;
    return evidence;
}

bool XcodeLicense::preferencesLackAgreement(const std::string& path,
                                            const FileSystemOperating& fs) {
    const auto bundle = enclosingAppPath(path);
    if (!bundle)
        return false;
    const auto licenseInfo = readDictionary(fs, *bundle + std::string(kLicenseInfo));
    const auto licenseID = textOf(licenseInfo, "licenseID");
    // With no id to compare, nothing can be said to lack, so the answer is false.
    if (!licenseID || licenseID->empty())
        return false;
    const auto preferences = readDictionary(fs, std::string(preferencesFile));
    // Preferences that are missing or unreadable count as holding no agreement.
    if (!preferences)
        return true;
    // licenseInfo holds a value here, since the non-empty licence id above came out of it.
    const auto agreed = preferences->text(agreementKey(licenseInfo->text("licenseType")));
    // The ids must match exactly: an agreement recorded for an earlier id does not cover an Xcode
    // that carries a new one.
    return !agreed || *agreed != *licenseID;
}

std::vector<std::string> XcodeLicense::licenseLines(const std::optional<std::string>& path,
                                                    const FileSystemOperating& fs) {
    if (!path)
        return {};
    const auto bundle = enclosingAppPath(*path);
    if (!bundle)
        return {};
    std::vector<std::uint8_t> bytes;
    try {
        bytes = fs.readData(*bundle + std::string(kAgreementText));
    } catch (...) {
        return {};
    }
    const auto text = plainTextFromRTF(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!text)
        return {};
    std::vector<std::string> lines;
    for (const auto& piece : splitLines(*text)) {
        auto line = trimmedSpacesAndTabs(piece);
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

bool XcodeLicense::passwordWasRejected(std::string_view text) {
    const std::string lower = lowercased(text);
    // A sign of cancelling outweighs the rejection: text holding both "incorrect password attempt"
    // and "(-128)" yields false.
    return contains(lower, "incorrect password attempt") && !contains(lower, "user canceled") &&
           !contains(lower, "(-128)");
}

std::ostream& operator<<(std::ostream& os, XcodeLicense::CheckVerdict verdict) {
    switch (verdict) {
    case XcodeLicense::CheckVerdict::accepted:
        return os << "accepted";
    case XcodeLicense::CheckVerdict::refused:
        return os << "refused";
    case XcodeLicense::CheckVerdict::cantTell:
        return os << "cantTell";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const XcodeLicense::Evidence& evidence) {
    // Serves the text fields and the numeric exit status alike, so a status of 69 prints as
    // checkExit="69" and a missing one as checkExit=absent.
    auto field = [&os](const char* name, const auto& value) {
        os << name << '=';
        if (value)
            os << '"' << *value << '"';
        else
            os << "absent";
        os << ' ';
    };
    os << "Evidence{";
    field("xcodeVersion", evidence.xcodeVersion);
    field("xcodeBuild", evidence.xcodeBuild);
    field("licenseID", evidence.licenseID);
    field("licenseType", evidence.licenseType);
    field("licenseAgreed", evidence.licenseAgreed);
    os << "preferencesState=" << evidence.preferencesState << ' ';
    field("checkExit", evidence.checkExit);
    return os << '}';
}

} // namespace qrvn
