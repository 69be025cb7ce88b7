/*
 * Checks how facts gathered about a Mac become the diagnosis shown for each tool. Most tests fill
 * a SystemProfile, and for Homebrew also a SetupProbeBundle of evidence, then compare the
 * resulting headline, classification and flags. Homebrew takes two steps: homebrewState reduces
 * the evidence to one state, and homebrewDiagnosis words that state for the kind of account.
 * homebrewSummaryPhrase then works from the headline alone, so headlines act as keys and can't be
 * reworded in isolation. The last test covers the rule for when a command counts as having run
 * properly.
 */
#include "model/FoundationDiagnoses.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Classification = SetupDiagnosisClassification;
using Prefix = HomebrewEvidence::PrefixVariable;

// The same texts are passed to the functions under test and used as expected values, so those
// cases check which text is chosen, not how it is worded. Headlines written out as literals below
// pin the wording too.
const SharedDomainCopy& copy() {
    return SharedDomainCopy::standard();
}

// The standard places of Homebrew on Apple silicon and on Intel. Together with the architecture
// they decide whether a copy counts as the right one for the Mac.
constexpr const char* kArmBrew = "/opt/homebrew/bin/brew";
constexpr const char* kIntelBrew = "/usr/local/bin/brew";

// ---- Command Line Tools, Warp --------------------------------------------------------------

TEST(CltDiagnosis, PicksTheTextFromHealthAndAccount) {
    // Damage is judged before the account: a standard account with damaged tools gets the folder
    // removal headline and no administrator warning. The account matters when the tools are
    // absent, where a standard account gets another headline and the warning, though the
    // classification stays fixable. Healthy tools are ready even without administrator rights.
    struct Case {
        const char* name;
        bool toolsPresent;
        bool damaged;
        bool administrator;
        std::string headline;
        Classification classification;
        bool nonAdminWarning;
        bool damagedFlag;
    } cases[] = {
        {"damaged, standard account", true, true, false,
         "The old tools folder needs removing first", Classification::fixable, false, true},
        {"damaged, administrator", true, true, true, "The old tools folder needs removing first",
         Classification::fixable, false, true},
        {"absent, administrator", false, false, true, copy().cltFixable.headline,
         Classification::fixable, false, false},
        {"absent, standard account", false, false, false, copy().cltNotAdmin.headline,
         Classification::fixable, true, false},
        {"healthy, standard account", true, false, false, copy().cltReady.headline,
         Classification::ready, false, false},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        // Tools count as absent when this path stays empty, so the absent cases leave it alone.
        if (c.toolsPresent)
            profile.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
        profile.commandLineToolsDamaged = c.damaged;
        profile.isAdministrator = c.administrator;
        const auto diagnosis = cltDiagnosis(profile, copy());
        EXPECT_EQ(diagnosis.headline, c.headline) << c.name;
        EXPECT_EQ(diagnosis.classification, c.classification) << c.name;
        EXPECT_EQ(diagnosis.isNonAdminWarning, c.nonAdminWarning) << c.name;
        EXPECT_EQ(diagnosis.isDamagedCommandLineTools, c.damagedFlag) << c.name;
        EXPECT_FALSE(diagnosis.footer) << c.name;
    }
}

TEST(CltDiagnosis, DamagedToolsExplainTheRemovalOfTheFolder) {
    SystemProfile profile;
    profile.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    profile.commandLineToolsDamaged = true;
    const auto detail = cltDiagnosis(profile, copy()).detail;
    // Searching backwards from position 0 can only match at index 0, so this is a test for how the
    // text starts; a match further on would give npos and fail.
    EXPECT_EQ(detail.rfind("Reinstalling didn't fix them, so the folder they live in "
                           "(/Library/Developer/CommandLineTools) has to be removed first.",
                           0),
              0u);
    EXPECT_NE(detail.find("Then click Check again, and this app installs a fresh copy."),
              std::string::npos);
}

TEST(WarpDiagnosis, CountsTheTerminalOrTheAIApp) {
    // Either sign of Warp is enough on its own, so each of the two profiles sets just one of them
    // and both must give the ready text.
    SystemProfile none, terminal, app;
    terminal.terminals.warp = true;
    app.aiTooling.warpApp = true;
    // Compares the whole diagnosis, so a stray footer or flag fails as well as a wrong text.
    EXPECT_EQ(warpDiagnosis(none, copy()),
              (SetupDiagnosis{copy().warpFixable.headline, copy().warpFixable.detail,
                              Classification::fixable, std::nullopt, false, false}));
    for (const auto& profile : {terminal, app})
        EXPECT_EQ(warpDiagnosis(profile, copy()),
                  (SetupDiagnosis{copy().warpReady.headline, copy().warpReady.detail,
                                  Classification::ready, std::nullopt, false, false}));
}

// ---- Java ---------------------------------------------------------------------------------

JDKInfo jdk(const std::string& version, const std::string& path) {
    // Vendor and architecture are the same for all the JDKs here, so the cases differ only in
    // version and path.
    return {version, "Eclipse Adoptium", "arm64", path};
}

// Version 17 counts as legacy and still needs a JDK, while 21 is modern and then depends on
// JAVA_HOME. Varnock turns the result into ready when it has its own JDK or when another one
// exists, even a legacy one: with 17 on disk the state goes from needsJDK to managedByVarnock.
// Varnock with no JDK at all changes nothing, and the result is the same as for an empty Mac.
TEST(JavaDiagnosis, FollowsTheJavaPictureAndVarnock) {
    struct Case {
        const char* name;
        std::vector<JDKInfo> jdks;
        // Names found in the JDK folder. An entry such as "broken.jdk" without a readable JDK
        // beside it in the list above still counts as no Java.
        std::vector<std::string> jvmEntries;
        std::optional<std::string> javaHome;
        bool varnock;
        bool varnockOwnJDK;
        std::string headline;
        Classification classification;
        JavaPackageState packageState;
    } cases[] = {
        {"no JDK",
         {},
         {},
         std::nullopt,
         false,
         false,
         copy().javaAbsent.headline,
         Classification::fixable,
         JavaPackageState::needsJDK},
        {"unreadable JDK folder",
         {},
         {"broken.jdk"},
         std::nullopt,
         false,
         false,
         copy().javaAbsent.headline,
         Classification::fixable,
         JavaPackageState::needsJDK},
        {"legacy only",
         {jdk("17.0.10", "/jvm/17")},
         {},
         std::nullopt,
         false,
         false,
         copy().javaLegacyOnly.headline,
         Classification::fixable,
         JavaPackageState::needsJDK},
        {"modern, JAVA_HOME unset",
         {jdk("21.0.2", "/jvm/21")},
         {},
         std::nullopt,
         false,
         false,
         copy().javaHomeUnset.headline,
         Classification::fixable,
         JavaPackageState::javaHomeUnset},
        {"modern, JAVA_HOME set",
         {jdk("21.0.2", "/jvm/21")},
         {},
         "/jvm/21",
         false,
         false,
         copy().javaReady.headline,
         Classification::ready,
         JavaPackageState::ready},
        {"Varnock with its own JDK",
         {},
         {},
         std::nullopt,
         true,
         true,
         "Java is installed with Varnock",
         Classification::ready,
         JavaPackageState::managedByVarnock},
        {"Varnock over a legacy JDK",
         {jdk("17", "/jvm/17")},
         {},
         std::nullopt,
         true,
         false,
         "Java is installed with Varnock",
         Classification::ready,
         JavaPackageState::managedByVarnock},
        {"Varnock without a JDK",
         {},
         {},
         std::nullopt,
         true,
         false,
         copy().javaAbsent.headline,
         Classification::fixable,
         JavaPackageState::needsJDK},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.javaState = {std::nullopt, c.jdks, c.jvmEntries, c.javaHome};
        // The path marks Varnock as installed, separately from whether it has a JDK of its own,
        // which lets the table cover Varnock without any Java.
        if (c.varnock)
            profile.varnockExecutable = "/Users/tester/.varnock/bin/varnock";
        profile.varnockHasOwnJDK = c.varnockOwnJDK;
        const auto diagnosis = javaDiagnosis(profile, copy());
        EXPECT_EQ(diagnosis.headline, c.headline) << c.name;
        EXPECT_EQ(diagnosis.classification, c.classification) << c.name;
        // The package state is worked out from the profile a second time, apart from the
        // diagnosis, so both are checked on the same input to keep them from drifting apart: a
        // ready headline must not go with needsJDK.
        EXPECT_EQ(javaPackageState(profile), c.packageState) << c.name;
    }
}

// ---- Homebrew -----------------------------------------------------------------------------

struct EvidenceCase {
    const char* name;
    Architecture architecture;
    std::vector<std::string> onDisk;
    bool resolvesOnPath;
    // Empty means the version query never ran. That is kept apart from a failing status such as 1,
    // though both count as a Homebrew that doesn't work.
    std::optional<std::int32_t> versionExitCode;
    // Has three forms: set to a path, known to be unset, and not read. Only a known unset value
    // can point to a missing set-up line.
    Prefix prefix;
    bool leadsPath;
    HomebrewState expected;
};

// Carries over only the evidence. The architecture belongs to the profile, so a caller has to set
// it there too, or the copies on disk are judged for the wrong kind of Mac.
SetupProbeBundle bundleWith(const EvidenceCase& c) {
    HomebrewEvidence evidence;
    evidence.locationsOnDisk = c.onDisk;
    evidence.resolvesOnPath = c.resolvesOnPath;
    evidence.versionExitCode = c.versionExitCode;
    evidence.prefixVariable = c.prefix;
    evidence.homebrewLeadsPath = c.leadsPath;
    SetupProbeBundle bundle;
    bundle.homebrew = evidence;
    return bundle;
}

const auto arm = Architecture::appleSilicon;
const auto intel = Architecture::intel;
const Prefix armPrefix = Prefix::set("/opt/homebrew");

// The cases fix an order of checks. No copy on disk means absent, whatever the other evidence
// says. Next, a lone Intel copy on Apple silicon is intelPrefix, working or not. Then a brew that
// isn't found on PATH, or whose version query didn't end with 0, is notOnPath. A missing set-up
// line comes after that and ahead of twoCopies, so two copies with an unset prefix and no lead on
// PATH give shellenvMissing.
TEST(HomebrewState, ClassifiesTheEvidence) {
    using S = HomebrewState;
    // shellenvMissing takes two signs at once: the prefix is known to be unset and Homebrew
    // doesn't lead PATH. With either one alone the state is ready, as in the cases with an unset
    // prefix but a leading Homebrew, and with a set prefix that isn't leading. A prefix that was
    // not read proves nothing, so it gives ready too.
    const EvidenceCase cases[] = {
        {"nothing on disk", arm, {}, true, 0, armPrefix, true, S::absent},
        {"Apple-silicon copy working", arm, {kArmBrew}, true, 0, armPrefix, true, S::ready},
        {"Apple-silicon copy not on PATH",
         arm,
         {kArmBrew},
         false,
         0,
         Prefix::notRead(),
         false,
         S::notOnPath},
        {"version query failed", arm, {kArmBrew}, true, 1, armPrefix, true, S::notOnPath},
        {"version never ran", arm, {kArmBrew}, true, std::nullopt, armPrefix, true, S::notOnPath},
        {"only Intel copy on Apple silicon, working",
         arm,
         {kIntelBrew},
         true,
         0,
         Prefix::set("/usr/local"),
         true,
         S::intelPrefix},
        {"only Intel copy on Apple silicon, broken",
         arm,
         {kIntelBrew},
         false,
         -1,
         Prefix::notRead(),
         false,
         S::intelPrefix},
        {"only Intel copy on Apple silicon, set-up line missing",
         arm,
         {kIntelBrew},
         true,
         0,
         Prefix::unset(),
         false,
         S::intelPrefix},
        {"Intel copy on an Intel Mac, working",
         intel,
         {kIntelBrew},
         true,
         0,
         Prefix::set("/usr/local"),
         true,
         S::ready},
        {"Intel copy on an Intel Mac, broken",
         intel,
         {kIntelBrew},
         false,
         0,
         Prefix::notRead(),
         false,
         S::notOnPath},
        {"two copies working", arm, {kArmBrew, kIntelBrew}, true, 0, armPrefix, true, S::twoCopies},
        {"two copies, set-up line missing",
         arm,
         {kArmBrew, kIntelBrew},
         true,
         0,
         Prefix::unset(),
         false,
         S::shellenvMissing},
        {"set-up line missing",
         arm,
         {kArmBrew},
         true,
         0,
         Prefix::unset(),
         false,
         S::shellenvMissing},
        {"prefix unset but Homebrew leads PATH",
         arm,
         {kArmBrew},
         true,
         0,
         Prefix::unset(),
         true,
         S::ready},
        {"prefix not read, Homebrew not leading",
         arm,
         {kArmBrew},
         true,
         0,
         Prefix::notRead(),
         false,
         S::ready},
        {"prefix set, Homebrew not leading", arm, {kArmBrew}, true, 0, armPrefix, false, S::ready},
        {"unset prefix but brew not working",
         arm,
         {kArmBrew},
         false,
         0,
         Prefix::unset(),
         false,
         S::notOnPath},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.architecture = c.architecture;
        // Set for every case, including the one with nothing on disk, which must still be absent:
        // evidence outweighs what the profile says.
        profile.homebrewPrefix = "/opt/homebrew/bin/brew";
        EXPECT_EQ(homebrewState(profile, bundleWith(c)), c.expected) << c.name;
    }
}

// An empty bundle leaves only the profile to go by. A recorded brew path is then enough for ready,
// since there is nothing to show that the copy is broken or misplaced.
TEST(HomebrewState, WithoutEvidenceFollowsTheProfile) {
    SystemProfile profile;
    EXPECT_EQ(homebrewState(profile, SetupProbeBundle{}), HomebrewState::absent);
    profile.homebrewPrefix = "/opt/homebrew/bin/brew";
    EXPECT_EQ(homebrewState(profile, SetupProbeBundle{}), HomebrewState::ready);
}

// The account changes the result for absent and intelPrefix, the states that need a new install: a
// standard account gets the shared not-administrator headline and the warning flag. Repairs of
// notOnPath and shellenvMissing read the same for both accounts, as they only add a line to the
// user's own settings file.
TEST(HomebrewDiagnosis, WordsEveryStateForBothAccounts) {
    using S = HomebrewState;
    struct Case {
        S state;
        bool administrator;
        std::string headline;
        Classification classification;
        bool nonAdminWarning;
    } cases[] = {
        {S::ready, true, copy().homebrewReady.headline, Classification::ready, false},
        {S::ready, false, copy().homebrewReady.headline, Classification::ready, false},
        {S::twoCopies, false, "Homebrew is installed", Classification::ready, false},
        {S::notOnPath, true, "Homebrew is installed, but your terminal can't find it",
         Classification::fixable, false},
        {S::notOnPath, false, "Homebrew is installed, but your terminal can't find it",
         Classification::fixable, false},
        {S::intelPrefix, true, "Homebrew is set up for an Intel Mac", Classification::fixable,
         false},
        {S::intelPrefix, false, copy().homebrewNotAdmin.headline, Classification::fixable, true},
        {S::absent, true, copy().homebrewFixable.headline, Classification::fixable, false},
        {S::absent, false, copy().homebrewNotAdmin.headline, Classification::fixable, true},
        {S::shellenvMissing, true, "Finish Homebrew setup", Classification::fixable, false},
        {S::shellenvMissing, false, "Finish Homebrew setup", Classification::fixable, false},
    };
    for (const auto& c : cases) {
        const auto diagnosis = homebrewDiagnosis(copy(), c.administrator, c.state);
        // Joins state and account, because most states appear twice in the table and the state
        // alone wouldn't tell which row failed.
        const std::string label =
            std::string(rawValue(c.state)) + (c.administrator ? " admin" : " standard");
        EXPECT_EQ(diagnosis.headline, c.headline) << label;
        EXPECT_EQ(diagnosis.classification, c.classification) << label;
        EXPECT_EQ(diagnosis.isNonAdminWarning, c.nonAdminWarning) << label;
        EXPECT_FALSE(diagnosis.footer) << label;
        EXPECT_FALSE(diagnosis.isDamagedCommandLineTools) << label;
    }
}

TEST(HomebrewDiagnosis, OwnTextsCarryTheirDetails) {
    EXPECT_EQ(homebrewDiagnosis(copy(), true, HomebrewState::notOnPath).detail,
              "Homebrew is on your Mac, but typing brew in a terminal gives a \"command not "
              "found\" message. This step adds one line to a terminal settings file "
              "(~/.zprofile), after backing it up, then checks again. No password needed.");
    EXPECT_EQ(homebrewDiagnosis(copy(), true, HomebrewState::shellenvMissing).detail,
              "Homebrew is installed, but one setup step is missing. Without it, the terminal "
              "may use Apple's older built-in tools instead of the ones you install. This step "
              "adds Homebrew's setup line to ~/.zprofile, after backing it up.");
    // The ready state has no detail of its own here and takes the shared one, unlike the two
    // repair texts above, which are spelled out in full.
    EXPECT_EQ(homebrewDiagnosis(copy(), true, HomebrewState::ready).detail,
              copy().homebrewReady.detail);
}

TEST(HomebrewSummaryPhrase, MapsTheKeyHeadlinesExactly) {
    // The headlines come from homebrewDiagnosis itself, so rewording one there without updating
    // the phrase lookup fails here. The administrator form is needed: for a standard account
    // intelPrefix has the not-administrator headline instead of its own.
    for (auto state :
         {HomebrewState::notOnPath, HomebrewState::intelPrefix, HomebrewState::shellenvMissing})
        EXPECT_TRUE(homebrewSummaryPhrase(homebrewDiagnosis(copy(), true, state).headline))
            << rawValue(state);
    EXPECT_EQ(homebrewSummaryPhrase("Homebrew is installed, but your terminal can't find it"),
              "installed, but the terminal can't find it");
    EXPECT_EQ(homebrewSummaryPhrase("Homebrew is set up for an Intel Mac"),
              "installed for an Intel Mac");
    EXPECT_EQ(homebrewSummaryPhrase("Finish Homebrew setup"),
              "installed, but setup isn't finished");
    // A plain installed Homebrew needs no special phrase, so the caller can fall back to the
    // status title. The lookup ignores neither case nor spaces: one trailing space is enough to
    // miss.
    EXPECT_EQ(homebrewSummaryPhrase("Homebrew is installed"), std::nullopt);
    EXPECT_EQ(homebrewSummaryPhrase("Finish Homebrew setup "), std::nullopt);
    EXPECT_EQ(homebrewSummaryPhrase("finish homebrew setup"), std::nullopt);
}

// The offer needs three things together: macOS 26.2 or later, a Homebrew that works, and no app
// installed yet. Version parts compare as numbers from the left, so 26.10.0 is later than 26.2.0,
// 27.0.0 passes despite its minor 0, and 25.9.9 fails despite its minor 9.
TEST(ShouldOfferHomebrewApp, NeedsMacOS26_2AWorkingHomebrewAndNoApp) {
    const EvidenceCase ready{"", arm, {kArmBrew}, true, 0, armPrefix, true, HomebrewState::ready};
    const EvidenceCase twoCopies{"",        arm,  {kArmBrew, kIntelBrew},  true, 0,
                                 armPrefix, true, HomebrewState::twoCopies};
    // Homebrew counts as working here although its set-up line is missing, since brew is found and
    // answers its version query; notOnPath and absent below don't qualify.
    const EvidenceCase shellenvMissing{
        "", arm, {kArmBrew}, true, 0, Prefix::unset(), false, HomebrewState::shellenvMissing};
    const EvidenceCase notOnPath{"", arm,       {kArmBrew}, false,
                                 0,  armPrefix, false,      HomebrewState::notOnPath};
    const EvidenceCase absent{"", arm, {}, false, 0, armPrefix, false, HomebrewState::absent};
    struct Case {
        const char* name;
        OperatingSystemVersion version;
        bool appInstalled;
        EvidenceCase evidence;
        bool offered;
    } cases[] = {
        {"26.1.9, ready", {26, 1, 9}, false, ready, false},
        {"26.2.0, ready", {26, 2, 0}, false, ready, true},
        {"26.2.0, two copies", {26, 2, 0}, false, twoCopies, true},
        {"26.2.0, set-up line missing", {26, 2, 0}, false, shellenvMissing, true},
        {"26.2.0, not on PATH", {26, 2, 0}, false, notOnPath, false},
        {"26.2.0, absent", {26, 2, 0}, false, absent, false},
        {"26.2.0, app installed", {26, 2, 0}, true, ready, false},
        {"26.10.0, ready", {26, 10, 0}, false, ready, true},
        {"27.0.0, ready", {27, 0, 0}, false, ready, true},
        {"25.9.9, ready", {25, 9, 9}, false, ready, false},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        // Needed for the evidence to mean what its case says: the copy in kArmBrew is the right
        // one for Apple silicon, and the architecture isn't part of the bundle.
        profile.architecture = arm;
        profile.macosVersion = c.version;
        profile.homebrewApp = c.appInstalled;
        EXPECT_EQ(shouldOfferHomebrewApp(profile, bundleWith(c.evidence)), c.offered) << c.name;
    }
}

// ---- Clean runs ---------------------------------------------------------------------------

TEST(CommandSucceededWithOutput, NeedsStatusZeroAndVisibleOutput) {
    // Both halves are required: a status of exactly 0 and at least one visible character. "  x  "
    // passes despite its spaces, while spaces, tabs and line breaks alone count as no output. A
    // missing status is not taken as 0, and text printed by a failed command doesn't help it.
    struct Case {
        std::optional<std::int32_t> exitCode;
        std::optional<std::string> output;
        bool expected;
    } cases[] = {
        {0, "git version 2.43.0\n", true},
        {0, "  x  ", true},
        {0, " \n\t\r\n ", false},
        {0, "", false},
        {0, std::nullopt, false},
        {1, "error: something", false},
        {-1, "ok", false},
        {std::nullopt, "ok", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandSucceededWithOutput(c.exitCode, c.output), c.expected)
            << c.exitCode.value_or(999) << " " << c.output.value_or("<absent>");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
