/*
 * Checks the wording that BkwJavaSpineCopy gives for the setup screens and the summary rows.
 * Screen copy and row titles depend on a domain ID together with a diagnosis, so the tests make
 * small diagnoses with a helper and compare whole results. Several findings are recognised by
 * their headline text, which is why the headlines come from SharedDomainCopy or the kHomebrew
 * constants instead of being typed again. The last test installs an altered edition to show that
 * the Java headlines are looked up in the config in force, and its fixture then restores the
 * earlier one.
 */
#include "editions/java/BkwJavaSpineCopy.h"
#include "model/FoundationDiagnoses.h"
#include "model/ProductConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Classification = SetupDiagnosisClassification;

// The default detail is a filler that appears in no expected text. If it ever showed up in a
// result, the comparison would fail, which proves that a fixed text replaced the diagnosis's own
// detail.
SetupDiagnosis diagnosis(std::string headline, Classification classification,
                         std::string detail = "the detail") {
    SetupDiagnosis d;
    d.headline = std::move(headline);
    d.detail = std::move(detail);
    d.classification = classification;
    return d;
}

// Gives the standard texts whatever edition is installed. The last test depends on that to get the
// unaltered headline while a changed edition is in force.
const SharedDomainCopy& texts() {
    return SharedDomainCopy::standard();
}

TEST(BkwJavaSpineCopy, FixedTexts) {
    const BkwJavaSpineCopy copy;
    struct Case {
        const char* requirement;
        std::string actual, expected;
    } cases[] = {
        {"needsAttentionTitle", copy.needsAttentionTitle(), "Here's what needs fixing"},
        {"allReadyTitle", copy.allReadyTitle(), "Nothing needs fixing"},
        {"verifyingTitle", copy.verifyingTitle(), "Checking that Java works\u2026"},
        {"keepGoingTitle", copy.keepGoingTitle(), "Java is working"},
        {"readyHeadline", copy.readyHeadline(), "Java is working"},
        {"verifiedSubtitle", copy.verifiedSubtitle(), "Java was checked and works"},
        {"retryAdvice", copy.retryAdvice(),
         "Some items below still need setting up. To try again, open this app and click Check "
         "Java. Anything already done is skipped."},
        {"readyArticlePath", copy.readyArticlePath(), "java/download"},
        {"troubleshootingArticlePath", copy.troubleshootingArticlePath(), "java/unable-to-locate"},
        // Shared texts.
        {"summaryTitle", copy.summaryTitle(), "Your Mac"},
        {"doneTitle", copy.doneTitle(), "Done"},
        {"notFinishedHeadline", copy.notFinishedHeadline(), "Setup didn't finish"},
        {"outcomeNote", copy.outcomeNote(), ""},
        {"satisfactionTitle", copy.satisfactionTitle(), "One last question"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.requirement;
    // No extra rows are expected for either domain, whether a system profile is passed or not.
    EXPECT_FALSE(copy.extraSummaryRows("ai-claude", SetupDiagnosis{}, SystemProfile{}));
    EXPECT_FALSE(copy.extraSummaryRows("homebrew", SetupDiagnosis{}, std::nullopt));
}

// A screen shows either the diagnosis's own headline and detail or a fixed installation text.
// Homebrew that is present but faulty keeps its diagnosis, as does a Java package with JAVA_HOME
// unset; absent Homebrew, or a domain without a diagnosis, gets the fixed text.
TEST(BkwJavaSpineCopy, ScreenCopy) {
    const BkwJavaSpineCopy copy;
    // Carries its own detail, "Repair it.", so the expected body shows that the detail passes
    // through unchanged.
    const auto notOnPath =
        diagnosis(std::string(kHomebrewNotOnPathHeadline), Classification::fixable, "Repair it.");
    // Keeps the filler detail. The expected screen has the Homebrew installation text instead, so
    // this diagnosis leads to the same screen as having none.
    const auto homebrewAbsent =
        diagnosis(texts().homebrewFixable.headline, Classification::fixable);
    const auto javaHomeUnset =
        diagnosis(texts().javaHomeUnset.headline, Classification::fixable, "Set it.");
    const std::string installHomebrewBody =
        "Homebrew is a free tool that installs and updates software for you. This app uses it to "
        "install Java, so Java is easy to update or remove later.";
    const std::string installJavaBody =
        "This step installs Eclipse Temurin, a free, well-maintained version of Java. It also sets "
        "JAVA_HOME, a setting that tells other tools where Java is.";
    struct Case {
        const char* name;
        std::string domainID;
        std::optional<SetupDiagnosis> diagnosis;
        // nullopt means that there is no copy at all for the domain, as in the "git" row. That
        // differs from a copy whose footer is nullopt, which is what the other rows expect.
        std::optional<SpineScreenCopy> expected;
    } cases[] = {
        {"homebrew not on PATH", "homebrew", notOnPath,
         SpineScreenCopy{"Homebrew", notOnPath.headline, "Repair it.", std::nullopt}},
        {"homebrew for an Intel Mac", "homebrew",
         diagnosis(std::string(kHomebrewIntelPrefixHeadline), Classification::fixable, "Intel."),
         SpineScreenCopy{"Homebrew", std::string(kHomebrewIntelPrefixHeadline), "Intel.",
                         std::nullopt}},
        {"homebrew absent", "homebrew", homebrewAbsent,
         SpineScreenCopy{"Homebrew", "Install Homebrew", installHomebrewBody, std::nullopt}},
        {"homebrew without a diagnosis", "homebrew", std::nullopt,
         SpineScreenCopy{"Homebrew", "Install Homebrew", installHomebrewBody, std::nullopt}},
        {"java package with its diagnosis", "java-package", javaHomeUnset,
         SpineScreenCopy{"Java", javaHomeUnset.headline, "Set it.", std::nullopt}},
        {"java without a diagnosis", "java", std::nullopt,
         SpineScreenCopy{"Java", "Install Java", installJavaBody, std::nullopt}},
        {"warp", "warp", std::nullopt,
         SpineScreenCopy{"The terminal", "Install Warp, a better terminal",
                         "A terminal is the app where you type commands. Warp is a free terminal "
                         "with AI to help you learn and remember commands. The AI help needs a "
                         "Warp account and uses AI credits.",
                         std::nullopt}},
        {"pellum", "pellum", std::nullopt,
         SpineScreenCopy{"Project editor", "Install Pellum, a project editor",
                         "This editor helps you manage your AI assistant, with plans and "
                         "instructions. Pellum is a free Markdown editor, built for AI projects, "
                         "from research and writing to coding. Uniquely, you can use the app to "
                         "get help from experts.",
                         std::nullopt}},
        {"a domain the Java editions do not word", "git", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copy.screenCopy(c.domainID, c.diagnosis), c.expected) << c.name;

    // Checked apart from the table because only the start of the body is pinned; the rest of that
    // text can change without breaking the test.
    const auto clt = copy.screenCopy("clt", std::nullopt);
    // Stops before the lines below dereference an empty optional.
    ASSERT_TRUE(clt);
    EXPECT_EQ(clt->windowTitle, "Command Line Tools");
    EXPECT_EQ(clt->headline, "Install Apple's Command Line Tools");
    // rfind with position 0 can only match at the very start, so the result is 0 for a body that
    // begins with this text and npos otherwise.
    EXPECT_EQ(clt->body.rfind("These free tools from Apple are basic", 0), 0u);
    EXPECT_FALSE(clt->footer);
}

// A title is a domain name followed by a state. The state normally follows the classification:
// ready gives "installed", fixable "not installed yet", blocked "needs attention", unknown
// "couldn't check". Certain headlines override that: the legacy Java finding is fixable too, yet
// reads "installed, but an old version". Shell settings say "set up" instead of "installed", and a
// domain with no display name, such as "mcp-webfetch", shows its ID.
TEST(BkwJavaSpineCopy, SummaryRowTitles) {
    const BkwJavaSpineCopy copy;
    struct Case {
        std::string domainID;
        // Inside the struct this member hides the helper function of the same name, but the rows
        // are written outside the struct's scope, so they still call the helper.
        SetupDiagnosis diagnosis;
        std::string title;
    } cases[] = {
        {"java", diagnosis(texts().javaLegacyOnly.headline, Classification::fixable),
         "Java: installed, but an old version"},
        {"java-package", diagnosis(texts().javaHomeUnset.headline, Classification::fixable),
         "Java: installed, but other tools can't find it"},
        {"java", diagnosis(texts().javaReady.headline, Classification::ready), "Java: installed"},
        {"java-package", diagnosis(texts().javaAbsent.headline, Classification::fixable),
         "Java: not installed yet"},
        {"git", diagnosis("Git and GitHub are set up", Classification::ready),
         "Git and GitHub: installed"},
        {"shell-config", diagnosis("x", Classification::ready),
         "Terminal (shell) settings: set up"},
        {"shell-config", diagnosis("x", Classification::fixable),
         "Terminal (shell) settings: not set up yet"},
        {"clt", diagnosis("x", Classification::blocked), "Command Line Tools: needs attention"},
        {"warp", diagnosis("x", Classification::unknown), "Warp: couldn't check"},
        {"homebrew",
         diagnosis(std::string(kHomebrewShellenvMissingHeadline), Classification::fixable),
         "Homebrew: installed, but setup isn't finished"},
        {"homebrew", diagnosis(texts().homebrewReady.headline, Classification::ready),
         "Homebrew: installed"},
        {"mcp-webfetch", diagnosis("Web Fetch", Classification::fixable),
         "mcp-webfetch: not installed yet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copy.summaryRowTitle(c.domainID, c.diagnosis), c.title) << c.domainID;
}

// Has no SetUp because the test installs its own altered edition. The config saved at construction
// is restored afterwards, so the changed headline does not reach other tests.
class JavaHeadlinesOfTheEditionInForce : public ::testing::Test {
protected:
    void TearDown() override { ProductConfig::install(saved_); }

private:
    ProductConfig saved_ = ProductConfig::current();
};

TEST_F(JavaHeadlinesOfTheEditionInForce, RecognisesTheJavaFindingsByItsTexts) {
    ProductConfig edition = ProductConfig::bkwJava();
    // Changes only this copy of the config. The standard texts keep their own headline, which the
    // second check needs.
    edition.sharedDomainCopy.javaLegacyOnly.headline = "Old Java";
    ProductConfig::install(edition);

    const BkwJavaSpineCopy copy;
    // "Old Java" matches the installed edition's legacy headline, so the fixable diagnosis gets
    // the special wording.
    EXPECT_EQ(copy.summaryRowTitle("java", diagnosis("Old Java", Classification::fixable)),
              "Java: installed, but an old version");
    // The standard headline is no longer the one in force, so it matches no special finding and
    // falls back to the wording for a fixable domain. Had the code compared with the standard
    // texts, both checks would fail.
    EXPECT_EQ(copy.summaryRowTitle(
                  "java", diagnosis(texts().javaLegacyOnly.headline, Classification::fixable)),
              "Java: not installed yet");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
