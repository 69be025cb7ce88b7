#pragma once
// An edition's behaviour record for the workflow and its screens: sets and maps keyed by domain
// identifier, texts, readiness settings, how special stages are drawn, and hooks through which
// the edition adds rows, telemetry properties and outcome lines. A value: copies are
// independent (a copied hook is the same function). Every field is replaceable.
//
// A hook is a std::function; an empty one means the feature is off. Hooks may be called from
// any thread. Addresses are URL strings.

#include "model/DiagnosisEvidence.h"
#include "model/SetupSession.h"
#include "model/SetupVerificationResult.h"
#include "probing/DiskReadinessConfig.h"
#include "probing/NetworkReadinessConfig.h"
#include "services/FileSystemOperating.h"
#include "telemetry/CategoryChoiceAction.h"
#include "telemetry/JSONValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace qrvn {

// Named in hook signatures. Their headers come at the end of this file: the probe bundle's
// headers use this record, so it must be complete before they are read.
struct SystemProfile;
struct SetupProbeBundle;
struct SetupRemediation;
struct AgentSkill;
struct SkillFolderInstaller;

struct SpineRenderPolicy {
    // The keep-going screen.
    struct KeepGoingForm {
        std::string headline;
        std::string body;
        std::vector<std::string> notes; // extra lines
        std::string continueTitle;      // continues to the optional stages
        std::string finishTitle;        // ends the run here
        std::string homebrewState;      // reported with the keep-going usage event
        bool operator==(const KeepGoingForm&) const = default;
    };

    // Texts of the chosen-apps summary. The formats hold one string placeholder for a name.
    struct ChosenAppsCopy {
        std::string nothingChosen;
        std::string failedLineFormat;
        std::string downloadPageTitle;
        std::string openTitleFormat;
        std::string continueTitle;
        bool operator==(const ChosenAppsCopy&) const = default;
    };

    // A screen shown between the primary stages and the verification.
    struct InterstitialScreen {
        std::string windowTitle;
        std::string headline;
        std::string body;
        std::string buttonLabel;
        std::optional<std::string> disclosure; // small print
        std::string articlePath;               // guide-site article
        bool operator==(const InterstitialScreen&) const = default;
    };

    struct BrowseLink {
        std::string title;
        std::string url;
        bool operator==(const BrowseLink&) const = default;
    };

    // One category line of the outcome screen.
    struct OutcomeLine {
        struct Item {
            std::string name;
            std::optional<std::string> bundleName{};      // the app bundle to open
            std::optional<std::string> terminalCommand{}; // a command to run in Terminal
            std::optional<std::string> terminalHint{};    // a line that explains it
            std::optional<std::string> folderPath{};      // a folder to open
            bool operator==(const Item&) const = default;
        };

        std::string category;
        std::vector<Item> installed;
        std::optional<std::string> notInstalledText{}; // when nothing of the category was installed
        bool operator==(const OutcomeLine&) const = default;
    };

    // An "open this app" button of the outcome screen.
    struct OpenableApp {
        std::string label;
        std::string appName;
        bool opensStartHere = false;          // opens the starter project's start-here note
        std::optional<std::string> opensFile; // the file that the app opens
        bool operator==(const OpenableApp&) const = default;
    };

    // A chosen catalogue app and what became of it, for the outcome screen.
    struct ChosenAppResult {
        std::string slug;
        std::string name;
        std::optional<std::string> openAppName;  // the app to open when installed
        std::optional<std::string> downloadPage; // the maker's download page
        std::optional<std::string> category;
        bool operator==(const ChosenAppResult&) const = default;
    };

    // One tickable row of a multiple-choice stage.
    struct CaskChoice {
        // When the row starts ticked; `developers`: only when the user counts as a developer.
        enum class Tick { never, always, developers };

        std::string label;
        std::optional<std::string> subtitle;
        std::string remediationID; // the remedy the row installs
        std::string accessibilityID;
        bool recommended = false;
        Tick tick = Tick::never;
        std::optional<std::string> priceLabel;
        std::optional<std::string> group; // heading under which the row is listed
        std::optional<std::string> catalogueSlug;

        bool operator==(const CaskChoice&) const = default;

        // The remedy identifiers to tick in advance, in row order (duplicates kept): those of
        // the rows whose remedy is still offered and that are ticked by `preselectsInstallable`,
        // by `always`, or by `developers` for a developer. Rows whose remedy is not offered are
        // never ticked.
        static std::vector<std::string>
        preselectedRemediationIDs(const std::vector<CaskChoice>& rows,
                                  const std::set<std::string>& offeredRemediationIDs,
                                  bool preselectsInstallable, bool userIsDeveloper);
    };

    // How a stage is drawn.
    struct SpecialStageKind {
        // The stage's remedies installed together by one button.
        struct GroupedInstall {
            std::string title;
            std::string installID;
            std::string accessibility;
            bool operator==(const GroupedInstall&) const = default;
        };
        // Tickable rows with one install button; with `preselectsInstallable` every offered
        // row starts ticked.
        struct CaskMultiselect {
            std::string title;
            std::string installID;
            std::vector<CaskChoice> items;
            bool preselectsInstallable = false;
            bool operator==(const CaskMultiselect&) const = default;
        };
        // A field for a Homebrew package name that the user types.
        struct UserPackageInstall {
            std::string buttonTitle;
            std::string placeholder;
            std::string hint;
            std::string accessibilityID;
            bool operator==(const UserPackageInstall&) const = default;
        };
        struct LanguagesMultiselect {
            bool operator==(const LanguagesMultiselect&) const = default;
        };
        struct ProjectActions {
            bool operator==(const ProjectActions&) const = default;
        };
        struct SkillsMultiselect {
            bool operator==(const SkillsMultiselect&) const = default;
        };
        struct MCPMultiselect {
            bool operator==(const MCPMultiselect&) const = default;
        };
        struct GitActions {
            bool operator==(const GitActions&) const = default;
        };
        struct ChosenAppsSummary {
            bool operator==(const ChosenAppsSummary&) const = default;
        };

        std::variant<GroupedInstall, CaskMultiselect, UserPackageInstall, LanguagesMultiselect,
                     ProjectActions, SkillsMultiselect, MCPMultiselect, GitActions,
                     ChosenAppsSummary>
            value;

        static SpecialStageKind groupedInstall(std::string title, std::string installID,
                                               std::string accessibility) {
            return {
                GroupedInstall{std::move(title), std::move(installID), std::move(accessibility)}};
        }
        static SpecialStageKind caskMultiselect(std::string title, std::string installID,
                                                std::vector<CaskChoice> items,
                                                bool preselectsInstallable) {
            return {CaskMultiselect{std::move(title), std::move(installID), std::move(items),
                                    preselectsInstallable}};
        }
        static SpecialStageKind userPackageInstall(std::string buttonTitle, std::string placeholder,
                                                   std::string hint, std::string accessibilityID) {
            return {UserPackageInstall{std::move(buttonTitle), std::move(placeholder),
                                       std::move(hint), std::move(accessibilityID)}};
        }
        static SpecialStageKind languagesMultiselect() { return {LanguagesMultiselect{}}; }
        static SpecialStageKind projectActions() { return {ProjectActions{}}; }
        static SpecialStageKind skillsMultiselect() { return {SkillsMultiselect{}}; }
        static SpecialStageKind mcpMultiselect() { return {MCPMultiselect{}}; }
        static SpecialStageKind gitActions() { return {GitActions{}}; }
        static SpecialStageKind chosenAppsSummary() { return {ChosenAppsSummary{}}; }

        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const SpecialStageKind&) const = default;
    };

    // An offer stage's values reported as "offer_id", "offer_surface" and "eligibility_reason".
    struct SpineOffer {
        std::string offerID;
        std::string offerSurface;
        std::string eligibilityReason;
        bool operator==(const SpineOffer&) const = default;
    };

    // Hook types.
    using StageBlockedHook =
        std::function<void(const std::string& domainID, const SetupProbeBundle& bundle)>;
    using DiagnosisReachedHook =
        std::function<void(const SetupSession& session, const SystemProfile& profile)>;
    using OutcomeReportedHook = std::function<void(const std::optional<std::string>& engineOutcome,
                                                   const std::string& selfReport)>;
    using DiagnosisPayloadHook =
        std::function<JSONProperties(const std::optional<SystemProfile>& profile)>;
    using VerifyPayloadHook = std::function<JSONProperties(
        const SetupVerificationResult& result, const std::optional<SystemProfile>& profile)>;
    using OpenableAppsHook = std::function<std::vector<OpenableApp>(
        const std::optional<SystemProfile>& profile,
        const std::optional<SetupVerificationResult>& result)>;
    // An absent result means the domain is no catalogue stage.
    using CatalogueRowsHook = std::function<std::optional<std::vector<CaskChoice>>(
        const std::string& domainID, const SystemProfile& profile, const SetupProbeBundle& bundle,
        const SetupSession& session)>;
    using CategoryChoiceHook = std::function<void(const std::string& domainID,
                                                  TelemetryEvents::CategoryChoiceAction action,
                                                  const std::vector<std::string>& selectedIDs)>;
    using ChosenAppResultsHook = std::function<std::vector<ChosenAppResult>(
        const std::optional<SetupVerificationResult>& result)>;
    using OutcomeLinesHook =
        std::function<std::vector<OutcomeLine>(const std::shared_ptr<FileSystemOperating>& fs)>;
    // An absent result means the engine's default keep-going screen.
    using KeepGoingFormHook =
        std::function<std::optional<KeepGoingForm>(const std::optional<SystemProfile>& profile,
                                                   const std::optional<SetupProbeBundle>& bundle)>;
    using DiagnosisEvidenceHook =
        std::function<std::optional<DiagnosisEvidence>(const SetupProbeBundle& bundle)>;
    using BundleTextHook =
        std::function<std::optional<std::string>(const SetupProbeBundle& bundle)>;

    // Domains left out of the diagnosis summary, besides the engine's own set.
    std::set<std::string> summaryExcludedDomains;
    // Stages that are offers, by domain.
    std::map<std::string, SpineOffer> offers;
    // Domains whose stages never wait for Homebrew, besides the engine's shared set; consulted
    // when Homebrew belongs to another account.
    std::set<std::string> homebrewIndependentDomains{"clt", "homebrew"};
    // Domains whose stage moves on after a run in which some of its remedies failed.
    std::set<std::string> advanceOnPartialFailureDomains;
    // Guide-site article path of each stage, appended to the edition's article base.
    std::map<std::string, std::string> stageArticlePaths;
    std::string fallbackArticlePath;
    bool skipsAIScreensWithoutAssistant = true;
    std::map<std::string, std::string> stageVideoURLs = defaultStageVideoURLs();
    // Shown in the password dialog when a remedy needs administrator rights; a remedy's own
    // entry in `privilegedReasons` takes its place.
    std::optional<std::string> privilegedActionReason;
    std::map<std::string, std::string> privilegedReasons;
    StageBlockedHook onStageBlocked;
    DiagnosisReachedHook onDiagnosisReached;
    std::optional<InterstitialScreen> postPrimaryInterstitial;
    std::optional<NetworkReadinessConfig> networkReadiness; // absent: no network check
    std::optional<DiskReadinessConfig> diskReadiness;       // absent: no disk check
    // Picker captions in place of a remedy's own, by remedy identifier.
    std::map<std::string, std::string> remediationCaptions;
    OutcomeReportedHook onOutcomeReported;
    DiagnosisPayloadHook diagnosisPayloadExtras;
    VerifyPayloadHook verifyPayloadExtras;
    OpenableAppsHook outcomeOpenableApps;
    std::map<std::string, SpecialStageKind> specialStages;
    CatalogueRowsHook catalogueRows;
    std::string installedRowDetail = "Already installed";
    CategoryChoiceHook onCategoryChoice;
    // Stages whose header shows no guide-article link, besides the engine's own set.
    std::set<std::string> domainsWithoutArticleLink;
    bool skipsDiagnosisSummary = false;
    bool alwaysEntersOfferBand = false; // offer stages follow even a failed verification
    ChosenAppResultsHook chosenAppResults;
    std::optional<ChosenAppsCopy> chosenAppsCopy;
    OutcomeLinesHook outcomeLines;
    KeepGoingFormHook keepGoingForm;
    std::optional<BrowseLink> userPackageBrowseLink; // the link under the typed-package stage
    DiagnosisEvidenceHook diagnosisEvidence;
    // A name: the run shows the decline screen for that competing owner after the diagnosis.
    BundleTextHook postDiagnosisDecline;
    BundleTextHook outcomeLimitation; // a limitation sentence for the outcome screen

    // The default video table: "warp" to a short video about the Warp terminal. Built once.
    static const std::map<std::string, std::string>& defaultStageVideoURLs();

    // ---- stage kinds, counts and preselection -------------------------------------------------
    // How many options a category stage lists, and how many of them can still be installed.
    struct StageCounts {
        std::int64_t optionsTotal = 0;
        std::int64_t optionsInstallable = 0;
        bool operator==(const StageCounts&) const = default;
    };

    // The configured special kind of a stage. A stage that must repair a command search path
    // has none: it is shown as a plain stage with its repair.
    std::optional<SpecialStageKind>
    specialStageKind(const std::string& domainID,
                     const std::vector<SetupRemediation>& remediations) const;

    // The counts of a category stage; none for any other stage. `mcpServerSlugs` is the MCP
    // server list in its order; `fs` (may be null) answers which languages are set up, which
    // skills are installed and which servers are configured: without it languages and servers
    // count as installable, and only skills installed in this run as installed.
    static std::optional<StageCounts>
    specialStageCounts(const std::string& domainID, const std::optional<SpecialStageKind>& kind,
                       const std::vector<SetupRemediation>& remediations,
                       const std::vector<std::string>& mcpServerSlugs,
                       const std::vector<AgentSkill>& skills,
                       const std::set<std::string>& installedSkillSlugsThisRun,
                       const std::shared_ptr<FileSystemOperating>& fs);

    // The ids a picker ticks in advance: a catalogue picker's preselected remedies, or
    // "skill:<slug>" of each preselected skill not installed yet; none for other kinds.
    static std::vector<std::string> preselectedStageItemIDs(
        const std::optional<SpecialStageKind>& kind,
        const std::vector<SetupRemediation>& remediations, const std::vector<AgentSkill>& skills,
        const std::function<bool(const std::string& slug)>& isSkillInstalled, bool userIsDeveloper);

    // Whether a skill counts as installed: every agent that can take skills has its folder
    // (with at least one such agent), else it was installed in this run.
    static bool skillInstalled(const std::string& slug, const SkillFolderInstaller* installer,
                               const std::set<std::string>& installedSkillSlugsThisRun);

    // The command-line edition's policy, built once; the Java editions start from it.
    static SpineRenderPolicy cli();
    // The coding edition's policy: the command-line policy with its own password reason and
    // readiness settings. Built once (editions/code/).
    static SpineRenderPolicy code();
    // The policy the two Java editions share: the command-line policy with the Java stage
    // independent of Homebrew, the Java installers' password reasons, the readiness settings
    // of a JDK install and the Java telemetry hooks. A fresh value each time.
    static SpineRenderPolicy javaCommon();
    // The Java-repair edition's policy: the shared Java policy with the Java article paths and
    // the edition's password reason. Built once.
    static SpineRenderPolicy bkwJava();

    // Free-apps edition: the catalogue's stages, rows, choice record, outcome report and
    // keep-going form. Built once (editions/apps/AppsRenderPolicy.cpp).
    static SpineRenderPolicy apps();
    // Claude Code edition: its policy with the conflict, outcome, verification-extras and
    // apps-to-open closures (editions/claude/). Built once.
    static SpineRenderPolicy claude();

    // Java and Homebrew editions (editions/java/, editions/brew/). Built once.
    // The Java edition's policy: the shared Java policy with the Java article paths and the
    // edition's password reason.
    static SpineRenderPolicy java();
    // The Homebrew edition's policy: its offers after Homebrew, the typed-package stage with its
    // browse link, the optional band's special stages and the readiness settings.
    static SpineRenderPolicy brew();

    // Python edition: its policy with the evidence, competing-owner, limitation and apps-to-open
    // closures (editions/python/). Built once.
    static SpineRenderPolicy python();

    // AI edition: the desktop-apps and knowledgebase stages, the path-chosen event and the
    // apps-to-open closure (editions/ai/). Built once.
    static SpineRenderPolicy ai();
};

// The catalogue slugs of a picker's rows split by whether the row's remedy is still offered:
// apps no longer offered (installed already), then apps still installable. Rows keep their
// order; rows without a catalogue slug are left out.
struct CaskChoicePartition {
    std::vector<std::string> noLongerOffered;
    std::vector<std::string> stillOffered;
    bool operator==(const CaskChoicePartition&) const = default;
};
CaskChoicePartition partitionCaskChoices(const std::vector<SpineRenderPolicy::CaskChoice>& rows,
                                         const std::set<std::string>& offeredRemediationIDs);

} // namespace qrvn

#include "probing/SetupProbeBundle.h" // IWYU pragma: export
#include "probing/SystemProfile.h"    // IWYU pragma: export
