// The runner's quick questions to Homebrew, and the test of a shell start-up file for
// Homebrew's environment line.
#include "homebrew/BrewCommandRun.h"
#include "homebrew/BrewRunner.h"

#include "support/JSONNesting.h"
#include "support/Text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <exception>

namespace qrvn {

namespace {

using nlohmann::json;

// `brew info` answers nest a few levels; deeper text is refused before it is parsed.
constexpr int kMaxInfoNesting = 64;

constexpr std::string_view kJDKFolder = "/Library/Java/JavaVirtualMachines";

// The error texts by which Homebrew says it knows no such name (exact case).
constexpr std::array<std::string_view, 5> kUnknownNamePhrases{
    "No available formula", "No available cask", "No formulae or casks found", "No formulae found",
    "No casks found"};

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where `needle` (lower-case ASCII) first occurs in `text`, ignoring ASCII letter case.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size())
        return std::string_view::npos;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && asciiLower(text[at + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return at;
    }
    return std::string_view::npos;
}

// The list's elements when every one of them is an object; nothing otherwise.
const json* listOfObjects(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return nullptr;
    for (const auto& element : *found)
        if (!element.is_object())
            return nullptr;
    return &*found;
}

} // namespace

bool BrewRunner::installedVersions(const std::string& name, std::stop_token stop) const {
    const auto environment = currentEnvironment();
    const auto ignore = [](const std::string&) {};
    if (brew::runQuery(*this, {"list", "--versions", "--", name}, environment, ignore, stop)
            .status == 0)
        return true;
    return brew::runQuery(*this, {"list", "--cask", "--", name}, environment, ignore, stop)
               .status == 0;
}

BrewRunner::PackageLookup BrewRunner::lookUpPackage(const std::string& name,
                                                    std::stop_token stop) const {
    auto environment = currentEnvironment();
    environment.erase("HOMEBREW_NO_INSTALL_FROM_API");
    environment["HOMEBREW_NO_AUTO_UPDATE"] = "1";

    std::string all; // every line, joined by "\n", while it fits
    bool anyLine = false;
    bool allCut = false;
    std::vector<std::string> errorLines;
    std::size_t errorBytes = 0;
    const auto run = brew::runQuery(
        *this, {"info", "--json=v2", "--", name}, environment,
        [&](const std::string& line) {
            if (!allCut) {
                if (all.size() + line.size() + 1 > infoOutputLimit) {
                    allCut = true;
                    all.clear();
                } else {
                    if (anyLine)
                        all.push_back('\n');
                    all += line;
                    anyLine = true;
                }
            }
            if ((contains(line, "Error:") || contains(line, "Did you mean")) &&
                errorBytes + line.size() <= infoErrorTextLimit) {
                errorBytes += line.size() + 1;
                errorLines.push_back(line);
            }
        },
        stop);
    if (!run.ended)
        return PackageLookup::undetermined();
    if (run.status == 0)
        // A cut answer is no whole JSON document.
        return PackageLookup::found(!allCut && casksUseInstallerPackage(all));

    const std::string errors = joined(errorLines, "\n");
    bool unknown = false;
    for (const auto phrase : kUnknownNamePhrases)
        unknown = unknown || contains(errors, phrase);
    if (!unknown)
        return PackageLookup::undetermined();
    for (const auto& line : errorLines)
        if (const auto at = findIgnoringCase(line, "did you mean"); at != std::string::npos)
            return PackageLookup::notFound(trimmedSpacesAndTabs(std::string_view(line).substr(at)));
    return PackageLookup::notFound();
}

bool BrewRunner::casksUseInstallerPackage(std::string_view text) {
    if (text.size() > infoOutputLimit || jsonNestsDeeperThan(text, kMaxInfoNesting))
        return false;
    try {
        const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (document.is_discarded() || !document.is_object())
            return false;
        const json* casks = listOfObjects(document, "casks");
        if (!casks)
            return false;
        for (const auto& cask : *casks) {
            const json* artifacts = listOfObjects(cask, "artifacts");
            if (!artifacts)
                continue;
            for (const auto& artifact : *artifacts)
                if (artifact.contains("pkg") || artifact.contains("installer"))
                    return true;
        }
    } catch (const std::exception&) {
        // Damaged or oversized input: no answer but "no".
    }
    return false;
}

bool BrewRunner::hasTemurinJDK(const std::string& token) const {
    const std::string folder(kJDKFolder);
    if (const auto at = token.find('@'); at != std::string::npos && at + 1 < token.size()) {
        const std::string version = token.substr(at + 1);
        // A version names one folder; a "/" in it would name another place.
        if (contains(version, "/"))
            return false;
        return fs->isExecutableFile(folder + "/temurin-" + version + ".jdk/Contents/Home/bin/java");
    }
    std::vector<std::string> entries;
    try {
        entries = fs->contentsOfDirectory(folder);
    } catch (const std::exception&) {
        return false;
    }
    for (const auto& entry : entries)
        if (hasPrefix(entry, "temurin-") && hasSuffix(entry, ".jdk") &&
            fs->isExecutableFile(folder + "/" + entry + "/Contents/Home/bin/java"))
            return true;
    return false;
}

bool hasBrewShellenvLine(std::string_view text, std::string_view brewPath, bool acceptsBareBrew) {
    static constexpr std::string_view bare = "brew shellenv";
    const std::string called = std::string(brewPath) + " shellenv";
    for (const auto& rawLine : splitLines(text)) {
        const std::string line = trimmedSpacesAndTabs(rawLine);
        if (hasPrefix(line, "#"))
            continue;
        if (!brewPath.empty() && contains(line, called))
            return true;
        if (!acceptsBareBrew)
            continue;
        // An occurrence right after "/" is a `brew` called by some other path.
        for (auto at = line.find(bare); at != std::string::npos; at = line.find(bare, at + 1))
            if (at == 0 || line[at - 1] != '/')
                return true;
    }
    return false;
}

} // namespace qrvn
