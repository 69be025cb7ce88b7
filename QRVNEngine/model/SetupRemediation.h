#pragma once
// The closed catalogue of every fix the application can apply to the Mac, one case per remedy,
// some carrying the data the remedy needs. Everything derived here (identifier, texts, category,
// verify policy, post-install check) is a pure function of the case and its payload.
//
// Two remedies may share an identifier and still differ: equality compares case and payload.

#include "configuration/AgentSkill.h"
#include "configuration/MCPServer.h"
#include "configuration/ProjectTemplate.h"
#include "model/BrewPackage.h"
#include "model/PostInstallCheck.h"
#include "model/UserPackageInput.h"
#include "model/VerifyPolicy.h"
#include "probing/DownloadableApp.h"

#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace qrvn {

struct SetupRemediation {
    // A folder that must be on the login shell's PATH (added to ~/.zprofile by the runner).
    struct RepairPath {
        std::string directory;
        bool operator==(const RepairPath&) const = default;
    };
    // refreshIndex: the user accepted the Homebrew index refresh before uv is installed.
    struct InstallUv {
        bool refreshIndex = false;
        bool operator==(const InstallUv&) const = default;
    };
    struct DownloadApp {
        DownloadableApp app;
        bool operator==(const DownloadApp&) const = default;
    };
    struct InstallBrewPackage {
        BrewPackage package;
        bool operator==(const InstallBrewPackage&) const = default;
    };
    // destinationPath: the parent folder of the project's folder; ~/Projects when absent.
    struct CreateProject {
        ProjectTemplate projectTemplate = ProjectTemplate::simple; // "template" is a keyword
        std::optional<std::string> destinationPath;
        bool operator==(const CreateProject&) const = default;
    };
    struct InstallSkill {
        AgentSkill skill;
        bool operator==(const InstallSkill&) const = default;
    };
    struct AddMCPServer {
        MCPServer server;
        std::optional<std::string> apiKey; // typed by the user
        bool operator==(const AddMCPServer&) const = default;
    };
    struct ConfigureGit {
        std::string name;
        std::string email;
        bool operator==(const ConfigureGit&) const = default;
    };
    // A Homebrew package name the user typed, and how it was typed.
    struct InstallUserFormula {
        std::string name;
        UserPackageInput::InputForm form = UserPackageInput::InputForm::bare;
        bool operator==(const InstallUserFormula&) const = default;
    };
    struct InstallCommandLineTools {
        bool operator==(const InstallCommandLineTools&) const = default;
    };
    struct ReinstallCommandLineTools {
        bool operator==(const ReinstallCommandLineTools&) const = default;
    };
    struct AcceptXcodeLicense {
        bool operator==(const AcceptXcodeLicense&) const = default;
    };
    struct SwitchLoginShellToZsh {
        bool operator==(const SwitchLoginShellToZsh&) const = default;
    };
    struct InstallHomebrew {
        bool operator==(const InstallHomebrew&) const = default;
    };
    struct InstallClaudeCLI {
        bool operator==(const InstallClaudeCLI&) const = default;
    };
    struct RepairHomebrewPath {
        bool operator==(const RepairHomebrewPath&) const = default;
    };
    struct FinishHomebrewSetup {
        bool operator==(const FinishHomebrewSetup&) const = default;
    };
    struct InstallWarp {
        bool operator==(const InstallWarp&) const = default;
    };
    struct InstallRoruVO {
        bool operator==(const InstallRoruVO&) const = default;
    };
    struct InstallClaudeDesktop {
        bool operator==(const InstallClaudeDesktop&) const = default;
    };
    struct InstallZed {
        bool operator==(const InstallZed&) const = default;
    };
    struct InstallCursor {
        bool operator==(const InstallCursor&) const = default;
    };
    struct InstallDevinDesktop {
        bool operator==(const InstallDevinDesktop&) const = default;
    };
    struct InstallVSCode {
        bool operator==(const InstallVSCode&) const = default;
    };
    struct InstallObsidian {
        bool operator==(const InstallObsidian&) const = default;
    };
    struct InstallTolaria {
        bool operator==(const InstallTolaria&) const = default;
    };
    struct InstallCodexCLI {
        bool operator==(const InstallCodexCLI&) const = default;
    };
    struct InstallChatGPTDesktop {
        bool operator==(const InstallChatGPTDesktop&) const = default;
    };
    struct ConfigureShell {
        bool operator==(const ConfigureShell&) const = default;
    };
    struct InstallMise {
        bool operator==(const InstallMise&) const = default;
    };
    struct InstallNodeViaMise {
        bool operator==(const InstallNodeViaMise&) const = default;
    };
    struct InstallRubyViaMise {
        bool operator==(const InstallRubyViaMise&) const = default;
    };
    struct InstallRustViaMise {
        bool operator==(const InstallRustViaMise&) const = default;
    };
    struct InstallRustup {
        bool operator==(const InstallRustup&) const = default;
    };
    struct InstallTemurin {
        bool operator==(const InstallTemurin&) const = default;
    };
    struct SetJavaHome {
        bool operator==(const SetJavaHome&) const = default;
    };
    struct InstallTemurinPackage {
        bool operator==(const InstallTemurinPackage&) const = default;
    };
    struct DocumentEnvironment {
        bool operator==(const DocumentEnvironment&) const = default;
    };
    struct InstallGh {
        bool operator==(const InstallGh&) const = default;
    };
    struct GithubAuth {
        bool operator==(const GithubAuth&) const = default;
    };

    using Value =
        std::variant<RepairPath, InstallUv, DownloadApp, InstallBrewPackage, CreateProject,
                     InstallSkill, AddMCPServer, ConfigureGit, InstallUserFormula,
                     InstallCommandLineTools, ReinstallCommandLineTools, AcceptXcodeLicense,
                     SwitchLoginShellToZsh, InstallHomebrew, InstallClaudeCLI, RepairHomebrewPath,
                     FinishHomebrewSetup, InstallWarp, InstallRoruVO, InstallClaudeDesktop,
                     InstallZed, InstallCursor, InstallDevinDesktop, InstallVSCode, InstallObsidian,
                     InstallTolaria, InstallCodexCLI, InstallChatGPTDesktop, ConfigureShell,
                     InstallMise, InstallNodeViaMise, InstallRubyViaMise, InstallRustViaMise,
                     InstallRustup, InstallTemurin, SetJavaHome, InstallTemurinPackage,
                     DocumentEnvironment, InstallGh, GithubAuth>;
    Value value;

    // The special members are compiled once, with the factories, in SetupRemediation.cpp: the
    // variant's forty cases make them heavy for every source that includes this header.
    SetupRemediation();
    SetupRemediation(const SetupRemediation&);
    SetupRemediation(SetupRemediation&&) noexcept;
    SetupRemediation& operator=(const SetupRemediation&);
    SetupRemediation& operator=(SetupRemediation&&) noexcept;
    ~SetupRemediation();

    static SetupRemediation repairPath(std::string directory);
    static SetupRemediation installUv(bool refreshIndex);
    static SetupRemediation downloadApp(DownloadableApp app);
    static SetupRemediation installBrewPackage(BrewPackage package);
    static SetupRemediation
    createProject(ProjectTemplate projectTemplate,
                  std::optional<std::string> destinationPath = std::nullopt);
    static SetupRemediation installSkill(AgentSkill skill);
    static SetupRemediation addMCPServer(MCPServer server, std::optional<std::string> apiKey);
    static SetupRemediation configureGit(std::string name, std::string email);
    static SetupRemediation installUserFormula(std::string name, UserPackageInput::InputForm form);
    static SetupRemediation installCommandLineTools();
    static SetupRemediation reinstallCommandLineTools();
    static SetupRemediation acceptXcodeLicense();
    static SetupRemediation switchLoginShellToZsh();
    static SetupRemediation installHomebrew();
    static SetupRemediation installClaudeCLI();
    static SetupRemediation repairHomebrewPath();
    static SetupRemediation finishHomebrewSetup();
    static SetupRemediation installWarp();
    static SetupRemediation installRoruVO();
    static SetupRemediation installClaudeDesktop();
    static SetupRemediation installZed();
    static SetupRemediation installCursor();
    static SetupRemediation installDevinDesktop();
    static SetupRemediation installVSCode();
    static SetupRemediation installObsidian();
    static SetupRemediation installTolaria();
    static SetupRemediation installCodexCLI();
    static SetupRemediation installChatGPTDesktop();
    static SetupRemediation configureShell();
    static SetupRemediation installMise();
    static SetupRemediation installNodeViaMise();
    static SetupRemediation installRubyViaMise();
    static SetupRemediation installRustViaMise();
    static SetupRemediation installRustup();
    static SetupRemediation installTemurin();
    static SetupRemediation setJavaHome();
    static SetupRemediation installTemurinPackage();
    static SetupRemediation documentEnvironment();
    static SetupRemediation installGh();
    static SetupRemediation githubAuth();

    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const SetupRemediation&) const;

    // The stable identifier: keys selections, results, attempts and telemetry.
    std::string id() const;
    // The short step title on buttons and progress headers.
    std::string displayLabel() const;
    // The one-paragraph explanation under the step; empty for some remedies.
    std::string caption() const;
    // The method word reported with an applied remedy ("brew", "download", ...).
    std::string category() const;
    // The product the remedy installs, when it installs a named one.
    std::optional<std::string> displayName() const;
    VerifyPolicy verifyPolicy() const;
    PostInstallCheck postInstallCheck() const;

    // The kind word of a PATH folder inside "path-repair:" identifiers: "brew-bin",
    // "local-bin", "claude-local" or "other". Exact comparisons; no trailing slash removed.
    static std::string pathRepairKind(const std::string& directory);

private:
    explicit SetupRemediation(Value value);
};

std::ostream& operator<<(std::ostream& os, const SetupRemediation& remedy);

} // namespace qrvn
