/*
 * Sets up the zsh start-up files step by step and turns each outcome into a message.
 * configureShell takes each block through the same path: a dated header for a blank file, a
 * preview that tests for the block's needle, then apply; createEnvTemplate follows and can still
 * clear the shared Result's success flag. The uv, cargo and mise adders skip that path and go
 * through appendSingleLine, one line and one message at a time. isConfigured only reads, and it
 * shares its needles with configureShell, so a changed block line must still contain its needle.
 */
#include "configuration/ShellConfigurator.h"

#include "support/PlatformError.h"
#include "support/Text.h"

#include <cerrno>

namespace qrvn {

bool ShellConfigurator::isConfigured() const {
    const auto home = fs->homeDirectory();
    // The cheapest answer wins: the first missing piece returns false and the later files are not
    // read. No marker comment is passed, because this writer is only asked a question.
    if (!FileAppendWriter{home / ".zprofile", fs}.containsActiveLine(
            {std::string(zprofileBlockNeedle)}))
        return false;
    if (!FileAppendWriter{home / ".zshrc", fs}.containsActiveLine({std::string(zshrcBlockNeedle)}))
        return false;
    return fs->fileExists((home / ".env").string());
}

FileAppendWriter ShellConfigurator::writer(const std::string& fileName) const {
    return FileAppendWriter{fs->homeDirectory() / fileName, fs, markerComment};
}

// The leading "#" keeps the header a comment for zsh, so its text can never count as an active
// line when a needle is looked for.
std::string ShellConfigurator::fileHeader(std::string_view caption) const {
    return "# " + dayStamp(now()) + " " + std::string(caption);
}

void ShellConfigurator::writeHeaderIfEmpty(const std::filesystem::path& file,
                                           const std::string& header) const {
    try {
        // A file of spaces and newlines counts as empty and is replaced whole. When the read
        // throws, control leaves the try before the write, so a file that cannot be read is not
        // overwritten.
        if (fs->fileExists(file.string()) && !trimmed(fs->readString(file)).empty())
            return;
        fs->writeString(header + "\n", file, true);
    } catch (const std::exception&) {
        // The block step that follows reports a real problem with the file.
    }
}

ShellConfigurator::Result ShellConfigurator::configureShell() const {
    Result result;
    const auto home = fs->homeDirectory();
    struct Block {
        const char* fileName;
        const char* caption;
        const char* label;
        std::string_view needle;
        std::vector<std::string> lines;
    };
    // Order inside the ~/.zshrc block matters: compinit scans FPATH when it runs, so Homebrew's
    // folder has to be added first. "set -a" exports the variables assigned while ~/.env is
    // sourced, and "set +a" ends that. That last line also holds the needle, so a user's own
    // active line with the same source command makes the whole block count as present.
    const Block blocks[] = {
        {".zprofile",
         "~/.zprofile \u2014 PATH + environment, loaded once per login shell",
         "shell environment",
         zprofileBlockNeedle,
         {"typeset -U path PATH"}},
        {".zshrc",
         "~/.zshrc \u2014 aliases, completions, prompt (interactive shells)",
         "interactive shell",
         zshrcBlockNeedle,
         {"if type brew >/dev/null 2>&1; then",
          "  FPATH=\"$(brew --prefix)/share/zsh/site-functions:$FPATH\"", "fi",
          "autoload -Uz compinit && compinit",
          "[ -f \"$HOME/.env\" ] && set -a && source \"$HOME/.env\" && set +a"}},
    };
    // Read once, so that both blocks get the same date even when the run passes midnight.
    const auto date = now();
    for (const auto& block : blocks) {
        const std::string shown = std::string("~/") + block.fileName;
        // Has to come before the block is added: afterwards the file is no longer blank and the
        // header would be skipped.
        writeHeaderIfEmpty(home / block.fileName, fileHeader(block.caption));
        const auto file = writer(block.fileName);
        try {
            // Looked for on active lines only, as isConfigured looks: a commented-out line
            // gets the block, so that the probe then agrees.
            const std::string needle(block.needle);
            auto preview = file.preview(
                block.lines, block.label,
                [&](const std::string& text) { return activeLinesContainAny(text, {needle}); },
                date);
            // Finding the block already there counts as success, so a second run still ends with
            // the closing line.
            if (preview.alreadySet) {
                result.lines.push_back(shown + " is already set up. Nothing to do.");
                continue;
            }
            file.apply(preview);
            result.lines.push_back("Set up " + shown + ". Backup copy at " +
                                   preview.backupPath.string() + ".");
        } catch (const std::exception& error) {
            result.lines.push_back("Couldn't update " + shown + ": " + error.what());
            result.success = false;
        }
    }
    // Runs even when a block failed, and before the flag is tested, since it may clear the flag
    // itself.
    createEnvTemplate(result);
    if (result.success)
        result.lines.emplace_back(doneLine);
    return result;
}

void ShellConfigurator::createEnvTemplate(Result& result) const {
    static constexpr std::string_view alreadyThere =
        "~/.env already exists \u2014 leaving it untouched (add keys there yourself).";
    const auto path = fs->homeDirectory() / ".env";
    // An error from the attributes call is taken as "nothing there". A wrong guess does no harm,
    // because the exclusive creation below has the last word.
    auto anythingThere = [&] {
        if (fs->fileExists(path.string()))
            return true;
        try {
            fs->attributesOfItem(path.string()); // a dangling link is there too
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    if (anythingThere()) {
        result.lines.emplace_back(alreadyThere);
        return;
    }
    const std::string text =
        "# " + dayStamp(now()) +
        " ~/.env \u2014 API keys for MCP servers and CLIs (sourced by ~/.zshrc). Fill in real "
        "values.\n"
        "# Uncomment a line and paste your own value.\n"
        "# export ANTHROPIC_API_KEY=...\n"
        "# export OPENAI_API_KEY=...\n"
        "# Example vendor-specific MCP key (rename per server):\n"
        "# export BRAVE_API_KEY=...\n";
    try {
        // Created exclusively with mode 0600 from its first byte: never readable by others,
        // never written over a file that appeared meanwhile.
        fs->createFile(std::vector<std::uint8_t>(text.begin(), text.end()), path, 0600);
        result.lines.emplace_back("Created ~/.env, a private file only your account can read. "
                                  "Add API keys there if you need them later.");
    } catch (const PlatformError& error) {
        // Something took the name between the check and the creation. That is the same outcome as
        // finding it at the start, so the success flag stays as it was.
        if (error.code() == EEXIST) {
            result.lines.emplace_back(alreadyThere);
            return;
        }
        result.lines.push_back(std::string("Couldn't create ~/.env: ") + error.what());
        result.success = false;
    } catch (const std::exception& error) {
        result.lines.push_back(std::string("Couldn't create ~/.env: ") + error.what());
        result.success = false;
    }
}

// The shared path of the single-line adders. The append writer does both the test and the write,
// so the returned preview only decides the wording, and an exception becomes the message instead
// of reaching the caller.
std::string ShellConfigurator::appendSingleLine(const std::string& fileName,
                                                const std::string& line, const std::string& label,
                                                const std::string& needle,
                                                const std::string& subject) const {
    try {
        // Active lines only, as the blocks: a commented-out line does not count as set.
        const auto preview = writer(fileName).appendLine(line, label, needle, true, now());
        if (preview.alreadySet)
            return subject + " is already set. Nothing to do.";
        return "Configured " + subject + ".";
    } catch (const std::exception& error) {
        return "Couldn't configure " + subject + ": " + error.what();
    }
}

// The needle is shorter than the line, so a user's own variant counts as set:
// path+=("$HOME/.local/bin") matches, while a line written with ~/.local/bin does not. $HOME stays
// unexpanded in the file and is resolved by the shell at login.
std::string ShellConfigurator::addUvToPath() const {
    return appendSingleLine(".zprofile", "export PATH=\"$HOME/.local/bin:$PATH\"", "uv PATH",
                            "HOME/.local/bin", "uv on PATH (~/.zprofile)");
}

std::string ShellConfigurator::addCargoToPath() const {
    return appendSingleLine(".zprofile", "export PATH=\"$HOME/.cargo/bin:$PATH\"", "rustup PATH",
                            "HOME/.cargo/bin", "Rust (cargo) on PATH (~/.zprofile)");
}

// The closing parenthesis in the second needle tells the two forms apart: "mise activate zsh)" is
// not found in "$(mise activate zsh --shims)", so a shims line never passes for the interactive
// one. Each line first tests for the mise command, so it does nothing where mise is not installed.
// The braces evaluate the calls left to right, which fixes the order of the messages.
std::vector<std::string> ShellConfigurator::addMiseActivation() const {
    return {
        appendSingleLine(
            ".zprofile", "command -v mise >/dev/null 2>&1 && eval \"$(mise activate zsh --shims)\"",
            "mise (login shims)", "mise activate zsh --shims", "mise shims (~/.zprofile)"),
        appendSingleLine(".zshrc",
                         "command -v mise >/dev/null 2>&1 && eval \"$(mise activate zsh)\"",
                         "mise (interactive)", "mise activate zsh)", "mise activate (~/.zshrc)"),
    };
}

} // namespace qrvn
