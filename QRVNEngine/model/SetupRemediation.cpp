/*
 * Describes each remedy a setup stage can offer: its identifier, button label, caption, telemetry
 * category, product name, confirmation policy and post-install check. A remedy is one std::variant
 * value made by a factory function. Nine cases carry a payload and come first in the variant; the
 * other 31 carry none and take their facts from the table in plainRemedies(). Each accessor asks
 * plain() first and, when that gives null, works out its answer from the payload. The order of the
 * variant and the order of the table therefore have to change together.
 */
#include "model/SetupRemediation.h"

#include "support/Text.h"

#include <array>
#include <type_traits>

namespace qrvn {

SetupRemediation::SetupRemediation() = default;
SetupRemediation::SetupRemediation(Value value) : value(std::move(value)) {}
SetupRemediation::SetupRemediation(const SetupRemediation&) = default;
// Being noexcept, this lets a std::vector of remedies, such as the list remediations() builds,
// move its elements when it grows instead of copying their strings.
SetupRemediation::SetupRemediation(SetupRemediation&&) noexcept = default;
SetupRemediation& SetupRemediation::operator=(const SetupRemediation&) = default;
SetupRemediation& SetupRemediation::operator=(SetupRemediation&&) noexcept = default;
SetupRemediation::~SetupRemediation() = default;
// std::variant compares the held case before the payload, so installCommandLineTools() and
// reinstallCommandLineTools() are unequal although both give the id "clt". Compare whole remedies,
// not ids, to tell such cases apart.
bool SetupRemediation::operator==(const SetupRemediation&) const = default;

// The factories name the alternative before wrapping it in Value, so the struct type picks the
// case and no conversion from the bare argument can pick another. String and struct arguments
// arrive by value and are moved into the payload.
SetupRemediation SetupRemediation::repairPath(std::string directory) {
    return SetupRemediation(Value(RepairPath{std::move(directory)}));
}
// refreshIndex is carried for the install only. The id stays "brew:uv" and the texts stay the same
// with either value.
SetupRemediation SetupRemediation::installUv(bool refreshIndex) {
    return SetupRemediation(Value(InstallUv{refreshIndex}));
}
SetupRemediation SetupRemediation::downloadApp(DownloadableApp app) {
    return SetupRemediation(Value(DownloadApp{std::move(app)}));
}
SetupRemediation SetupRemediation::installBrewPackage(BrewPackage package) {
    return SetupRemediation(Value(InstallBrewPackage{std::move(package)}));
}
// id(), label and caption depend on the template alone, so two projects with different
// destinations share one id.
SetupRemediation SetupRemediation::createProject(ProjectTemplate projectTemplate,
                                                 std::optional<std::string> destinationPath) {
    return SetupRemediation(Value(CreateProject{projectTemplate, std::move(destinationPath)}));
}
SetupRemediation SetupRemediation::installSkill(AgentSkill skill) {
    return SetupRemediation(Value(InstallSkill{std::move(skill)}));
}
// The key travels in the payload only. id(), the texts, category() and operator<< read the server
// or nothing, so the key does not show up in labels, telemetry identifiers or printed output.
SetupRemediation SetupRemediation::addMCPServer(MCPServer server,
                                                std::optional<std::string> apiKey) {
    return SetupRemediation(Value(AddMCPServer{std::move(server), std::move(apiKey)}));
}
// Name and email stay out of the id, which is the fixed "git:config", and out of the label and
// caption.
SetupRemediation SetupRemediation::configureGit(std::string name, std::string email) {
    return SetupRemediation(Value(ConfigureGit{std::move(name), std::move(email)}));
}
// The name the user typed appears in the label, the caption and displayName(), but id() answers
// "brew:user-package" for every name. The remedy events are built from id() and category(), so
// they do not take the name from here.
SetupRemediation SetupRemediation::installUserFormula(std::string name,
                                                      UserPackageInput::InputForm form) {
    return SetupRemediation(Value(InstallUserFormula{std::move(name), form}));
}
SetupRemediation SetupRemediation::installCommandLineTools() {
    return SetupRemediation(Value(InstallCommandLineTools{}));
}
// Its table row repeats the id, category and label of installCommandLineTools, so only the variant
// case tells the two apart.
SetupRemediation SetupRemediation::reinstallCommandLineTools() {
    return SetupRemediation(Value(ReinstallCommandLineTools{}));
}
SetupRemediation SetupRemediation::acceptXcodeLicense() {
    return SetupRemediation(Value(AcceptXcodeLicense{}));
}
SetupRemediation SetupRemediation::switchLoginShellToZsh() {
    return SetupRemediation(Value(SwitchLoginShellToZsh{}));
}
SetupRemediation SetupRemediation::installHomebrew() {
    return SetupRemediation(Value(InstallHomebrew{}));
}
SetupRemediation SetupRemediation::installClaudeCLI() {
    return SetupRemediation(Value(InstallClaudeCLI{}));
}
SetupRemediation SetupRemediation::repairHomebrewPath() {
    return SetupRemediation(Value(RepairHomebrewPath{}));
}
// Shares category, caption and policy with repairHomebrewPath; the id and the label differ.
SetupRemediation SetupRemediation::finishHomebrewSetup() {
    return SetupRemediation(Value(FinishHomebrewSetup{}));
}
SetupRemediation SetupRemediation::installWarp() {
    return SetupRemediation(Value(InstallWarp{}));
}
SetupRemediation SetupRemediation::installRoruVO() {
    return SetupRemediation(Value(InstallRoruVO{}));
}
SetupRemediation SetupRemediation::installClaudeDesktop() {
    return SetupRemediation(Value(InstallClaudeDesktop{}));
}
SetupRemediation SetupRemediation::installZed() {
    return SetupRemediation(Value(InstallZed{}));
}
SetupRemediation SetupRemediation::installCursor() {
    return SetupRemediation(Value(InstallCursor{}));
}
SetupRemediation SetupRemediation::installDevinDesktop() {
    return SetupRemediation(Value(InstallDevinDesktop{}));
}
SetupRemediation SetupRemediation::installVSCode() {
    return SetupRemediation(Value(InstallVSCode{}));
}
SetupRemediation SetupRemediation::installObsidian() {
    return SetupRemediation(Value(InstallObsidian{}));
}
SetupRemediation SetupRemediation::installTolaria() {
    return SetupRemediation(Value(InstallTolaria{}));
}
SetupRemediation SetupRemediation::installCodexCLI() {
    return SetupRemediation(Value(InstallCodexCLI{}));
}
SetupRemediation SetupRemediation::installChatGPTDesktop() {
    return SetupRemediation(Value(InstallChatGPTDesktop{}));
}
SetupRemediation SetupRemediation::configureShell() {
    return SetupRemediation(Value(ConfigureShell{}));
}
SetupRemediation SetupRemediation::installMise() {
    return SetupRemediation(Value(InstallMise{}));
}
// Relies on mise being there already, which is why remediations() puts installMise before it. The
// same holds for the Ruby and Rust cases that follow.
SetupRemediation SetupRemediation::installNodeViaMise() {
    return SetupRemediation(Value(InstallNodeViaMise{}));
}
SetupRemediation SetupRemediation::installRubyViaMise() {
    return SetupRemediation(Value(InstallRubyViaMise{}));
}
SetupRemediation SetupRemediation::installRustViaMise() {
    return SetupRemediation(Value(InstallRustViaMise{}));
}
SetupRemediation SetupRemediation::installRustup() {
    return SetupRemediation(Value(InstallRustup{}));
}
SetupRemediation SetupRemediation::installTemurin() {
    return SetupRemediation(Value(InstallTemurin{}));
}
SetupRemediation SetupRemediation::setJavaHome() {
    return SetupRemediation(Value(SetJavaHome{}));
}
// The route to Temurin without Homebrew. It has the same label and the same post-install check as
// installTemurin, but its own id, category and caption, and no displayName().
SetupRemediation SetupRemediation::installTemurinPackage() {
    return SetupRemediation(Value(InstallTemurinPackage{}));
}
SetupRemediation SetupRemediation::documentEnvironment() {
    return SetupRemediation(Value(DocumentEnvironment{}));
}
SetupRemediation SetupRemediation::installGh() {
    return SetupRemediation(Value(InstallGh{}));
}
SetupRemediation SetupRemediation::githubAuth() {
    return SetupRemediation(Value(GithubAuth{}));
}

namespace {

// Everything known about a remedy without payload.
struct PlainRemedy {
    const char* id;
    // How the remedy works, not what it installs, so rows share values: three of them have
    // "zprofile_write". Telemetry sends it as the method.
    const char* category;
    // Empty where there is no product to name, as for a licence, a sign-in or a shell setting;
    // displayName() then returns nothing.
    std::optional<const char*> displayName;
    VerifyPolicy verifyPolicy;
    PostInstallCheck postInstallCheck;
    const char* displayLabel;
    // An empty string, not null, stands for no caption, because caption() builds a std::string
    // from this pointer.
    const char* caption;
};

// Index of the first alternative without payload. Alternatives 0 to 8 carry data and are answered
// by the accessors themselves, so a new payload case belongs before this index and raises it by
// one.
constexpr std::size_t firstPlainCase = 9;
using Cases = decltype(SetupRemediation::value);
// The asserts tie the table to the variant: 40 alternatives less the first 9 leave the 31 rows,
// and the first and last rows must match cases 9 and 39. They pin the count and the two ends only.
// Swapping two cases in between still compiles and would give each the other's id and texts, so
// keep cases 10 to 38 in step with the rows by hand.
static_assert(std::variant_size_v<Cases> == 40);
static_assert(std::is_same_v<std::variant_alternative_t<firstPlainCase, Cases>,
                             SetupRemediation::InstallCommandLineTools>);
static_assert(std::is_same_v<std::variant_alternative_t<39, Cases>, SetupRemediation::GithubAuth>);

// Rows in case order, from installCommandLineTools (case 9) to githubAuth (case 39).
const std::array<PlainRemedy, 31>& plainRemedies() {
    // Built at the first call and shared by the later ones. The number above a row is its variant
    // index, and its place in the array is that number less 9, so installMise, case 29, is element
    // 20. An id, once changed, also changes the identity of the button made by
    // SetupAction::forRemedy and the identifier sent in telemetry.
    static const std::array<PlainRemedy, 31> rows{{
        // 9 installCommandLineTools
        {"clt", "softwareupdate", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Install Command Line Tools", ""},
        // 10 reinstallCommandLineTools
        {"clt", "softwareupdate", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Install Command Line Tools", ""},
        // 11 acceptXcodeLicense
        {"xcode-license", "xcodebuild", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Agree and continue", ""},
        // 12 switchLoginShellToZsh
        {"shell:login-zsh", "chsh", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Switch to zsh", ""},
        // 13 installHomebrew
        {"homebrew", "homebrew", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::command("brew"), "Install Homebrew (recommended)",
         "Runs Homebrew's official installer script, which can take several minutes. macOS may ask "
         "for your Mac password up to three times. That's normal."},
        // 14 installClaudeCLI
        {"brew:claude-code@latest", "brew", "Claude Code CLI", VerifyPolicy::localVerification,
         PostInstallCheck::command("claude"), "Install Claude Code CLI",
         "Installs with Homebrew, so it's easy to update, then checks that it starts."},
        // 15 repairHomebrewPath
        {"path-repair:homebrew", "zprofile_write", std::nullopt, VerifyPolicy::localVerification,
         PostInstallCheck::none(), "Let the terminal find Homebrew",
         "Adds one line to ~/.zprofile and keeps a backup copy as ~/.zprofile.bak."},
        // 16 finishHomebrewSetup
        {"shellenv:homebrew", "zprofile_write", std::nullopt, VerifyPolicy::localVerification,
         PostInstallCheck::none(), "Finish setting up Homebrew",
         "Adds one line to ~/.zprofile and keeps a backup copy as ~/.zprofile.bak."},
        // 17 installWarp
        {"brew:warp", "brew", "Warp", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"Warp.app"}), "Install Warp (recommended)",
         "We'll install Warp via Homebrew — the modern, AI-assisted macOS terminal we recommend."},
        // 18 installRoruVO
        {"brew:homebrew-app", "brew", "RoruVO", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"Homebrew.app"}), "Install RoruVO", ""},
        // 19 installClaudeDesktop
        {"brew:claude", "brew", "Claude Desktop", VerifyPolicy::localVerification,
         PostInstallCheck::appBundle({"Claude.app"}), "Install Claude Desktop (recommended)",
         "We'll run `brew install --cask claude` to install the Claude desktop app, then confirm "
         "it's present."},
        // 20 installZed
        {"brew:zed", "brew", "Zed", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"Zed.app"}), "Install Zed",
         "We'll run `brew install --cask zed` to install Zed, a native and fast editor."},
        // 21 installCursor
        {"brew:cursor", "brew", "Cursor", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"Cursor.app"}), "Install Cursor",
         "We'll run `brew install --cask cursor` to install Cursor."},
        // 22 installDevinDesktop
        {"brew:devin-desktop", "brew", "Devin Desktop", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"Devin.app"}), "Install Devin Desktop",
         "We'll run `brew install --cask devin-desktop` to install Devin Desktop."},
        // 23 installVSCode
        {"brew:visual-studio-code", "brew", "VS Code", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"Visual Studio Code.app"}), "Install VS Code",
         "We'll run `brew install --cask visual-studio-code` to install Visual Studio Code."},
        // 24 installObsidian
        {"brew:obsidian", "brew", "Obsidian", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"Obsidian.app"}), "Install Obsidian",
         "A popular \"second brain\" for linked notes. Free for personal and work use."},
        // 25 installTolaria
        {"brew:tolaria", "brew", "Tolaria", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"Tolaria.app"}), "Install Tolaria",
         "Made for working with AI assistants like Claude Code and ChatGPT Codex. Free and open "
         "source."},
        // 26 installCodexCLI
        {"brew:codex", "brew", "ChatGPT Codex CLI", VerifyPolicy::installCompletion,
         PostInstallCheck::command("codex"), "Install ChatGPT Codex CLI",
         "We'll run `brew install --cask codex` to install the ChatGPT Codex CLI in your "
         "terminal."},
        // 27 installChatGPTDesktop
        {"brew:chatgpt", "brew", "ChatGPT Desktop", VerifyPolicy::installCompletion,
         PostInstallCheck::appBundle({"ChatGPT.app", "Codex.app"}), "Install ChatGPT Desktop",
         "We'll run `brew install --cask chatgpt` to install the ChatGPT desktop app, which has "
         "OpenAI's Codex coding agent built in."},
        // 28 configureShell
        {"shell-config", "shell_config", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Set up my terminal",
         "Changes shell configuration files ~/.zprofile, ~/.zshrc, and ~/.env. Each file is backed "
         "up first, and your existing lines are kept."},
        // 29 installMise
        {"brew:mise", "brew", "mise", VerifyPolicy::installCompletion,
         PostInstallCheck::executable({"/opt/homebrew/bin/mise", "/usr/local/bin/mise"}),
         "Install mise (version manager)",
         "We'll install mise with Homebrew to manage Node and Ruby versions, and activate it in "
         "your shell."},
        // 30 installNodeViaMise
        {"mise:node@lts", "mise", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::executable({"~/.local/share/mise/shims/node"}), "JavaScript (Node)",
         "We'll run `mise use -g node@lts` to install the latest LTS Node."},
        // 31 installRubyViaMise
        {"mise:ruby@latest", "mise", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::executable({"~/.local/share/mise/shims/ruby"}), "Ruby",
         "We'll run `mise use -g ruby@latest` to install the latest Ruby."},
        // 32 installRustViaMise
        {"mise:rust", "mise", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::executable({"~/.local/share/mise/shims/cargo"}), "Rust",
         "We'll run `mise use -g rust` to install Rust. mise uses rustup underneath, so cargo and "
         "rustc resolve through mise."},
        // 33 installRustup
        {"rustup", "rustup", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::executable({"~/.cargo/bin/cargo"}), "Install Rust (rustup)",
         "We'll install rustup (Rust's official installer) and the stable toolchain, and add "
         "`~/.cargo/bin` to your PATH."},
        // 34 installTemurin
        {"brew:temurin", "brew", "Java", VerifyPolicy::installCompletion,
         PostInstallCheck::directoryPrefixed("/Library/Java/JavaVirtualMachines", "temurin-"),
         "Install Java (Temurin)", "Installs with Homebrew and asks once for your Mac password."},
        // 35 setJavaHome
        {"java-home", "zprofile_write", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Let other tools find Java",
         "Adds one line to ~/.zprofile, after backing it up. Nothing is downloaded."},
        // 36 installTemurinPackage
        {"pkg:latest", "pkg", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::directoryPrefixed("/Library/Java/JavaVirtualMachines", "temurin-"),
         "Install Java (Temurin)",
         "Downloads Temurin's official installer from Adoptium, checks that the download is "
         "genuine, then asks for your Mac password to install it. Nothing else is needed."},
        // 37 documentEnvironment
        {"env-doc", "env_doc", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Add the guidance", ""},
        // 38 installGh
        {"brew:gh", "brew", "GitHub CLI", VerifyPolicy::installCompletion,
         PostInstallCheck::command("gh"), "Install the GitHub CLI",
         "We'll run `brew install gh` to install the GitHub CLI."},
        // 39 githubAuth
        {"git:gh-auth", "gh_auth", std::nullopt, VerifyPolicy::installCompletion,
         PostInstallCheck::none(), "Sign in to GitHub",
         "We'll open GitHub sign-in in your browser, then set up Git so pushes don't ask for a "
         "password. We never see your GitHub password."},
    }};
    return rows;
}

// Finds the table row of a remedy, or null for a payload case, which tells the accessors to look
// at the payload. The row lives in a static array, so the pointer stays valid and must not be
// freed.
const PlainRemedy* plain(const SetupRemediation& remedy) {
    const std::size_t index = remedy.value.index();
    // installHomebrew has index 13 and reads element 4; installUv lies below 9 and gives null.
    // Testing before subtracting matters because the index is unsigned and would wrap around.
    return index >= firstPlainCase ? &plainRemedies()[index - firstPlainCase] : nullptr;
}

// Caption of repairPath. The rows for repairHomebrewPath and finishHomebrewSetup spell out the
// same sentence, so a change of wording has to be made in three places.
const char* const zprofileCaption =
    "Adds one line to ~/.zprofile and keeps a backup copy as ~/.zprofile.bak.";

std::string projectLabel(ProjectTemplate projectTemplate) {
    // Without a default label the compiler can warn about a template that has no case here.
    switch (projectTemplate) {
    case ProjectTemplate::simple:
        return "Create the example project";
    case ProjectTemplate::coding:
        return "Create the coding project";
    case ProjectTemplate::complete:
        return "Create the complete coding project";
    case ProjectTemplate::knowledgebase:
        return "Create the knowledge base";
    case ProjectTemplate::python:
        return "Create the project";
    case ProjectTemplate::jupyter:
        return "Install Jupyter";
    }
    // Reached only by a value without a case above; the button would then have an empty label.
    return {};
}

// The folder names are fixed words in these texts and are not taken from the remedy's
// destinationPath. Jupyter has no caption, which is the empty string here as in the table.
std::string projectCaption(ProjectTemplate projectTemplate) {
    switch (projectTemplate) {
    case ProjectTemplate::simple:
        return "We'll copy a ready-to-use sample project into ~/Projects/AI-Simple-Project — a "
               "folder to open with Claude, with notes to try and CLAUDE.md / AGENTS.md guidance.";
    case ProjectTemplate::coding:
        return "We'll copy a spec-driven coding project into ~/Projects/AI-Coding-Lite — a "
               "worked scaffold that teaches sustainable AI-assisted development.";
    case ProjectTemplate::complete:
        return "We'll copy a full-size spec-driven coding project into "
               "~/Projects/AI-Coding-Complete — a backlog, handoff notes, and a small website "
               "built from a spec.";
    case ProjectTemplate::knowledgebase:
        return "Use our example project directly with AI.";
    case ProjectTemplate::python:
        return "We'll copy a small Python project into ~/Projects/Python-Example-Project — it "
               "runs with `uv run` and shows how to add a package.";
    case ProjectTemplate::jupyter:
        return "";
    }
    return {};
}

// Joins several lambdas into one object for std::visit. It inherits from each of them, and the
// using declaration puts their call operators into one overload set, so the held type picks the
// lambda.
template <class... F> struct Overloaded : F... { using F::operator()...; };
// Deduces the lambda types from the constructor arguments, as they have no names a caller could
// write.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

// Sorts a folder into a short fixed word, so that the id of a path repair names the kind of folder
// and not the user's own path. "/Users/me/.local/bin" gives "local-bin", while "/opt/local/bin"
// gives "other".
std::string SetupRemediation::pathRepairKind(const std::string& directory) {
    // Homebrew's folders are the same on every Mac and are compared whole, so "/opt/homebrew/bin/"
    // with a final slash is "other". The folders below are matched by their ending because they
    // sit inside a home folder.
    if (directory == "/opt/homebrew/bin" || directory == "/usr/local/bin")
        return "brew-bin";
    if (hasSuffix(directory, "/.local/bin"))
        return "local-bin";
    if (hasSuffix(directory, "/.claude/local"))
        return "claude-local";
    return "other";
}

// Gives the stable identifier, mostly a prefix for the kind of remedy and a name after the colon.
// It is not unique to a remedy: payload details such as a destination, a key or a typed name are
// left out.
std::string SetupRemediation::id() const {
    if (const auto* row = plain(*this))
        return row->id;
    // std::visit has to compile for all 40 alternatives, and each lambda must return the same
    // type, hence the explicit std::string around bare literals. The last lambda takes the plain
    // cases, which have already returned above; an exact match wins over it. A new payload case
    // without its own lambda would also land there and get an empty id without a compile error.
    // The same holds for displayLabel(), caption() and category().
    return std::visit(
        Overloaded{
            [](const RepairPath& c) { return "path-repair:" + pathRepairKind(c.directory); },
            [](const InstallUv&) { return std::string("brew:uv"); },
            [](const DownloadApp& c) { return "download:" + c.app.slug; },
            [](const InstallBrewPackage& c) { return "brew:" + c.package.token; },
            [](const CreateProject& c) {
                // The raw value is a view, and a std::string has to be made of it before it can be
                // joined to the prefix.
                return "example:" + std::string(rawValue(c.projectTemplate));
            },
            [](const InstallSkill& c) { return "skill:" + c.skill.slug; },
            [](const AddMCPServer& c) { return "mcp:" + c.server.slug; },
            [](const ConfigureGit&) { return std::string("git:config"); },
            [](const InstallUserFormula&) { return std::string("brew:user-package"); },
            [](const auto&) { return std::string(); },
        },
        value);
}

std::string SetupRemediation::displayLabel() const {
    if (const auto* row = plain(*this))
        return row->displayLabel;
    return std::visit(
        Overloaded{
            [](const RepairPath&) { return std::string("Let the terminal find Claude Code"); },
            [](const InstallUv&) { return std::string("Install Python"); },
            [](const DownloadApp& c) {
                // An app's own label wins when it has one. With an empty installLabel and the
                // displayName "Foo" the button reads "Install Foo".
                return c.app.installLabel.empty() ? "Install " + c.app.displayName
                                                  : c.app.installLabel;
            },
            [](const InstallBrewPackage& c) { return "Install " + c.package.displayName; },
            [](const CreateProject& c) { return projectLabel(c.projectTemplate); },
            [](const InstallSkill& c) { return "Add " + c.skill.displayName; },
            [](const AddMCPServer& c) { return "Add " + c.server.displayName; },
            [](const ConfigureGit&) { return std::string("Save your Git name and email"); },
            [](const InstallUserFormula& c) { return "Install " + c.name; },
            [](const auto&) { return std::string(); },
        },
        value);
}

// The text under the button. An empty result is a normal answer, given for Homebrew packages and
// for several table rows, so callers have to cope with a button that has no caption.
std::string SetupRemediation::caption() const {
    if (const auto* row = plain(*this))
        return row->caption;
    return std::visit(
        Overloaded{
            [](const RepairPath&) { return std::string(zprofileCaption); },
            [](const InstallUv&) {
                return std::string(
                    "Installs uv with Homebrew, uses it to install Python, and adds the folder "
                    "~/.local/bin to the places your terminal looks for commands (the PATH).");
            },
            [](const DownloadApp& c) { return c.app.caption; },
            [](const InstallBrewPackage&) { return std::string(); },
            [](const CreateProject& c) { return projectCaption(c.projectTemplate); },
            [](const InstallSkill& c) {
                // The badge ends the sentence and the full stop is added here, so a badge should
                // be a phrase without its own final stop.
                return "We'll add the " + c.skill.displayName + " skill to your AI agents — " +
                       c.skill.badge + ".";
            },
            [](const AddMCPServer& c) {
                // A server that connects through OAuth is not finished once it is added, so its
                // caption also tells the user to sign in afterwards. Other connections get the
                // short sentence.
                if (c.server.connection.as<MCPServer::Connection::OAuth>())
                    return "We'll add the " + c.server.displayName +
                           " MCP server to your AI agents, then you sign in inside Claude or "
                           "ChatGPT Codex to finish.";
                return "We'll add the " + c.server.displayName + " MCP server to your AI agents.";
            },
            [](const ConfigureGit&) {
                return std::string(
                    "We'll set your name and email with `git config --global`, add a few sensible "
                    "defaults, and create a global ignore file so junk like `.DS_Store` never gets "
                    "committed.");
            },
            [](const InstallUserFormula& c) {
                return "Runs brew install " + c.name + ", then checks that it installed.";
            },
            [](const auto&) { return std::string(); },
        },
        value);
}

// Names the method of a remedy for telemetry. Different remedies share a value on purpose:
// repairPath answers "zprofile_write" just like the table rows that add a line to ~/.zprofile.
std::string SetupRemediation::category() const {
    if (const auto* row = plain(*this))
        return row->category;
    return std::visit(Overloaded{
                          [](const RepairPath&) { return std::string("zprofile_write"); },
                          [](const InstallUv&) { return std::string("brew"); },
                          [](const DownloadApp& c) {
                              // Only a disk image gets its own value; other file kinds are all
                              // reported as "download".
                              return std::string(c.app.fileKind == DownloadableApp::FileKind::dmg
                                                     ? "download_dmg"
                                                     : "download");
                          },
                          [](const InstallBrewPackage&) { return std::string("brew"); },
                          [](const CreateProject&) { return std::string("template_copy"); },
                          [](const InstallSkill&) { return std::string("skill_install"); },
                          [](const AddMCPServer&) { return std::string("mcp_add"); },
                          [](const ConfigureGit&) { return std::string("git_config"); },
                          [](const InstallUserFormula&) { return std::string("brew"); },
                          [](const auto&) { return std::string(); },
                      },
                      value);
}

// The bare product name, without the verb that displayLabel() puts before it: "uv" here, "Install
// Python" there.
std::optional<std::string> SetupRemediation::displayName() const {
    // A plain case answers from its row even when the row has no name. The optional is spelled out
    // because the two branches need a common type, and it turns the row's pointer into an owned
    // string.
    if (const auto* row = plain(*this))
        return row->displayName ? std::optional<std::string>(*row->displayName) : std::nullopt;
    if (as<InstallUv>())
        return "uv";
    if (const auto* c = as<InstallBrewPackage>())
        return c->package.displayName;
    if (const auto* c = as<InstallUserFormula>())
        return c->name;
    // The other payload cases, such as downloadApp and addMCPServer, give no name here, though
    // their labels do contain one.
    return std::nullopt;
}

VerifyPolicy SetupRemediation::verifyPolicy() const {
    if (const auto* row = plain(*this))
        return row->verifyPolicy;
    // Among the payload cases only repairPath is confirmed by a local verification. A new payload
    // case counts as confirmed by its install unless it is named here.
    return as<RepairPath>() ? VerifyPolicy::localVerification : VerifyPolicy::installCompletion;
}

// Tells what to look for once the remedy has run. The remedy is only described here; the check
// itself is carried out by whoever receives the value.
PostInstallCheck SetupRemediation::postInstallCheck() const {
    if (const auto* row = plain(*this))
        return row->postInstallCheck;
    // uv is looked up on the login PATH, unlike the command-line tools in the table, which use
    // PostInstallCheck::command or a fixed location.
    if (as<InstallUv>())
        return PostInstallCheck::onLoginPath("uv");
    if (const auto* c = as<DownloadApp>())
        return PostInstallCheck::appBundle({c->app.bundleName});
    // A package with a command is checked by that command even if it also lists app bundles; the
    // bundle names count only when there is no command. The optional is read only after this test.
    if (const auto* c = as<InstallBrewPackage>())
        return c->package.command ? PostInstallCheck::command(*c->package.command)
                                  : PostInstallCheck::appBundle(c->package.bundleNames);
    // Remedies that leave no command or app to look for, such as repairPath, createProject and
    // configureGit, end here.
    return PostInstallCheck::none();
}

// Prints the case number beside the id because ids can repeat: the two Command Line Tools remedies
// show as "SetupRemediation(case 9, clt)" and "SetupRemediation(case 10, clt)".
std::ostream& operator<<(std::ostream& os, const SetupRemediation& remedy) {
    return os << "SetupRemediation(case " << remedy.value.index() << ", " << remedy.id() << ")";
}

} // namespace qrvn
