// The agents' settings files as the MCP writer reads them, from any bytes: the first byte picks
// the JSON (even) or TOML (odd) file, then comes the server's name and, after a NUL, the file.
// A file that lacks the server and takes it must afterwards define it; the TOML file keeps its
// text in front of the new table.
#include "FuzzInput.h"

#include "configuration/MCPConfigWriter.h"

#include <cstdlib>
#include <string>

using qrvn::MCPConfigWriter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    const bool toml = input.flags() & 1;
    const std::string name(input.piece());
    const std::string contents(input.rest());
    const std::string url = "https://mcp.example/x?a=\"b\"";
    const MCPConfigWriter::Headers headers{{"Authorization", "Bearer \x01k"}, {name, name}};
    if (toml) {
        const auto present = MCPConfigWriter::codexSettingsHaveServer(contents, name);
        const auto updated = MCPConfigWriter::codexSettingsWithServer(contents, name, url, headers);
        if (!present && updated)
            std::abort();
        if (updated && (updated->compare(0, contents.size(), contents) != 0 ||
                        MCPConfigWriter::codexSettingsHaveServer(*updated, name) != true))
            std::abort();
    } else {
        const auto present = MCPConfigWriter::claudeSettingsHaveServer(contents, name);
        const auto updated =
            MCPConfigWriter::claudeSettingsWithServer(contents, name, url, headers);
        if (!present && updated)
            std::abort();
        if (updated && MCPConfigWriter::claudeSettingsHaveServer(*updated, name) != true)
            std::abort();
    }
    return 0;
}
