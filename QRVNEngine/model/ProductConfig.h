#pragma once

#include <chrono>
#include <string_view>
// An edition: its identifiers and storage names, shell marker, texts, links, consent texts,
// questions, the kind of run, and the strategies through which the engine reaches the edition's
// own code, with its render policy. A value; the strategies are shared immutable objects, so a
// copy is cheap and shares them.
//
// Fields `appID` to `flow` are set when an edition is built; the rest start as below and edition
// builders assign them afterwards.

#include "model/ConsentCopy.h"
#include "model/ExperienceQuestionCopy.h"
#include "model/GoalPrompt.h"
#include "model/NextStepPrompt.h"
#include "model/OfferSpec.h"
#include "model/ProductCopy.h"
#include "model/ProductURLs.h"
#include "model/SetupFlow.h"
#include "model/SetupVerifier.h"
#include "model/SharedDomainCopy.h"
#include "model/SpineCopyProviding.h"
#include "model/SpineProvider.h"
#include "model/SpineRenderPolicy.h"
#include "model/StageCatalogProviding.h"
#include "probing/DiagnosisProfile.h"
#include "probing/InertDiagnosisProfile.h"
#include "probing/SetupProber.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {

struct ProductConfig {
    std::string appID;       // lower-case with hyphens; reported with every usage event
    std::string displayName; // the product name shown to the user
    std::string appSupportDirName;
    // Every user-defaults key of the edition is this prefix, ".", and a key name.
    std::string userDefaultsPrefix;
    std::string shellConfigMarker; // product name in the marker comment of added shell lines
    bool datedShellMarker = false; // the marker comment also carries the day (yyyy-MM-dd)
    std::string cacheDirName;
    ProductCopy copy;
    ProductURLs urls;
    ConsentCopy consent;
    std::shared_ptr<const DiagnosisProfile> diagnosisProfile =
        std::make_shared<const InertDiagnosisProfile>();
    std::optional<GoalPrompt> goalPrompt;
    std::optional<NextStepPrompt> nextStepPrompt;
    std::map<std::string, OfferSpec> offerCatalog; // by offer identifier
    SetupFlow flow = SetupFlow::setupWorkflow;

    // Absent strategies leave the engine to its own defaults.
    std::shared_ptr<const SpineProvider> spineProvider;
    std::shared_ptr<const SetupVerifier> verifier;
    SharedDomainCopy sharedDomainCopy = SharedDomainCopy::standard();
    SpineRenderPolicy spinePolicy;
    std::shared_ptr<const SetupProber> prober;
    std::shared_ptr<const SpineCopyProviding> spineCopy;
    std::shared_ptr<const StageCatalogProviding> stageCatalog;
    std::vector<ExperienceQuestionCopy> preDiagnosisQuestions; // asked in this order

    // A copy of the configuration in force. Until an edition is installed, a configuration with
    // every default and no edition (no floor below the composition root picks one). Safe from
    // any thread.
    static ProductConfig current();
    // Makes `config` the configuration in force. The composition root does this once at
    // launch (composition/CompositionRoot.h), before any screen or background work exists.
    static void install(ProductConfig config);
    // The edition builders, each defined in its edition's folder (editions/ai/, editions/java/)
    // and reached only from the editions' floor and above.
    // A copy of the AI edition's configuration, built once on first use. Every build holds it,
    // so that the AI edition can be recognised by its `appID`.
    static ProductConfig ai();
    // A copy of the Java-repair edition's configuration, built once on first use
    // (editions/java/).
    static ProductConfig bkwJava();
    // Claude Code edition: a copy of its configuration, built once on first use
    // (editions/claude/).
    static ProductConfig claude();

    // Command-line and coding editions: copies of their configurations, built once on first use
    // (editions/cli/, editions/code/).
    static ProductConfig cli();
    static ProductConfig code();

    // Free-apps edition, the one the composition root installs in this build: a copy of its
    // configuration, built once on first use (editions/apps/AppsProductConfig.cpp).
    static ProductConfig apps();

    // Java and Homebrew editions: a copy of the configuration, built once on first use
    // (editions/java/, editions/brew/).
    static ProductConfig java();
    static ProductConfig brew();

    // Python edition: a copy of its configuration, built once on first use (editions/python/).
    static ProductConfig python();

    // The comment put above every line the product adds to a shell start-up file, for the
    // configuration in force: "# [yyyy-MM-dd ]<marker> — <label>".
    static std::string shellMarkerComment(const std::string& label,
                                          std::chrono::system_clock::time_point date);
};

// The AI edition's `appID`, by which every floor recognises it.
inline constexpr std::string_view kAIEditionAppID = "qrvn-ai";

// Whether the configuration in force is the AI edition's (only the `appID` decides).
bool isAIEditionInForce();

} // namespace qrvn
