/*
 * Fills the button from the remedy by position, so member order matters.
 */
#include "model/SetupAction.h"

#include "model/SetupRemediation.h"

namespace qrvn {

SetupAction SetupAction::forRemedy(const SetupRemediation& remedy) {
    return {remedy.id(), remedy.displayLabel(), remedy.caption(), remedy.verifyPolicy()};
}

} // namespace qrvn
