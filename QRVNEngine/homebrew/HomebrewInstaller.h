#pragma once
// Installs Homebrew itself on a Mac that has none, without a terminal. A short bash script
// downloads Homebrew's official installer with curl into a fresh private folder and runs it
// with bash in its non-interactive mode, while `sudo` asks for the Mac password through the
// graphical dialog of `PrivilegedExecutor`. When the installer succeeds, Homebrew's shell
// set-up line is added to `~/.zprofile` (once, with a ".bak" copy made only when none exists),
// so that every new terminal finds `brew`. Everything is reported as a stream of events that
// ends with exactly one `completed` or `canceled`.
//
// The installer's address is a setting: one that is not an "https://" address of plain URL
// characters is refused before anything runs, and curl follows no redirect away from https.
// The run is a detached task holding copies of what it touches; a reader who walks away stops
// the installer and everything it started. The run's time is bounded by `runLimit`.

#include "services/CancellableProcess.h"
#include "services/DefaultAddresses.h"
#include "services/FileSystemOperating.h"
#include "services/PrivilegedExecutor.h"
#include "services/ProcessRunning.h"
#include "support/Clock.h"
#include "support/EventStream.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qrvn {

struct HomebrewInstaller {
    struct Event {
        struct Output { // one line for the user
            std::string text;
            bool operator==(const Output&) const = default;
        };
        struct Completed {
            std::int32_t exitCode = 0;
            bool operator==(const Completed&) const = default;
        };
        // How often the password dialog was shown; only right before a failed `completed`.
        struct PasswordAsked {
            int times = 0;
            bool operator==(const PasswordAsked&) const = default;
        };
        struct Canceled { // the step was stopped, or the password was not given
            bool operator==(const Canceled&) const = default;
        };

        std::variant<Output, Completed, PasswordAsked, Canceled> value;

        static Event output(std::string text) { return {Output{std::move(text)}}; }
        static Event completed(std::int32_t code) { return {Completed{code}}; }
        static Event passwordAsked(int times) { return {PasswordAsked{times}}; }
        static Event canceled() { return {Canceled{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Event&) const = default;
    };

    using Stream = EventStream<Event>;

    static constexpr const char* passwordPrompt = "Enter your Mac password to install Homebrew.";
    static constexpr const char* scriptFolderPrefix = "qrvn-homebrew-install-";
    // The name the install script runs under ($0).
    static constexpr const char* scriptProcessName = "qrvn-homebrew-install";
    static constexpr const char* brewAtOptHomebrew = "/opt/homebrew/bin/brew";
    static constexpr const char* brewAtUsrLocal = "/usr/local/bin/brew";
    static constexpr const char* shellenvMarkerLabel = "Homebrew shellenv";
    // Of the installer's output, only the last this many bytes are kept for the decision (the
    // lines themselves are all passed on).
    static constexpr std::size_t outputLimit = std::size_t{1} << 20;
    // Of the password dialogs' log, only the first this many bytes are read.
    static constexpr std::size_t promptsLogLimit = 64 * 1024;

    std::shared_ptr<ProcessRunning> process;
    std::shared_ptr<FileSystemOperating> fs;
    PrivilegedExecutor executor;
    // Makes the fresh private (0700) folder that holds the downloaded installer during the
    // run; the folder is removed with it at the end. Throws PlatformError.
    std::function<std::filesystem::path()> makeScriptFolder = defaultScriptFolder;
    // Names the downloaded installer inside that folder.
    std::function<std::string()> scriptName = defaultScriptName;
    // Homebrew's official install script.
    std::string scriptAddress = DefaultAddresses::shared().homebrewInstallScript;
    // The day written into the marker comment of `~/.zprofile`.
    std::function<std::chrono::system_clock::time_point()> today = [] {
        return std::chrono::system_clock::now();
    };
    // The longest the installer may run before it is stopped (it may install Apple's Command
    // Line Tools on its way); timed on `clock`.
    Seconds runLimit = Seconds(3600);
    std::shared_ptr<Clock> clock = Clock::system();

    // Starts the run and returns at once; never fails. Unbounded: no event is dropped.
    Stream run() const;

    // "qrvn-homebrew-install-" + a new UUID + ".sh".
    static std::string defaultScriptName();
    // A new folder "qrvn-homebrew-install-<UUID>" in the private temporary folder, mode 0700.
    static std::filesystem::path defaultScriptFolder();

    // The bash script run as `bash -c <script> qrvn-homebrew-install <folder> <name>`: eight
    // lines without a final line feed. It downloads `address` over https only into
    // "<folder>/<name>", prints a sentence and exits with curl's status when that fails, and
    // otherwise runs the download with /bin/bash. `address` must pass `acceptsScriptAddress`.
    static std::string installScript(const std::string& address);
    // Whether the address may go into the script: "https://", a host, and only letters,
    // digits and "-._~/:%" (nothing the shell would read).
    static bool acceptsScriptAddress(std::string_view address);

    // `eval "$(<brewPath> shellenv)"`.
    static std::string shellenvLine(const std::string& brewPath);

    // The `~/.zprofile` step after a successful install: the lines to show. Never throws.
    static std::vector<std::string> addShellenvLine(FileSystemOperating& fs,
                                                    std::chrono::system_clock::time_point today);
};

// What the password dialogs' log says: how many dialogs were shown, and whether one was
// dismissed. A log that cannot be read says (0, false).
struct PasswordPromptCount {
    int count = 0;
    bool canceled = false;
    bool operator==(const PasswordPromptCount&) const = default;
};
PasswordPromptCount countPasswordPrompts(const FileSystemOperating& fs, const std::string& path);

std::ostream& operator<<(std::ostream& os, const HomebrewInstaller::Event& event);

} // namespace qrvn
