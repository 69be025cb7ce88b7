#pragma once
// The screens between a run's bands: the edition's interstitial after the primary stages, the
// verifying screen's content, and the keep-going gate that asks whether to go on to the optional
// stages or finish here. They keep no state: texts come from the edition, actions go to the
// workflow screen's model.

#include "flow/SetupFlowModel.h"

#include <string>

class QWidget;

namespace qrvn {

class SetupWorkflowView;

// The interstitial ("interstitial"), or an empty page when the edition has none: its
// appearance task then moves the run on to verifying.
QWidget* interstitialScreen(SetupWorkflowView& view);
// A large busy indicator over the verifying title.
QWidget* verifyingContent();
// The form the model gives ("keep-going-<homebrewState>"), else the default gate
// ("keep-going-gate").
QWidget* keepGoingScreen(SetupWorkflowView& view);
// The appearance task of the interstitial and keep-going steps: the interstitial without a
// screen goes on to verifying; every showing of the gate is counted by the model.
void betweenBandsTask(SetupWorkflowView& view, const SetupFlowModel::Step& step);

// The guide-site address of an article: `articleBase` itself when `path` is empty.
std::string guideArticleAddress(const std::string& articleBase, const std::string& path);

} // namespace qrvn
