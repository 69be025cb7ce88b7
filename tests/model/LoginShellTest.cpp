/*
 * Feeds tables of start-up file texts, shell paths and switch outcomes to the LoginShell functions
 * and compares the classification each row gets. File texts are judged first on their own by
 * hasActiveLine, then as real files in a temporary home by readBashFiles. Most loops stream the
 * row's text, name or input into the assertion, because otherwise a failure would not show which
 * row it came from.
 */
#include "model/LoginShell.h"

#include "fakes/TemporaryHome.h"
#include "services/LiveFileSystem.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace LoginShell;
using Outcome = SetupActionProgressView::Outcome;
using Detail = SetupActionProgressView::FailureDetail;

TEST(LoginShell, AnActiveLineIsNeitherBlankNorAComment) {
    // Blanks and carriage returns before the first real character of a line don't count, so the
    // text with Windows line ends is active only through its line x=1.
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {
        {"", false},
        {"\n\n  \n\t\n", false},
        {"# comment\n   # indented comment\n\t#tab comment\n", false},
        {"# comment\n\nexport PATH=\"$HOME/bin:$PATH\"\n", true},
        {"\talias ll='ls -l'", true},
        {"\r\n# windows\r\n  x=1\r\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasActiveLine(c.text), c.expected) << c.text;
}

// Each row is a home folder's bash start-up files and what the login-shell notice reads there.
TEST(LoginShell, ReadsTheBashStartUpFilesInTheirOrder) {
    // The name is a path below the home and may contain a folder: ".bash_profile/keep" makes
    // .bash_profile a directory.
    struct File {
        const char* name;
        std::string contents;
    };
    // The expected values are, in order, whether a readable file has an active line, whether an
    // active line silences the warning, and the first file with an active line. The byte \xff
    // can't occur in UTF-8, so that row's .bash_profile counts for nothing, not even its export,
    // and ~/.profile is reported.
    struct Case {
        const char* name;
        std::vector<File> files;
        BashFiles expected;
    } cases[] = {
        {"no bash files", {}, {}},
        {"comments only in .bash_profile, an export in .bashrc",
         {{".bash_profile", "# my profile\n\n   # nothing yet\n"}, {".bashrc", "export X=1\n"}},
         {true, false, "~/.bashrc"}},
        {"the first file with an active line wins",
         {{".profile", "PATH=$HOME/bin:$PATH\n"},
          {".bash_login", "alias ll='ls -l'\n"},
          {".bashrc", "export X=1\n"}},
         {true, false, "~/.bash_login"}},
        {"the warning silenced only in a comment",
         {{".bash_profile", "# export BASH_SILENCE_DEPRECATION_WARNING=1\n"}},
         {false, false, std::nullopt}},
        {"the warning silenced in a file other than the settings file",
         {{".bash_profile", "source ~/.bashrc\n"},
          {".bashrc", "  export BASH_SILENCE_DEPRECATION_WARNING=1\n"}},
         {true, true, "~/.bash_profile"}},
        {"a file that is not UTF-8 is skipped",
         {{".bash_profile", "export BASH_SILENCE_DEPRECATION_WARNING=1\n\xff\n"},
          {".profile", "export X=1\n"}},
         {true, false, "~/.profile"}},
        {"a folder in the place of a file is skipped",
         {{".bash_profile/keep", "export X=1\n"}},
         {false, false, std::nullopt}},
    };
    for (const auto& c : cases) {
        // readBashFiles is given no home path, so the temporary home must still exist when it
        // runs. A new one for each row keeps an earlier row's files out.
        test::TemporaryHome home;
        for (const auto& file : c.files)
            home.write(file.name, file.contents);
        EXPECT_EQ(readBashFiles(LiveFileSystem{}), c.expected) << c.name;
    }
}

// No trimming or matching by file name: "/bin/bash" with a newline after it is other, and so is
// /usr/bin/bash.
TEST(LoginShell, BashKindComparesThePathExactly) {
    struct Case {
        std::optional<std::string> path;
        BashKind expected;
    } cases[] = {
        {std::nullopt, BashKind::other},
        {"/bin/bash", BashKind::system},
        {"/opt/homebrew/bin/bash", BashKind::homebrew},
        {"/usr/local/bin/bash", BashKind::homebrew},
        {"/bin/bash\n", BashKind::other},
        {"/usr/bin/bash", BashKind::other},
        {"/bin/zsh", BashKind::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bashKind(c.path), c.expected) << c.path.value_or("(none)");
    EXPECT_EQ(rawValue(BashKind::homebrew), "homebrew");
}

// Passing std::nullopt gives a detail that is present but has no reason, which the table below
// tests separately from a missing detail.
Detail withReason(std::optional<std::string> reason) {
    Detail detail;
    detail.reason = std::move(reason);
    return detail;
}

TEST(LoginShell, ClassifiesHowTheSwitchEnded) {
    // A reason survives only on failure: "not_admin" is kept there and dropped when canceled. The
    // two password reasons leave the decision empty although the result is failed.
    struct Case {
        Outcome outcome;
        std::optional<Detail> detail;
        SwitchSummary expected;
    } cases[] = {
        {Outcome::success, std::nullopt, {SwitchDecision::switched, SwitchResult::switched, {}}},
        {Outcome::success,
         withReason("chsh_failed"),
         {SwitchDecision::switched, SwitchResult::switched, {}}},
        {Outcome::failure, std::nullopt, {SwitchDecision::failed, SwitchResult::failed, {}}},
        {Outcome::failure,
         withReason(std::nullopt),
         {SwitchDecision::failed, SwitchResult::failed, {}}},
        {Outcome::failure,
         withReason("password_not_accepted"),
         {std::nullopt, SwitchResult::failed, "password_not_accepted"}},
        {Outcome::failure,
         withReason("password_not_entered"),
         {std::nullopt, SwitchResult::failed, "password_not_entered"}},
        {Outcome::failure,
         withReason("not_admin"),
         {SwitchDecision::failed, SwitchResult::failed, "not_admin"}},
        {Outcome::canceled, withReason("not_admin"), {std::nullopt, SwitchResult::canceled, {}}},
        {Outcome::deferred, std::nullopt, {std::nullopt, SwitchResult::canceled, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifySwitchFailure(c.outcome, c.detail), c.expected)
            << static_cast<int>(c.outcome) << " "
            << c.detail.value_or(Detail{}).reason.value_or("");
    EXPECT_EQ(rawValue(SwitchResult::canceled), "canceled");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
