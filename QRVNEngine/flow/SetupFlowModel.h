#pragma once
// SetupFlowModel: the state machine of one run of the set-up guide. Its `step` names the
// screen shown now; every transition of a run assigns it. So far this holds the steps, the
// readiness warnings that a step can show, and the checks the run makes of the developer
// tools; the run's properties and transitions join them here.

#include "probing/DiskReadinessConfig.h"
#include "probing/NetworkReadinessConfig.h"
#include "probing/SystemProfile.h"
#include "services/FileSystemOperating.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qrvn {

class SetupFlowModel {
public:
    // A warning shown before the stages: a slow or unreachable network, a short disk, or a
    // macOS too old for the run.
    struct ReadinessWarning {
        struct Network {
            NetworkReadinessResult result;
            bool operator==(const Network&) const = default;
        };
        struct Disk {
            DiskReadinessResult result;
            bool operator==(const Disk&) const = default;
        };
        struct OutdatedMacOS {
            int major = 0;
            bool operator==(const OutdatedMacOS&) const = default;
        };

        std::variant<Network, Disk, OutdatedMacOS> value;

        static ReadinessWarning network(NetworkReadinessResult result) {
            return {Network{std::move(result)}};
        }
        static ReadinessWarning disk(DiskReadinessResult result) {
            return {Disk{std::move(result)}};
        }
        static ReadinessWarning outdatedMacOS(int major) { return {OutdatedMacOS{major}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        // The same case with equal payloads.
        bool operator==(const ReadinessWarning&) const = default;
    };

    // The screen of the run. Two steps are equal when they are the same case with equal
    // payloads, by which the model tells a real change of step from a repeated assignment.
    struct Step {
        struct ExperienceQuestion {
            int index = 0; // position in the edition's pre-diagnosis questions
            bool operator==(const ExperienceQuestion&) const = default;
        };
        // The case type; Step::readinessWarning(w) builds one.
        struct ReadinessWarningCase {
            ReadinessWarning warning;
            bool operator==(const ReadinessWarningCase&) const = default;
        };
        struct PostDiagnosisDecline {
            std::string owner; // the manager that already owns this set-up
            bool operator==(const PostDiagnosisDecline&) const = default;
        };
        struct Stage {
            std::string domainID;
            bool operator==(const Stage&) const = default;
        };
        struct Loading {
            bool operator==(const Loading&) const = default;
        };
        struct BrewHousekeeping {
            bool operator==(const BrewHousekeeping&) const = default;
        };
        struct DiagnosisSummary {
            bool operator==(const DiagnosisSummary&) const = default;
        };
        struct LoginShellNotice {
            bool operator==(const LoginShellNotice&) const = default;
        };
        struct Interstitial {
            bool operator==(const Interstitial&) const = default;
        };
        struct Verifying {
            bool operator==(const Verifying&) const = default;
        };
        struct KeepGoingGate {
            bool operator==(const KeepGoingGate&) const = default;
        };
        struct Outcome {
            bool operator==(const Outcome&) const = default;
        };
        struct Satisfaction {
            bool operator==(const Satisfaction&) const = default;
        };

        std::variant<ExperienceQuestion, ReadinessWarningCase, PostDiagnosisDecline, Stage, Loading,
                     BrewHousekeeping, DiagnosisSummary, LoginShellNotice, Interstitial, Verifying,
                     KeepGoingGate, Outcome, Satisfaction>
            value;

        static Step experienceQuestion(int index) { return {ExperienceQuestion{index}}; }
        static Step readinessWarning(ReadinessWarning warning) {
            return {ReadinessWarningCase{std::move(warning)}};
        }
        static Step postDiagnosisDecline(std::string owner) {
            return {PostDiagnosisDecline{std::move(owner)}};
        }
        static Step stage(std::string domainID) { return {Stage{std::move(domainID)}}; }
        static Step loading() { return {Loading{}}; }
        static Step brewHousekeeping() { return {BrewHousekeeping{}}; }
        static Step diagnosisSummary() { return {DiagnosisSummary{}}; }
        static Step loginShellNotice() { return {LoginShellNotice{}}; }
        static Step interstitial() { return {Interstitial{}}; }
        static Step verifying() { return {Verifying{}}; }
        static Step keepGoingGate() { return {KeepGoingGate{}}; }
        static Step outcome() { return {Outcome{}}; }
        static Step satisfaction() { return {Satisfaction{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Step&) const = default;
    };

    // Whether the Command Line Tools' git is still missing: true for damaged tools, and for
    // absent tools when "/Library/Developer/CommandLineTools/usr/bin/git" does not exist
    // either; false for healthy tools and without a profile.
    static bool commandLineToolsGitMissing(const std::optional<SystemProfile>& profile,
                                           const FileSystemOperating& fs);

    // Whether this run still has to install the Command Line Tools: its primary stages
    // (none without a workflow) include "clt" and their git is missing.
    static bool
    runNeedsCommandLineTools(const std::optional<std::vector<std::string>>& primaryDomainIDs,
                             const std::optional<SystemProfile>& profile,
                             const FileSystemOperating& fs);
};

} // namespace qrvn
