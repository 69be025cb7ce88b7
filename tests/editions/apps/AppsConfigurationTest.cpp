// The free-apps edition's configuration, render policy, price question and catalogue closures.

#include "editions/apps/AppsRenderPolicy.h"
#include "editions/apps/AppsSetupProber.h"
#include "editions/apps/AppsSetupVerifier.h"
#include "editions/apps/AppsSpineCopyProvider.h"
#include "editions/apps/AppsSpineProvider.h"
#include "editions/apps/Catalogue.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using CaskChoice = SpineRenderPolicy::CaskChoice;
using CaskMultiselect = SpineRenderPolicy::SpecialStageKind::CaskMultiselect;

// A set drops order and repeats, which suits the policy's domain sets: they say whether a stage
// belongs, not when it comes.
std::set<std::string> idsOf(const std::vector<CatalogueCategory>& categories) {
    std::set<std::string> ids;
    for (const auto& category : categories)
        ids.insert(category.id);
    return ids;
}

// Evidence in which each sign agrees: brew is on disk, resolves on the path, exits with 0, leads
// the path and has its prefix set. The hooks test expects the state "working" from it.
HomebrewEvidence workingBrew() {
    HomebrewEvidence evidence;
    evidence.locationsOnDisk = {"/opt/homebrew/bin/brew"};
    evidence.resolvesOnPath = true;
    evidence.versionExitCode = 0;
    evidence.homebrewLeadsPath = true;
    evidence.prefixVariable = HomebrewEvidence::PrefixVariable::set("/opt/homebrew");
    return evidence;
}

// Pairs the two inputs that the catalogue closures take together, so a test cannot mix the profile
// of one Mac with the probes of another.
struct Mac {
    SystemProfile profile;
    SetupProbeBundle probes;
};

// Passing std::nullopt for homebrew describes a Mac without it. The version 15.4 set here is
// repeated by hand where a test calls a category's rows directly, so the two must change together.
Mac macWith(std::optional<HomebrewEvidence> homebrew, std::set<std::string> installed = {},
            bool knowledgebaseExists = false) {
    Mac mac;
    mac.profile.architecture = Architecture::appleSilicon;
    mac.profile.isAdministrator = true;
    mac.profile.macosVersion = OperatingSystemVersion{15, 4, 0};
    mac.probes.homebrew = std::move(homebrew);
    mac.probes.catalogueInstalled = std::move(installed);
    mac.probes.knowledgebaseExists = knowledgebaseExists;
    return mac;
}

// With std::nullopt the price question counts as not answered, which is a different state from the
// answer "skipped".
SetupSession sessionWithPrice(std::optional<std::string> priceBucket) {
    SetupSession session = SetupSession::empty();
    session.priceBucket = std::move(priceBucket);
    return session;
}

// Returns a pointer into the caller's vector, valid only while that vector lives unchanged, or
// nullptr if no row matches. A row without a slug is passed over, since an empty optional does not
// equal any string.
const CaskChoice* choiceWithSlug(const std::vector<CaskChoice>& choices, const std::string& slug) {
    for (const auto& choice : choices)
        if (choice.catalogueSlug == slug)
            return &choice;
    return nullptr;
}

// Pins the values that give this edition its identity, from its support folder and defaults prefix
// to its welcome texts, then the concrete strategy behind each interface.
TEST(AppsProductConfig, Identity) {
    const ProductConfig config = ProductConfig::apps();
    // Read from the shared addresses and not written out, so the test checks how the prefix is put
    // together and follows a change of domain.
    const std::string prefix = DefaultAddresses::shared().makerReverseDomain;
    struct Case {
        const char* field;
        std::string actual, expected;
    } cases[] = {
        {"appID", config.appID, "qrvn-apps"},
        {"displayName", config.displayName, "Quorvane with Free Apps"},
        {"appSupportDirName", config.appSupportDirName, "Quorvane with Free Apps"},
        {"userDefaultsPrefix", config.userDefaultsPrefix, prefix + ".qrvn.apps"},
        {"shellConfigMarker", config.shellConfigMarker, "Quorvane"},
        {"cacheDirName", config.cacheDirName, "QuorvaneApps"},
        {"welcomeExplainer", config.copy.welcomeExplainer,
         "Direct installs of recommended apps, curated and screened. Each app comes from its "
         "maker and is checked before it is installed. Nothing changes without your okay."},
        {"primaryCTA", config.copy.primaryCTA, "Get started"},
        {"welcomeHeadline", config.copy.welcomeHeadline.value_or("(none)"),
         "Quorvane with free apps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;
    EXPECT_TRUE(config.datedShellMarker);
    EXPECT_EQ(config.flow, SetupFlow::setupWorkflow);
    EXPECT_FALSE(config.goalPrompt);
    EXPECT_FALSE(config.nextStepPrompt);
    EXPECT_TRUE(config.offerCatalog.empty());
    EXPECT_EQ(config.sharedDomainCopy, SharedDomainCopy::standard());
    // The configuration holds its strategies through base types, so a dynamic_cast is the way to
    // tell which one was plugged in. A wrong type gives a null pointer and fails.
    EXPECT_TRUE(dynamic_cast<const InertDiagnosisProfile*>(config.diagnosisProfile.get()));
    EXPECT_TRUE(dynamic_cast<const AppsSetupProber*>(config.prober.get()));
    EXPECT_TRUE(dynamic_cast<const AppsSpineProvider*>(config.spineProvider.get()));
    const auto* verifier = dynamic_cast<const AppsSetupVerifier*>(config.verifier.get());
    ASSERT_TRUE(verifier);
    // Compares addresses, not contents. A separate record that merely looked equal would miss the
    // choices written to the shared one, and the verifier would then check the wrong apps.
    EXPECT_EQ(&verifier->record(), &AppsChoiceRecord::shared());
    EXPECT_EQ(verifier->categories(), CatalogueCategory::all());
    EXPECT_TRUE(dynamic_cast<const AppsSpineCopyProvider*>(config.spineCopy.get()));
    EXPECT_TRUE(dynamic_cast<const SharedStageCatalog*>(config.stageCatalog.get()));

    // Questions: experience, workplace, then price.
    ASSERT_EQ(config.preDiagnosisQuestions.size(), 3u);
    // Checked by position, because the order of the questions is part of the configuration. The
    // size assertion above makes the three indexes valid.
    EXPECT_EQ(config.preDiagnosisQuestions[0], ExperienceQuestionCopy::experience());
    EXPECT_EQ(config.preDiagnosisQuestions[1], ExperienceQuestionCopy::workplace());
    EXPECT_EQ(config.preDiagnosisQuestions[2], ExperienceQuestionCopy::price());

    // Built once: later reads are equal copies sharing the same strategies.
    const ProductConfig again = ProductConfig::apps();
    // These comparisons show that a second read hands out the strategies of the first and does not
    // build new ones.
    EXPECT_EQ(again.spineCopy, config.spineCopy);
    EXPECT_EQ(again.prober, config.prober);
}

// These are promises to the user, so the wording and the order of the bullets are compared
// exactly.
TEST(AppsProductConfig, ConsentTexts) {
    // Copied by value, so the texts stay valid whether apps() returns a reference or a temporary.
    const ConsentCopy consent = ProductConfig::apps().consent;
    EXPECT_EQ(consent.whatTitle, "What this app does");
    EXPECT_EQ(consent.whatBullets,
              (std::vector<std::string>{
                  "Checks which apps your Mac already has.",
                  "Offers free apps, each downloaded from its maker and checked before it is "
                  "installed.",
                  "Asks before it installs or changes anything. You can skip any step.",
              }));
    EXPECT_EQ(consent.privacyTitle, "Your privacy and Mac integrity are respected");
    EXPECT_EQ(consent.privacyBullets,
              (std::vector<std::string>{
                  "This app never records who you are, your IP address, your passwords or "
                  "anything inside your files.",
                  "It sends anonymous counts of what happens during setup, such as which steps "
                  "finish, so the app can be improved.",
                  "Your answers to questions, and satisfaction rating, are anonymous too.",
                  "A random ID helps us count visits, anonymously.",
                  "This app isn't made by the makers of the apps it offers, or affiliated with "
                  "them.",
              }));
}

// Checks the joining function by itself first, then the addresses the edition builds. A failure in
// the first table points to the join, one only in the second to a path.
TEST(AppsProductConfig, GuideAddressesJoinWithOneSlash) {
    const std::string root = DefaultAddresses::shared().guideSiteRoot;
    // The expected values below are plain concatenations, correct only if the root brings the
    // slash. Stopping here gives one clear failure in place of many.
    ASSERT_EQ(root.back(), '/');
    // With and without a leading "/", the same page.
    struct Join {
        std::string path, expected;
    } joins[] = {
        {"quorvane/privacy", root + "quorvane/privacy"},
        {"/quorvane/privacy", root + "quorvane/privacy"},
        {"//homebrew/8", root + "homebrew/8"},
        {"", root},
    };
    // Leading slashes are dropped however many there are: "//homebrew/8" has two, and the page is
    // still the root followed by "homebrew/8".
    for (const auto& j : joins)
        EXPECT_EQ(guideSiteAddress(j.path), j.expected) << j.path;

    // The fallback pages are shared on purpose: troubleshooting and welcome lead to the same
    // guide, and articleBase is the bare root.
    const ProductURLs urls = ProductConfig::apps().urls;
    struct Case {
        const char* field;
        std::string actual, expected;
    } cases[] = {
        {"articleBase", urls.articleBase, root},
        {"privacy", urls.privacy, root + "quorvane/privacy"},
        {"troubleshooting", urls.troubleshooting, root + "quorvane/free-apps"},
        {"welcome", urls.welcome, root + "quorvane/free-apps"},
        {"macosUpgrade", urls.macosUpgrade, root + "macos/upgrade"},
        {"macosUpdate", urls.macosUpdate, root + "macos/update"},
        {"homebrewHousekeeping", urls.homebrewHousekeeping, root + "homebrew/8"},
        {"commandLineToolsDownload", urls.commandLineToolsDownload,
         root + "commandlinetools/download"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;
    const auto& addresses = DefaultAddresses::shared();
    // The site, source and campaign come from the shared addresses, while the path, medium and
    // content are fixed. The content is "qrvn_apps" with an underscore, unlike the appID
    // "qrvn-apps", so one cannot be used for the other.
    EXPECT_EQ(urls.warpAffiliate, addresses.warpWebsite +
                                      "mac-terminal?utm_source=" + addresses.warpUTMSource +
                                      "&utm_medium=app&utm_campaign=" + addresses.warpUTMCampaign +
                                      "&utm_content=qrvn_apps");
}

// Besides the wording, this pins the link between the stored answer and the filter: each bucket
// value must be a string that pricePreference can read back.
TEST(AppsProductConfig, PriceQuestion) {
    const ExperienceQuestionCopy& price = ExperienceQuestionCopy::price();
    // The key and the event name are separate strings, so renaming one does not carry over to the
    // other.
    EXPECT_EQ(price.key, "price");
    EXPECT_EQ(price.eventName, "price_preference");
    EXPECT_EQ(price.articlePath, std::nullopt);
    EXPECT_FALSE(price.showsArticleLink);
    EXPECT_EQ(price.windowTitle, "Free apps");
    EXPECT_EQ(price.headline, "Include Free Trial apps?");
    EXPECT_EQ(price.body, "We recommend including apps that offer a free trial or free tier "
                          "because you'll have more choices.");
    // The order counts twice: it is part of the compared list, and the checks at the end pick the
    // buckets by index. Swapping them would pair the wrong value with each preference.
    EXPECT_EQ(price.buckets,
              (std::vector<ExperienceQuestionCopy::Bucket>{
                  {"Include apps with free trials or free tiers", "free-tier-or-trial"},
                  {"Only free apps (fewer choices)", "completely-free"},
              }));
    EXPECT_EQ(price.skipLabel, "Skip");
    EXPECT_EQ(price.skipValue, "skipped");
    // Asked in every run, unlike the shared questions.
    EXPECT_TRUE(price.asksEveryRun);
    // The two shared questions serve as the contrast: asking every run is a property of the price
    // question and must not spread to them.
    EXPECT_FALSE(ExperienceQuestionCopy::experience().asksEveryRun);
    EXPECT_FALSE(ExperienceQuestionCopy::workplace().asksEveryRun);
    // Every answer reads back as a price preference.
    EXPECT_EQ(pricePreference(price.buckets[0].value), PricePreference::freeTierOrTrial);
    // The same string is what the row tests put into a session to ask for free apps only, so
    // changing the value would mean changing those tests too.
    EXPECT_EQ(pricePreference(price.buckets[1].value), PricePreference::completelyFree);
    EXPECT_EQ(pricePreference(price.skipValue), PricePreference::skipped);
}

// Checks the policy as data. Sets that follow from the catalogue are computed from it, so a new
// category changes them by itself, while the count of 17 still makes the addition a deliberate
// one.
TEST(AppsRenderPolicy, SetsAndTables) {
    const SpineRenderPolicy policy = SpineRenderPolicy::apps();
    // A default-built policy, used further down to show that certain fields were left alone
    // without writing their default values out here.
    const SpineRenderPolicy defaults;
    const auto all = CatalogueCategory::all();
    const std::set<std::string> allIDs = idsOf(all);
    ASSERT_EQ(all.size(), 17u);

    EXPECT_EQ(policy.offers.size(), 1u);
    EXPECT_EQ(
        policy.offers.at("homebrew-app"),
        (SpineRenderPolicy::SpineOffer{"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}));
    // The stages that can go ahead without Homebrew: the catalogue's first part and five fixed
    // stages. Homebrew's own stage has to be among them, as it cannot wait for itself.
    std::set<std::string> independent = idsOf(CatalogueCategory::firstPart());
    independent.insert({"clt", "shell-config", "xcode-license", "homebrew", "apps-installed"});
    EXPECT_EQ(policy.homebrewIndependentDomains, independent);
    // Terminal is a catalogue category as well, but of the second part. This catches a policy that
    // took all categories where only the first part belongs.
    EXPECT_FALSE(policy.homebrewIndependentDomains.count("terminal"));
    // Covers each category, of the first part or the second: one app failing to install must not
    // hold the user on a stage that offers several.
    EXPECT_EQ(policy.advanceOnPartialFailureDomains, allIDs);
    // The same categories plus the closing summary, a stage of its own that is not in the
    // catalogue and so has to be added by name.
    std::set<std::string> withoutLink = allIDs;
    withoutLink.insert("apps-installed");
    EXPECT_EQ(policy.domainsWithoutArticleLink, withoutLink);
    EXPECT_EQ(policy.stageArticlePaths, (std::map<std::string, std::string>{
                                            {"clt", "commandlinetools"},
                                            {"shell-config", "terminal/configuration"},
                                            {"homebrew", "homebrew/3"},
                                            {"homebrew-app", "homebrew/roruvo"},
                                        }));
    EXPECT_EQ(policy.fallbackArticlePath, "quorvane/free-apps");
    EXPECT_EQ(policy.privilegedActionReason,
              "Quorvane with Free Apps needs your Mac password to install software.");
    // One remedy has its own wording for the password prompt; the general reason just above is a
    // separate field. The key is the full remediation ID with its "brew:" prefix, not the
    // catalogue slug.
    EXPECT_EQ(policy.privilegedReasons, (std::map<std::string, std::string>{
                                            {"brew:temurin", "Installing Java needs your Mac "
                                                             "password."},
                                        }));
    EXPECT_EQ(policy.installedRowDetail, "Already on this Mac");
    EXPECT_TRUE(policy.skipsDiagnosisSummary);
    EXPECT_TRUE(policy.alwaysEntersOfferBand);
    EXPECT_EQ(policy.chosenAppsCopy,
              (SpineRenderPolicy::ChosenAppsCopy{"No apps were installed this time.",
                                                 "%@ was not installed.", "Download page",
                                                 "Open %@", "Continue"}));

    const auto& addresses = DefaultAddresses::shared();
    // Stops the test if the settings are absent, because the following lines dereference them.
    ASSERT_TRUE(policy.networkReadiness);
    EXPECT_EQ(
        policy.networkReadiness->endpoints,
        (std::vector<std::string>{addresses.homebrewFormulaIndex,
                                  addresses.softwareUpdateCatalogIndex, addresses.githubHomePage}));
    // Decimal units: 5,000,000,000 bytes within the 600 seconds below would take about 8.3 million
    // bytes per second. Changing either number shifts that rate.
    EXPECT_EQ(policy.networkReadiness->estimatedPayloadBytes, 5'000'000'000);
    EXPECT_EQ(policy.networkReadiness->slowThresholdSeconds, 600);
    EXPECT_EQ(policy.networkReadiness->maxSampleBytes, 800'000);
    EXPECT_EQ(policy.networkReadiness->probeTimeoutSeconds, 3.0);
    ASSERT_TRUE(policy.diskReadiness);
    // This one is in binary units: 5 x 1,073,741,824 = 5,368,709,120 bytes, or 5 GiB. It is
    // somewhat more than the download estimate above, so the two constants cannot be merged.
    EXPECT_EQ(policy.diskReadiness->worstCaseInstallBytes, 5'368'709'120);
    EXPECT_EQ(policy.diskReadiness->headroomFraction, 0.5);
    EXPECT_EQ(policy.diskReadiness->criticalFreeBytes, 3'000'000'000);

    // Left at their defaults.
    EXPECT_TRUE(policy.summaryExcludedDomains.empty());
    EXPECT_EQ(policy.skipsAIScreensWithoutAssistant, defaults.skipsAIScreensWithoutAssistant);
    EXPECT_EQ(policy.stageVideoURLs, defaults.stageVideoURLs);
    EXPECT_TRUE(policy.remediationCaptions.empty());
    EXPECT_FALSE(policy.postPrimaryInterstitial);
    // One expectation covers eight hooks and passes only if all of them are unset. A failure does
    // not say which one was set.
    EXPECT_FALSE(policy.onStageBlocked || policy.onDiagnosisReached ||
                 policy.diagnosisPayloadExtras || policy.verifyPayloadExtras ||
                 policy.userPackageBrowseLink || policy.diagnosisEvidence ||
                 policy.postDiagnosisDecline || policy.outcomeLimitation);
}

// Each category gets a multiple-choice stage, and the summary is one more: 17 + 1 = 18. The total
// is checked first, so a stray entry under another key cannot hide.
TEST(AppsRenderPolicy, SpecialStagesOnePerCategoryAndTheSummary) {
    const SpineRenderPolicy policy = SpineRenderPolicy::apps();
    const auto all = CatalogueCategory::all();
    EXPECT_EQ(policy.specialStages.size(), 18u);
    for (const auto& category : all) {
        SCOPED_TRACE(category.id);
        ASSERT_TRUE(policy.specialStages.count(category.id));
        // as() gives a null pointer when the stage is of another kind, so the assertion after it
        // must come before the comparison that dereferences it.
        const auto* kind = policy.specialStages.at(category.id).as<CaskMultiselect>();
        ASSERT_TRUE(kind);
        // The stage carries the category's title and ID but an empty list of choices, since the
        // rows depend on the Mac and the price answer and come from the catalogueRows hook.
        EXPECT_EQ(*kind, (CaskMultiselect{category.title, category.id, {}, false}));
    }
    ASSERT_TRUE(policy.specialStages.count("apps-installed"));
    EXPECT_TRUE(policy.specialStages.at("apps-installed")
                    .as<SpineRenderPolicy::SpecialStageKind::ChosenAppsSummary>());
}

// Calls the policy's closures with inputs missing to see that they return something empty, then
// with full inputs to see that they pass the work to the matching free function.
TEST(AppsRenderPolicy, Hooks) {
    const SpineRenderPolicy policy = SpineRenderPolicy::apps();
    ASSERT_TRUE(policy.outcomeOpenableApps);
    const Mac mac = macWith(workingBrew(), {"firefox", "zed"});
    // Two calls, each lacking one input, first the verification and then the profile. Both must
    // give an empty list, although this Mac has two apps installed.
    EXPECT_TRUE(policy.outcomeOpenableApps(mac.profile, std::nullopt).empty());
    EXPECT_TRUE(policy.outcomeOpenableApps(std::nullopt, SetupVerificationResult{}).empty());

    ASSERT_TRUE(policy.keepGoingForm);
    // Without a profile there is no form at all. With one, the form must report Homebrew's state
    // as derived from the probes.
    EXPECT_FALSE(policy.keepGoingForm(std::nullopt, mac.probes));
    const auto form = policy.keepGoingForm(mac.profile, mac.probes);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->homebrewState, "working");

    ASSERT_TRUE(policy.catalogueRows);
    // Comparing with the free function is enough here, because the CatalogueRowChoices tests
    // examine what that function returns.
    EXPECT_EQ(policy.catalogueRows("browsers", mac.profile, mac.probes, SetupSession::empty()),
              catalogueRowChoices("browsers", mac.profile, mac.probes, SetupSession::empty()));
    // Only checked for being set. What such hooks do is tested through makeCategoryChoiceHook in
    // the choice record's tests and through sendOutcomeReported below.
    EXPECT_TRUE(policy.onCategoryChoice);
    EXPECT_TRUE(policy.onOutcomeReported);
    // Without a verification or a file system, nothing to list.
    ASSERT_TRUE(policy.chosenAppResults);
    EXPECT_TRUE(policy.chosenAppResults(std::nullopt).empty());
    ASSERT_TRUE(policy.outcomeLines);
    // Both sides read the process-wide record within the same expectation, so they agree whatever
    // choices it happens to hold at that point.
    EXPECT_EQ(policy.outcomeLines(nullptr),
              buildOutcomeLines(AppsChoiceRecord::shared(), CatalogueCategory::all(), nullptr));
}

// An ID that is not a category gives std::nullopt, not an empty list, so a caller can tell "no
// such stage" from "nothing to offer". Homebrew works on this Mac, so it is the ID that is
// refused.
TEST(CatalogueRowChoices, NotACategory) {
    const Mac mac = macWith(workingBrew());
    for (const std::string id : {"homebrew", "clt", "apps-installed", "Browsers", ""})
        EXPECT_EQ(catalogueRowChoices(id, mac.profile, mac.probes, SetupSession::empty()),
                  std::nullopt)
            << id;
}

// Recomputes the rows straight from the category and compares them field by field. It thereby
// checks both that the closure passes on the right inputs and that the conversion loses nothing.
TEST(CatalogueRowChoices, EveryRowBecomesAChoice) {
    struct Case {
        const char* name;
        Mac mac;
        std::optional<std::string> price;
        HomebrewAvailability availability;
    } cases[] = {
        {"Homebrew working", macWith(workingBrew()), std::nullopt, HomebrewAvailability::working},
        {"no Homebrew, only free apps", macWith(std::nullopt), "completely-free",
         HomebrewAvailability::missing},
        {"some installed, an assistant", macWith(workingBrew(), {"firefox", "claude", "zoom"}),
         "skipped", HomebrewAvailability::working},
    };
    // Three Macs times 17 categories give 51 combinations; the trace names the one that failed.
    for (const auto& c : cases) {
        for (const auto& category : CatalogueCategory::all()) {
            SCOPED_TRACE(std::string(c.name) + " / " + category.id);
            // The version 15, 4 has to match the one set in macWith. The availability is written
            // into each case by hand, while the closure must work it out from the Homebrew
            // evidence, so a wrong reading shows up as different rows.
            const auto rows =
                category.rows(pricePreference(c.price), 15, 4, c.availability,
                              c.mac.probes.catalogueInstalled, c.mac.probes.knowledgebaseExists);
            const auto choices = catalogueRowChoices(category.id, c.mac.profile, c.mac.probes,
                                                     sessionWithPrice(c.price));
            ASSERT_TRUE(choices);
            // Must stop the test on a mismatch, because the loop uses one index for both lists.
            ASSERT_EQ(choices->size(), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const CaskChoice& choice = (*choices)[i];
                const CatalogueRow& row = rows[i];
                EXPECT_EQ(choice.label, row.label);
                EXPECT_EQ(choice.subtitle, row.line);
                EXPECT_EQ(choice.remediationID, row.remediationID);
                // The slug is preferred because it stays the same when the install route changes.
                // Rows without one fall back to the remediation ID, which keeps the identifier
                // from being blank.
                EXPECT_EQ(choice.accessibilityID,
                          "install-" + (row.slug ? *row.slug : row.remediationID));
                // No row is recommended or ticked in advance, so installing an app takes a choice
                // by the user.
                EXPECT_FALSE(choice.recommended);
                EXPECT_EQ(choice.tick, CaskChoice::Tick::never);
                EXPECT_EQ(choice.priceLabel, row.priceLabel);
                EXPECT_EQ(choice.group, row.group);
                EXPECT_EQ(choice.catalogueSlug, row.slug);
            }
        }
    }
}

// The same app must keep its identity while its route changes: with Homebrew the remedy is
// "brew:firefox", without it "download:firefox", and both rows are "install-firefox".
TEST(CatalogueRowChoices, RoutesAndIdentifiers) {
    // Homebrew working: Firefox by its cask; missing: by direct download.
    const Mac brewMac = macWith(workingBrew());
    const auto viaBrew =
        catalogueRowChoices("browsers", brewMac.profile, brewMac.probes, SetupSession::empty());
    ASSERT_TRUE(viaBrew);
    // Points into viaBrew, so that list must outlive the checks. The pointer is later set to a row
    // of viaDownload under the same condition.
    const CaskChoice* firefox = choiceWithSlug(*viaBrew, "firefox");
    ASSERT_TRUE(firefox);
    EXPECT_EQ(firefox->label, "Firefox");
    EXPECT_EQ(firefox->remediationID, "brew:firefox");
    EXPECT_EQ(firefox->accessibilityID, "install-firefox");

    const Mac plainMac = macWith(std::nullopt);
    const auto viaDownload =
        catalogueRowChoices("browsers", plainMac.profile, plainMac.probes, SetupSession::empty());
    ASSERT_TRUE(viaDownload);
    firefox = choiceWithSlug(*viaDownload, "firefox");
    ASSERT_TRUE(firefox);
    EXPECT_EQ(firefox->remediationID, "download:firefox");
    EXPECT_EQ(firefox->accessibilityID, "install-firefox");

    // A project row has no slug: its identifier carries the remedy's.
    const Mac assistantMac = macWith(workingBrew(), {"claude"});
    // The project row must come first in this stage on a Mac where claude is installed, ahead of
    // whatever other rows the category has.
    const auto notes = catalogueRowChoices("notes", assistantMac.profile, assistantMac.probes,
                                           SetupSession::empty());
    ASSERT_TRUE(notes);
    // Guards the calls to front() below, which are undefined on an empty vector.
    ASSERT_FALSE(notes->empty());
    EXPECT_EQ(notes->front().label, "AI-Knowledgebase");
    EXPECT_EQ(notes->front().catalogueSlug, std::nullopt);
    EXPECT_EQ(notes->front().accessibilityID, "install-example:knowledgebase");
}

// Installed apps stay listed. With all browsers installed there must still be one row for each, so
// the stage can show what the Mac already has.
TEST(CatalogueRowChoices, InstalledBrowsersKeepTheirRows) {
    std::set<std::string> browsers;
    // Collects the slugs from the catalogue itself, so a new browser is covered without touching
    // the test. Entries that are not apps give a null pointer and are left out.
    for (const auto& entry : CatalogueCategory::browsers().entries)
        if (const auto* app = entry.as<CatalogueApp>())
            browsers.insert(app->slug);
    // Without this check an empty list of browsers would let the rest pass without testing
    // anything.
    ASSERT_FALSE(browsers.empty());
    const Mac mac = macWith(workingBrew(), browsers);
    const auto choices =
        catalogueRowChoices("browsers", mac.profile, mac.probes, SetupSession::empty());
    ASSERT_TRUE(choices);
    ASSERT_EQ(choices->size(), browsers.size());
    for (const auto& choice : *choices) {
        SCOPED_TRACE(choice.label);
        // An installed app shows no price label, in contrast to the rows in the price test, where
        // nothing is installed.
        EXPECT_EQ(choice.priceLabel, std::nullopt);
        ASSERT_TRUE(choice.catalogueSlug);
        EXPECT_TRUE(browsers.count(*choice.catalogueSlug));
    }
}

// Runs over all categories on a Mac with nothing installed, which matters because installed rows
// may lack the price label this test counts by.
TEST(CatalogueRowChoices, ReadsThePriceAnswer) {
    const Mac mac = macWith(workingBrew());
    for (const auto& category : CatalogueCategory::all()) {
        // No price answer is given here, and the list must then hold the paid rows too; it is the
        // full list the filtered one is measured against.
        const auto every =
            catalogueRowChoices(category.id, mac.profile, mac.probes, SetupSession::empty());
        const auto freeOnly = catalogueRowChoices(category.id, mac.profile, mac.probes,
                                                  sessionWithPrice("completely-free"));
        ASSERT_TRUE(every && freeOnly);
        for (const auto& choice : *freeOnly)
            EXPECT_EQ(choice.priceLabel, "Free") << category.id << " " << choice.label;
        // Adds one for each row whose label is not "Free"; a row with no label would count as
        // well, as an empty optional differs from any string.
        std::size_t paid = 0;
        for (const auto& choice : *every)
            paid += choice.priceLabel != "Free";
        // The filter may remove the rows that are not free and nothing more. For example, seven
        // rows of which two are not "Free" must leave five.
        EXPECT_EQ(freeOnly->size() + paid, every->size()) << category.id;
    }
}

// A missing outcome is sent as "blocked", so the event has an engine outcome in each case. An
// outcome that is present goes out unchanged, as does the user's own report.
TEST(SendOutcomeReported, SendsTheEventWithBlockedForNoOutcome) {
    struct Case {
        std::optional<std::string> engineOutcome;
        std::string selfReport;
        std::string expectedOutcome;
    } cases[] = {
        {std::nullopt, "yes", "blocked"},
        {"likely_resolved", "no", "likely_resolved"},
        {"", "partly", ""},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so events from the previous one cannot mix in. It has to exist
        // before the call, since the function is handed no service to send to.
        test::TelemetryRecorder telemetry;
        sendOutcomeReported(c.engineOutcome, c.selfReport);
        EXPECT_EQ(JSONValue::object(telemetry.only("outcome_reported")),
                  JSONValue::object({{"engine_outcome", JSONValue::string(c.expectedOutcome)},
                                     {"self_report", JSONValue::string(c.selfReport)}}));
    }
}

// The outcome hooks run on the user-interface thread: they hand their event to the service and
// return, even while the service is stuck on a post that never answers.
TEST(SendOutcomeReported, ReturnsWhileTheServiceIsStuckPosting) {
    // Holding the poster comes before the first event, so that event's post is the one that gets
    // stuck.
    test::TelemetryRecorder telemetry;
    telemetry.poster().hold();
    telemetry.service().track("first", {});
    // Waits until the post has begun. Without this the hooks might run while the service is still
    // idle, and the test would prove nothing.
    ASSERT_TRUE(telemetry.poster().waitForPosts(1));
    // Runs both hooks on another thread, so one that blocks shows up as a timeout here and does
    // not hang the test.
    auto reported = std::async(std::launch::async, [] {
        sendOutcomeReported(std::nullopt, "yes");
        SpineRenderPolicy::claude().onOutcomeReported("likely_resolved", "no");
    });
    // The answer is stored and not asserted at once, because the poster must be released first. A
    // future from std::async waits in its destructor, so leaving early with a blocked hook would
    // hang.
    const bool returned = reported.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    telemetry.poster().release();
    reported.wait();
    EXPECT_TRUE(returned);
    // Only now can the events be read: they were queued behind the held post and need the release
    // to get through. Both must arrive, which shows that returning early did not drop them.
    EXPECT_EQ(JSONValue::object(telemetry.only("outcome_reported")),
              JSONValue::object({{"engine_outcome", JSONValue::string("blocked")},
                                 {"self_report", JSONValue::string("yes")}}));
    EXPECT_EQ(telemetry.only("claude_outcome_reported").at("engine_outcome"),
              JSONValue::string("likely_resolved"));
}

// Calls the hook through the command-line edition's policy and expects the same event, with the
// same "blocked" for a missing outcome, as from sendOutcomeReported itself.
TEST(SendOutcomeReported, IsTheCommandLineEditionsHookToo) {
    test::TelemetryRecorder telemetry;
    const SpineRenderPolicy cli = SpineRenderPolicy::cli();
    ASSERT_TRUE(cli.onOutcomeReported);
    cli.onOutcomeReported(std::nullopt, "no");
    EXPECT_EQ(JSONValue::object(telemetry.only("outcome_reported")),
              JSONValue::object({{"engine_outcome", JSONValue::string("blocked")},
                                 {"self_report", JSONValue::string("no")}}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
