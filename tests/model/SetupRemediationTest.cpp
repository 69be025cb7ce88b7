/*
 * Pins what a SetupRemediation yields: identifier, category, display name, verify policy,
 * post-install check, label and caption. Two tables hold the expected rows, payloadCases for
 * remedies built from arguments and plainCases for those without, and expectRemedy compares one
 * row at a time. Further tests read both tables through the variant's index, to count the kinds
 * covered and to find those that verify locally. The rest deal with equality against identifiers,
 * the sorting of PATH folders, and the SetupAction made from a remedy.
 */
#include "model/SetupRemediation.h"
#include "model/SetupAction.h"

#include <gtest/gtest.h>

#include <set>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The rows fill this by position. Several neighbouring members are strings, so two swapped values
// still compile and show up only as failed comparisons.
struct RemedyCase {
    SetupRemediation remedy;
    std::string id;
    std::string category;
    // Set in exactly those rows whose category is "brew". Installing Homebrew itself has the
    // category "homebrew" and no display name.
    std::optional<std::string> displayName;
    VerifyPolicy verifyPolicy;
    PostInstallCheck check;
    std::string label;
    std::string caption;
};

// Has no installLabel, so the label is built from the display name as "Install IINA". The caption
// is passed on unchanged.
DownloadableApp zipApp() {
    DownloadableApp app;
    app.slug = "iina";
    app.displayName = "IINA";
    app.bundleName = "IINA.app";
    // The file kind decides the category: zip gives "download" and dmg gives "download_dmg". The
    // identifier is "download:" and the slug for both.
    app.fileKind = DownloadableApp::FileKind::zip;
    app.caption = "A modern media player.";
    return app;
}

// The opposite of zipApp: its installLabel replaces the built label, giving "Install VLC media
// player" instead of "Install VLC", and the caption left unset comes out as an empty string.
DownloadableApp dmgApp() {
    DownloadableApp app;
    app.slug = "vlc";
    app.displayName = "VLC";
    app.bundleName = "VLC.app";
    app.fileKind = DownloadableApp::FileKind::dmg;
    app.installLabel = "Install VLC media player";
    return app;
}

// With a bundle name and no command, the post-install check looks for the app bundle Firefox.app.
BrewPackage caskPackage() {
    return {"firefox", BrewPackage::Kind::cask, "Firefox", {"Firefox.app"}, std::nullopt};
}

// The package name and its command differ on purpose: the identifier is "brew:ripgrep", but the
// check must ask for the command "rg". With the same word in both places a mix-up would go
// unnoticed.
BrewPackage formulaPackage() {
    return {"ripgrep", BrewPackage::Kind::formula, "ripgrep", {}, "rg"};
}

// The caption puts the name and the description into one sentence and adds the full stop itself,
// so the description here has none and starts in lower case.
AgentSkill skill() {
    return {"pdf", "PDF tools", "reads and fills PDF forms", AgentSkill::Source::bundle("pdf"),
            true,  false};
}

// Everything except the connection is fixed, so where the captions of the rows differ, the
// connection is the cause.
MCPServer server(MCPServer::Connection connection) {
    return {"exa",        "Exa", "https://mcp.example/exa", "Web search",
            std::nullopt, true,  std::move(connection)};
}

// Some kinds appear more than once to show which part of the payload reaches the texts and which
// does not. The two installUv rows, for example, expect the same seven values for true and false.
std::vector<RemedyCase> payloadCases() {
    // Shared by the five repairPath rows, because the caption doesn't name the folder that is
    // added.
    const std::string zprofile =
        "Adds one line to ~/.zprofile and keeps a backup copy as ~/.zprofile.bak.";
    const std::string uvCaption =
        "Installs uv with Homebrew, uses it to install Python, and adds the folder ~/.local/bin "
        "to the places your terminal looks for commands (the PATH).";
    // For the connections with a required or an optional key. The OAuth row has a longer caption
    // instead, as the user still has to sign in afterwards.
    const std::string mcpShort = "We'll add the Exa MCP server to your AI agents.";
    // Identifiers are built from the payload only where it comes from a fixed set:
    // "/Users/someone/.local/bin" becomes "path-repair:local-bin", without the user's folder. In
    // the same way configureGit stays "git:config" and installUserFormula stays
    // "brew:user-package", although the label of the latter does name wget. The jq package has
    // neither a bundle nor a command, so its check is an app bundle check with an empty list.
    return {
        {SetupRemediation::repairPath("/usr/local/bin"), "path-repair:brew-bin", "zprofile_write",
         std::nullopt, VerifyPolicy::localVerification, PostInstallCheck::none(),
         "Let the terminal find Claude Code", zprofile},
        {SetupRemediation::repairPath("/opt/homebrew/bin"), "path-repair:brew-bin",
         "zprofile_write", std::nullopt, VerifyPolicy::localVerification, PostInstallCheck::none(),
         "Let the terminal find Claude Code", zprofile},
        {SetupRemediation::repairPath("/Users/someone/.local/bin"), "path-repair:local-bin",
         "zprofile_write", std::nullopt, VerifyPolicy::localVerification, PostInstallCheck::none(),
         "Let the terminal find Claude Code", zprofile},
        {SetupRemediation::repairPath("/Users/someone/.claude/local"), "path-repair:claude-local",
         "zprofile_write", std::nullopt, VerifyPolicy::localVerification, PostInstallCheck::none(),
         "Let the terminal find Claude Code", zprofile},
        {SetupRemediation::repairPath("/opt/homebrew/bin/"), "path-repair:other", "zprofile_write",
         std::nullopt, VerifyPolicy::localVerification, PostInstallCheck::none(),
         "Let the terminal find Claude Code", zprofile},
        {SetupRemediation::installUv(true), "brew:uv", "brew", "uv",
         VerifyPolicy::installCompletion, PostInstallCheck::onLoginPath("uv"), "Install Python",
         uvCaption},
        {SetupRemediation::installUv(false), "brew:uv", "brew", "uv",
         VerifyPolicy::installCompletion, PostInstallCheck::onLoginPath("uv"), "Install Python",
         uvCaption},
        {SetupRemediation::downloadApp(zipApp()), "download:iina", "download", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"IINA.app"}), "Install IINA",
         "A modern media player."},
        {SetupRemediation::downloadApp(dmgApp()), "download:vlc", "download_dmg", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"VLC.app"}),
         "Install VLC media player", ""},
        {SetupRemediation::installBrewPackage(caskPackage()), "brew:firefox", "brew", "Firefox",
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"Firefox.app"}),
         "Install Firefox", ""},
        {SetupRemediation::installBrewPackage(formulaPackage()), "brew:ripgrep", "brew", "ripgrep",
         VerifyPolicy::installCompletion, PostInstallCheck::command("rg"), "Install ripgrep", ""},
        {SetupRemediation::installBrewPackage({"jq", BrewPackage::Kind::formula, "jq", {}, {}}),
         "brew:jq", "brew", "jq", VerifyPolicy::installCompletion, PostInstallCheck::appBundle({}),
         "Install jq", ""},
        {SetupRemediation::createProject(ProjectTemplate::simple), "example:simple",
         "template_copy", std::nullopt, VerifyPolicy::installCompletion, PostInstallCheck::none(),
         "Create the example project",
         "We'll copy a ready-to-use sample project into ~/Projects/AI-Simple-Project — a folder "
         "to open with Claude, with notes to try and CLAUDE.md / AGENTS.md guidance."},
        {SetupRemediation::createProject(ProjectTemplate::coding, "/Users/someone/Work"),
         "example:coding", "template_copy", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Create the coding project",
         "We'll copy a spec-driven coding project into ~/Projects/AI-Coding-Lite — a worked "
         "scaffold that teaches sustainable AI-assisted development."},
        {SetupRemediation::createProject(ProjectTemplate::complete), "example:complete",
         "template_copy", std::nullopt, VerifyPolicy::installCompletion, PostInstallCheck::none(),
         "Create the complete coding project",
         "We'll copy a full-size spec-driven coding project into ~/Projects/AI-Coding-Complete — "
         "a backlog, handoff notes, and a small website built from a spec."},
        {SetupRemediation::createProject(ProjectTemplate::knowledgebase), "example:knowledgebase",
         "template_copy", std::nullopt, VerifyPolicy::installCompletion, PostInstallCheck::none(),
         "Create the knowledge base", "Use our example project directly with AI."},
        {SetupRemediation::createProject(ProjectTemplate::python), "example:python",
         "template_copy", std::nullopt, VerifyPolicy::installCompletion, PostInstallCheck::none(),
         "Create the project",
         "We'll copy a small Python project into ~/Projects/Python-Example-Project — it runs "
         "with `uv run` and shows how to add a package."},
        {SetupRemediation::createProject(ProjectTemplate::jupyter, "/tmp"), "example:jupyter",
         "template_copy", std::nullopt, VerifyPolicy::installCompletion, PostInstallCheck::none(),
         "Install Jupyter", ""},
        {SetupRemediation::installSkill(skill()), "skill:pdf", "skill_install", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::none(), "Add PDF tools",
         "We'll add the PDF tools skill to your AI agents — reads and fills PDF forms."},
        {SetupRemediation::addMCPServer(server(MCPServer::Connection::oauth()), "ignored"),
         "mcp:exa", "mcp_add", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Add Exa",
         "We'll add the Exa MCP server to your AI agents, then you sign in inside Claude or "
         "ChatGPT Codex to finish."},
        {SetupRemediation::addMCPServer(server(MCPServer::Connection::keyRequired("https://k")),
                                        "secret"),
         "mcp:exa", "mcp_add", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Add Exa", mcpShort},
        {SetupRemediation::addMCPServer(
             server(MCPServer::Connection::keylessOptionalKey(true, std::nullopt)), std::nullopt),
         "mcp:exa", "mcp_add", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Add Exa", mcpShort},
        {SetupRemediation::configureGit("Ada", "ada@example.com"), "git:config", "git_config",
         std::nullopt, VerifyPolicy::installCompletion, PostInstallCheck::none(),
         "Save your Git name and email",
         "We'll set your name and email with `git config --global`, add a few sensible defaults, "
         "and create a global ignore file so junk like `.DS_Store` never gets committed."},
        {SetupRemediation::installUserFormula("wget", UserPackageInput::InputForm::bare),
         "brew:user-package", "brew", "wget", VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Install wget",
         "Runs brew install wget, then checks that it installed."},
    };
}

// One row for each kind without arguments. The identifiers for Claude, the code editors, Obsidian
// and Tolaria also appear as remediationID in the picker stage tests, so changing one of them
// means changing both places.
std::vector<RemedyCase> plainCases() {
    // The values can't be worked out from one another, so each is written out. RoruVO has the
    // identifier "brew:homebrew-app" and the bundle Homebrew.app, Rust through mise is checked by
    // its cargo shim, and ChatGPT Desktop lists two bundle names. mise lists two paths because
    // Homebrew installs under /opt/homebrew on Apple silicon and under /usr/local on Intel Macs.
    return {
        {SetupRemediation::installCommandLineTools(), "clt", "softwareupdate", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::none(), "Install Command Line Tools",
         ""},
        {SetupRemediation::reinstallCommandLineTools(), "clt", "softwareupdate", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::none(), "Install Command Line Tools",
         ""},
        {SetupRemediation::acceptXcodeLicense(), "xcode-license", "xcodebuild", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::none(), "Agree and continue", ""},
        {SetupRemediation::switchLoginShellToZsh(), "shell:login-zsh", "chsh", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::none(), "Switch to zsh", ""},
        {SetupRemediation::installHomebrew(), "homebrew", "homebrew", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::command("brew"),
         "Install Homebrew (recommended)",
         "Runs Homebrew's official installer script, which can take several minutes. macOS may ask "
         "for your Mac password up to three times. That's normal."},
        {SetupRemediation::installClaudeCLI(), "brew:claude-code@latest", "brew", "Claude Code CLI",
         VerifyPolicy::localVerification, PostInstallCheck::command("claude"),
         "Install Claude Code CLI",
         "Installs with Homebrew, so it's easy to update, then checks that it starts."},
        {SetupRemediation::repairHomebrewPath(), "path-repair:homebrew", "zprofile_write",
         std::nullopt, VerifyPolicy::localVerification, PostInstallCheck::none(),
         "Let the terminal find Homebrew",
         "Adds one line to ~/.zprofile and keeps a backup copy as ~/.zprofile.bak."},
        {SetupRemediation::finishHomebrewSetup(), "shellenv:homebrew", "zprofile_write",
         std::nullopt, VerifyPolicy::localVerification, PostInstallCheck::none(),
         "Finish setting up Homebrew",
         "Adds one line to ~/.zprofile and keeps a backup copy as ~/.zprofile.bak."},
        {SetupRemediation::installWarp(), "brew:warp", "brew", "Warp",
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"Warp.app"}),
         "Install Warp (recommended)",
         "We'll install Warp via Homebrew — the modern, AI-assisted macOS terminal we recommend."},
        {SetupRemediation::installRoruVO(), "brew:homebrew-app", "brew", "RoruVO",
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"Homebrew.app"}),
         "Install RoruVO", ""},
        {SetupRemediation::installClaudeDesktop(), "brew:claude", "brew", "Claude Desktop",
         VerifyPolicy::localVerification, PostInstallCheck::appBundle({"Claude.app"}),
         "Install Claude Desktop (recommended)",
         "We'll run `brew install --cask claude` to install the Claude desktop app, then confirm "
         "it's present."},
        {SetupRemediation::installZed(), "brew:zed", "brew", "Zed", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"Zed.app"}), "Install Zed",
         "We'll run `brew install --cask zed` to install Zed, a native and fast editor."},
        {SetupRemediation::installCursor(), "brew:cursor", "brew", "Cursor",
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"Cursor.app"}),
         "Install Cursor", "We'll run `brew install --cask cursor` to install Cursor."},
        {SetupRemediation::installDevinDesktop(), "brew:devin-desktop", "brew", "Devin Desktop",
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"Devin.app"}),
         "Install Devin Desktop",
         "We'll run `brew install --cask devin-desktop` to install Devin Desktop."},
        {SetupRemediation::installVSCode(), "brew:visual-studio-code", "brew", "VS Code",
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"Visual Studio Code.app"}),
         "Install VS Code",
         "We'll run `brew install --cask visual-studio-code` to install Visual Studio Code."},
        {SetupRemediation::installObsidian(), "brew:obsidian", "brew", "Obsidian",
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"Obsidian.app"}),
         "Install Obsidian",
         "A popular \"second brain\" for linked notes. Free for personal and work use."},
        {SetupRemediation::installTolaria(), "brew:tolaria", "brew", "Tolaria",
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"Tolaria.app"}),
         "Install Tolaria",
         "Made for working with AI assistants like Claude Code and ChatGPT Codex. Free and open "
         "source."},
        {SetupRemediation::installCodexCLI(), "brew:codex", "brew", "ChatGPT Codex CLI",
         VerifyPolicy::installCompletion, PostInstallCheck::command("codex"),
         "Install ChatGPT Codex CLI",
         "We'll run `brew install --cask codex` to install the ChatGPT Codex CLI in your "
         "terminal."},
        {SetupRemediation::installChatGPTDesktop(), "brew:chatgpt", "brew", "ChatGPT Desktop",
         VerifyPolicy::installCompletion, PostInstallCheck::appBundle({"ChatGPT.app", "Codex.app"}),
         "Install ChatGPT Desktop",
         "We'll run `brew install --cask chatgpt` to install the ChatGPT desktop app, which has "
         "OpenAI's Codex coding agent built in."},
        {SetupRemediation::configureShell(), "shell-config", "shell_config", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::none(), "Set up my terminal",
         "Changes shell configuration files ~/.zprofile, ~/.zshrc, and ~/.env. Each file is backed "
         "up first, and your existing lines are kept."},
        {SetupRemediation::installMise(), "brew:mise", "brew", "mise",
         VerifyPolicy::installCompletion,
         PostInstallCheck::executable({"/opt/homebrew/bin/mise", "/usr/local/bin/mise"}),
         "Install mise (version manager)",
         "We'll install mise with Homebrew to manage Node and Ruby versions, and activate it in "
         "your shell."},
        {SetupRemediation::installNodeViaMise(), "mise:node@lts", "mise", std::nullopt,
         VerifyPolicy::installCompletion,
         PostInstallCheck::executable({"~/.local/share/mise/shims/node"}), "JavaScript (Node)",
         "We'll run `mise use -g node@lts` to install the latest LTS Node."},
        {SetupRemediation::installRubyViaMise(), "mise:ruby@latest", "mise", std::nullopt,
         VerifyPolicy::installCompletion,
         PostInstallCheck::executable({"~/.local/share/mise/shims/ruby"}), "Ruby",
         "We'll run `mise use -g ruby@latest` to install the latest Ruby."},
        {SetupRemediation::installRustViaMise(), "mise:rust", "mise", std::nullopt,
         VerifyPolicy::installCompletion,
         PostInstallCheck::executable({"~/.local/share/mise/shims/cargo"}), "Rust",
         "We'll run `mise use -g rust` to install Rust. mise uses rustup underneath, so cargo and "
         "rustc resolve through mise."},
        {SetupRemediation::installRustup(), "rustup", "rustup", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::executable({"~/.cargo/bin/cargo"}),
         "Install Rust (rustup)",
         "We'll install rustup (Rust's official installer) and the stable toolchain, and add "
         "`~/.cargo/bin` to your PATH."},
        {SetupRemediation::installTemurin(), "brew:temurin", "brew", "Java",
         VerifyPolicy::installCompletion,
         PostInstallCheck::directoryPrefixed("/Library/Java/JavaVirtualMachines", "temurin-"),
         "Install Java (Temurin)", "Installs with Homebrew and asks once for your Mac password."},
        {SetupRemediation::setJavaHome(), "java-home", "zprofile_write", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::none(), "Let other tools find Java",
         "Adds one line to ~/.zprofile, after backing it up. Nothing is downloaded."},
        {SetupRemediation::installTemurinPackage(), "pkg:latest", "pkg", std::nullopt,
         VerifyPolicy::installCompletion,
         PostInstallCheck::directoryPrefixed("/Library/Java/JavaVirtualMachines", "temurin-"),
         "Install Java (Temurin)",
         "Downloads Temurin's official installer from Adoptium, checks that the download is "
         "genuine, then asks for your Mac password to install it. Nothing else is needed."},
        {SetupRemediation::documentEnvironment(), "env-doc", "env_doc", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::none(), "Add the guidance", ""},
        {SetupRemediation::installGh(), "brew:gh", "brew", "GitHub CLI",
         VerifyPolicy::installCompletion, PostInstallCheck::command("gh"), "Install the GitHub CLI",
         "We'll run `brew install gh` to install the GitHub CLI."},
        {SetupRemediation::githubAuth(), "git:gh-auth", "gh_auth", std::nullopt,
         VerifyPolicy::installCompletion, PostInstallCheck::none(), "Sign in to GitHub",
         "We'll open GitHub sign-in in your browser, then set up Git so pushes don't ask for a "
         "password. We never see your GitHub password."},
    };
}

void expectRemedy(const RemedyCase& c) {
    // Adds the identifier to each failure message below, since the comparisons themselves don't
    // name the row. Some identifiers occur in more than one row, such as "clt" and "mcp:exa";
    // there the printed values have to tell the rows apart.
    SCOPED_TRACE(c.id);
    // These are EXPECT and not ASSERT checks, so one wrong text doesn't hide other differences in
    // the same row.
    EXPECT_EQ(c.remedy.id(), c.id);
    EXPECT_EQ(c.remedy.category(), c.category);
    EXPECT_EQ(c.remedy.displayName(), c.displayName);
    EXPECT_EQ(c.remedy.verifyPolicy(), c.verifyPolicy);
    EXPECT_EQ(c.remedy.postInstallCheck(), c.check);
    EXPECT_EQ(c.remedy.displayLabel(), c.label);
    EXPECT_EQ(c.remedy.caption(), c.caption);
}

TEST(SetupRemediation, RemediesWithPayloadDeriveTheirTextsAndChecksFromIt) {
    for (const auto& c : payloadCases())
        expectRemedy(c);
}

TEST(SetupRemediation, RemediesWithoutPayloadHaveTheirFixedTexts) {
    const auto cases = plainCases();
    // Notices a row that was dropped or added. A new kind without arguments changes this number
    // and the total of 40 in the next test.
    ASSERT_EQ(cases.size(), 31u);
    for (const auto& c : cases)
        expectRemedy(c);
}

TEST(SetupRemediation, EveryCaseIsCoveredOnce) {
    // Collects variant indexes and not identifiers, because installing and reinstalling the
    // Command Line Tools share the identifier "clt" and would count as one.
    std::set<std::size_t> seen;
    for (const auto& c : payloadCases())
        seen.insert(c.remedy.value.index());
    for (const auto& c : plainCases())
        seen.insert(c.remedy.value.index());
    // Nine kinds with a payload and 31 without make 40. The payload table has more rows than
    // kinds, but rows of the same kind share an index and the set keeps it once.
    EXPECT_EQ(seen.size(), 40u);
}

TEST(SetupRemediation, ExactlyFiveRemediesVerifyLocally) {
    std::set<std::size_t> local;
    // Both calls return the same vector type, so the braces form an initializer list. It keeps the
    // two tables alive until the loop ends.
    for (const auto& group : {payloadCases(), plainCases()})
        for (const auto& c : group)
            if (c.remedy.verifyPolicy() == VerifyPolicy::localVerification)
                local.insert(c.remedy.value.index());
    // The indexes are taken from the remedies themselves, so reordering the variant's alternatives
    // doesn't break the test. The folder "/x" is arbitrary, as only the kind is used.
    const std::set<std::size_t> expected{
        SetupRemediation::repairPath("/x").value.index(),
        SetupRemediation::installClaudeCLI().value.index(),
        SetupRemediation::repairHomebrewPath().value.index(),
        SetupRemediation::finishHomebrewSetup().value.index(),
        SetupRemediation::installClaudeDesktop().value.index(),
    };
    // Comparing whole sets catches both directions: a kind that newly verifies locally and one
    // that no longer does.
    EXPECT_EQ(local, expected);
}

TEST(SetupRemediation, EqualityIsStricterThanTheIdentifier) {
    // Both have the identifier "brew:uv". Code that keys by id() treats them as one remedy, while
    // code that has to tell them apart must compare the remedies themselves.
    EXPECT_NE(SetupRemediation::installUv(true), SetupRemediation::installUv(false));
    EXPECT_EQ(SetupRemediation::installUv(true), SetupRemediation::installUv(true));

    // The target folder takes part in equality but not in the identifier, which is
    // "example:jupyter" for both.
    const auto here = SetupRemediation::createProject(ProjectTemplate::jupyter, "/a");
    const auto there = SetupRemediation::createProject(ProjectTemplate::jupyter, "/b");
    EXPECT_EQ(here.id(), there.id());
    EXPECT_NE(here, there);

    // The same server with and without a key: "mcp:exa" both times, so the identifier neither
    // holds the key nor shows whether there is one.
    const auto withKey =
        SetupRemediation::addMCPServer(server(MCPServer::Connection::oauth()), "k");
    const auto withoutKey =
        SetupRemediation::addMCPServer(server(MCPServer::Connection::oauth()), std::nullopt);
    EXPECT_EQ(withKey.id(), withoutKey.id());
    EXPECT_NE(withKey, withoutKey);

    // Here no payload differs; these are two kinds of the variant that share the identifier "clt".
    EXPECT_EQ(SetupRemediation::installCommandLineTools().id(),
              SetupRemediation::reinstallCommandLineTools().id());
    EXPECT_NE(SetupRemediation::installCommandLineTools(),
              SetupRemediation::reinstallCommandLineTools());

    // Whatever formula the user enters, the identifier is "brew:user-package", so wget and jq
    // can't be told apart by it.
    EXPECT_EQ(SetupRemediation::installUserFormula("wget", UserPackageInput::InputForm::bare).id(),
              SetupRemediation::installUserFormula("jq", UserPackageInput::InputForm::bare).id());
}

TEST(SetupRemediation, TemurinRemediesShareLabelAndCheckButNotIdentifierCategoryOrCaption) {
    // Two ways to install the same Java. The shared check looks in
    // /Library/Java/JavaVirtualMachines for a folder starting with "temurin-", so it can't tell
    // which way was used.
    const auto brew = SetupRemediation::installTemurin();
    const auto pkg = SetupRemediation::installTemurinPackage();
    EXPECT_EQ(brew.displayLabel(), pkg.displayLabel());
    EXPECT_EQ(brew.postInstallCheck(), pkg.postInstallCheck());
    // Identifier and category must keep the two ways apart, "brew:temurin" with "brew" against
    // "pkg:latest" with "pkg", because the label is the same for both. The captions differ since
    // only the package way downloads the installer directly.
    EXPECT_NE(brew.id(), pkg.id());
    EXPECT_NE(brew.category(), pkg.category());
    EXPECT_NE(brew.caption(), pkg.caption());
}

TEST(SetupRemediation, PathRepairKindComparesExactly) {
    // The Homebrew folders must match in full, while the two home folders are recognised by how
    // they end, whoever the user is. A slash at the end already makes a path "other", and so does
    // the capital letter in ".Claude". An empty folder name is accepted and is "other" too.
    struct Case {
        std::string directory, kind;
    } cases[] = {
        {"/opt/homebrew/bin", "brew-bin"},   {"/usr/local/bin", "brew-bin"},
        {"/usr/local/bin/", "other"},        {"/Users/a/.local/bin", "local-bin"},
        {"/Users/a/.local/bin/", "other"},   {"/Users/a/.claude/local", "claude-local"},
        {"/Users/a/.Claude/local", "other"}, {"", "other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetupRemediation::pathRepairKind(c.directory), c.kind) << c.directory;
}

TEST(SetupAction, TakesTheRemedysIdentifierTextsAndPolicy) {
    // Claude Desktop suits this test because its label, "Install Claude Desktop (recommended)",
    // differs from its display name, "Claude Desktop", and its policy is the less common local
    // one. Mixing up the texts or falling back to the usual policy would therefore fail.
    const auto action = SetupAction::forRemedy(SetupRemediation::installClaudeDesktop());
    // The parentheses around the expected value are needed: the preprocessor would otherwise split
    // the braced list at its commas into extra macro arguments.
    EXPECT_EQ(action, (SetupAction{"brew:claude", "Install Claude Desktop (recommended)",
                                   "We'll run `brew install --cask claude` to install the Claude "
                                   "desktop app, then confirm it's present.",
                                   VerifyPolicy::localVerification}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
