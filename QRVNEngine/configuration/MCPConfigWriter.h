#pragma once
// Adds an MCP server (a remote tool the AI agents reach over HTTP) to the settings files of
// Claude Code (~/.claude.json, JSON) and ChatGPT Codex (~/.codex/config.toml, TOML), and tells
// whether a server is already there. Every other setting of a file is kept; the file as it
// was is kept beside it as a ".bak" copy (refreshed before every change); the file is replaced
// in one step by an owner-only file. A file that cannot be read or parsed is left untouched,
// and is described by one fixed sentence: a parser's message can quote the file's contents.

#include "services/FileSystemOperating.h"
#include "support/PlatformError.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// The error atomicWriteFile throws: the kind of failure, the system's error number (code())
// and a sentence naming the file.
class FileWriteError : public PlatformError {
public:
    enum class Kind {
        fileWriteNoPermission,   // EPERM, EACCES
        fileWriteOutOfSpace,     // ENOSPC, EDQUOT
        fileWriteVolumeReadOnly, // EROFS
        fileWriteUnknown,        // anything else
    };

    FileWriteError(Kind kind, int posixCode, std::string description, std::string path)
        : PlatformError(posixCode, std::move(description), std::move(path)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// The error for a failed write of `target` with the system's error number `posixCode`.
FileWriteError posixWriteError(int posixCode, const std::filesystem::path& target);

// Replaces `target` whole with `bytes` through the file service's private write: a fresh
// temporary beside it (created exclusively, mode 0600 from its first byte), flushed to the
// disk, then renamed into place; nothing is left behind on failure. A symbolic link is written
// through. The result has mode 0600 whatever the old file had. Throws FileWriteError.
void atomicWriteFile(FileSystemOperating& fs, std::string_view bytes,
                     const std::filesystem::path& target);

// `text` as a TOML basic string: quoted, with backslash, double quote, tab, line feed and
// carriage return escaped as \\, \", \t, \n, \r, and any other control character (below
// U+0020, and U+007F) as \uXXXX in upper-case hexadecimal.
std::string tomlQuoted(std::string_view text);

struct MCPConfigWriter {
    // What each writer reports.
    struct Result {
        std::vector<std::string> messages; // zero or one line for the user
        bool succeeded = true;             // false only when the agent is present and its file
                                           // could not be read or written
        bool agentPresent = false;         // the agent is on the Mac and its file was handled
        bool operator==(const Result&) const = default;
    };

    using Headers = std::map<std::string, std::string>; // header name → value

    std::shared_ptr<FileSystemOperating> fs;

    // Adds the server `name` (its URL, its headers; `label` names it in messages, the name
    // when absent) to ~/.claude.json when Claude is on the Mac. A server already there is left
    // as it is. When the file cannot be read, the `claude` command that adds the server is
    // suggested, unless the name or the URL holds a character the shell would act on. Never
    // throws.
    Result addToClaudeCode(const std::string& name, const std::string& url,
                           const std::optional<std::string>& label, const Headers& headers) const;

    // The same for ~/.codex/config.toml when ChatGPT Codex is on the Mac. Never throws.
    Result addToCodex(const std::string& name, const std::string& url,
                      const std::optional<std::string>& label, const Headers& headers) const;

    // True when at least one of the two settings files exists and every one that exists
    // defines the server; a file that cannot be read or parsed does not. Never throws.
    bool isAlreadyConfigured(const std::string& name) const;

    // Claude Desktop's settings folder: "Claude" in the user's Application Support folder.
    // Never throws.
    std::filesystem::path claudeDesktopConfigFolder() const;

    // The pure parts, over a settings file's contents.

    // Whether the JSON settings define the server under "mcpServers"; nothing when the bytes
    // are no JSON object (an empty file included) or nest deeper than the bound.
    static std::optional<bool> claudeSettingsHaveServer(std::string_view bytes,
                                                        const std::string& name);
    // The pretty-printed settings (keys sorted, "/" unescaped) with the server's entry added;
    // nothing when the bytes are no JSON object or the entry cannot be written as JSON. An
    // "mcpServers" member that is no object is replaced.
    static std::optional<std::string> claudeSettingsWithServer(std::string_view bytes,
                                                               const std::string& name,
                                                               const std::string& url,
                                                               const Headers& headers);

    // Whether the TOML settings define the server in any form (table header, quoted header,
    // dotted keys, inline table); nothing when the text does not parse.
    static std::optional<bool> codexSettingsHaveServer(std::string_view text,
                                                       const std::string& name);
    // The text with the server's table appended after one empty line; nothing when the text
    // or the result does not parse, or the result would not define the server with that URL
    // (an "mcp_servers" that is no table, for instance).
    static std::optional<std::string> codexSettingsWithServer(std::string_view text,
                                                              const std::string& name,
                                                              const std::string& url,
                                                              const Headers& headers);
};

} // namespace qrvn
