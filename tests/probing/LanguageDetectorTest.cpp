/*
 * Tests how LanguageDetector decides, from files and folders alone, who owns a language on a Mac.
 * Each case describes a small disk layout, which fileSystem() turns into an in-memory file system,
 * and expects one finding: already set up, managed by another tool, an old system version, or
 * nothing. Many layouts hold traces of two owners at once, to fix which of them wins. The path
 * helpers and the notes shown for each finding are checked separately.
 */
#include "probing/LanguageDetector.h"

#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using L = QRVNLanguage;
using Finding = RuntimeFinding;

const std::string home = "/Users/tester";
const std::string jdks = "/Library/Java/JavaVirtualMachines";

// Files and folders are kept apart because some rules need an entry inside a folder while others
// only ask whether a path exists.
struct MacLayout {
    std::vector<std::string> files;       // absolute, or relative to the home folder
    std::vector<std::string> directories; // likewise
};

std::shared_ptr<test::InMemoryFileSystem> fileSystem(const MacLayout& layout) {
    auto fs = std::make_shared<test::InMemoryFileSystem>(home);
    // Looks at the first character, so a path in a layout must not be empty.
    auto absolute = [](const std::string& path) {
        return path.front() == '/' ? path : home + "/" + path;
    };
    for (const auto& file : layout.files)
        fs->addFile(absolute(file));
    for (const auto& directory : layout.directories)
        fs->addDirectory(absolute(directory));
    return fs;
}

// Version managers win over plain installs: nvm is reported although Homebrew's node is there too,
// and SDKMAN and jenv are reported in spite of a zulu-17 JDK. For Java, Varnock even wins over a
// Temurin JDK, and Temurin wins over another vendor's JDK.
TEST(LanguageDetector, FindsWhatOwnsEachLanguage) {
    struct Case {
        L language;
        // An empty versions folder does not count, so python with an empty .pyenv/versions falls
        // through to /usr/bin/python3 and an old system version. For conda it is enough that the
        // path exists, even as a file. Folders named temurin-21.jdk.bak or openjdk are not taken
        // for JDKs.
        MacLayout layout;
        // The same place can mean different things for two languages: /usr/local/bin/node is an
        // old system version, while /usr/local/bin/rustc is not found.
        Finding expected;
    } cases[] = {
        {L::python,
         {{".local/share/uv/python/cpython-3.12/bin/python3"}, {}},
         Finding::alreadySetUp("uv")},
        {L::python,
         {{".pyenv/versions/3.11.9/bin/python"}, {}},
         Finding::managedElsewhere("pyenv")},
        {L::python, {{"/usr/bin/python3"}, {".pyenv/versions"}}, Finding::oldSystemVersion()},
        {L::python, {{}, {".asdf/installs/python"}}, Finding::managedElsewhere("asdf")},
        {L::python, {{}, {"miniconda3"}}, Finding::managedElsewhere("conda")},
        {L::python, {{"anaconda3"}, {}}, Finding::managedElsewhere("conda")},
        {L::python, {{"/opt/homebrew/bin/python3"}, {}}, Finding::oldSystemVersion()},
        {L::python, {{}, {".local/share/uv/python"}}, Finding::notFound()},
        {L::node,
         {{".local/share/mise/installs/node/22/bin/node"}, {}},
         Finding::alreadySetUp("mise")},
        {L::node,
         {{".nvm/versions/node/v20/bin/node", "/opt/homebrew/bin/node"}, {}},
         Finding::managedElsewhere("nvm")},
        {L::node, {{".volta/bin/node"}, {}}, Finding::managedElsewhere("volta")},
        {L::node, {{}, {".asdf/installs/nodejs"}}, Finding::managedElsewhere("asdf")},
        {L::node, {{}, {".local/share/fnm"}}, Finding::managedElsewhere("fnm")},
        {L::node, {{}, {"Library/Application Support/fnm"}}, Finding::managedElsewhere("fnm")},
        {L::node, {{"/usr/local/bin/node"}, {}}, Finding::oldSystemVersion()},
        {L::node, {}, Finding::notFound()},
        {L::java,
         {{".varnock/bin/varnock", jdks + "/temurin-21.jdk/x"}, {}},
         Finding::managedElsewhere("Varnock")},
        {L::java, {{"/usr/local/bin/varnock"}, {}}, Finding::managedElsewhere("Varnock")},
        {L::java,
         {{}, {jdks + "/zulu-17.jdk", jdks + "/temurin-21.jdk"}},
         Finding::alreadySetUp("Temurin")},
        {L::java, {{}, {jdks + "/zulu-17.jdk"}}, Finding::oldSystemVersion()},
        {L::java,
         {{}, {jdks + "/zulu-17.jdk", ".sdkman/candidates/java/17"}},
         Finding::managedElsewhere("SDKMAN")},
        {L::java,
         {{}, {jdks + "/zulu-17.jdk", ".jenv/versions/17"}},
         Finding::managedElsewhere("jenv")},
        {L::java, {{}, {jdks + "/temurin-21.jdk.bak", jdks + "/openjdk"}}, Finding::notFound()},
        {L::java, {}, Finding::notFound()},
        {L::ruby,
         {{".local/share/mise/installs/ruby/3.3/bin/ruby"}, {}},
         Finding::alreadySetUp("mise")},
        {L::ruby, {{}, {".rbenv/versions/3.2.0"}}, Finding::managedElsewhere("rbenv")},
        {L::ruby, {{}, {".rvm/rubies/ruby-3"}}, Finding::managedElsewhere("rvm")},
        {L::ruby, {{}, {".rubies/ruby-3.3"}}, Finding::managedElsewhere("chruby")},
        {L::ruby, {{}, {".asdf/installs/ruby"}}, Finding::managedElsewhere("asdf")},
        {L::ruby, {{"/usr/bin/ruby"}, {}}, Finding::oldSystemVersion()},
        {L::ruby, {}, Finding::notFound()},
        {L::rust, {{}, {".rustup/toolchains/stable"}}, Finding::alreadySetUp("rustup")},
        {L::rust, {{".cargo/bin/rustc"}, {}}, Finding::alreadySetUp("rustup")},
        {L::rust,
         {{"/opt/homebrew/bin/rustc"}, {".rustup/toolchains"}},
         Finding::oldSystemVersion()},
        {L::rust, {{"/usr/local/bin/rustc"}, {}}, Finding::notFound()},
    };
    for (const auto& c : cases) {
        // Each case gets its own file system, so no layout leaks into the next.
        const LanguageDetector detector{fileSystem(c.layout)};
        // The message names only the language, so compare the printed findings to tell apart cases
        // that share one.
        EXPECT_EQ(detector.detect(c.language), c.expected) << rawValue(c.language);
    }
}

TEST(LanguageDetector, HomePathsExistOrHaveEntries) {
    // Adding full/x also makes full a folder with one entry, while empty exists with none. That is
    // the difference between the two helpers; for a plain file, the first says yes and the second
    // says no.
    const LanguageDetector detector{fileSystem({{"file"}, {"empty", "full/x"}})};
    EXPECT_TRUE(detector.homePathExists("file"));
    EXPECT_TRUE(detector.homePathExists("empty"));
    EXPECT_FALSE(detector.homePathExists("missing"));
    EXPECT_TRUE(detector.homeDirectoryHasEntries("full"));
    EXPECT_FALSE(detector.homeDirectoryHasEntries("empty"));
    EXPECT_FALSE(detector.homeDirectoryHasEntries("file"));
    EXPECT_FALSE(detector.homeDirectoryHasEntries("missing"));
}

// A language that was not found gets no note at all, not an empty one.
TEST(LanguageDetector, StatusNotes) {
    EXPECT_EQ(LanguageDetector::statusNote(Finding::alreadySetUp("uv")), "already set up (uv)");
    EXPECT_EQ(LanguageDetector::statusNote(Finding::managedElsewhere("nvm")),
              "Already managed by nvm. Installing here could clash with it.");
    EXPECT_EQ(LanguageDetector::statusNote(Finding::oldSystemVersion()),
              "Upgrade recommended: an old system version was found");
    EXPECT_EQ(LanguageDetector::statusNote(Finding::notFound()), std::nullopt);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
