/*
 * Tests the process-wide ProductConfig together with the question and screen texts it carries.
 * install replaces the shared configuration and current hands out a separate copy, which the last
 * tests check for isolation and for whole reads while another thread installs. Tests that install
 * use the ProductConfigCurrent fixture, which restores the earlier configuration, because the
 * value outlives a single test. The first read of all can't be repeated in a running process, so
 * it is tested in a child process.
 */
#include "model/ProductConfig.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Gives no workflow and no remedies. The tests only compare the pointer to it, so the answers
// don't matter.
class StubProvider final : public SpineProvider {
public:
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>&, const SystemProfile&,
                                          const SetupProbeBundle&,
                                          const SetupSession&) const override {
        return std::nullopt;
    }
    std::vector<SetupRemediation> remediations(const std::string&, const SystemProfile&,
                                               const SetupProbeBundle&,
                                               const SetupSession&) const override {
        return {};
    }
};

// Only the texts that editions must supply.
class StubCopy final : public SpineCopyProviding {
public:
    std::optional<SpineScreenCopy> screenCopy(const std::string&,
                                              const std::optional<SetupDiagnosis>&) const override {
        return std::nullopt;
    }
    std::string summaryRowTitle(const std::string& domainID, const SetupDiagnosis&) const override {
        return domainID;
    }
    std::string verifyingTitle() const override { return "Checking"; }
    std::string keepGoingTitle() const override { return "More"; }
    std::string readyHeadline() const override { return "Ready"; }
    std::string readyArticlePath() const override { return "ready"; }
    std::string troubleshootingArticlePath() const override { return "trouble"; }
};

// Sets just these three fields and leaves the rest at their defaults, which the first test below
// checks. Setting another field here would hide its default. The display name is the same for
// every appID, so a test that needs two fully different editions has to change it.
ProductConfig edition(std::string appID) {
    ProductConfig config;
    config.appID = std::move(appID);
    config.displayName = "Quorvane with Free Apps";
    config.userDefaultsPrefix = "com.example.apps";
    return config;
}

// Puts back the configuration that was in force before the test.
class ProductConfigCurrent : public ::testing::Test {
protected:
    // googletest also calls this after a failed assertion, so a failing test doesn't leave its
    // edition installed for the next one.
    void TearDown() override { ProductConfig::install(saved_); }

private:
    // Read while the fixture is being constructed, which is before the test body can install
    // anything.
    ProductConfig saved_ = ProductConfig::current();
};

TEST(ProductConfig, FixedFieldsOnlyLeaveTheRestAtTheirStart) {
    const ProductConfig config = edition("qrvn-apps");

    EXPECT_FALSE(config.spineProvider);
    EXPECT_FALSE(config.verifier);
    EXPECT_FALSE(config.prober);
    EXPECT_FALSE(config.spineCopy);
    EXPECT_FALSE(config.stageCatalog);
    EXPECT_TRUE(config.preDiagnosisQuestions.empty());
    EXPECT_EQ(config.sharedDomainCopy, SharedDomainCopy::standard());
    EXPECT_EQ(config.spinePolicy.homebrewIndependentDomains,
              (std::set<std::string>{"clt", "homebrew"}));
    EXPECT_FALSE(config.spinePolicy.catalogueRows);
    EXPECT_EQ(config.flow, SetupFlow::setupWorkflow);
    EXPECT_FALSE(config.goalPrompt);
    EXPECT_FALSE(config.nextStepPrompt);
    EXPECT_TRUE(config.offerCatalog.empty());
    EXPECT_EQ(config.consent.whatTitle, "What this app does");
    EXPECT_EQ(config.consent.privacyTitle, "Your privacy and Mac integrity are respected");
    // Unlike the provider, verifier and prober, this strategy has a default. The check must stop
    // the test on null, because the next line goes through the pointer.
    ASSERT_TRUE(config.diagnosisProfile);
    EXPECT_EQ(config.diagnosisProfile->diagnose(ProbeBundle{}), Diagnosis::noErrorsFound());
}

TEST(ProductConfig, QuestionDefaultsKeys) {
    // A copy of the workplace question with only its key changed. The expected "price_bucket"
    // shows that the stored names follow key and not another field left over from workplace.
    ExperienceQuestionCopy price = ExperienceQuestionCopy::workplace();
    price.key = "price";
    // The names are built as prefix, dot, key and then "_bucket" or "_skipped". An empty prefix
    // still leaves the dot, as in ".experience_bucket".
    struct Case {
        ExperienceQuestionCopy question;
        std::string prefix, bucketKey, skippedKey;
    } cases[] = {
        {ExperienceQuestionCopy::experience(), "com.example.apps",
         "com.example.apps.experience_bucket", "com.example.apps.experience_skipped"},
        {ExperienceQuestionCopy::workplace(), "com.example.apps",
         "com.example.apps.workplace_bucket", "com.example.apps.workplace_skipped"},
        {price, "com.example.apps", "com.example.apps.price_bucket",
         "com.example.apps.price_skipped"},
        {ExperienceQuestionCopy::experience(), "", ".experience_bucket", ".experience_skipped"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.question.bucketDefaultsKey(c.prefix), c.bucketKey) << c.question.key;
        EXPECT_EQ(c.question.skippedDefaultsKey(c.prefix), c.skippedKey) << c.question.key;
    }
}

TEST(ProductConfig, SharedQuestionsStoreAndReport) {
    // The event name has to be stated because it doesn't follow from the key: "experience" reports
    // as "experience_bucket", but "workplace" as "workplace_context".
    struct Case {
        const ExperienceQuestionCopy& question;
        std::string key, eventName, windowTitle;
        std::vector<std::string> values;
    } cases[] = {
        {ExperienceQuestionCopy::experience(),
         "experience",
         "experience_bucket",
         "Your experience",
         {"never-coded-not-interested", "never-coded-interested", "learning", "some-experience",
          "very-experienced"}},
        {ExperienceQuestionCopy::workplace(),
         "workplace",
         "workplace_context",
         "Solo or team?",
         {"solo", "school-team", "work-2-5", "work-6-15", "work-16-plus"}},
    };
    for (const auto& c : cases) {
        const auto& q = c.question;
        EXPECT_EQ(q.key, c.key);
        EXPECT_EQ(q.eventName, c.eventName);
        EXPECT_EQ(q.windowTitle, c.windowTitle);
        EXPECT_EQ(q.skipLabel, "Skip");
        EXPECT_EQ(q.skipValue, "skipped");
        EXPECT_FALSE(q.asksEveryRun);
        EXPECT_FALSE(q.showsArticleLink);
        EXPECT_FALSE(q.articlePath);
        std::vector<std::string> values;
        for (const auto& bucket : q.buckets)
            values.push_back(bucket.value);
        // Compares the whole list, so a bucket that is added, dropped or moved fails as well as
        // one that is renamed.
        EXPECT_EQ(values, c.values) << c.key;
    }
    // The shown label and the stored value are separate: "Experienced" is stored as
    // "very-experienced". The extra parentheses keep the commas inside the braces from being read
    // as macro arguments.
    EXPECT_EQ(ExperienceQuestionCopy::experience().buckets.back(),
              (ExperienceQuestionCopy::Bucket{"Experienced", "very-experienced"}));
    EXPECT_EQ(ExperienceQuestionCopy::workplace().buckets.back(),
              (ExperienceQuestionCopy::Bucket{"On a team of 16+ people at work", "work-16-plus"}));
}

TEST(ProductConfig, WorkTeamBuckets) {
    // Only the three work sizes count as a work team. A school team does not, nor does "skipped",
    // the value a question reports when it is passed over.
    struct Case {
        std::string bucket;
        bool team;
    } cases[] = {
        {"work-2-5", true}, {"work-6-15", true},    {"work-16-plus", true},
        {"solo", false},    {"school-team", false}, {"skipped", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExperienceQuestionCopy::workTeamBuckets().contains(c.bucket), c.team) << c.bucket;
}

TEST(ProductConfig, QuestionEqualityComparesBucketsInOrder) {
    const auto& original = ExperienceQuestionCopy::experience();
    // The shared question is const, so each variant is a copy with one difference: here the same
    // buckets in another order, below a single flag.
    ExperienceQuestionCopy reordered = original;
    std::swap(reordered.buckets[0], reordered.buckets[1]);
    ExperienceQuestionCopy everyRun = original;
    everyRun.asksEveryRun = true;

    // A fresh copy must equal its source, which shows that the values are compared and not the
    // addresses.
    EXPECT_EQ(ExperienceQuestionCopy(original), original);
    EXPECT_NE(reordered, original);
    EXPECT_NE(everyRun, original);
    EXPECT_NE(ExperienceQuestionCopy::workplace(), original);
}

TEST(ProductConfig, DeveloperSetupArticleIsOnTheGuideSite) {
    // The two parts are joined without adding a slash, so guideSiteRoot has to end with its own.
    EXPECT_EQ(developerSetupArticleURL(),
              DefaultAddresses::shared().guideSiteRoot + "developer-setup/");
}

TEST(ProductConfig, ScreenCopyDefaultsShared) {
    // StubCopy overrides none of the functions called below, so the texts come from the base
    // class. Overriding one of them in the stub would make its row test the stub.
    const StubCopy copy;
    struct Case {
        std::string actual, expected;
    } cases[] = {
        {copy.summaryTitle(), "Your Mac"},
        {copy.needsAttentionTitle(), "Your Mac now"},
        {copy.allReadyTitle(), "Your Mac now"},
        {copy.spineIntro(),
         "This app steps you through each item that needs attention, one at a time. Nothing "
         "changes without your okay, and you can skip any item."},
        {copy.moreSectionTitle(), "Ready for more?"},
        {copy.keepGoingBody(), "Keep going to Quorvane with useful and essential software. Choose "
                               "what you want, and skip anything you don't need."},
        {copy.doneTitle(), "Done"},
        {copy.notFinishedHeadline(), "Setup didn't finish"},
        {copy.verifiedSubtitle(), "Everything below was checked and works"},
        {copy.retryAdvice(),
         "Some items below still need setting up. To try again, open this app and click Check my "
         "setup. Anything already done is skipped."},
        {copy.outcomeNote(), ""},
        {copy.completionQuestion(), "Did this pretty much complete what you came to do?"},
        {copy.satisfactionTitle(), "One last question"},
        {copy.projectLocationPrompt(), "Choose where to put the project"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    // There are no extra rows by default, whether a system profile is passed or is absent.
    EXPECT_FALSE(copy.extraSummaryRows("ai-claude", SetupDiagnosis{}, SystemProfile{}));
    EXPECT_FALSE(copy.extraSummaryRows("homebrew", SetupDiagnosis{}, std::nullopt));
}

// Sixteen threads read the configuration together before any edition is installed; exits 0 when
// every read gave the Java-repair edition.
[[noreturn]] void readConcurrentlyAndExit() {
    // Holds the readers back until all sixteen exist. Without it the first threads could finish
    // their read before the last ones start, and the first reads would not overlap.
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 16; ++i)
        readers.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            if (ProductConfig::current().appID != "bkw-java")
                ++wrong;
        });
    go = true;
    for (auto& reader : readers)
        reader.join();
    // EXPECT_EXIT judges the exit code, so the result has to leave the process this way. The
    // additional read after the joins checks that the configuration stays the same once the first
    // rush is over.
    std::exit(wrong.load() == 0 && ProductConfig::current().appID == "bkw-java" ? 0 : 1);
}

// The statement runs in a freshly started copy of the test program, not composed, so these are
// the process's first reads.
TEST(ProductConfigDeathTest, ConcurrentFirstReadsYieldTheJavaRepairEdition) {
    // The style must be set before EXPECT_EXIT runs. googletest restores its flags after each
    // test, so other tests are not affected.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any error output; only the exit code counts.
    EXPECT_EXIT(readConcurrentlyAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ProductConfigCurrent, InstallingMakesAConfigurationCurrent) {
    ProductConfig apps = edition("qrvn-apps");
    const auto provider = std::make_shared<const StubProvider>();
    apps.spineProvider = provider;
    apps.preDiagnosisQuestions = {ExperienceQuestionCopy::experience(),
                                  ExperienceQuestionCopy::workplace()};
    ProductConfig::install(apps);

    ProductConfig read = ProductConfig::current();
    EXPECT_EQ(read.appID, "qrvn-apps");
    EXPECT_EQ(read.spineProvider, provider); // the strategy is shared, not copied
    EXPECT_EQ(read.preDiagnosisQuestions, apps.preDiagnosisQuestions);

    // Each read is a copy of its own.
    read.appID = "changed";
    // Clears a set nested inside the copy, which shows that the copy shares no containers with the
    // installed value: the next read still has both "clt" and "homebrew".
    read.spinePolicy.homebrewIndependentDomains.clear();
    EXPECT_EQ(ProductConfig::current().appID, "qrvn-apps");
    EXPECT_EQ(ProductConfig::current().spinePolicy.homebrewIndependentDomains.size(), 2u);

    // Changing the installed value afterwards changes nothing either.
    apps.appID = "later";
    EXPECT_EQ(ProductConfig::current().appID, "qrvn-apps");
}

TEST_F(ProductConfigCurrent, ReadsDuringAnInstallSeeOneWholeConfiguration) {
    const ProductConfig first = edition("edition-one");
    ProductConfig second = edition("edition-two");
    // The editions must differ in both fields that the readers compare. A mixed read, such as
    // "edition-one" with "Second", then fits neither pair and is counted.
    second.displayName = "Second";
    // Installed before any reader starts. A reader that saw the configuration from before the test
    // would count it as torn.
    ProductConfig::install(first);

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!done.load()) {
                const ProductConfig read = ProductConfig::current();
                const bool whole =
                    (read.appID == "edition-one" && read.displayName == first.displayName) ||
                    (read.appID == "edition-two" && read.displayName == "Second");
                if (!whole)
                    ++torn;
            }
        });
    // Even rounds install second and odd rounds first. The last round is 199, so "edition-one" is
    // in force at the end, as the final check expects.
    for (int i = 0; i < 200; ++i)
        ProductConfig::install(i % 2 ? first : second);
    // The readers loop until this is set, so it has to come before the joins or they would wait
    // forever.
    done = true;
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(ProductConfig::current().appID, "edition-one");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
