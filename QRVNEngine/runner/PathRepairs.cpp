// The PATH repairs and the Homebrew finish: one line added to ~/.zprofile after a backup copy,
// and for the finish a check of Homebrew's settings in a new login shell.

#include "runner/SetupRemediationRunner.h"

#include "homebrew/BrewRunner.h"
#include "probing/HomebrewEvidence.h"

#include <algorithm>

namespace qrvn {

namespace {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Continuation = Runner::Continuation;
using Prefix = HomebrewEvidence::PrefixVariable;

// Opens each failure message of the three procedures below. Being a plain C string, it is wrapped
// in std::string before text is joined to it.
constexpr const char* kCouldNotUpdate = "Couldn't update ~/.zprofile: ";

// The text as it may stand between double quotes in zsh: backslash first, then the double
// quote, the backquote and the dollar sign each get a backslash.
std::string escapedForDoubleQuotes(std::string_view text) {
    // The text is walked once and each original character is looked at once, so a backslash added
    // here is never escaped again. For example a$b becomes a\$b, and a\b becomes a\\b.
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '`' || c == '$')
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

// True for bytes 0x00 to 0x1F, which include tab, line feed and carriage return, and for 0x7F. An
// empty text gives false.
bool holdsControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of a UTF-8 letter such as 0xC3 are negative and would
        // count as below 0x20. The cast keeps folder names with accents acceptable.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Sends the exit code and then closes the stream, in that order, so that the completion is the
// last event. Callers write it as their return value, which also keeps them from sending anything
// afterwards.
void complete(const Continuation& out, std::int32_t exitCode) {
    out.send(Event::completed(exitCode));
    out.finish();
}

} // namespace

// Puts the directory in front of the PATH in ~/.zprofile, so its programs are found before others
// of the same name. It ends with 0 when the line was added or was already there, and with 1 when
// the name can't be written or the file can't be changed.
void Runner::repairPath(const Continuation& continuation, const std::string& directory) const {
    // Escaping can't help here: a line break inside the name would spread the export over two
    // lines of the file. The check therefore comes before anything touches the file.
    if (holdsControlCharacter(directory)) {
        continuation.send(Event::output(std::string(kCouldNotUpdate) +
                                        "the folder's name holds a line break or another "
                                        "control character, which can't be written on one "
                                        "line."));
        return complete(continuation, 1);
    }
    const std::string escaped = escapedForDoubleQuotes(directory);
    const FileAppendWriter writer{fs->homeDirectory() / ".zprofile", fs};
    FileAppendWriter::DiffPreview preview;
    try {
        // Only the directory is escaped; the $PATH after it must stay bare so that the shell
        // expands it. The directory /opt/a$b gives export PATH="/opt/a\$b:$PATH".
        preview = writer.appendLine("export PATH=\"" + escaped + ":$PATH\"", "Claude Code PATH",
                                    escaped, false);
    } catch (const std::exception& error) {
        continuation.send(Event::output(std::string(kCouldNotUpdate) + error.what()));
        return complete(continuation, 1);
    }
    if (preview.alreadySet)
        continuation.send(Event::output("The terminal can already find Claude Code (" + directory +
                                        " is in ~/.zprofile). Nothing to do."));
    else
        continuation.send(Event::output("Added " + directory +
                                        " to ~/.zprofile, so the terminal can find Claude Code "
                                        "(backup copy at " +
                                        preview.backupPath.string() + ")."));
    complete(continuation, 0);
}

// Tries the Apple silicon location before the Intel one, so a Mac holding both gets
// /opt/homebrew/bin/brew. Nothing comes back when neither file exists, and both callers then end
// with 1 without opening ~/.zprofile.
std::optional<std::string> Runner::installedBrewPath() const {
    for (const char* path : {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"})
        if (fs->fileExists(path))
            return std::string(path);
    return std::nullopt;
}

// Shared by the repair and the finish. The line names brew by its full path, as in eval
// "$(/opt/homebrew/bin/brew shellenv)", because brew can't yet be looked up on the PATH when this
// line runs. Exceptions of the writer pass through to the callers, which turn them into a message
// and exit code 1.
FileAppendWriter::DiffPreview Runner::appendBrewShellenvLine(const std::string& brewPath,
                                                             bool acceptsBareBrew) const {
    const FileAppendWriter writer{fs->homeDirectory() / ".zprofile", fs};
    const auto preview = writer.preview(
        {"eval \"$(" + brewPath + " shellenv)\""}, "Homebrew shellenv",
        [&](const std::string& text) {
            // The repair passes false for acceptsBareBrew and the finish passes true, so the two
            // may judge the same file differently.
            return hasBrewShellenvLine(text, brewPath, acceptsBareBrew);
        },
        std::chrono::system_clock::now());
    writer.apply(preview);
    return preview;
}

void Runner::repairHomebrewPath(const Continuation& continuation) const {
    const auto brew = installedBrewPath();
    if (!brew) {
        continuation.send(
            Event::output("Homebrew isn't installed yet, so there's nothing to fix."));
        return complete(continuation, 1);
    }
    FileAppendWriter::DiffPreview preview;
    try {
        preview = appendBrewShellenvLine(*brew, false);
    } catch (const std::exception& error) {
        continuation.send(Event::output(std::string(kCouldNotUpdate) + error.what()));
        return complete(continuation, 1);
    }
    if (preview.alreadySet)
        continuation.send(Event::output("Homebrew's setup line is already in ~/.zprofile. "
                                        "Checking again in a new terminal session…"));
    else
        continuation.send(Event::output(
            "Added one line to ~/.zprofile, so the terminal can find Homebrew (backup copy at " +
            preview.backupPath.string() + ")."));
    complete(continuation, 0);
}

// Goes further than repairHomebrewPath: once the line is in place, a new login shell is asked
// whether the settings really load, and that reading alone decides the exit code.
void Runner::finishHomebrewSetup(const Continuation& continuation) const {
    const auto brew = installedBrewPath();
    if (!brew) {
        continuation.send(
            Event::output("Homebrew isn't installed yet, so there's nothing to set up."));
        return complete(continuation, 1);
    }
    FileAppendWriter::DiffPreview preview;
    try {
        preview = appendBrewShellenvLine(*brew, true);
    } catch (const std::exception& error) {
        continuation.send(Event::output(std::string(kCouldNotUpdate) + error.what()));
        return complete(continuation, 1);
    }
    if (preview.alreadySet)
        continuation.send(Event::output("Homebrew's setup line is already in ~/.zprofile. "
                                        "Checking it in a new terminal session…"));
    else
        continuation.send(
            Event::output("Added Homebrew's setup line to ~/.zprofile (backup copy at " +
                          preview.backupPath.string() + ")."));

    // Bounded by the login shell's time limit.
    const auto reading = HomebrewEvidence::readShellenv(*process, brew);
    if (const auto* set = reading.prefixVariable.as<Prefix::Set>()) {
        continuation.send(
            Event::output("Checked in a new terminal session: Homebrew's settings are loaded "
                          "(HOMEBREW_PREFIX is " +
                          set->value + ")."));
        return complete(continuation, 0);
    }
    // Has to come before the PATH test: when the variable could not be read, nothing is known
    // about the session. Past this point it was read and found unset.
    if (reading.prefixVariable.as<Prefix::NotRead>()) {
        continuation.send(
            Event::output("Couldn't check Homebrew's setup in a new terminal session."));
        return complete(continuation, 1);
    }
    // The variable may be unset while the PATH is still right. That is enough for the terminal to
    // find Homebrew's tools, so it counts as success.
    if (reading.homebrewLeadsPath) {
        continuation.send(Event::output(
            "Checked in a new terminal session: the terminal finds Homebrew's tools first."));
        return complete(continuation, 0);
    }
    continuation.send(Event::output(
        "Checked in a new terminal session: Homebrew's settings still aren't loaded "
        "(HOMEBREW_PREFIX isn't set). A later line in your terminal settings files may undo "
        "Homebrew's setup line."));
    complete(continuation, 1);
}

} // namespace qrvn
