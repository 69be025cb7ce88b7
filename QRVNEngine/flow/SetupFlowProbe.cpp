// Probing the Mac for a run and building the run's stages from the edition's plan; shared by
// the start of a run and the re-probes after installs and before verification.

#include "flow/SetupFlowModel.h"

#include "configuration/AIAgentProbes.h"
#include "model/BasicSetupStage.h"
#include "model/ClaudeFamilyStagePlan.h"
#include "probing/ClaudeProbes.h"
#include "probing/SystemProfiler.h"

#include <algorithm>
#include <thread>

namespace qrvn {

namespace {

// The pieces of a stored list: split at line feeds, empty pieces dropped.
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The bound includes text.size() so that a last piece without a trailing line feed is still
    // reached. For "a\n\nb" the pieces end at 1, 2 and 4: "a" is kept, the empty one is dropped,
    // "b" is kept, and start becomes 5, past the size of 4, which ends the loop. Empty text gives
    // an empty list.
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The last component of a path, trailing slashes ignored.
std::string lastComponent(std::string path) {
    // Stopping at one character keeps "/" from being emptied here; it still yields an empty
    // component below, while "/a/b//" yields "b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Tells which templates still have a folder on disk. The template is derived from the folder name
// alone, so a renamed folder no longer counts, and several folders of one template collapse into
// one entry.
std::set<ProjectTemplate> templatesStillThere(const std::vector<std::string>& paths,
                                              const FileSystemOperating& fs) {
    std::set<ProjectTemplate> found;
    for (const auto& path : paths) {
        const auto projectTemplate = projectTemplateFromFolderName(lastComponent(path));
        if (projectTemplate && fs.fileExists(path))
            found.insert(*projectTemplate);
    }
    return found;
}

// What the background part of a probe needs, copied on the user-interface thread.
struct ProbeInputs {
    AppServices services;
    std::function<std::optional<SystemProfile>()> replacementProfiler;
    std::function<std::optional<SystemProfile>(const AppServices&)> profiler;
    bool useGivenProfile = false; // fixture mode: givenProfile, never the profiler
    // Read only when useGivenProfile is set; if it is empty then, the probe ends without a result.
    std::optional<SystemProfile> givenProfile;
    std::shared_ptr<const SetupProber> prober;
    std::vector<std::string> createdProjectPaths;
};

// Runs on the background thread and touches nothing but its inputs, never the model. An empty
// result means that no system profile could be obtained.
SetupFlowModel::ProbeResult probeOffMain(const ProbeInputs& in) {
    std::optional<SystemProfile> profile;
    // The order sets the precedence: a replacement profiler wins even in fixture mode, and fixture
    // mode wins over the injected profiler.
    if (in.replacementProfiler)
        profile = in.replacementProfiler();
    else if (in.useGivenProfile)
        profile = in.givenProfile;
    else if (in.profiler)
        profile = in.profiler(in.services);
    else
        profile = SystemProfiler{ShellRunner{in.services.processRunner}, in.services.fs,
                                 in.services.accountRecord}
                      .profile();
    if (!profile)
        return std::nullopt;

    const ShellRunner shell{in.services.processRunner};
    // Built even when a custom prober is given, because the knowledgebase check below uses it in
    // both cases.
    const ClaudeProbes defaultProbes{shell, in.services.fs};
    SetupProbeBundle bundle =
        in.prober ? in.prober->probe(shell, in.services.fs) : defaultProbes.run();

    const auto templates = templatesStillThere(in.createdProjectPaths, *in.services.fs);
    // These two flags are only ever raised: a project the prober already found stays found when no
    // stored path matches.
    if (templates.contains(ProjectTemplate::simple) || templates.contains(ProjectTemplate::coding))
        bundle.projectExists = true;
    if (templates.contains(ProjectTemplate::python))
        bundle.pythonProjectExists = true;
    // Unlike the two flags above, this one and aiAssistantInstalled are overwritten, whatever the
    // prober reported.
    bundle.knowledgebaseExists = templates.contains(ProjectTemplate::knowledgebase) ||
                                 defaultProbes.projectExists({ProjectTemplate::knowledgebase});
    const auto assistants = detectAIAssistants(*in.services.fs);
    bundle.aiAssistantInstalled = assistants.claude || assistants.codex;
    return std::pair{std::move(*profile), std::move(bundle)};
}

} // namespace

// Without an injected runner the work goes to a detached thread that nothing joins, so it must own
// or share everything it uses.
void SetupFlowModel::runInBackground(std::function<void()> work) const {
    if (collaborators_.runInBackground)
        collaborators_.runInBackground(std::move(work));
    else
        std::thread(std::move(work)).detach();
}

// Relies on the model being owned by a shared_ptr; otherwise the weak reference is empty and
// posted work is dropped.
SetupFlowModel::MainThreadPoster SetupFlowModel::mainThreadPoster() {
    return [weak = weak_from_this(),
            dispatcher = collaborators_.dispatcher](std::function<void(SetupFlowModel&)> work) {
        // Only a weak reference crosses threads: the model is never released off the
        // user-interface thread.
        auto run = [weak, work = std::move(work)] {
            // Work that arrives after the model is gone is silently skipped.
            if (const auto model = weak.lock())
                work(*model);
        };
        // With no dispatcher the work runs at once, on whichever thread called the poster.
        if (dispatcher)
            dispatcher->post(std::move(run));
        else
            run();
    };
}

// Copies what the probe needs, probes in the background and hands the result back through the
// poster. The callback gets an empty result when profiling failed, and is not called at all once
// the model is gone.
void SetupFlowModel::probeMachine(const AppServices& services,
                                  std::optional<SystemProfile> fallbackProfile,
                                  std::function<void(ProbeResult)> done) {
    // The model's members are read here, before the thread switch. The fallback profile matters
    // only in fixture mode, and only while the model holds no profile yet.
    ProbeInputs inputs{
        .services = services,
        .replacementProfiler = reprobeProfileNow,
        .profiler = collaborators_.profileMachine,
        .useGivenProfile = services.isFixtureMode,
        .givenProfile = profile.get() ? profile.get() : std::move(fallbackProfile),
        .prober = config.prober,
        .createdProjectPaths = storedCreatedProjectPaths(services),
    };
    runInBackground(
        [inputs = std::move(inputs), toMain = mainThreadPoster(), done = std::move(done)] {
            auto result = probeOffMain(inputs);
            toMain([done, result = std::move(result)](SetupFlowModel&) { done(result); });
        });
}

std::vector<std::string>
SetupFlowModel::storedCreatedProjectPaths(const AppServices& services) const {
    return nonEmptyLines(services.store->string(createdProjectPathsKey()).value_or(""));
}

std::set<ProjectTemplate>
SetupFlowModel::existingCreatedTemplates(const AppServices& services) const {
    return templatesStillThere(storedCreatedProjectPaths(services), *services.fs);
}

const std::set<std::string>& SetupFlowModel::aiScreenDomains() {
    static const std::set<std::string> domains{"project", "skills", "mcp-webfetch", "mcp-workteams",
                                               "agent-docs"};
    return domains;
}

// Replaces rather than removes: the returned list keeps its length, order and placements, but
// affected stages become ready ones without actions.
std::vector<WorkflowStep>
SetupFlowModel::hideAIScreensWithoutAssistant(const std::vector<WorkflowStep>& steps,
                                              const std::optional<SetupProbeBundle>& probes,
                                              const SpineRenderPolicy& policy) {
    // Without probe results it is unknown whether an assistant exists, so the steps stay as they
    // are.
    if (!policy.skipsAIScreensWithoutAssistant || !probes || probes->aiAssistantInstalled)
        return steps;
    std::vector<WorkflowStep> result;
    result.reserve(steps.size());
    for (const auto& each : steps) {
        const auto& stage = *each.stage;
        if (!aiScreenDomains().contains(stage.domainID()) ||
            stage.diagnosis().classification == SetupDiagnosisClassification::ready) {
            result.push_back(each);
            continue;
        }
        // Only the headline and detail carry over; other diagnosis fields keep their defaults. A
        // new stage is made because the original is shared and stays untouched.
        SetupDiagnosis diagnosis;
        diagnosis.headline = stage.diagnosis().headline;
        diagnosis.detail = stage.diagnosis().detail;
        diagnosis.classification = SetupDiagnosisClassification::ready;
        result.push_back({std::make_shared<BasicSetupStage>(stage.domainID(), std::move(diagnosis),
                                                            std::vector<SetupAction>{}),
                          each.placement});
    }
    return result;
}

std::vector<WorkflowStep> SetupFlowModel::buildRunSteps(const SystemProfile& newProfile,
                                                        const SetupProbeBundle& bundle,
                                                        const SetupSession& session) const {
    std::optional<SetupWorkflow> plan;
    // The provider may decline by returning no plan, which leads to the same Claude family plan as
    // having no provider. The caller's session reaches only the provider.
    if (config.spineProvider)
        plan = config.spineProvider->workflow(std::nullopt, newProfile, bundle, session);
    if (!plan)
        plan = claudeFamilyStagePlan(newProfile, bundle, SetupSession::empty(), true);
    auto steps = hideAIScreensWithoutAssistant(plan->steps, bundle, config.spinePolicy);
    // Completed domains are applied to the already substituted steps, and the Xcode license
    // requirement comes last, so it sees the outcome of both.
    return applyXcodeLicenseRequirement(applyCompletedDomains(std::move(steps)));
}

} // namespace qrvn
