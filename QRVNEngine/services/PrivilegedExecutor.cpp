#include "services/PrivilegedExecutor.h"

#include "services/TerminalCommandFile.h"
#include "support/TemporaryFiles.h"

#include <algorithm>
#include <cstdlib>

namespace qrvn {

namespace {

// The dialog. Its text is fixed: the prompt, the title and (on a retry) the retry sentence
// arrive as the run handler's arguments, so nothing in them is ever read as AppleScript.
constexpr const char* dialogAppleScript =
    "on run argv\n"
    "\tset dialogText to item 1 of argv\n"
    "\tset dialogTitle to item 2 of argv\n"
    "\tif (count of argv) > 2 then set dialogText to (item 3 of argv) & return & return & "
    "dialogText\n"
    "\tactivate\n"
    "\tdisplay dialog dialogText default answer \"\" with hidden answer with title dialogTitle "
    "with icon caution buttons {\"Cancel\", \"OK\"} default button \"OK\"\n"
    "\treturn text returned of result\n"
    "end run\n";

constexpr const char* fallbackPath = "/usr/bin:/bin:/usr/sbin:/sbin";

// A shell word that stands for the text itself. A NUL byte cannot be passed to a program or
// shown in a dialog, so it is left out.
std::string shellLiteral(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return shellSingleQuoted(text);
}

void removeMarkerIfOwned(FileSystemOperating& fs, const std::filesystem::path& marker,
                         const std::string& owner) {
    const auto data = fs.readData(marker);
    std::string content(data.begin(), data.end());
    if (!content.empty() && content.back() == '\n')
        content.pop_back();
    if (content == owner)
        fs.removeItem(marker);
}

} // namespace

PrivilegedExecutor::Locations
PrivilegedExecutor::Locations::inFolder(const std::filesystem::path& folder) {
    return Locations{folder,
                     folder / "askpass.sh",
                     folder / "sudo",
                     folder / "prompted",
                     folder / "asked-by",
                     folder / "prompts",
                     folder.parent_path() / markerName};
}

std::string PrivilegedExecutor::wrapperScript() const {
    return "#!/bin/bash\nexec " + sudoPath + " -A \"$@\"";
}

std::string PrivilegedExecutor::askpassScript(const std::string& prompt,
                                              const Locations& locations) const {
    const std::string title = dialogTitle ? dialogTitle() : std::string();
    std::string s = "#!/bin/bash\n";
    s += "folder=" + shellLiteral(locations.folder.string()) + "\n";
    s += "marker=" + shellLiteral(locations.marker.string()) + "\n";
    s += "prompted=" + shellLiteral(locations.prompted.string()) + "\n";
    s += "askedBy=" + shellLiteral(locations.askedBy.string()) + "\n";
    s += "prompts=" + shellLiteral(locations.prompts.string()) + "\n";
    s += "prompt=" + shellLiteral(prompt) + "\n";
    s += "title=" + shellLiteral(title) + "\n";
    // The marker names the set-up whose dialog is open; it is put in place whole, by a rename.
    s += "printf '%s\\n' \"$folder\" > \"$folder/marker.new\" && "
         "mv -f \"$folder/marker.new\" \"$marker\"\n";
    s += "touch \"$prompted\"\n";
    s += "echo asked >> \"$prompts\"\n";
    s += "trap 'if [ \"$(cat \"$marker\" 2>/dev/null)\" = \"$folder\" ]; then rm -f \"$marker\"; "
         "fi' EXIT\n";
    s += "retry=\"\"\n";
    s += "if [ \"$(cat \"$askedBy\" 2>/dev/null)\" = \"$PPID\" ]; then retry=\"";
    s += retrySentence;
    s += "\"; fi\n";
    s += "echo \"$PPID\" > \"$askedBy\"\n";
    s += shellLiteral(osascriptPath) +
         " - \"$prompt\" \"$title\" ${retry:+\"$retry\"} <<'APPLESCRIPT'\n";
    s += dialogAppleScript;
    s += "APPLESCRIPT\n";
    s += "status=$?\n";
    s += "if [ $status -ne 0 ]; then echo canceled >> \"$prompts\"; fi\n";
    s += "exit $status";
    return s;
}

PrivilegedExecutor::PrivilegedSetup PrivilegedExecutor::prepare(const std::string& prompt) const {
    // The folder leads PATH, which a ":" in its path (from TMPDIR) would split.
    const auto locations = Locations::inFolder(makeTemporaryFolderForPath("bkw-priv-"));
    try {
        fs->writeString(askpassScript(prompt, locations), locations.askpass, true);
        fs->setAttributes({.posixPermissions = 0700}, locations.askpass.string());
        fs->writeString(wrapperScript(), locations.wrapper, true);
        fs->setAttributes({.posixPermissions = 0700}, locations.wrapper.string());
    } catch (...) {
        try {
            fs->removeItem(locations.folder);
        } catch (...) {
            // The first error is the one worth reporting; what is left is private (0700).
        }
        throw;
    }

    // An empty PATH would put the current folder after ours: treat it as none.
    const char* appPath = std::getenv("PATH");
    const std::string path = appPath && *appPath ? appPath : fallbackPath;

    PrivilegedSetup setup;
    setup.environment = {{"PATH", locations.folder.string() + ":" + path},
                         {"SUDO_ASKPASS", locations.askpass.string()}};
    setup.cleanup = [fs = fs, folder = locations.folder, marker = locations.marker] {
        try {
            fs->removeItem(folder);
        } catch (...) {
            // Cleanup never fails: the folder is private (0700) and named afresh each time.
        }
        try {
            removeMarkerIfOwned(*fs, marker, folder.string());
        } catch (...) {
            // Mostly there is none to read (no dialog, or a later set-up's replaced it); one left
            // behind names this set-up's folder, which is gone, so no set-up takes it for its own.
        }
    };
    setup.promptedPath = locations.prompted.string();
    setup.promptsPath = locations.prompts.string();
    return setup;
}

} // namespace qrvn
