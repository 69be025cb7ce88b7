// The free-apps edition's screen texts and its keep-going form.

#include "editions/apps/AppsSpineCopyProvider.h"
#include "model/SharedDomainCopy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Classification = SetupDiagnosisClassification;
using HA = HomebrewAvailability;
using Form = SpineRenderPolicy::KeepGoingForm;

// Only the headline and the classification vary. The detail is deliberately not empty: where a
// test expects an empty body, such as the "apps-installed" screen, a text leaking from the
// diagnosis would show up as a mismatch.
SetupDiagnosis diagnosis(Classification classification, std::string headline = "a headline") {
    SetupDiagnosis d;
    d.headline = std::move(headline);
    d.detail = "a detail";
    d.classification = classification;
    return d;
}

// Ends with a space because the expected bodies below are appended to it directly. Dropping the
// space would break each comparison in the form tests.
const std::string kAppStore = "Homebrew is like an app store for the Mac, with free apps. ";
// When both notes apply, this one comes first. The tests compare the whole list, so the order
// counts as well as the wording.
const std::string kAdministratorNote = "You'll need an administrator's name and password.";
const std::string kMacOSNote =
    "Update macOS first: Apple doesn't offer the Command Line Tools for this version.";

// The cases array calls each accessor once while it is being built, and the loop then compares the
// stored strings.
TEST(AppsSpineCopyProvider, FixedTexts) {
    const AppsSpineCopyProvider copy;
    struct Case {
        // Used only to label a failure; it takes no part in the comparison.
        const char* requirement;
        std::string actual, expected;
    } cases[] = {
        {"verifyingTitle", copy.verifyingTitle(), "Checking your apps\u2026"},
        {"moreSectionTitle", copy.moreSectionTitle(), "More apps with Homebrew"},
        {"keepGoingTitle", copy.keepGoingTitle(), "More apps with Homebrew"},
        {"keepGoingBody", copy.keepGoingBody(), ""},
        {"readyHeadline", copy.readyHeadline(), "Your free apps are ready"},
        // An outcome with failed apps is not headed as ready.
        {"notFinishedHeadline", copy.notFinishedHeadline(), "Not every app was installed"},
        {"retryAdvice", copy.retryAdvice(),
         "Some apps were not installed. Close and open this app and try again. Apps already "
         "installed will be skipped."},
        {"readyArticlePath", copy.readyArticlePath(), ""},
        {"troubleshootingArticlePath", copy.troubleshootingArticlePath(), ""},
        // Shared texts left as they are.
        {"summaryTitle", copy.summaryTitle(), "Your Mac"},
        {"needsAttentionTitle", copy.needsAttentionTitle(), "Your Mac now"},
        {"allReadyTitle", copy.allReadyTitle(), "Your Mac now"},
        {"doneTitle", copy.doneTitle(), "Done"},
        {"verifiedSubtitle", copy.verifiedSubtitle(), "Everything below was checked and works"},
        {"outcomeNote", copy.outcomeNote(), ""},
        {"completionQuestion", copy.completionQuestion(),
         "Did this pretty much complete what you came to do?"},
        {"satisfactionTitle", copy.satisfactionTitle(), "One last question"},
        {"projectLocationPrompt", copy.projectLocationPrompt(), "Choose where to put the project"},
    };
    // EXPECT rather than ASSERT, so one run reports each text that differs instead of stopping at
    // the first.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.requirement;
    // The ellipsis is the one character, not three dots.
    EXPECT_EQ(copy.verifyingTitle(), "Checking your apps\xE2\x80\xA6");
    // Even a real category id adds no summary rows here: the result must test false, not merely
    // hold an empty list.
    EXPECT_FALSE(copy.extraSummaryRows("browsers", SetupDiagnosis{}, SystemProfile{}));
}

// Checks three sources of screen text in turn: the category's own words, the fixed
// "apps-installed" screen, and the Claude provider for the remaining ids.
TEST(AppsSpineCopyProvider, ScreenCopy) {
    const AppsSpineCopyProvider copy;
    // Serves as the reference for the delegated ids. Comparing with its live answer, not with
    // copied strings, means that rewording a shared screen needs no edit in this test.
    const ClaudeSpineCopyProvider claude;
    const auto terminal = CatalogueCategory::terminals();
    const auto browsers = CatalogueCategory::browsers();
    // Takes the shared Homebrew headline instead of the helper's made-up one, so the comparison
    // with the Claude provider runs on a headline that the shared texts contain.
    const auto homebrewAbsent =
        diagnosis(Classification::fixable, SharedDomainCopy::standard().homebrewFixable.headline);

    // A category speaks with its own title and description, whatever the diagnosis.
    ASSERT_EQ(terminal.title, "Upgrade your terminal");
    // The expectations below read the description from the category itself. If it were empty, a
    // screen without a body would match and the check would prove nothing.
    ASSERT_FALSE(terminal.description.empty());
    // Runs the same expectations without a diagnosis and with a fixable one. Equal results show
    // that the diagnosis has no influence on a category's screen.
    for (const auto& d : {std::optional<SetupDiagnosis>{}, std::optional{homebrewAbsent}}) {
        // The title fills both of the first two fields, the description is the body, and the last
        // field stays unset.
        EXPECT_EQ(copy.screenCopy("terminal", d),
                  (SpineScreenCopy{"Upgrade your terminal", "Upgrade your terminal",
                                   terminal.description, std::nullopt}));
        EXPECT_EQ(
            copy.screenCopy("browsers", d),
            (SpineScreenCopy{"Web browsers", "Web browsers", browsers.description, std::nullopt}));
    }
    // No diagnosis, ready and blocked must all give the same screen. The empty third field also
    // proves that the helper's "a detail" is not passed through.
    for (const auto& d :
         {std::optional<SetupDiagnosis>{}, std::optional{diagnosis(Classification::ready)},
          std::optional{diagnosis(Classification::blocked)}})
        EXPECT_EQ(copy.screenCopy("apps-installed", d),
                  (SpineScreenCopy{"Your apps are installed", "Installed. Want more?", "",
                                   std::nullopt}));

    // The foundation stages (and an unknown id) are the Claude family's.
    for (const std::string id :
         {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app", "no-such-stage"})
        EXPECT_EQ(copy.screenCopy(id, homebrewAbsent), claude.screenCopy(id, homebrewAbsent)) << id;
    // The equality in the loop would also hold if both providers returned nothing. This line
    // demands a real screen for "homebrew".
    EXPECT_TRUE(copy.screenCopy("homebrew", homebrewAbsent));
    // Case and spacing are part of an id.
    EXPECT_EQ(copy.screenCopy("Browsers", std::nullopt),
              claude.screenCopy("Browsers", std::nullopt));
}

// A row title is a name, a colon and a state phrase picked by the classification. For "browsers",
// fixable gives "Web browsers: not installed yet" and unknown gives "Web browsers: couldn't
// check". The phrase can depend on the id too: fixable reads "not set up yet" for "shell-config".
TEST(AppsSpineCopyProvider, SummaryRowTitle) {
    const AppsSpineCopyProvider copy;
    struct Case {
        std::string domainID;
        Classification classification;
        std::string expected;
    } cases[] = {
        {"browsers", Classification::fixable, "Web browsers: not installed yet"},
        {"browsers", Classification::ready, "Web browsers: installed"},
        {"browsers", Classification::blocked, "Web browsers: needs attention"},
        {"browsers", Classification::unknown, "Web browsers: couldn't check"},
        {"terminal", Classification::ready, "Upgrade your terminal: installed"},
        // Not categories: the shared wording.
        {"homebrew", Classification::fixable, "Homebrew: not installed yet"},
        {"clt", Classification::ready, "Command Line Tools: installed"},
        {"shell-config", Classification::fixable, "Terminal (shell) settings: not set up yet"},
    };
    // The label is the id alone, and four rows share "browsers", so use the expected text in the
    // failure message to tell which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(copy.summaryRowTitle(c.domainID, diagnosis(c.classification)), c.expected)
            << c.domainID;
    // Covers the complete catalogue, so a category added later is held to the same pattern without
    // a new row above.
    for (const auto& category : CatalogueCategory::all())
        EXPECT_EQ(copy.summaryRowTitle(category.id, diagnosis(Classification::ready)),
                  category.title + ": installed");
}

// Compares whole forms, one for each availability: title, body, notes, the two button titles and
// the state name. Wording, buttons and state therefore have to change together.
TEST(AppsKeepGoingForm, ByHomebrewAvailability) {
    // The adjacent literals join into one before the plus applies, so this is a single addition to
    // kAppStore. The blank line between the two paragraphs is part of the expected text.
    const std::string textA =
        kAppStore +
        "It was originally built for developers. The next screens show technical details, but "
        "this app takes care of everything, so you get Homebrew and more free apps, without "
        "technical know-how.\n\nTo get access, this app will install Apple's Command Line Tools "
        "and Homebrew. It usually takes about 4 minutes, sometimes 10 or more, and your Mac will "
        "ask for your password.";
    struct Case {
        const char* name;
        HA availability;
        Form expected;
    } cases[] = {
        {"missing", HA::missing,
         Form{"More apps with Homebrew", textA, {}, "More apps", "Finish here", "missing"}},
        {"broken", HA::broken,
         Form{"More apps with Homebrew",
              kAppStore + "But Homebrew on your Mac needs repair. The repair usually takes a few "
                          "minutes, and your Mac will ask for your password.",
              {},
              "Repair Homebrew",
              "Finish here",
              "broken"}},
        {"working", HA::working,
         Form{"More apps with Homebrew",
              kAppStore + "You've got Homebrew installed. Continue for more recommended free apps.",
              {},
              "Continue",
              "Skip",
              "working"}},
    };
    // An administrator on macOS 15.0 gets no notes even when Homebrew is missing. That is why the
    // notes field can be empty in all three expected forms; the conditions for notes have their
    // own test.
    for (const auto& c : cases)
        EXPECT_EQ(appsKeepGoingForm(c.availability, true, 15, 0), c.expected) << c.name;
}

// The rows surround the limits of the macOS note. It appears on 26.0 and 26.1 but not on 26.2,
// 25.1 or 27.0, so major and minor must be judged together: looking at the minor number alone
// would wrongly add the note on 25.1 and 27.0.
TEST(AppsKeepGoingForm, NotesWhenHomebrewIsMissing) {
    struct Case {
        const char* name;
        HA availability;
        bool isAdministrator;
        int major, minor;
        std::vector<std::string> notes;
    } cases[] = {
        {"standard account on 26.1", HA::missing, false, 26, 1, {kAdministratorNote, kMacOSNote}},
        {"standard account on 26.0", HA::missing, false, 26, 0, {kAdministratorNote, kMacOSNote}},
        {"administrator on 26.1", HA::missing, true, 26, 1, {kMacOSNote}},
        {"standard account on 26.2", HA::missing, false, 26, 2, {kAdministratorNote}},
        {"administrator on 15", HA::missing, true, 15, 0, {}},
        {"administrator on 27.0", HA::missing, true, 27, 0, {}},
        {"administrator on 25.1", HA::missing, true, 25, 1, {}},
        // Only the invitation to install Homebrew carries notes.
        {"broken, standard account on 26.1", HA::broken, false, 26, 1, {}},
        {"working, standard account on 26.1", HA::working, false, 26, 1, {}},
    };
    // Only the notes are compared, so a change to the form's wording does not disturb these rows.
    for (const auto& c : cases)
        EXPECT_EQ(appsKeepGoingForm(c.availability, c.isAdministrator, c.major, c.minor).notes,
                  c.notes)
            << c.name;
}

// Fixes the architecture to Apple silicon, which goes with the /opt/homebrew location that the
// Homebrew evidence uses. The patch number is 0 because no test here varies it.
SystemProfile profileOn(int major, int minor, bool isAdministrator) {
    SystemProfile profile;
    profile.architecture = Architecture::appleSilicon;
    profile.isAdministrator = isAdministrator;
    profile.macosVersion = OperatingSystemVersion{major, minor, 0};
    return profile;
}

// Passing nullopt means that the bundle has no Homebrew evidence at all. That differs from passing
// default evidence, which is present but found nothing.
SetupProbeBundle probesWith(std::optional<HomebrewEvidence> homebrew) {
    SetupProbeBundle bundle;
    bundle.homebrew = std::move(homebrew);
    return bundle;
}

// The flag drives two signs together, the place on the path and the prefix variable. With false,
// brew is still on disk, still resolves and still exits with 0, so only the shell set-up is
// incomplete.
HomebrewEvidence workingBrew(bool shellSetUpLine) {
    HomebrewEvidence evidence;
    evidence.locationsOnDisk = {"/opt/homebrew/bin/brew"};
    evidence.resolvesOnPath = true;
    evidence.versionExitCode = 0;
    evidence.homebrewLeadsPath = shellSetUpLine;
    evidence.prefixVariable = shellSetUpLine
                                  ? HomebrewEvidence::PrefixVariable::set("/opt/homebrew")
                                  : HomebrewEvidence::PrefixVariable::unset();
    return evidence;
}

// Checks how evidence turns into an availability before the form is chosen. The texts have their
// own tests, so only the state, the button titles and the notes are looked at here.
TEST(AppsKeepGoingForm, ForProfileAndProbes) {
    // Starts from a complete Homebrew and switches off one sign, so the "broken" result below can
    // only come from brew not resolving on the path.
    HomebrewEvidence notOnPath = workingBrew(true);
    notOnPath.resolvesOnPath = false;
    // Left at its defaults: evidence exists but names no copy on disk, which has to count as
    // missing.
    HomebrewEvidence absent;

    // Homebrew missing for a standard account on 26.1: the administrator note, then macOS's.
    const auto missing = keepGoingFormFor(profileOn(26, 1, false), probesWith(absent));
    // ASSERT, since the next lines dereference the optional and must not run without a form.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->homebrewState, "missing");
    EXPECT_EQ(missing->notes, (std::vector<std::string>{kAdministratorNote, kMacOSNote}));

    // The shell set-up line missing (state 5) still counts as working.
    const auto shellenvMissing =
        keepGoingFormFor(profileOn(26, 2, true), probesWith(workingBrew(false)));
    ASSERT_TRUE(shellenvMissing);
    // The user is offered "Continue" and "Skip", not a repair, because brew itself can run without
    // the set-up line.
    EXPECT_EQ(shellenvMissing->homebrewState, "working");
    EXPECT_EQ(shellenvMissing->continueTitle, "Continue");
    EXPECT_EQ(shellenvMissing->finishTitle, "Skip");

    const auto broken = keepGoingFormFor(profileOn(15, 4, true), probesWith(notOnPath));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->homebrewState, "broken");
    EXPECT_EQ(broken->continueTitle, "Repair Homebrew");

    // No profile or no probes yet: no form.
    EXPECT_FALSE(keepGoingFormFor(std::nullopt, probesWith(workingBrew(true))));
    // The profile here is complete, and the evidence in the case above describes a working
    // Homebrew, so the absent half alone explains the empty result.
    EXPECT_FALSE(keepGoingFormFor(profileOn(15, 0, true), std::nullopt));
    EXPECT_FALSE(keepGoingFormFor(std::nullopt, std::nullopt));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
