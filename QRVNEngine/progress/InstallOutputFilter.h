#pragma once
// Turns the output lines of a running step into the lines the progress panel shows: hides log
// lines that start with a date, a time and a process stamp, hides the advice block Homebrew
// prints under "==> Next steps:", and adds a plain note under Homebrew's old-macOS warning.

#include <string>
#include <string_view>
#include <vector>

namespace qrvn::InstallOutputFilter {

// Shown on its own line directly after each line that holds Homebrew's old-macOS warning.
inline constexpr std::string_view oldMacOSNote =
    "Note: that Homebrew message means this Mac's macOS version is older than Homebrew fully "
    "supports. It isn't an error, and the install continues.";

// The lines to show, oldest first; one pass over the whole list, no state between calls.
// Inside the advice block, blank lines, lines whose trimmed form starts with "-" and lines that
// start with a blank or a tab are hidden, at most 30 of them; a line that names Homebrew's
// documentation host (DefaultAddresses::homebrewDocumentationHost) is hidden and ends the block;
// any other line, or the 31st line after the header whatever it holds, is shown as it is and
// ends the block. "Trimmed" removes spaces and tabs (general category Zs and U+0009), not line
// ends.
std::vector<std::string> displayLines(const std::vector<std::string>& lines);

// As above, with the documentation host given (tests).
std::vector<std::string> displayLines(const std::vector<std::string>& lines,
                                      std::string_view documentationHost);

} // namespace qrvn::InstallOutputFilter
