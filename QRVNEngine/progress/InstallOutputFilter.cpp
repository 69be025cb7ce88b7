/*
 * Walks the output once, carrying two pieces of state: whether the walk is inside the advice block
 * and how many lines have followed its header. Lines inside the block are judged by the block's
 * rules alone; the header, log-stamp and warning tests apply only outside it.
 */
#include "progress/InstallOutputFilter.h"

#include "services/DefaultAddresses.h"
#include "support/Regex.h"
#include "support/Text.h"

#include <cstdlib>
#include <iostream>

namespace qrvn::InstallOutputFilter {

namespace {

constexpr std::string_view kAdviceHeader = "==> Next steps:";
constexpr std::string_view kOldMacOSWarning = "do not provide support for this old version";
// Lines of the advice block that may be hidden; the next one is shown whatever it holds.
constexpr int kMostHiddenAdviceLines = 30;

// A log line's stamp: date, time with three or more fractional digits, and "name[pid:tid] ".
const Regex& timestampedLogLine() {
    // Compiled once, on first use. A line starting "2000-01-02 03:04:05.678 tool[12:34] " matches;
    // with only two fractional digits it does not.
    static const Regex pattern = [] {
        Regex compiled(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3,} \S+\[\d+:\d+\] )");
        if (!compiled.isValid()) { // a constant pattern: a programming error
            std::cerr << "InstallOutputFilter: the log-stamp pattern does not compile\n";
            std::abort();
        }
        return compiled;
    }();
    return pattern;
}

bool isContinuationLine(const std::string& line) {
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        return true;
    const std::string trimmedLine = trimmedSpacesAndTabs(line);
    return trimmedLine.empty() || trimmedLine.front() == '-';
}

} // namespace

std::vector<std::string> displayLines(const std::vector<std::string>& lines) {
    return displayLines(lines, DefaultAddresses::shared().homebrewDocumentationHost);
}

std::vector<std::string> displayLines(const std::vector<std::string>& lines,
                                      std::string_view documentationHost) {
    const Regex& stamp = timestampedLogLine();
    std::vector<std::string> shown;
    shown.reserve(lines.size());
    bool inBlock = false;
    int blockCount = 0;
    for (const std::string& line : lines) {
        if (inBlock) {
            // Counted before the tests, so the line after the header is number 1, number 30 can
            // still be hidden and number 31 cannot.
            ++blockCount;
            // Tested before the continuation rule, because an indented line that names the host
            // must end the block too. With an empty host this test is skipped.
            if (!documentationHost.empty() && contains(line, documentationHost)) {
                inBlock = false;
                continue;
            }
            if (isContinuationLine(line) && blockCount <= kMostHiddenAdviceLines)
                continue;
            shown.push_back(line);
            inBlock = false;
            continue;
        }
        // Trimmed first, so an indented header also opens the block.
        if (hasPrefix(trimmedSpacesAndTabs(line), kAdviceHeader)) {
            inBlock = true;
            blockCount = 0;
            continue;
        }
        if (stamp.containsMatch(line))
            continue;
        shown.push_back(line);
        if (contains(line, kOldMacOSWarning))
            shown.emplace_back(oldMacOSNote);
    }
    return shown;
}

} // namespace qrvn::InstallOutputFilter
