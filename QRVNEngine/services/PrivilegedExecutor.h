#pragma once
// Commands with administrator rights without a terminal: `prepare` writes, in a fresh private
// work folder, a password program for `sudo -A` that asks through a system dialog, and a
// "sudo" wrapper that always uses it, and returns the environment that makes a command (or a
// script that calls plain `sudo`) go through them. The password program counts the dialogs it
// showed and those the user cancelled, and keeps a marker file in the temporary folder while
// its dialog is on screen.

#include "services/FileSystemOperating.h"
#include "services/ProcessRunning.h"
#include "services/ProductMarks.h"

#include <functional>
#include <memory>
#include <string>

namespace qrvn {

struct PrivilegedExecutor {
    // The result of `prepare` (the design's `privilegedSetup`).
    struct PrivilegedSetup {
        // Additions to lay over a copy of the application's environment: "PATH" (the work
        // folder, a colon, the application's own PATH) and "SUDO_ASKPASS".
        Environment environment;
        // Removes the work folder, and the dialog marker when this set-up's dialog made it.
        // Never fails; safe to call more than once.
        std::function<void()> cleanup;
        std::string promptedPath; // created each time the password program runs
        // One line "asked" per dialog shown, one line "canceled" per dialog not ended with OK.
        std::string promptsPath;
    };

    // Where one set-up keeps its files.
    struct Locations {
        std::filesystem::path folder;   // <temporary folder>/bkw-priv-<UUID>
        std::filesystem::path askpass;  // folder/askpass.sh
        std::filesystem::path wrapper;  // folder/sudo
        std::filesystem::path prompted; // folder/prompted
        std::filesystem::path askedBy;  // folder/asked-by: parent process id of the last run
        std::filesystem::path prompts;  // folder/prompts
        std::filesystem::path marker;   // <temporary folder>/qrvn-privileged-prompt-open

        static Locations inFolder(const std::filesystem::path& folder);
    };

    std::shared_ptr<FileSystemOperating> fs;
    // The programs the scripts run; tests point them at stand-ins.
    std::string osascriptPath = "/usr/bin/osascript";
    std::string sudoPath = "/usr/bin/sudo";
    // The dialog's title, asked for each time a password program is written (by default the
    // installed marks': the display name of the edition in force).
    ProductMarks::DialogTitle dialogTitle = ProductMarks::installed().dialogTitle;

    static constexpr const char* markerName = "qrvn-privileged-prompt-open";
    static constexpr const char* retrySentence =
        "That password wasn't accepted. Enter the password you use to log in to this Mac.";

    // Builds the work folder and its scripts (mode 0700). Throws PlatformError; nothing is
    // left behind then.
    PrivilegedSetup prepare(const std::string& prompt) const;

    // The password program. The prompt, the dialog's title (`dialogTitle`) and the retry
    // sentence reach the dialog as arguments of a fixed
    // AppleScript, never as script text; the marker holds the work folder's path, so a set-up
    // only ever removes a marker its own dialog made.
    std::string askpassScript(const std::string& prompt, const Locations& locations) const;

    // The wrapper: "#!/bin/bash\nexec /usr/bin/sudo -A \"$@\"" (no final line feed).
    std::string wrapperScript() const;
};

} // namespace qrvn
