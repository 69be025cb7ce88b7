/*
 * Checks what a preview of adding a Java home to a zsh profile reports, and that making one leaves
 * the profile as it was. A test puts the profile's text into an in-memory file system, or leaves
 * it out, builds a writer over it with a shared helper, and compares the returned preview with the
 * expected lines. The same file system is then asked what it holds, which shows whether anything
 * was written. The helper fixes the path and the marker text, so the expected strings can be
 * spelled out in full.
 */
#include "configuration/ZprofileWriter.h"

#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;

constexpr const char* kZprofile = "/Users/tester/.zprofile";

// The callback ignores its second argument, so the marker line depends on the label alone and
// stays the same from run to run.
ZprofileWriter javaWriter(std::shared_ptr<InMemoryFileSystem> files) {
    return ZprofileWriter{
        FileAppendWriter{kZprofile, std::move(files), [](const std::string& label, auto) {
                             return "# Quorvane \u2014 " + label;
                         }}};
}

TEST(ZprofileWriter, AMissingFileGetsTheMarkerAndTheJavaHomeLineAndNothingIsWritten) {
    auto files = std::make_shared<InMemoryFileSystem>();
    const auto preview = javaWriter(files).previewJavaHome(false);
    EXPECT_TRUE(preview.wasCreated);
    EXPECT_FALSE(preview.alreadySet);
    EXPECT_EQ(preview.originalContents, "");
    EXPECT_EQ(preview.proposedContents, "# Quorvane \u2014 Java configuration\n"
                                        "export JAVA_HOME=$(/usr/libexec/java_home)\n");
    EXPECT_EQ(preview.backupPath, "/Users/tester/.zprofile.bak");
    EXPECT_FALSE(files->fileExists(kZprofile));
    EXPECT_FALSE(files->fileExists("/Users/tester/.zprofile.bak"));
}

TEST(ZprofileWriter, ThePathLineFollowsWhenAskedFor) {
    auto files = std::make_shared<InMemoryFileSystem>();
    files->addFile(kZprofile, "export A=1");
    const auto preview = javaWriter(files).previewJavaHome(true);
    EXPECT_EQ(preview.linesAdded,
              (std::vector<std::string>{"# Quorvane \u2014 Java configuration",
                                        "export JAVA_HOME=$(/usr/libexec/java_home)",
                                        "export PATH=\"$JAVA_HOME/bin:$PATH\""}));
    // The profile has no newline at its end, so two are added: one ends "export A=1", the other
    // leaves a blank line above the marker.
    EXPECT_EQ(preview.proposedContents, "export A=1\n\n# Quorvane \u2014 Java configuration\n"
                                        "export JAVA_HOME=$(/usr/libexec/java_home)\n"
                                        "export PATH=\"$JAVA_HOME/bin:$PATH\"\n");
    EXPECT_EQ(files->contents(kZprofile), "export A=1");
}

TEST(ZprofileWriter, OnlyAnActiveExportOfJavaHomeCountsAsSet) {
    struct Case {
        const char* text;
        bool set;
    } cases[] = {
        {"  export JAVA_HOME=/x\n", true},
        {"\texport JAVA_HOME=/Library/Java/JavaVirtualMachines/jdk-21.jdk/Contents/Home", true},
        {"export A=1\r\nexport JAVA_HOME=\r\n", true},
        {"export  JAVA_HOME=/x\n", false},
        {"# export JAVA_HOME=/x\n", false},
        {"  #export JAVA_HOME=/x\n", false},
        {"JAVA_HOME=/x\n", false},
        {"echo export JAVA_HOME=/x\n", false},
        {"", false},
    };
    // Runs each text through the static check and through a whole preview, so the two can't drift
    // apart.
    for (const auto& c : cases) {
        EXPECT_EQ(ZprofileWriter::hasActiveJavaHome(c.text), c.set) << c.text;
        auto files = std::make_shared<InMemoryFileSystem>();
        files->addFile(kZprofile, c.text);
        const auto preview = javaWriter(files).previewJavaHome(false);
        EXPECT_EQ(preview.alreadySet, c.set) << c.text;
        if (c.set) {
            EXPECT_TRUE(preview.linesAdded.empty());
            EXPECT_EQ(preview.proposedContents, preview.originalContents);
        }
    }
}

TEST(ZprofileWriter, AFileThatIsNotUtf8FailsThePreview) {
    auto files = std::make_shared<InMemoryFileSystem>();
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte.
    files->addFile(kZprofile, "\xc3\x28");
    try {
        javaWriter(files).previewJavaHome(false);
        FAIL() << "previewed";
    } catch (const FileAppendWriter::WriteError& error) {
        EXPECT_EQ(error.kind(), FileAppendWriter::WriteError::Case::existingFileUnreadable);
        EXPECT_EQ(error.path(), kZprofile);
    }
    EXPECT_FALSE(files->fileExists("/Users/tester/.zprofile.bak"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
