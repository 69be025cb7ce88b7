// What the screens before the first stage show: the readiness warnings' guide page, the
// login-shell notice's body and buttons, the housekeeping explainer and reported age, and the
// refused stage's disabled action.

#include "flow/PreStageScreens.h"

#include <gtest/gtest.h>

#include <limits>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace PreStageScreens;
using Warning = SetupFlowModel::ReadinessWarning;

// Each expected copy is built from the same values as its warning. The test therefore shows that
// the right text is picked and given the right figures, and leaves the wording itself to the
// copy's own code.
TEST(PreStageReadiness, OnlyAnOldMacOSLinksToTheUpgradePage) {
    ProductURLs urls;
    urls.macosUpgrade = "https://guide.test/macos/upgrade";
    // Only the verdict is set; the estimates keep their defaults and are passed on unchanged to
    // the expected copy.
    NetworkReadinessResult slow;
    slow.verdict = NetworkVerdict::slow;
    DiskReadinessResult low;
    low.verdict = DiskVerdict::low;
    low.availableBytes = 3'000'000'000;
    const struct {
        const char* name;
        Warning warning;
        ReadinessScreenCopy copy;
        std::optional<std::string> article;
    } cases[] = {
        {"old macOS", Warning::outdatedMacOS(13), ReadinessScreenCopy::macOSTooOld(13),
         urls.macosUpgrade},
        {"network", Warning::network(slow),
         ReadinessScreenCopy::network(slow.verdict, slow.estimatedInstallSeconds,
                                      slow.estimatedPayloadBytes),
         std::nullopt},
        {"disk", Warning::disk(low),
         ReadinessScreenCopy::disk(low.verdict, low.availableBytes, low.worstCaseBytes, low.limit),
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto screen = readinessScreen(c.warning, urls);
        EXPECT_EQ(screen.copy, c.copy) << c.name;
        // The upgrade address is set for all three cases, so a link on the network or disk screen
        // would show up here.
        EXPECT_EQ(screen.articleURL, c.article) << c.name;
    }
}

TEST(PreStageLoginShell, BodyAndButtonsByShellAndAccount) {
    // The texts are split where the cases part: all four bodies begin with this opening, and the
    // three for bash go on with the next sentence.
    const std::string opening =
        "This app sets up your terminal for zsh. A shell is the program that runs the commands "
        "you type, and zsh is the one macOS has given new accounts since 2019. ";
    const std::string bash =
        "Your account uses bash, an older shell, so this app can't add its settings. ";
    // Handed to loginShellNotice in each case, but expected back only where switching is offered.
    // Someone who cannot switch, or who uses fish, is not told about settings that won't be moved.
    const std::string settings = "Your own settings in `~/.bash_profile` won't be moved.";
    const struct {
        const char* name;
        // Three states: true is fish, false is bash, and no value is treated as bash, with the
        // same body and buttons.
        std::optional<bool> fish;
        bool canSwitch;
        std::string body;
        LoginShellButtons buttons;
        std::optional<std::string> ownSettings;
    } cases[] = {
        {"bash, administrator", false, true,
         opening + bash +
             "If you don't need bash, this app can switch your account to zsh now. You'll be "
             "asked for your Mac password.",
         LoginShellButtons::switchOrKeep, settings},
        {"bash, standard account", false, false,
         opening + bash +
             "You're logged in to a standard account, and this app can switch to zsh only from "
             "an administrator account. If you have one on this Mac, log out, log in to it and "
             "open this app again. If the Mac belongs to someone else or to your work, ask the "
             "person who looks after it to switch your account to zsh.",
         LoginShellButtons::continueOnly, std::nullopt},
        {"fish", true, false,
         opening + "Your account uses fish, so the settings this app adds won't load in your "
                   "terminal.",
         LoginShellButtons::continueOnly, std::nullopt},
        {"no kind, switching offered", std::nullopt, true,
         opening + bash +
             "If you don't need bash, this app can switch your account to zsh now. You'll be "
             "asked for your Mac password.",
         LoginShellButtons::switchOrKeep, settings},
    };
    for (const auto& c : cases) {
        const auto notice = loginShellNotice(c.fish, c.canSwitch, settings);
        EXPECT_EQ(notice.body, c.body) << c.name;
        EXPECT_EQ(notice.buttons, c.buttons) << c.name;
        EXPECT_EQ(notice.ownSettings, c.ownSettings) << c.name;
    }
}

// Part hours are cut off, so 7,199 seconds is still 1 hour. The text changes to days at 48 hours:
// 169,200 seconds reads "47 hours ago" and 172,800 reads "2 days ago". The reported figure stays
// in hours, so 176,400 seconds is "2 days ago" in the text but 49 in the report. An unknown age
// counts as 0 in both.
TEST(PreStageHousekeeping, AgeInTheExplainerAndTheReportedHours) {
    const struct {
        std::optional<double> seconds;
        const char* age;
        std::int64_t hours;
    } cases[] = {
        {std::nullopt, "0 hours ago", 0}, {3'600, "1 hour ago", 1},
        {7'199, "1 hour ago", 1},         {86'400, "24 hours ago", 24},
        {169'200, "47 hours ago", 47},    {172'800, "2 days ago", 48},
        {176'400, "2 days ago", 49},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(housekeepingExplainer(c.seconds),
                  std::string("Homebrew keeps a list of the software it can install. Yours was "
                              "last refreshed ") +
                      c.age + ". Refreshing it first means you get current versions.")
            << c.age;
        EXPECT_EQ(housekeepingAgeHours(c.seconds), c.hours) << c.age;
    }
    // A damaged age reports nothing absurd.
    EXPECT_EQ(housekeepingAgeHours(std::numeric_limits<double>::quiet_NaN()), 0);
    // Converting a NaN, an infinity or a number too large for the type to an integer is undefined
    // in C++, so these have to be caught before the conversion. NaN and infinity become 0, while a
    // huge but finite age is held at a ceiling of 1'000'000'000'000 hours.
    EXPECT_EQ(housekeepingAgeHours(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(housekeepingAgeHours(1e300), 1'000'000'000'000);
}

TEST(PreStageHousekeeping, TheCommandsInTheirOrder) {
    // Copied into strings so that the whole list can be compared at once; a command added, dropped
    // or moved fails the test.
    std::vector<std::string> commands;
    for (const auto& entry : housekeepingCommands)
        commands.emplace_back(entry.command);
    EXPECT_EQ(commands, (std::vector<std::string>{"brew outdated", "brew upgrade",
                                                  "brew autoremove", "brew doctor"}));
}

TEST(PreStagePanels, TheRefusedStagesDisabledAction) {
    // Two remedies with the licence one second, so that a title taken from the wrong end of the
    // list would be noticed.
    const std::vector<SetupRemediation> two{SetupRemediation::reinstallCommandLineTools(),
                                            SetupRemediation::acceptXcodeLicense()};
    const struct {
        const char* name;
        std::string domain;
        std::vector<SetupRemediation> remedies;
        std::optional<std::string> title;
    } cases[] = {
        {"licence stage", "xcode-license", {}, "Agree and continue"},
        {"first remedy", "clt", two, two.front().displayLabel()},
        {"no remedies", "homebrew", {}, std::nullopt},
    };
    // The licence stage has a fixed title and needs no remedies. Another stage takes the label of
    // its first remedy, and with an empty list there is no title, so a caller must be ready for
    // none.
    for (const auto& c : cases)
        EXPECT_EQ(adminRefusedActionTitle(c.domain, c.remedies), c.title) << c.name;
}

// The install is compared with the remedy it wraps, not with fixed strings, so both keep one id
// and one title. Exactly one remedy is expected, and no notices.
TEST(PreStagePanels, TheLicenceAcceptanceIsOneRemedyThatStopsOnFailure) {
    const auto install = licenseAcceptanceInstall();
    const auto remedy = SetupRemediation::acceptXcodeLicense();
    EXPECT_EQ(install.id, remedy.id());
    EXPECT_EQ(install.title, remedy.displayLabel());
    EXPECT_EQ(install.remediations, std::vector<SetupRemediation>{remedy});
    // A failed acceptance must end the install and not be passed over as if the licence had been
    // agreed to.
    EXPECT_FALSE(install.continuesPastFailure);
    EXPECT_TRUE(install.notices.empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
