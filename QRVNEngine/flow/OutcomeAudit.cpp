// The outcome audit: what a fresh login shell can run now, what the machine profile knows of
// apps and AI tools, and the chosen languages that are still missing.

#include "flow/OutcomeApps.h"
#include "flow/SetupFlowModel.h"

#include "configuration/ShellConfigurator.h"
#include "model/QRVNLanguageRemediations.h"
#include "probing/HomebrewEvidence.h"
#include "probing/LanguageDetector.h"
#include "probing/PythonVerifier.h"
#include "services/ProcessTimeout.h"
#include "services/ShellRunner.h"
#include "support/Text.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace qrvn {

namespace {

// Looks at the first code point only and asks ICU for its general category, so digits of other
// scripts and number letters count as well as ASCII digits. "2.39.5" passes on its "2"; "unknown"
// and an empty word don't.
bool startsWithNumber(std::string_view word) {
    const auto points = codePoints(word);
    if (points.empty())
        return false;
    switch (u_charType(UChar32(points.front()))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

} // namespace

// Writes the title and rows as they are, without escaping quotes inside them. Without rows only
// the quoted title and its colon are written.
std::ostream& operator<<(std::ostream& os, const OutcomeAuditSection& section) {
    os << '"' << section.title << "\":";
    for (std::size_t i = 0; i < section.items.size(); ++i)
        os << (i ? ", \"" : " \"") << section.items[i] << '"';
    return os;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Each tool name is pasted unquoted into a shell command by collectOutcomeAudit, so it must stay a
// plain word. The order here is the order of the rows.
const std::vector<OutcomeAuditSection::MiseTool>& OutcomeAuditSection::miseTools() {
    static const std::vector<MiseTool> tools{
        {"node", "JavaScript (Node) installed, with mise",
         "Node didn't start. Its install may not have finished."},
        {"ruby", "Ruby installed, with mise",
         "Ruby didn't start. Its install may not have finished."},
    };
    return tools;
}

// The marker is printed just before the command runs, so whatever the login start-up files print
// comes ahead of it and is cut off by textAfterMarker. Without it, a greeting in .zprofile would
// count as output and could be read as a version.
OutcomeAuditSection::CheckResult OutcomeAuditSection::runCheck(const std::string& command,
                                                               ProcessRunning& process,
                                                               const CheckLimit& limit) {
    // Commands are the audit's own; nothing of the Mac's output becomes part of them.
    const auto run = runProcessWithTimeout(
        process, "/bin/zsh", {"-lc", std::string(kOutputMarkerPrefix) + command},
        currentEnvironment(), limit.timeLimit.count(), limit.clock, kOutcomeCheckOutputLimit);
    if (!run.finished)
        return {false, ""}; // could not start, or stopped at the limit
    // Trimming comes before the emptiness test, so a command that prints only a line break doesn't
    // pass, even with exit status 0.
    auto output = trimmed(textAfterMarker(run.output));
    const bool ok = run.status == 0 && !output.empty();
    // The output is handed back with a failed status too, so callers must look at `ok` before they
    // use it.
    return {ok, std::move(output)};
}

// "git version 2.39.5 (Apple Git-154)" has "2.39.5" as its third word and gives "Git installed
// (version 2.39.5)". Empty or unexpected output still gives the plain row, because the caller has
// already seen the command succeed.
std::string OutcomeAuditSection::gitLine(std::string_view output) {
    const auto lines = splitAtCharacter(output, "\n", false);
    const std::string first = lines.empty() ? std::string() : lines.front();
    const auto words = splitAtCharacter(first, " ", false);
    // The size is tested first, as words[2] exists only with at least three words.
    if (words.size() > 2 && words[0] == "git" && words[1] == "version" &&
        startsWithNumber(words[2]))
        return "Git installed (version " + words[2] + ")";
    return "Git installed";
}

std::string
OutcomeAuditSection::missingLanguageLine(QRVNLanguage language,
                                         const std::set<std::string>& passwordNotEnteredIDs) {
    bool passwordUnanswered = false;
    // One remedy found in the set is enough; later remedies can't turn the answer back to false.
    for (const auto& remedy : remediations({language}, false))
        passwordUnanswered = passwordUnanswered || passwordNotEnteredIDs.contains(remedy.id());
    return std::string(displayName(language)) +
           (passwordUnanswered ? " isn't installed: the Mac password box wasn't answered."
                               : " isn't installed: that step didn't finish.");
}

// Fills four lists in a fixed order and turns them into sections at the end. `process` and `fs`
// must not be null. The profile may be absent: rows that depend on it are left out, while the
// shell and file checks still run.
std::vector<OutcomeAuditSection> SetupFlowModel::collectOutcomeAudit(
    const std::optional<SystemProfile>& profile, const std::shared_ptr<ProcessRunning>& process,
    const std::shared_ptr<FileSystemOperating>& fs, ProcessWideState& processWide,
    const OutcomeAuditSection::CheckLimit& limit) {
    // Each call starts a new login shell and waits for it. If every shell hangs at start-up, the
    // git, node and ruby checks are skipped, which leaves at most five calls: 5 x 30 s = 150 s
    // with the default limit. The Python step doesn't go through this helper.
    const auto check = [&](const std::string& command) {
        return OutcomeAuditSection::runCheck(command, *process, limit);
    };
    std::vector<std::string> basics, editors, assistants, languages;

    // Developer tools, and Git only with them.
    const bool toolsDamaged =
        profile && profile->commandLineToolsHealth() == CommandLineToolsHealth::damaged;
    // xcode-select only prints the selected folder, so a profile that reports damaged tools
    // overrules it. Git is asked inside this branch because macOS's own git command brings up an
    // install prompt when the tools are absent.
    if (check("xcode-select -p 2>&1").ok && !toolsDamaged) {
        basics.push_back("Command Line Tools installed");
        if (const auto git = check("git --version 2>&1"); git.ok)
            basics.push_back(OutcomeAuditSection::gitLine(git.output));
    }

    // A version that can't be read from the output costs only the number, not the row.
    if (const auto brew = check("brew --version 2>&1"); brew.ok) {
        const auto version = homebrewVersion(brew.output);
        basics.push_back(version ? "Homebrew installed (version " + *version + ")"
                                 : "Homebrew installed");
    }
    if (profile && profile->homebrewApp)
        basics.push_back("RoruVO installed");
    if (ShellConfigurator{.fs = fs}.isConfigured())
        basics.push_back("Terminal (shell) settings in place");
    // Kept in a variable because the node and ruby checks further down depend on it too.
    const bool mise = check("mise --version 2>&1").ok;
    if (mise)
        basics.push_back("mise installed, to manage language versions");

    if (profile) {
        // Either of the two profile flags is enough, and both together still give one row.
        if (profile->aiTooling.warpApp || profile->terminals.warp)
            editors.push_back("Warp installed");
        for (auto& line : OutcomeApps::codeEditorLines(profile))
            editors.push_back(std::move(line));
        for (auto& line : OutcomeApps::notesEditorLines(profile, true))
            editors.push_back(std::move(line));

        const auto& ai = profile->aiTooling;
        if (ai.claudeCodeDesktop)
            assistants.push_back("Claude Desktop installed (Claude Code needs a paid Claude plan)");
        if (ai.claudeCodeCLI)
            assistants.push_back("Claude Code CLI installed (needs a paid Claude plan)");
        if (ai.chatgptDesktop)
            assistants.push_back("ChatGPT Desktop installed");
        if (ai.codexCLI)
            assistants.push_back("ChatGPT Codex CLI installed");
    }

    // A Python version takes precedence; uv gets a row of its own only when there is no Python
    // version to show.
    const auto python = PythonVerifier::baseTier(ShellRunner{process});
    if (python.pythonVersion)
        languages.push_back("Python " + *python.pythonVersion + " installed, with uv");
    else if (python.uvVersionOutput)
        languages.push_back("uv is installed, but Python isn't yet");

    if (mise)
        for (const auto& tool : OutcomeAuditSection::miseTools()) {
            // Standard error is dropped here so that only a printed path counts as output. A tool
            // that mise can't resolve gets no row at all, which differs from one that is found and
            // doesn't run.
            if (!check("mise which " + tool.tool + " 2>/dev/null").ok)
                continue;
            // Runs the very file mise resolved, not whichever one comes first on PATH. The quotes
            // keep a path with spaces in one piece.
            const bool runs = check("\"$(mise which " + tool.tool + ")\" --version 2>/dev/null").ok;
            languages.push_back(runs ? tool.runsLine : tool.failsLine);
        }

    const LanguageDetector detector{fs};
    // Traces on disk decide whether Rust gets a row, and running it decides which one. The second
    // half of the command covers a shell whose PATH lacks ~/.cargo/bin.
    if (detector.homeDirectoryHasEntries(".rustup/toolchains") ||
        detector.homePathExists(".cargo/bin/rustc"))
        languages.push_back(
            check("rustc --version 2>/dev/null || ~/.cargo/bin/rustc --version 2>/dev/null").ok
                ? "Rust installed, with rustup"
                : "Rust didn't start. Its install may not have finished.");

    // Each shared set is copied under its own lock, one after the other.
    const auto passwordNotEntered = processWide.passwordNotEnteredRemediationIDs.get();
    const auto chosenSet = processWide.chosenLanguages.get();
    std::vector<QRVNLanguage> chosen(chosenSet.begin(), chosenSet.end());
    // Sorted by displayNameOrder so that the rows follow that order and not the set's own.
    std::sort(chosen.begin(), chosen.end(), displayNameOrder);
    // Only a finding of NotFound adds a row; any other finding is passed over here, as the checks
    // above write the rows for what is installed.
    for (const auto language : chosen)
        if (detector.detect(language).as<RuntimeFinding::NotFound>())
            languages.push_back(
                OutcomeAuditSection::missingLanguageLine(language, passwordNotEntered));

    if (check("/usr/libexec/java_home 2>/dev/null").ok)
        languages.push_back("Java installed");

    std::vector<OutcomeAuditSection> sections;
    // An empty list adds no section, so no heading appears without rows. Without a profile this
    // drops "AI assistants" and "Terminal and editors", and the result can be empty altogether.
    const auto add = [&](std::string title, std::vector<std::string> items) {
        if (!items.empty())
            sections.push_back({std::move(title), std::move(items)});
    };
    add("The basics", std::move(basics));
    add("Terminal and editors", std::move(editors));
    add("AI assistants", std::move(assistants));
    add("Languages", std::move(languages));
    return sections;
}

} // namespace qrvn
