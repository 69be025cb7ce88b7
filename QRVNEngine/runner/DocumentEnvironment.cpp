/*
 * Writes the environment guidance on the calling thread and passes on its messages, whether or not
 * it succeeded, before ending the stream with 0 for success and 1 for failure.
 */
#include "configuration/AgentEnvDoc.h"
#include "model/ProductConfig.h"
#include "runner/SetupRemediationRunner.h"

namespace qrvn {

void SetupRemediationRunner::documentEnvironment(const Continuation& continuation) const {
    const AgentEnvDoc doc{
        .fs = fs,
        .account = account,
        .isAIApp = isAIEditionInForce(),
    };
    const auto result = doc.writeGuidance(/*quiet=*/false);
    for (const auto& line : result.messages)
        continuation.send(Event::output(line));
    continuation.send(Event::completed(result.succeeded ? 0 : 1));
    continuation.finish();
}

} // namespace qrvn
