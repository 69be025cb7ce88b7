/*
 * Adds one MCP server to the settings of Claude Code and then of Codex, reporting through the
 * continuation as it goes. Each writer's messages are passed on as output lines and its result is
 * reduced to a WriterOutcome. The two outcomes together decide the closing hints and the exit
 * code, and each way out sends `completed` and then calls finish.
 */
#include "configuration/MCPConfigWriter.h"
#include "runner/SetupRemediationRunner.h"

namespace qrvn {

namespace {

// What one settings writer did: not applicable (its agent is not on this Mac), done (added,
// or already there), failed.
enum class WriterOutcome { notApplicable, done, failed };

// Failure is tested first, so a failed writer counts as failed whatever it says about its agent.
WriterOutcome outcomeOf(const MCPConfigWriter::Result& result) {
    if (!result.succeeded)
        return WriterOutcome::failed;
    return result.agentPresent ? WriterOutcome::done : WriterOutcome::notApplicable;
}

} // namespace

void SetupRemediationRunner::addMCPServer(const Continuation& continuation, const MCPServer& server,
                                          const std::optional<std::string>& apiKey) const {
    using Event = SetupRemediationRunner::Event;
    // The key goes into the headers handed to the writers and nowhere else.
    const auto headers = MCPServer::authorizationHeaders(server, apiKey);
    // Without headers the step ends with code 1 before either writer is called, so no settings are
    // changed.
    if (!headers) {
        continuation.send(Event::completed(1));
        continuation.finish();
        return;
    }
    const MCPConfigWriter writer{fs};
    const bool desktopFolderExists = fs->fileExists(writer.claudeDesktopConfigFolder().string());

    // One writer after the other, Claude Code first: the two files are never written at once.
    const auto claude =
        writer.addToClaudeCode(server.slug, server.url, server.displayName, *headers);
    // Sent before the outcome is judged, so the messages of a failed writer reach the user too.
    for (const auto& line : claude.messages)
        continuation.send(Event::output(line));
    const auto codex = writer.addToCodex(server.slug, server.url, server.displayName, *headers);
    for (const auto& line : codex.messages)
        continuation.send(Event::output(line));

    const WriterOutcome claudeOutcome = outcomeOf(claude);
    const WriterOutcome codexOutcome = outcomeOf(codex);
    // One failure is enough: done with failed ends in code 1, while done with notApplicable ends
    // in 0.
    const bool failed =
        claudeOutcome == WriterOutcome::failed || codexOutcome == WriterOutcome::failed;
    if (claudeOutcome == WriterOutcome::notApplicable &&
        codexOutcome == WriterOutcome::notApplicable) {
        continuation.send(
            Event::output("No AI assistant is installed yet, so there's nowhere to add " +
                          server.displayName + "."));
        continuation.send(Event::completed(1));
        continuation.finish();
        return;
    }
    // This hint depends on the Claude Code entry alone; a failed Codex writer doesn't hold it
    // back.
    if (desktopFolderExists && claudeOutcome == WriterOutcome::done)
        continuation.send(Event::output(
            "Claude Desktop\u2019s Code tab can use " + server.displayName +
            " now. To use it in Chat as well, open Claude Desktop\u2019s Customize menu, then "
            "Connectors, and add it there."));
    // The sign-in hint is withheld when either writer failed, even if the other one added the
    // server.
    if (server.connection.as<MCPServer::Connection::OAuth>() && !failed)
        continuation.send(Event::output("Restart Claude Code or ChatGPT Codex, then sign in to " +
                                        server.displayName + " there."));
    continuation.send(Event::completed(failed ? 1 : 0));
    continuation.finish();
}

} // namespace qrvn
