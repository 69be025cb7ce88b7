/*
 * Decides what each stage of the Python edition says, what it would do, and in which order the
 * stages come. workflow() walks a fixed list of ids and, for each, asks diagnosis() for the state
 * and remediations() for the actions, both working from the same profile and probe bundle. Ids
 * that this edition does not handle itself go on to the shared catalog or to the foundation
 * functions. The "python" stage is the strictest, as it needs three separate signs of uv before it
 * counts as ready.
 */
#include "editions/python/PythonSpineProvider.h"

#include "model/BasicSetupStage.h"
#include "model/ExperienceQuestionCopy.h"
#include "model/FoundationDiagnoses.h"
#include "model/FoundationRemediations.h"
#include "model/JupyterProject.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"
#include "support/Text.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace qrvn {

namespace {

// The "python" screen in PythonSpineCopy carries the same headline and body as its own literals,
// so a change of wording has to be made in both places.
constexpr const char* kInstallPythonHeadline = "Install Python with uv";
constexpr const char* kInstallPythonDetail =
    "This step installs uv, a free tool that installs Python and keeps it up to date. It "
    "simplifies Python coding with one tool for environments, version management, and package "
    "installation. It adds one line to your terminal's settings so typing python works in every "
    "new terminal window.";

bool isFixable(const SetupDiagnosis& diagnosis) {
    return diagnosis.classification == SetupDiagnosisClassification::fixable;
}

// as<Uv>() gives a null pointer for an install of another origin, so the pointer itself is the
// answer.
bool isUv(const PythonInstall& install) {
    return install.origin.as<PythonInstall::Origin::Uv>() != nullptr;
}

bool matchesUvInstall(const PythonInventory& inventory, const std::string& path) {
    return std::any_of(
        inventory.installs.begin(), inventory.installs.end(), [&](const PythonInstall& install) {
            if (!isUv(install))
                return false;
            if (install.path == path)
                return true;
            // The folder is compared because one install answers to several names. With an install
            // at "/u/py/bin/python3.12" the folder is "/u/py/bin", so a shell that resolves to
            // "/u/py/bin/python3" still matches although the file names differ.
            const auto folder = std::filesystem::path(install.path).parent_path().string();
            return hasPrefix(path, folder);
        });
}

// Judges by the shape of the path alone, without the inventory. The first pattern may stand
// anywhere in the path, but the other two must end it: "/Users/me/.local/bin/python3" matches and
// "/Users/me/.local/bin/python3.12" does not.
bool inUvPlace(const std::string& path) {
    return contains(path, "/.local/share/uv/") || hasSuffix(path, "/.local/bin/python") ||
           hasSuffix(path, "/.local/bin/python3");
}

SetupDiagnosis diagnosisOf(std::string headline, std::string detail,
                           SetupDiagnosisClassification classification) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = std::move(headline);
    diagnosis.detail = std::move(detail);
    diagnosis.classification = classification;
    return diagnosis;
}

} // namespace

bool pythonShellResolvesToUv(const PythonInventory& inventory, const PythonPathVerdict& verdict) {
    const std::optional<std::string> paths[] = {verdict.python.resolvedPath,
                                                verdict.python3.resolvedPath};
    // One matching command is enough, and a command that resolved to nothing is skipped. If
    // `python` is "/usr/bin/python" and `python3` is "/Users/me/.local/bin/python3", with no
    // install in either folder, this pass finds nothing and the next one returns true.
    for (const auto& path : paths)
        if (path && matchesUvInstall(inventory, *path))
            return true;
    for (const auto& path : paths)
        if (path && inUvPlace(*path))
            return true;
    return false;
}

SetupDiagnosis pythonStageDiagnosis(const SetupProbeBundle& bundle) {
    // A missing probe result counts as no installs and no resolved commands, which leads to the
    // fixable diagnosis instead of an error. The reference is valid in both cases, since a
    // temporary made by the conditional lives as long as the reference does.
    const PythonInventory& inventory =
        bundle.pythonInventory ? *bundle.pythonInventory : PythonInventory::empty();
    const PythonPathVerdict verdict = bundle.pythonPathVerdict.value_or(
        PythonPathVerdict{{"python", std::nullopt}, {"python3", std::nullopt}});
    const bool hasUv = std::any_of(inventory.installs.begin(), inventory.installs.end(), isUv);
    // hasUv is needed besides the path test, because that test can succeed on the look of a path
    // alone, even with an empty inventory.
    if (hasUv && pythonShellResolvesToUv(inventory, verdict) && bundle.pythonUvResolves == true)
        return diagnosisOf("Python is set up with uv",
                           "uv manages Python on this Mac, and the python command already "
                           "resolves to it.",
                           SetupDiagnosisClassification::ready);
    return diagnosisOf(kInstallPythonHeadline, kInstallPythonDetail,
                       SetupDiagnosisClassification::fixable);
}

SetupDiagnosis pythonProjectDiagnosis(const SetupProbeBundle& bundle) {
    if (bundle.pythonProjectExists)
        return diagnosisOf("Your Python example project is set up",
                           "You already have a Python example project.",
                           SetupDiagnosisClassification::ready);
    return diagnosisOf("Install a Python example project?",
                       "Adds a small example Python project, so you have something to open and "
                       "run. If you have an AI assistant, it can walk you through the project.",
                       SetupDiagnosisClassification::fixable);
}

// The edition's own ids are tested before the shared catalog, so its answer wins where both know
// an id. An id that nobody knows still gets a diagnosis, with the id as headline and the
// classification unknown, so callers need not handle a missing one.
SetupDiagnosis PythonSpineProvider::diagnosis(const std::string& domainID,
                                              const SystemProfile& profile,
                                              const SetupProbeBundle& bundle) {
    const SharedDomainCopy copy = ProductConfig::current().sharedDomainCopy;
    if (domainID == "clt")
        return cltDiagnosis(profile, copy);
    if (domainID == "homebrew")
        return homebrewDiagnosis(copy, profile.isAdministrator, homebrewState(profile, bundle));
    if (domainID == "warp")
        return warpDiagnosis(profile, copy);
    if (domainID == "python")
        return pythonStageDiagnosis(bundle);
    if (domainID == "python-project")
        return pythonProjectDiagnosis(bundle);
    if (domainID == "jupyter-project")
        return JupyterProject::diagnosis(bundle.jupyterProject);
    // The value is moved out explicitly because returning `*shared` would copy it: it is part of a
    // local object, not the local itself.
    if (auto shared = SharedStageCatalog{}.diagnosis(domainID, profile, bundle))
        return std::move(*shared);
    return diagnosisOf(domainID, "", SetupDiagnosisClassification::unknown);
}

std::vector<SetupRemediation> PythonSpineProvider::remediations(const std::string& domainID,
                                                                const SystemProfile& profile,
                                                                const SetupProbeBundle& bundle,
                                                                const SetupSession& session) const {
    // The diagnosis is worked out again from the bundle, so screen and actions cannot disagree. A
    // stage that is ready has nothing to run and returns an empty list.
    if (domainID == "python")
        return isFixable(pythonStageDiagnosis(bundle))
                   ? std::vector{SetupRemediation::installUv(false)}
                   : std::vector<SetupRemediation>{};
    if (domainID == "python-project")
        return {SetupRemediation::createProject(ProjectTemplate::python, std::nullopt)};
    if (domainID == "jupyter-project") {
        using State = JupyterProject::State;
        // Both states return no action: a ready project needs none, and otherFolder is likewise
        // left alone. Other states lead to creating the project.
        if (bundle.jupyterProject == State::ready || bundle.jupyterProject == State::otherFolder)
            return {};
        return {SetupRemediation::createProject(ProjectTemplate::jupyter, std::nullopt)};
    }
    // The edition's own diagnosis function is passed along, so the foundation code can ask for the
    // same verdicts that the screens show.
    return foundationRemediations(domainID, &PythonSpineProvider::diagnosis, profile, bundle,
                                  session);
}

std::optional<SetupWorkflow>
PythonSpineProvider::workflow(const std::optional<std::string>& leadingText,
                              const SystemProfile& profile, const SetupProbeBundle& bundle,
                              const SetupSession& session) const {
    if (leadingText)
        return std::nullopt;
    SetupWorkflow workflow;
    // Appends one stage with its diagnosis and actions. The actions are computed with an empty
    // session, so they depend on the profile and the bundle only; the session given to workflow()
    // decides just whether "mcp-workteams" is included.
    const auto add = [&](const char* domainID, DomainPlacement placement) {
        std::vector<SetupAction> actions;
        for (const SetupRemediation& remedy :
             remediations(domainID, profile, bundle, SetupSession::empty()))
            actions.push_back(SetupAction::forRemedy(remedy));
        workflow.steps.push_back(
            {std::make_shared<const BasicSetupStage>(domainID, diagnosis(domainID, profile, bundle),
                                                     std::move(actions)),
             placement});
    };

    // The order of the add() calls is the order of the steps. The fixed lists give 6 + 1 + 2 + 5 +
    // 5 = 19 stages, and the two conditional ones bring that to 21.
    for (const char* domainID :
         {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app", "warp"})
        add(domainID, DomainPlacement::primary);
    if (offersPellum)
        add("pellum", DomainPlacement::primary);
    add("python", DomainPlacement::primary);
    add("python-project", DomainPlacement::offer);
    add("jupyter-project", DomainPlacement::offer);
    for (const char* domainID : {"ai-claude", "codex", "project", "skills", "mcp-webfetch"})
        add(domainID, DomainPlacement::optional);
    // The bucket is optional, so its presence is tested before it is dereferenced; without an
    // answer the stage is left out.
    if (session.workplaceBucket &&
        ExperienceQuestionCopy::workTeamBuckets().contains(*session.workplaceBucket))
        add("mcp-workteams", DomainPlacement::optional);
    for (const char* domainID : {"agent-docs", "editor", "notes", "languages", "git"})
        add(domainID, DomainPlacement::optional);
    return workflow;
}

} // namespace qrvn
