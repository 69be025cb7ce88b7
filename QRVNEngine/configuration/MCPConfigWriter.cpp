/*
 * Adds an HTTP server entry to the user-level settings of two AI agents, JSON for Claude Code and
 * TOML for Codex, and reports the outcome as messages with two flags. Each add runs the same path:
 * detect the agent, read the file, check for the name, build the complete new text in memory, back
 * up the old text, then write. The text functions touch no files and return nothing when the input
 * can't be parsed. JSON is parsed and written out afresh, whereas TOML gets a block appended, so
 * the user's comments and layout survive there.
 */
#include "configuration/MCPConfigWriter.h"

#include "configuration/AIAgentProbes.h"
#include "support/JSONNesting.h"

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

namespace qrvn {

namespace fsys = std::filesystem;

namespace {

// Said of a settings file that cannot be parsed, in place of the parser's message.
constexpr const char* kUnreadableDescription =
    "The settings file couldn\u2019t be read because it isn\u2019t in the correct format.";
// Said when the server's own details cannot be written into the file.
constexpr const char* kUnwritableDescription =
    "The server\u2019s details couldn\u2019t be written into the settings file.";

// Arrays and objects nested deeper than this make a settings file unreadable: writing JSON
// back out recurses once per level.
constexpr int kMaxJSONNesting = 512;

// Parses settings only if the top level is an object; anything else, empty input included, gives
// nothing. The nesting is checked on the raw bytes first, before any tree exists that would have
// to be written out recursively. The final false makes the parser return a discarded value instead
// of throwing.
std::optional<nlohmann::json> settingsObject(std::string_view bytes) {
    if (jsonNestsDeeperThan(bytes, kMaxJSONNesting))
        return std::nullopt;
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

// Tables nested deeper than this make a settings file unreadable: the TOML reader recurses
// once per level of dotted keys and table headers, which it does not bound itself.
constexpr int kMaxTOMLNesting = 128;

// Whether the TOML text defines tables nested deeper than `bound`: the depth of the latest
// table header, plus the dotted keys and inline tables and arrays open at each point. Text in
// strings and comments does not count; neither does a value's own text (a float's point).
bool tomlNestsDeeperThan(std::string_view text, int bound) {
    struct Level {
        bool array = false;
        bool inValue = false; // past the "=" of the current key
        int dots = 0;         // dots of the current key
    };
    // The first level stands for the top of the file and is never popped; each open bracket or
    // brace adds one. For example, under [a.b.c] the header gives 3, and in x.y = { z.w = [1] }
    // the two dots and two open brackets add 4, so the depth peaks at 7.
    std::vector<Level> levels{Level{}};
    int keyDots = 0; // the sum of the levels' dots
    int headerDepth = 0;
    bool lineBlank = true;
    const auto depth = [&] { return headerDepth + keyDots + static_cast<int>(levels.size()) - 1; };
    // Skips a string starting at i (at its opening quote); i ends on its last character.
    const auto skipString = [&](std::size_t& i) {
        const char quote = text[i];
        const auto tripled = [&](std::size_t at) {
            return at + 2 < text.size() && text[at] == quote && text[at + 1] == quote &&
                   text[at + 2] == quote;
        };
        const bool multiLine = tripled(i);
        i += multiLine ? 3 : 1;
        for (; i < text.size(); ++i) {
            // Only double-quoted strings have escapes. Skipping the character after the backslash
            // keeps an escaped quote from ending the string early.
            if (quote == '"' && text[i] == '\\') {
                ++i;
            } else if (multiLine ? tripled(i) : text[i] == quote) {
                if (multiLine) {
                    i += 2;
                    while (i + 1 < text.size() && text[i + 1] == quote)
                        ++i; // up to two quotes may close the text
                }
                return;
            } else if (!multiLine && text[i] == '\n') {
                // An unclosed one-line string ends before the newline, so that the main loop still
                // sees the line break and resets its state.
                --i;
                return;
            }
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        auto& level = levels.back();
        if (c == '\n') {
            // A newline ends a key only outside brackets. Inside an array the value may go on over
            // several lines, so the open levels and their dots are kept.
            if (levels.size() == 1) {
                keyDots -= level.dots;
                level = Level{};
            }
            lineBlank = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        // Read before the flag is cleared: a "[" opens a table header only as the first visible
        // character of a line and outside any bracket. Elsewhere it opens an array.
        const bool startsLine = lineBlank;
        lineBlank = false;
        if (c == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
        } else if (c == '"' || c == '\'') {
            skipString(i);
        } else if (c == '[' && startsLine && levels.size() == 1) {
            // A table header: its depth holds for the lines below it.
            headerDepth = 1;
            // Each dot outside quotes adds a level, so [a."b.c".d] counts as 3. A new header
            // replaces the earlier depth, because TOML headers are absolute. The bound is tested
            // inside the loop, so one very long header stops the scan early.
            for (++i; i < text.size() && text[i] != ']' && text[i] != '\n'; ++i) {
                if (text[i] == '"' || text[i] == '\'')
                    skipString(i);
                else if (text[i] == '.')
                    ++headerDepth;
                if (headerDepth > bound)
                    return true;
            }
            while (i + 1 < text.size() && text[i + 1] == ']')
                ++i;
        } else if (c == '[' || c == '{') {
            levels.push_back(Level{.array = c == '['});
        } else if (c == ']' || c == '}') {
            if (levels.size() > 1) {
                // The level's dots are taken off before the pop, because `level` refers to the
                // very element being removed.
                keyDots -= level.dots;
                levels.pop_back();
            }
        } else if (!level.array && c == '=') {
            level.inValue = true;
        } else if (!level.array && c == ',') {
            // In an inline table a comma starts a new key, so the dots of the one before no longer
            // count: { a.b = 1, c.d = 2 } never has more than one dot open.
            keyDots -= level.dots;
            level = Level{};
        } else if (!level.array && !level.inValue && c == '.') {
            ++level.dots;
            ++keyDots;
        }
        if (depth() > bound)
            return true;
    }
    return false;
}

// Checks the nesting before the parser may recurse, then turns a parse error into an empty result.
// Empty text is valid TOML and gives an empty table, which lets addToCodex treat a missing file as
// "".
std::optional<toml::table> settingsTable(std::string_view text) {
    if (tomlNestsDeeperThan(text, kMaxTOMLNesting))
        return std::nullopt;
    try {
        return toml::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The server's table in parsed settings, or null.
const toml::table* serverTable(const toml::table& settings, const std::string& name) {
    // `get_as` gives null both when the key is absent and when it holds another type, so either
    // case ends as null here.
    const auto* servers = settings.get_as<toml::table>("mcp_servers");
    return servers ? servers->get_as<toml::table>(name) : nullptr;
}

// Tells whether a name may stand unquoted in a TOML header: ASCII letters, digits, "_" and "-"
// only. The 0x80 test keeps out bytes that some locales count as letters. An empty name needs
// quotes too.
bool isBareKey(const std::string& name) {
    if (name.empty())
        return false;
    for (const unsigned char c : name)
        if (!(std::isalnum(c) && c < 0x80) && c != '_' && c != '-')
            return false;
    return true;
}

// Whether the text can stand in a command line the user types without quoting: nothing in it
// means anything to the shell.
bool isPlainShellWord(const std::string& text) {
    // A leading "-" is refused because the command would read the word as an option.
    if (text.empty() || text.front() == '-')
        return false;
    for (const unsigned char c : text)
        if (!(std::isalnum(c) && c < 0x80) &&
            std::string_view("._~:/%+@,=-").find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    return true;
}

std::string textOf(const std::vector<std::uint8_t>& data) {
    return {data.begin(), data.end()};
}

// Removes an older backup (a link too, never followed) before a new one is written; a backup
// that cannot be removed is replaced by the write.
void removeOldBackup(FileSystemOperating& fs, const fsys::path& backup) {
    try {
        fs.removeItem(backup);
    } catch (const std::exception&) {
    }
}

} // namespace

// Turns an errno value into the error shown to the user, naming the file and its folder where that
// helps. An exceeded disk quota is reported like a full disk; a code without a case of its own
// gets the system's text for it. The original code is kept in each result.
FileWriteError posixWriteError(int posixCode, const fsys::path& target) {
    const auto name = target.filename().string();
    const auto folder = target.parent_path().filename().string();
    using Kind = FileWriteError::Kind;
    switch (posixCode) {
    case EPERM:
    case EACCES:
        return {Kind::fileWriteNoPermission, posixCode,
                "You don\u2019t have permission to save the file \u201c" + name +
                    "\u201d in the folder \u201c" + folder + "\u201d.",
                target.string()};
    case ENOSPC:
    case EDQUOT:
        return {Kind::fileWriteOutOfSpace, posixCode,
                "The file \u201c" + name +
                    "\u201d couldn\u2019t be saved because there isn\u2019t enough space.",
                target.string()};
    case EROFS:
        return {Kind::fileWriteVolumeReadOnly, posixCode,
                "The file \u201c" + name +
                    "\u201d couldn\u2019t be saved because the volume is read only.",
                target.string()};
    default:
        return {Kind::fileWriteUnknown, posixCode,
                "The file \u201c" + name + "\u201d couldn\u2019t be saved. (" +
                    std::strerror(posixCode) + ")",
                target.string()};
    }
}

void atomicWriteFile(FileSystemOperating& fs, std::string_view bytes, const fsys::path& target) {
    try {
        fs.writePrivateData(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), target);
    } catch (const FileWriteError&) {
        // Already in the form callers expect, so it passes unchanged; the handlers below convert
        // the other two error types through their numeric code. Any other exception leaves as it
        // is.
        throw;
    } catch (const PlatformError& error) {
        throw posixWriteError(error.code(), target);
    } catch (const std::system_error& error) {
        throw posixWriteError(error.code().value(), target);
    }
}

// Writes a TOML basic string, quotes included, usable as a key or a value. Bytes from 0x80 up are
// copied as they are, so UTF-8 text stays intact, and invalid UTF-8 is left for the later parse to
// reject.
std::string tomlQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(c));
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return quoted;
}

// Has three answers: nothing for unreadable settings, false when the server is missing, true when
// it is there. An "mcpServers" that isn't an object counts as missing.
std::optional<bool> MCPConfigWriter::claudeSettingsHaveServer(std::string_view bytes,
                                                              const std::string& name) {
    const auto settings = settingsObject(bytes);
    if (!settings)
        return std::nullopt;
    const auto servers = settings->find("mcpServers");
    return servers != settings->end() && servers->is_object() && servers->contains(name);
}

std::optional<std::string> MCPConfigWriter::claudeSettingsWithServer(std::string_view bytes,
                                                                     const std::string& name,
                                                                     const std::string& url,
                                                                     const Headers& headers) {
    auto settings = settingsObject(bytes);
    if (!settings)
        return std::nullopt;
    nlohmann::json entry = {{"type", "http"}, {"url", url}};
    if (!headers.empty())
        entry["headers"] = headers;
    // Indexing creates a null member when the key is absent. That null, or any other value that
    // isn't an object, gives way to an empty object, so the assignment by name below can't throw.
    auto& servers = (*settings)["mcpServers"];
    if (!servers.is_object())
        servers = nlohmann::json::object();
    servers[name] = std::move(entry);
    try {
        // nlohmann's objects keep their keys sorted; "/" is never escaped.
        return settings->dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a name, URL or header that is not UTF-8
    }
}

std::optional<bool> MCPConfigWriter::codexSettingsHaveServer(std::string_view text,
                                                             const std::string& name) {
    const auto settings = settingsTable(text);
    if (!settings)
        return std::nullopt;
    const auto* servers = settings->get_as<toml::table>("mcp_servers");
    return servers && servers->contains(name);
}

// Appends a table for the server and parses the result again before returning it. A name whose
// table is already defined gives nothing, since TOML forbids defining a table twice; addToCodex
// therefore checks for the name first.
std::optional<std::string> MCPConfigWriter::codexSettingsWithServer(std::string_view text,
                                                                    const std::string& name,
                                                                    const std::string& url,
                                                                    const Headers& headers) {
    if (!settingsTable(text))
        return std::nullopt;
    std::string updated(text);
    // Leaves one blank line before the new table: text ending in a newline gets one more, other
    // text gets two, and an empty file gets none.
    if (!text.empty())
        updated += text.back() == '\n' ? "\n" : "\n\n";
    // Without quotes, a name such as "a.b" would become a table b inside a table a.
    updated += "[mcp_servers." + (isBareKey(name) ? name : tomlQuoted(name)) + "]\n";
    updated += "url = " + tomlQuoted(url) + "\n";
    if (!headers.empty()) {
        std::string pairs;
        for (const auto& [header, value] : headers) {
            if (!pairs.empty())
                pairs += ", ";
            pairs += tomlQuoted(header) + " = " + tomlQuoted(value);
        }
        updated += "http_headers = { " + pairs + " }\n";
    }
    // The table joins what the file already defines: an "mcp_servers" that is no table, or
    // text that is not UTF-8, would make the whole file unreadable to the agent.
    const auto parsed = settingsTable(updated);
    if (!parsed)
        return std::nullopt;
    // Reads the entry back and compares the address, so text is returned only if the new table
    // really landed under the expected name. The first star reaches the TOML value, the second its
    // string.
    const auto* server = serverTable(*parsed, name);
    if (!server || server->get_as<std::string>("url") == nullptr ||
        **server->get_as<std::string>("url") != url)
        return std::nullopt;
    return updated;
}

// In the result, the first flag is false only on failure and the second is false only when the
// agent isn't detected, in which case there is no message either. Exceptions raised after
// detection become a failure message.
MCPConfigWriter::Result MCPConfigWriter::addToClaudeCode(const std::string& name,
                                                         const std::string& url,
                                                         const std::optional<std::string>& label,
                                                         const Headers& headers) const {
    const std::string shown = label.value_or(name);
    if (!detectAIAssistants(*fs).claude)
        return {{}, true, false};
    const auto saveFailure = [](const std::string& description) -> Result {
        return {{"Couldn\u2019t save Claude Code\u2019s settings: " + description}, false, true};
    };
    try {
        const auto home = fs->homeDirectory();
        // Follows links up front, so the write goes to the real file and a linked settings file
        // stays a link.
        const fsys::path settings = fs->resolvingSymlinksInPath((home / ".claude.json").string());
        const bool commandFound = claudeExecutableFound(*fs);
        const auto unreadable = [&](const std::string& description) -> Result {
            // The command is suggested only if it was found and both words can be typed without
            // quoting; otherwise the plain failure message is used.
            if (!commandFound || !isPlainShellWord(name) || !isPlainShellWord(url))
                return saveFailure(description);
            return {{"Couldn\u2019t read Claude Code\u2019s settings file (~/.claude.json), so " +
                     shown +
                     " wasn\u2019t added. To add it yourself, type this in a terminal: claude mcp "
                     "add --transport http " +
                     name + " " + url + " -s user"},
                    false,
                    true};
        };

        std::optional<std::string> old; // none: the file is new
        if (fs->fileExists(settings.string())) {
            try {
                old = textOf(fs->readData(settings));
            } catch (const std::exception& error) {
                return unreadable(error.what());
            }
        }
        // A missing file starts as an empty object, but an existing empty one isn't valid JSON and
        // is reported as unreadable.
        const std::string_view current = old ? std::string_view(*old) : std::string_view("{}");
        const auto present = claudeSettingsHaveServer(current, name);
        if (!present)
            return unreadable(kUnreadableDescription);
        if (*present)
            return {
                {shown + " is already in Claude Code\u2019s settings, so it was left as it is."},
                true,
                true};
        const auto updated = claudeSettingsWithServer(current, name, url, headers);
        if (!updated)
            return saveFailure(kUnwritableDescription);
        // The backup holds the exact bytes read and is written first. If that fails, the exception
        // skips the settings write and the user's file stays untouched.
        if (old) {
            const auto backup = home / ".claude.json.bak";
            removeOldBackup(*fs, backup);
            atomicWriteFile(*fs, *old, backup);
        }
        atomicWriteFile(*fs, *updated, settings);
    } catch (const std::exception& error) {
        return saveFailure(error.what());
    }
    return {{"Added " + shown + " to Claude Code's settings."}, true, true};
}

// Follows the same steps and flags as addToClaudeCode, but offers no command to type: a failed
// read or parse ends in the general failure message.
MCPConfigWriter::Result MCPConfigWriter::addToCodex(const std::string& name, const std::string& url,
                                                    const std::optional<std::string>& label,
                                                    const Headers& headers) const {
    const std::string shown = label.value_or(name);
    if (!detectAIAssistants(*fs).codex)
        return {{}, true, false};
    const auto saveFailure = [](const std::string& description) -> Result {
        return {{"Couldn't save ChatGPT Codex's settings: " + description}, false, true};
    };
    try {
        const auto folder = fs->homeDirectory() / ".codex";
        const fsys::path settings = fs->resolvingSymlinksInPath((folder / "config.toml").string());

        std::string old;
        if (fs->fileExists(settings.string()))
            old = textOf(fs->readData(settings));
        const auto present = codexSettingsHaveServer(old, name);
        if (!present)
            return saveFailure(kUnreadableDescription);
        if (*present)
            return {
                {shown + " is already in ChatGPT Codex\u2019s settings, so it was left as it is."},
                true,
                true};
        const auto updated = codexSettingsWithServer(old, name, url, headers);
        if (!updated)
            return saveFailure(kUnwritableDescription);
        // Reached only once the new text is ready, so a refused update leaves no new folder
        // behind.
        if (!fs->fileExistsIsDirectory(folder.string()).first)
            fs->createDirectory(folder, true);
        // A missing or empty file has nothing worth keeping, so no backup is made and an older one
        // stays.
        if (!old.empty()) {
            const auto backup = folder / "config.toml.bak";
            removeOldBackup(*fs, backup);
            atomicWriteFile(*fs, old, backup);
        }
        atomicWriteFile(*fs, *updated, settings);
    } catch (const std::exception& error) {
        return saveFailure(error.what());
    }
    return {{"Added " + shown + " to ChatGPT Codex's settings."}, true, true};
}

// True only if at least one settings file exists and every existing one lists the server. With the
// server in Claude's file alone, the answer is true while Codex has no file (1 of 1) and false
// once it has one without the entry (1 of 2).
bool MCPConfigWriter::isAlreadyConfigured(const std::string& name) const {
    int lookedAt = 0;
    int holding = 0;
    try {
        const auto home = fs->homeDirectory();
        const auto claude = home / ".claude.json";
        if (fs->fileExists(claude.string())) {
            ++lookedAt;
            try {
                if (claudeSettingsHaveServer(textOf(fs->readData(claude)), name).value_or(false))
                    ++holding;
            } catch (const std::exception&) {
            }
        }
        const auto codex = home / ".codex" / "config.toml";
        if (fs->fileExists(codex.string())) {
            // Counted before the read, so a file that can't be read or parsed makes the answer
            // false instead of being ignored.
            ++lookedAt;
            try {
                if (codexSettingsHaveServer(textOf(fs->readData(codex)), name).value_or(false))
                    ++holding;
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    return lookedAt > 0 && holding == lookedAt;
}

// Only works out the path. If the system lookup throws, the usual location under the home folder
// is used; an error from that second lookup reaches the caller.
fsys::path MCPConfigWriter::claudeDesktopConfigFolder() const {
    try {
        return fs->urlForDirectory(SearchPathDirectory::applicationSupport, SearchPathDomain::user,
                                   std::nullopt, false) /
               "Claude";
    } catch (const std::exception&) {
        return fs->homeDirectory() / "Library" / "Application Support" / "Claude";
    }
}

} // namespace qrvn
