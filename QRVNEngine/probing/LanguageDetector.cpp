/*
 * Decides who owns a language's runtime by testing fixed paths in a set order and returning at the
 * first hit. The order within each language is therefore the rule: moving a check changes the
 * answer on a Mac where several tools are installed. Some checks ask only that a path exists,
 * others that a folder has entries, so that an empty folder does not count as an installation.
 * statusNote then turns the finding into text without looking at the disk again.
 */
#include "probing/LanguageDetector.h"

#include "configuration/ToolFootprints.h"
#include "support/Text.h"

#include <algorithm>
#include <vector>

namespace qrvn {

namespace {

constexpr const char* javaVirtualMachines = "/Library/Java/JavaVirtualMachines";

// The JDK folder's entries; none when it cannot be listed.
std::optional<std::vector<std::string>> jdkEntries(const FileSystemOperating& fs) {
    try {
        return fs.contentsOfDirectory(javaVirtualMachines);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Counts only names ending in ".jdk", so other files in the folder do not matter; with
// temurinOnly, "temurin-21.jdk" passes and "zulu-21.jdk" does not. A folder that could not be
// listed gives false.
bool anyEntry(const std::optional<std::vector<std::string>>& entries, bool temurinOnly) {
    if (!entries)
        return false;
    return std::any_of(entries->begin(), entries->end(), [&](const std::string& name) {
        return hasSuffix(name, ".jdk") && (!temurinOnly || hasPrefix(name, "temurin-"));
    });
}

} // namespace

// The path must not start with a slash: joining an absolute path would replace the home folder
// instead of extending it.
bool LanguageDetector::homePathExists(std::string_view relativePath) const {
    return fs->fileExists((fs->homeDirectory() / relativePath).string());
}

bool LanguageDetector::homeDirectoryHasEntries(std::string_view relativePath) const {
    try {
        return !fs->contentsOfDirectory((fs->homeDirectory() / relativePath).string()).empty();
    } catch (const std::exception&) {
        return false;
    }
}

RuntimeFinding LanguageDetector::detect(QRVNLanguage language) const {
    // Takes absolute paths, unlike the two home folder helpers.
    auto anyExists = [&](std::initializer_list<const char*> paths) {
        return std::any_of(paths.begin(), paths.end(),
                           [&](const char* path) { return fs->fileExists(path); });
    };
    using F = RuntimeFinding;
    switch (language) {
    case QRVNLanguage::python:
        if (homeDirectoryHasEntries(".local/share/uv/python"))
            return F::alreadySetUp("uv");
        if (homeDirectoryHasEntries(".pyenv/versions"))
            return F::managedElsewhere("pyenv");
        if (homePathExists(".asdf/installs/python"))
            return F::managedElsewhere("asdf");
        // Either of the two folder names is enough; both are reported under the same owner.
        if (homePathExists("miniconda3") || homePathExists("anaconda3"))
            return F::managedElsewhere("conda");
        // Plain copies come last, because a python3 may be present here alongside a version
        // manager that was already ruled out above.
        if (anyExists({"/opt/homebrew/bin/python3", "/usr/local/bin/python3", "/usr/bin/python3"}))
            return F::oldSystemVersion();
        return F::notFound();
    case QRVNLanguage::node:
        if (miseHasInstalls(*fs, "node"))
            return F::alreadySetUp("mise");
        if (homeDirectoryHasEntries(".nvm/versions/node"))
            return F::managedElsewhere("nvm");
        if (homePathExists(".volta/bin/node"))
            return F::managedElsewhere("volta");
        if (homePathExists(".asdf/installs/nodejs"))
            return F::managedElsewhere("asdf");
        // Two possible data folders are tried, and mere existence is enough for either.
        if (homePathExists(".local/share/fnm") || homePathExists("Library/Application Support/fnm"))
            return F::managedElsewhere("fnm");
        if (anyExists({"/opt/homebrew/bin/node", "/usr/local/bin/node"}))
            return F::oldSystemVersion();
        return F::notFound();
    case QRVNLanguage::java:
        // Tested ahead of the Temurin folders, so a Mac that has both is reported as managed
        // elsewhere and not as already set up.
        if (homePathExists(".varnock/bin/varnock") ||
            anyExists({"/opt/homebrew/bin/varnock", "/usr/local/bin/varnock"}))
            return F::managedElsewhere("Varnock");
        if (anyEntry(jdkEntries(*fs), true))
            return F::alreadySetUp("Temurin");
        if (homeDirectoryHasEntries(".sdkman/candidates/java"))
            return F::managedElsewhere("SDKMAN");
        if (homeDirectoryHasEntries(".jenv/versions"))
            return F::managedElsewhere("jenv");
        // Temurin folders have already returned above, so a hit here is normally a JDK from
        // another vendor. The folder is listed a second time for this check.
        if (anyEntry(jdkEntries(*fs), false))
            return F::oldSystemVersion();
        return F::notFound();
    case QRVNLanguage::ruby:
        if (miseHasInstalls(*fs, "ruby"))
            return F::alreadySetUp("mise");
        if (homeDirectoryHasEntries(".rbenv/versions"))
            return F::managedElsewhere("rbenv");
        if (homeDirectoryHasEntries(".rvm/rubies"))
            return F::managedElsewhere("rvm");
        if (homeDirectoryHasEntries(".rubies"))
            return F::managedElsewhere("chruby");
        if (homePathExists(".asdf/installs/ruby"))
            return F::managedElsewhere("asdf");
        if (anyExists({"/opt/homebrew/opt/ruby/bin/ruby", "/usr/bin/ruby"}))
            return F::oldSystemVersion();
        return F::notFound();
    case QRVNLanguage::rust:
        // Either a toolchain folder with entries or the compiler in the cargo folder is
        // sufficient.
        if (homeDirectoryHasEntries(".rustup/toolchains") || homePathExists(".cargo/bin/rustc"))
            return F::alreadySetUp("rustup");
        if (anyExists({"/opt/homebrew/bin/rustc"}))
            return F::oldSystemVersion();
        return F::notFound();
    }
    // Each case above returns, so this is reached only by a value outside the listed languages.
    return F::notFound();
}

std::optional<std::string> LanguageDetector::statusNote(const RuntimeFinding& finding) {
    if (const auto* set = finding.as<RuntimeFinding::AlreadySetUp>())
        return "already set up (" + set->owner + ")";
    if (const auto* managed = finding.as<RuntimeFinding::ManagedElsewhere>())
        return "Already managed by " + managed->owner + ". Installing here could clash with it.";
    // This finding carries no owner, so the text is fixed; a finding that matches none of the
    // three cases gets no note.
    if (finding.as<RuntimeFinding::OldSystemVersion>())
        return "Upgrade recommended: an old system version was found";
    return std::nullopt;
}

} // namespace qrvn
