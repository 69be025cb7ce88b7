/*
 * Checks how one server entry gets into two settings files, JSON in ~/.claude.json and TOML in
 * ~/.codex/config.toml. The tests put files into a temporary home, run MCPConfigWriter there and
 * look at the returned Result, the bytes, the file mode and whatever else lies in the folder.
 * Failures are forced by a wrapper around the live file system whose callback sees an operation
 * and its path and may throw. A change to an existing file keeps the old bytes in a .bak file and
 * leaves the settings at mode 0600, while a refused or needless change leaves the file as it was.
 * The last tests cover the lookup over both files, TOML quoting and the mapping of error numbers.
 */
#include "configuration/MCPConfigWriter.h"

#include "services/LiveFileSystem.h"
#include "support/PlatformError.h"

#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/TemporaryHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using test::FaultInjectingFileSystem;
using test::TemporaryHome;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Result = MCPConfigWriter::Result;

constexpr const char* kURL = "https://mcp.exa.ai/mcp";
// One text serves for every kind of unreadable JSON, so a message built from it can't repeat
// anything the file contains.
const std::string kUnreadable =
    "The settings file couldn\u2019t be read because it isn\u2019t in the correct format.";

// The overload with an error code gives an empty set for a missing folder instead of throwing. The
// set is sorted, so the order in which the system lists entries doesn't matter.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Each call builds a new writer, so a lookup after a write reads the file again and can't rest on
// something the first writer remembered. It takes no path for the home, so a test must create its
// TemporaryHome first.
MCPConfigWriter liveWriter() {
    return MCPConfigWriter{std::make_shared<LiveFileSystem>()};
}

// ---- Claude Code ------------------------------------------------------------------------------

TEST(MCPConfigWriterClaude, WithoutSettingsAPrivateFileHoldingOnlyTheServerIsCreated) {
    TemporaryHome home;
    fs::create_directories(home.path() / ".claude"); // Claude is on the Mac
    const auto result = liveWriter().addToClaudeCode("exa", kURL, "Exa", {});
    // The Result holds the messages, then whether the call succeeded, then whether the agent was
    // found on the Mac.
    EXPECT_EQ(result, (Result{{"Added Exa to Claude Code's settings."}, true, true}));
    const auto text = home.contents(".claude.json");
    ASSERT_TRUE(text);
    // Compares parsed values, so layout plays no part here. The exact layout is pinned in the next
    // test.
    EXPECT_EQ(nlohmann::json::parse(*text),
              nlohmann::json::parse(
                  R"({"mcpServers":{"exa":{"type":"http","url":"https://mcp.exa.ai/mcp"}}})"));
    EXPECT_THAT(*text, HasSubstr("\"https://mcp.exa.ai/mcp\"")); // "/" is not escaped
    EXPECT_EQ(home.mode(".claude.json"), 0600u);
    // There was no earlier file, so there is nothing to back up.
    EXPECT_FALSE(fs::exists(home.path() / ".claude.json.bak"));
}

TEST(MCPConfigWriterClaude, OtherSettingsStaySortedAndTheBackupHoldsThePreviousBytes) {
    TemporaryHome home;
    // The keys are deliberately out of order and on one line, so that the test can tell the
    // rewritten file from the backup, which must keep these bytes exactly.
    const std::string before =
        R"({"zeta":1,"mcpServers":{"notion":{"type":"http","url":"https://n.example/mcp"}},)"
        R"("alpha":{"b":[1,2],"a":"x"}})";
    home.write(".claude.json", before, 0644);
    // An older backup is replaced: only the state just before the latest change is kept.
    home.write(".claude.json.bak", "an older backup", 0644);

    const auto result =
        liveWriter().addToClaudeCode("exa", kURL, "Exa", {{"Authorization", "Bearer k"}});

    EXPECT_EQ(result, (Result{{"Added Exa to Claude Code's settings."}, true, true}));
    // nlohmann::json keeps the keys of an object sorted, so dump(2) gives the sorted order with
    // two spaces of indent however this literal is written.
    const auto expected = nlohmann::json::parse(
        R"({"alpha":{"a":"x","b":[1,2]},"mcpServers":{)"
        R"("exa":{"headers":{"Authorization":"Bearer k"},"type":"http","url":"https://mcp.exa.ai/mcp"},)"
        R"("notion":{"type":"http","url":"https://n.example/mcp"}},"zeta":1})");
    EXPECT_EQ(home.contents(".claude.json"), expected.dump(2) + "\n");
    EXPECT_EQ(home.contents(".claude.json.bak"), before);
    EXPECT_EQ(home.mode(".claude.json"), 0600u); // was 0644
    EXPECT_EQ(home.mode(".claude.json.bak"), 0600u);
}

TEST(MCPConfigWriterClaude, AServersMemberThatIsNoObjectIsReplaced) {
    TemporaryHome home;
    // A string can't hold servers, so this member gives way to a new object, while "theme" has to
    // survive.
    home.write(".claude.json", R"({"mcpServers":"broken","theme":"dark"})");
    EXPECT_TRUE(liveWriter().addToClaudeCode("exa", kURL, std::nullopt, {}).succeeded);
    EXPECT_EQ(
        nlohmann::json::parse(*home.contents(".claude.json")),
        nlohmann::json::parse(
            R"({"mcpServers":{"exa":{"type":"http","url":"https://mcp.exa.ai/mcp"}},"theme":"dark"})"));
}

TEST(MCPConfigWriterClaude, AServerAlreadyThereIsLeftAsItIs) {
    TemporaryHome home;
    // The key alone decides whether a server is present. Even a null value counts, and the
    // different URL passed below doesn't update it.
    const std::string before = R"({"mcpServers":{"exa":null}})";
    home.write(".claude.json", before, 0644);
    const auto result = liveWriter().addToClaudeCode("exa", "https://other.example", "Exa", {});
    EXPECT_EQ(result,
              (Result{{"Exa is already in Claude Code\u2019s settings, so it was left as it is."},
                      true,
                      true}));
    EXPECT_EQ(home.contents(".claude.json"), before);
    // The mode stays 0644 because nothing is written. Tightening to 0600 comes only with a change
    // of contents.
    EXPECT_EQ(home.mode(".claude.json"), 0644u);
    EXPECT_FALSE(fs::exists(home.path() / ".claude.json.bak"));
}

struct UnreadableCase {
    const char* name;
    std::string contents;
};

TEST(MCPConfigWriterClaude, SettingsThatAreNoJSONObjectAreNeverWritten) {
    // Each row fails for a different reason: no value at all, a value that is not an object, a
    // syntax error, bytes that can't occur in UTF-8, and depth. The last row is well-formed JSON
    // with 600 arrays inside one object, so only its nesting can be the cause.
    const std::vector<UnreadableCase> cases{
        {"empty file", ""},
        {"top-level array", R"([{"mcpServers":{}}])"},
        {"broken JSON quoting a secret", R"({"apiKey": "sk-secret-value" oops})"},
        {"not UTF-8", "{\"name\": \"\xff\xfe\"}"},
        {"nested past the bound", "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}"},
    };
    for (const auto& row : cases) {
        // Every content is tried without and with an executable at ~/.local/bin/claude, because
        // finding the command changes the advice but must not change what happens to the file.
        for (const bool commandFound : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (commandFound ? ", claude command" : ""));
            TemporaryHome home;
            home.write(".claude.json", row.contents, 0644);
            if (commandFound)
                home.write(".local/bin/claude", "#!/bin/sh\n", 0755);

            const auto result = liveWriter().addToClaudeCode("exa", kURL, "Exa", {{"X-Key", "k"}});

            // With the command found, the message offers a line to type. That line leaves out the
            // X-Key header, so its value doesn't appear in the message.
            const std::string expected =
                commandFound
                    ? "Couldn\u2019t read Claude Code\u2019s settings file (~/.claude.json), so "
                      "Exa "
                      "wasn\u2019t added. To add it yourself, type this in a terminal: claude mcp "
                      "add --transport http exa https://mcp.exa.ai/mcp -s user"
                    : "Couldn\u2019t save Claude Code\u2019s settings: " + kUnreadable;
            EXPECT_EQ(result, (Result{{expected}, false, true}));
            EXPECT_EQ(home.contents(".claude.json"), row.contents);
            EXPECT_EQ(home.mode(".claude.json"), 0644u);
            EXPECT_FALSE(fs::exists(home.path() / ".claude.json.bak"));
        }
    }
}

TEST(MCPConfigWriterClaude, TheSuggestedCommandNeverCarriesShellSyntax) {
    TemporaryHome home;
    home.write(".claude.json", "[]");
    home.write(".local/bin/claude", "#!/bin/sh\n", 0755);
    // The command is present, yet the URL contains `$(`, so the message falls back to the plain
    // error instead of offering a line that a shell would evaluate when pasted.
    const auto result =
        liveWriter().addToClaudeCode("exa", "https://x.example/$(touch pwned)", "Exa", {});
    EXPECT_EQ(
        result,
        (Result{{"Couldn\u2019t save Claude Code\u2019s settings: " + kUnreadable}, false, true}));
}

TEST(MCPConfigWriterClaude, ALinkedSettingsFileIsWrittenThroughAndBackedUpBesideTheLink) {
    TemporaryHome home;
    home.write("dotfiles/claude.json", R"({"theme":"dark"})", 0644);
    // The settings path is a link into another folder, as people have who keep their settings in
    // one place.
    fs::create_symlink(home.path() / "dotfiles/claude.json", home.path() / ".claude.json");
    EXPECT_TRUE(liveWriter().addToClaudeCode("exa", kURL, "Exa", {}).succeeded);
    // Renaming a new file over the link would turn it into a regular file and leave the real one
    // stale. So the target is written, and the backup goes next to the link under the name
    // .claude.json.bak.
    EXPECT_TRUE(fs::is_symlink(home.path() / ".claude.json"));
    EXPECT_THAT(*home.contents("dotfiles/claude.json"), HasSubstr("mcp.exa.ai"));
    EXPECT_EQ(home.contents(".claude.json.bak"), R"({"theme":"dark"})");
    // A single name in the folder shows that neither a backup nor a temporary file was left beside
    // the target.
    EXPECT_THAT(namesIn(home.path() / "dotfiles"), testing::ElementsAre("claude.json"));
}

TEST(MCPConfigWriterClaude, AFailedBackupLeavesTheSettingsAsTheyWere) {
    TemporaryHome home;
    const std::string before = R"({"theme":"dark"})";
    home.write(".claude.json", before, 0644);
    auto faulty = std::make_shared<FaultInjectingFileSystem>(
        std::make_shared<LiveFileSystem>(),
        [](std::string_view operation, const std::string& path) {
            // Only the write of the backup throws. That the settings are still unchanged
            // afterwards shows the order: the backup has to succeed before the settings are
            // touched.
            if (operation == "writePrivateData" && path.ends_with(".bak"))
                throw PlatformError::fromErrno(ENOSPC, path);
        });
    const auto result = MCPConfigWriter{faulty}.addToClaudeCode("exa", kURL, "Exa", {});
    EXPECT_EQ(result, (Result{{"Couldn\u2019t save Claude Code\u2019s settings: The file "
                               "\u201c.claude.json.bak\u201d couldn\u2019t be saved because there "
                               "isn\u2019t enough space."},
                              false,
                              true}));
    EXPECT_EQ(home.contents(".claude.json"), before);
}

TEST(MCPConfigWriterClaude, WithoutClaudeNothingIsReadOrWritten) {
    TemporaryHome home;
    fs::create_directories(home.path() / ".codex");
    auto watching = std::make_shared<FaultInjectingFileSystem>(
        std::make_shared<LiveFileSystem>(),
        [](std::string_view operation, const std::string& path) {
            // Any operation that reaches the callback fails the test, so the call has to end
            // before it reads or writes through the file system.
            ADD_FAILURE() << operation << " " << path;
        });
    // A missing agent counts as success with no messages. Callers can tell it from a real addition
    // only by the last field.
    EXPECT_EQ(MCPConfigWriter{watching}.addToClaudeCode("exa", kURL, "Exa", {}),
              (Result{{}, true, false}));
}

// ---- ChatGPT Codex ----------------------------------------------------------------------------

TEST(MCPConfigWriterCodex, TheTableEscapesTheURLAndSortsTheHeaders) {
    TemporaryHome home;
    fs::create_directories(home.path() / ".codex");
    // The literal is split because a hex escape takes in all hex digits that follow. Written in
    // one piece, "\x1fe" would be read as a single value too large for a char.
    const std::string url = "https://x.example/a\"b\\c\td\x1f"
                            "e";
    const auto result = liveWriter().addToCodex("exa", url, "Exa", {{"b", "2"}, {"a", "1"}});
    EXPECT_EQ(result, (Result{{"Added Exa to ChatGPT Codex's settings."}, true, true}));
    EXPECT_EQ(home.contents(".codex/config.toml"),
              "[mcp_servers.exa]\n"
              "url = \"https://x.example/a\\\"b\\\\c\\td\\u001Fe\"\n"
              "http_headers = { \"a\" = \"1\", \"b\" = \"2\" }\n");
    EXPECT_EQ(home.mode(".codex/config.toml"), 0600u);
    EXPECT_FALSE(fs::exists(home.path() / ".codex/config.toml.bak"));
    // What was written reads back as the same URL.
    EXPECT_EQ(MCPConfigWriter::codexSettingsHaveServer(*home.contents(".codex/config.toml"), "exa"),
              true);
    EXPECT_TRUE(MCPConfigWriter::codexSettingsWithServer("", "exa", url, {}).has_value());
}

TEST(MCPConfigWriterCodex, OneEmptyLineStandsBeforeTheNewTable) {
    struct Case {
        const char* name;
        std::string before;
        std::string separator;
    };
    // The separator depends only on whether the text ends in a line feed: two are added if it
    // doesn't and one if it does, even when an empty line is there already. Without the first of
    // the two, the table header would land on the end of the last setting.
    const std::vector<Case> cases{
        {"no final line feed", "model = \"o3\"", "\n\n"},
        {"a final line feed", "model = \"o3\"\n", "\n"},
        {"an empty line already", "model = \"o3\"\n\n", "\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryHome home;
        home.write(".codex/config.toml", row.before, 0644);
        const auto result = liveWriter().addToCodex("exa", kURL, "Exa", {});
        EXPECT_TRUE(result.succeeded);
        EXPECT_EQ(home.contents(".codex/config.toml"),
                  row.before + row.separator +
                      "[mcp_servers.exa]\nurl = \"https://mcp.exa.ai/mcp\"\n");
        EXPECT_EQ(home.contents(".codex/config.toml.bak"), row.before);
        EXPECT_EQ(home.mode(".codex/config.toml"), 0600u);
    }
}

TEST(MCPConfigWriterCodex, AServerDefinedInAnyTOMLFormCountsAsPresent) {
    // These are a header, a quoted header, a key inside the parent table, a dotted key, an inline
    // table, and a header for a table below the server, which defines the server implicitly.
    // Finding them all takes a parsed document. Adding a second definition would make the file
    // invalid.
    const std::vector<std::string> forms{
        "[mcp_servers.exa]\nurl = \"x\"\n",          "[mcp_servers.\"exa\"]\nurl = \"x\"\n",
        "[mcp_servers]\nexa = { url = \"x\" }\n",    "mcp_servers.exa.url = \"x\"\n",
        "mcp_servers = { exa = { url = \"x\" } }\n", "[mcp_servers.exa.http_headers]\nA = \"1\"\n",
    };
    for (const auto& before : forms) {
        SCOPED_TRACE(before);
        TemporaryHome home;
        home.write(".codex/config.toml", before, 0644);
        const auto result = liveWriter().addToCodex("exa", kURL, "Exa", {});
        EXPECT_EQ(result, (Result{{"Exa is already in ChatGPT Codex\u2019s settings, so it was "
                                   "left as it is."},
                                  true,
                                  true}));
        EXPECT_EQ(home.contents(".codex/config.toml"), before);
        EXPECT_FALSE(fs::exists(home.path() / ".codex/config.toml.bak"));
        // There is no ~/.claude.json in this home, so the TOML file alone decides the answer.
        EXPECT_TRUE(liveWriter().isAlreadyConfigured("exa"));
    }
}

TEST(MCPConfigWriterCodex, TextThatOnlyLooksLikeTheServerDoesNotCount) {
    // In turn: a comment, a longer name that starts the same way, a server under another parent
    // table, and the header as text inside a string. A plain search for the header or name would
    // be misled by these.
    const std::vector<std::string> lookalikes{
        "# [mcp_servers.exa]\n",
        "[mcp_servers.exa-two]\nurl = \"x\"\n",
        "[profiles.work.mcp_servers.exa]\nurl = \"x\"\n",
        "note = \"[mcp_servers.exa]\"\n",
    };
    for (const auto& before : lookalikes) {
        SCOPED_TRACE(before);
        TemporaryHome home;
        home.write(".codex/config.toml", before);
        EXPECT_FALSE(liveWriter().isAlreadyConfigured("exa"));
        const auto result = liveWriter().addToCodex("exa", kURL, "Exa", {});
        EXPECT_EQ(result.messages,
                  std::vector<std::string>{"Added Exa to ChatGPT Codex's settings."});
        // The same lookup that said no before the write says yes after it, so the added table is
        // valid TOML next to the existing text.
        EXPECT_TRUE(liveWriter().isAlreadyConfigured("exa"));
    }
}

TEST(MCPConfigWriterCodex, AFileThatCannotTakeTheTableIsLeftUntouched) {
    struct Case {
        const char* name;
        std::string before;
    };
    // Appending a table fails for different reasons. The first two rows can't be read as TOML. An
    // array is no place for a named server, in either of its two forms. An inline table is closed,
    // and TOML forbids a later header from adding to it. The last three rows are about depth
    // reached through dotted keys, headers and inline tables.
    const std::vector<Case> cases{
        {"does not parse, and quotes a secret", "[mcp_servers.exa\nkey = \"sk-secret"},
        {"not UTF-8", "name = \"\xff\"\n"},
        {"servers as an array", "mcp_servers = [\"exa\"]\n"},
        {"servers as an array of tables", "[[mcp_servers]]\nname = \"exa\"\n"},
        {"servers as a closed inline table", "mcp_servers = { notion = { url = \"n\" } }\n"},
        {"dotted keys nested past the bound", repeated("a.", 100000) + "a = 1\n"},
        {"a table header nested past the bound", "[" + repeated("a.", 100000) + "a]\n"},
        {"inline tables with dotted keys nested past the bound",
         "x = " + repeated("{ k.k.k = 1, k.k.k.k = ", 3000) + "1" + repeated(" }", 3000) + "\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryHome home;
        home.write(".codex/config.toml", row.before, 0644);
        const auto result = liveWriter().addToCodex("exa", kURL, "Exa", {});
        EXPECT_FALSE(result.succeeded);
        EXPECT_TRUE(result.agentPresent);
        // Has to stop the test if there is no message, because the next lines read the first
        // element.
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_THAT(result.messages[0],
                    testing::StartsWith("Couldn't save ChatGPT Codex's settings: "));
        // Parsers often quote the line they fail on, so the message must not pass such text on to
        // the person.
        EXPECT_THAT(result.messages[0], Not(HasSubstr("sk-secret")));
        EXPECT_EQ(home.contents(".codex/config.toml"), row.before);
        // The folder holds only the settings file, so the refusal comes before a backup is made.
        EXPECT_EQ(namesIn(home.path() / ".codex"), std::set<std::string>{"config.toml"});
    }
}

TEST(MCPConfigWriterCodex, ANameOutsideTheBareKeysIsWrittenQuoted) {
    TemporaryHome home;
    fs::create_directories(home.path() / ".codex");
    // TOML allows only letters, digits, underscores and hyphens in a key without quotes. The dot
    // in this name would otherwise split it into a table "team" with a table below it.
    EXPECT_TRUE(liveWriter().addToCodex("team.search tool", kURL, std::nullopt, {}).succeeded);
    EXPECT_EQ(home.contents(".codex/config.toml"),
              "[mcp_servers.\"team.search tool\"]\nurl = \"https://mcp.exa.ai/mcp\"\n");
    EXPECT_TRUE(liveWriter().isAlreadyConfigured("team.search tool"));
    // Shows that the dot was kept as part of one name and did not create a server called "team".
    EXPECT_FALSE(liveWriter().isAlreadyConfigured("team"));
}

TEST(MCPConfigWriterCodex, ARefusedWriteIsReportedAndLeavesNoTemporaryFile) {
    TemporaryHome home;
    const std::string before = "model = \"o3\"\n";
    home.write(".codex/config.toml", before, 0644);
    // The callback compares paths as text, so this has to be the exact path the writer uses. It is
    // captured by reference and lives until the end of the test.
    const auto settings = (home.path() / ".codex/config.toml").string();
    auto faulty = std::make_shared<FaultInjectingFileSystem>(
        std::make_shared<LiveFileSystem>(),
        [&](std::string_view operation, const std::string& path) {
            // Matching the full path lets the write of config.toml.bak through, so the failure
            // comes at the second step, with the backup already made.
            if (operation == "writePrivateData" && path == settings)
                throw PlatformError::fromErrno(EACCES, path);
        });

    const auto result = MCPConfigWriter{faulty}.addToCodex("exa", kURL, "Exa", {});

    EXPECT_EQ(result, (Result{{"Couldn't save ChatGPT Codex's settings: You don\u2019t have "
                               "permission to save the file \u201cconfig.toml\u201d in the folder "
                               "\u201c.codex\u201d."},
                              false,
                              true}));
    EXPECT_EQ(home.contents(".codex/config.toml"), before);
    // The backup stays behind after the failed write, and no other name may be there.
    EXPECT_EQ(namesIn(home.path() / ".codex"),
              (std::set<std::string>{"config.toml", "config.toml.bak"}));
    try {
        // Calls the write function directly on the same failing file system, because the writer's
        // Result carries only a message. The exception shows the kind, the error number and the
        // path that the message is made from.
        atomicWriteFile(*faulty, "x", settings);
        // Reached only if nothing was thrown. Without it, a write that wrongly succeeded would
        // pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.kind(), FileWriteError::Kind::fileWriteNoPermission);
        EXPECT_EQ(error.code(), EACCES);
        EXPECT_EQ(error.path(), settings);
    }
}

TEST(MCPConfigWriterCodex, WithoutCodexNothingIsWritten) {
    TemporaryHome home;
    fs::create_directories(home.path() / ".claude");
    EXPECT_EQ(liveWriter().addToCodex("exa", kURL, "Exa", {}), (Result{{}, true, false}));
    // The agent's folder must not be created, since its presence is what marks the agent as
    // installed for later calls.
    EXPECT_FALSE(fs::exists(home.path() / ".codex"));
}

// ---- Both files -------------------------------------------------------------------------------

TEST(MCPConfigWriter, ConfiguredOnlyWhenEveryExistingSettingsFileHasTheServer) {
    const std::string claudeWith = R"({"mcpServers":{"exa":{"type":"http"}}})";
    const std::string claudeWithout = R"({"mcpServers":{"notion":{}}})";
    const std::string codexWith = "[mcp_servers.exa]\nurl = \"x\"\n";
    const std::string codexWithout = "[mcp_servers.notion]\nurl = \"x\"\n";
    // An empty optional means the file is not created at all, which the rule treats differently
    // from a file that lacks the server.
    struct Case {
        const char* name;
        std::optional<std::string> claude;
        std::optional<std::string> codex;
        bool expected;
    };
    // A file that doesn't exist is ignored, but each one that does must hold the server: with both
    // present, one hit gives false. No file at all also gives false, and a file that can't be read
    // counts as one without the server.
    const std::vector<Case> cases{
        {"neither file", std::nullopt, std::nullopt, false},
        {"only config.toml, holding it", std::nullopt, codexWith, true},
        {"only .claude.json, holding it", claudeWith, std::nullopt, true},
        {"both, only the JSON holding it", claudeWith, codexWithout, false},
        {"both, only the TOML holding it", claudeWithout, codexWith, false},
        {"both holding it", claudeWith, codexWith, true},
        {"an unreadable JSON file alone", std::string("{"), std::nullopt, false},
        {"servers member that is a list", std::string(R"({"mcpServers":["exa"]})"), std::nullopt,
         false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryHome home;
        if (row.claude)
            home.write(".claude.json", *row.claude);
        if (row.codex)
            home.write(".codex/config.toml", *row.codex);
        EXPECT_EQ(liveWriter().isAlreadyConfigured("exa"), row.expected);
    }
}

TEST(MCPConfigWriter, ClaudeDesktopsFolderIsInApplicationSupport) {
    TemporaryHome home;
    // Only the path is worked out. The folder isn't created in this home, and the answer doesn't
    // depend on it.
    EXPECT_EQ(liveWriter().claudeDesktopConfigFolder(),
              home.path() / "Library/Application Support/Claude");
}

TEST(MCPConfigWriter, TOMLStringsEscapeQuotesBackslashesAndControlCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "\"\""},
        {"plain text/with:colons", "\"plain text/with:colons\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\t\n\r", "\"\\t\\n\\r\""},
        {std::string("\x00\x1f\x7f", 3), "\"\\u0000\\u001F\\u007F\""},
        {"caf\u00e9 \u2014", "\"caf\u00e9 \u2014\""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(tomlQuoted(text), expected) << text;
}

TEST(MCPConfigWriter, WriteErrorsFollowTheSystemsErrorNumber) {
    using Kind = FileWriteError::Kind;
    // Two error numbers share the permission kind and two share the kind for lack of space, so a
    // quota that is used up reads like a full disk. EIO stands for the numbers without a kind of
    // their own.
    const std::vector<std::pair<int, Kind>> cases{
        {EPERM, Kind::fileWriteNoPermission},   {EACCES, Kind::fileWriteNoPermission},
        {ENOSPC, Kind::fileWriteOutOfSpace},    {EDQUOT, Kind::fileWriteOutOfSpace},
        {EROFS, Kind::fileWriteVolumeReadOnly}, {EIO, Kind::fileWriteUnknown},
    };
    for (const auto& [code, kind] : cases) {
        const auto error = posixWriteError(code, "/Users/me/.codex/config.toml");
        EXPECT_EQ(error.kind(), kind) << code;
        // The original number is kept next to the kind, so EPERM and EACCES can still be told
        // apart.
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.path(), "/Users/me/.codex/config.toml");
        // The description puts the last part of the path in curly quotes, not the whole path.
        EXPECT_THAT(error.description(), HasSubstr("\u201cconfig.toml\u201d"));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
