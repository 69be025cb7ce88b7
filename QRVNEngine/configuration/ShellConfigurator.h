#pragma once
// The zsh start-up files as the application configures them: a managed block in ~/.zprofile
// (PATH and environment, read by login shells), one in ~/.zshrc (completions and the loader of
// ~/.env, read by interactive shells), the private ~/.env template for API keys, and single
// lines that put uv and cargo on the PATH and activate mise.
//
// It only appends: a line the user has is never removed or rewritten, a file gets a ".bak" copy
// before its first change (never replaced afterwards), and nothing is written when the wanted
// line is already on a line that is not a comment, the same test `isConfigured` makes. The
// writers never throw: every failure becomes a message line.

#include "services/FileAppendWriter.h"
#include "services/FileSystemOperating.h"
#include "services/ProductMarks.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

struct ShellConfigurator {
    // What configureShell reports: the lines to show, in order, and whether every step worked.
    struct Result {
        std::vector<std::string> lines;
        bool success = true;
        bool operator==(const Result&) const = default;
    };

    // The line of the ~/.zprofile block that marks it as written.
    static constexpr std::string_view zprofileBlockNeedle = "typeset -U path PATH";
    // The line of the ~/.zshrc block that marks it as written.
    static constexpr std::string_view zshrcBlockNeedle = "source \"$HOME/.env\"";
    // The closing line of a configureShell where every step worked.
    static constexpr std::string_view doneLine =
        "Terminal settings (shell configurations) are done. Every new terminal window will use "
        "them.";

    std::shared_ptr<FileSystemOperating> fs;
    // The comment above each added block or line (by default the edition's marker).
    ProductMarks::MarkerComment markerComment = ProductMarks::installed().markerComment;
    // Today, for the file headers, the ~/.env template and dated markers.
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };

    // Whether an active line of ~/.zprofile holds the first needle, an active line of ~/.zshrc
    // the second, and ~/.env exists. Never fails; reads nothing else.
    bool isConfigured() const;

    // The ~/.zprofile block, the ~/.zshrc block and ~/.env, in that order; a failed step does
    // not stop the next. The closing line only when all three worked.
    Result configureShell() const;

    // One line each, through the file's append writer.
    std::string addUvToPath() const;
    std::string addCargoToPath() const;
    // The ~/.zprofile line first, then the ~/.zshrc line (also when the first failed).
    std::vector<std::string> addMiseActivation() const;

    // Writes `header` and a newline as the whole file when it is missing or blank. A file that
    // cannot be read, and a failed write, are left alone silently.
    void writeHeaderIfEmpty(const std::filesystem::path& file, const std::string& header) const;

    // Creates ~/.env, readable by its owner only from its first byte, unless anything is at
    // that name. Adds its line to `result` and clears its flag on a failure.
    void createEnvTemplate(Result& result) const;

    // "# <yyyy-MM-dd> <caption>": a file's first line, always dated.
    std::string fileHeader(std::string_view caption) const;

private:
    FileAppendWriter writer(const std::string& fileName) const;
    std::string appendSingleLine(const std::string& fileName, const std::string& line,
                                 const std::string& label, const std::string& needle,
                                 const std::string& subject) const;
};

} // namespace qrvn
