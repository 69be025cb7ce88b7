/*
 * Holds one stage as values that the constructor moves in and the SetupStage interface hands out
 * by const reference. There are no setters, so several holders can share a stage without it
 * changing under them.
 */
#pragma once
// The stage record: stored domain identifier, diagnosis and actions.

#include "model/SetupStage.h"

#include <string>
#include <utility>
#include <vector>

namespace qrvn {

class BasicSetupStage final : public SetupStage {
public:
    BasicSetupStage(std::string domainID, SetupDiagnosis diagnosis,
                    std::vector<SetupAction> actions)
        : domainID_(std::move(domainID)), diagnosis_(std::move(diagnosis)),
          actions_(std::move(actions)) {}

    // The reference is valid only while the stage lives.
    const std::string& domainID() const override { return domainID_; }
    const SetupDiagnosis& diagnosis() const override { return diagnosis_; }
    const std::vector<SetupAction>& actions() const override { return actions_; }

    // Compares contents, so two stages built separately from equal parts are equal.
    bool operator==(const BasicSetupStage& other) const {
        return domainID_ == other.domainID_ && diagnosis_ == other.diagnosis_ &&
               actions_ == other.actions_;
    }

private:
    std::string domainID_;
    SetupDiagnosis diagnosis_;
    std::vector<SetupAction> actions_;
};

} // namespace qrvn
