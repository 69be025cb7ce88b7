// A running step's output lines as the progress panel shows them, and the failure detail built
// from them: any text, one line per line feed.
#include "FuzzInput.h"

#include "progress/FailureDetail.h"
#include "progress/InstallOutputFilter.h"
#include "support/Text.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    const auto flags = input.flags();
    std::vector<std::string> lines;
    const std::string_view rest = input.rest();
    for (std::size_t start = 0; start <= rest.size();) {
        const auto end = rest.find('\n', start);
        lines.emplace_back(rest.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }

    // Every shown line is an input line, in order, or the note after one.
    const auto shown = qrvn::InstallOutputFilter::displayLines(lines);
    std::size_t next = 0;
    for (const auto& line : shown) {
        if (line == qrvn::InstallOutputFilter::oldMacOSNote && next > 0 &&
            qrvn::contains(lines[next - 1], "do not provide support for this old version"))
            continue;
        while (next < lines.size() && lines[next] != line)
            ++next;
        if (next == lines.size())
            std::abort();
        ++next;
    }

    static const qrvn::SetupRemediation remedies[] = {
        qrvn::SetupRemediation::installCommandLineTools(),
        qrvn::SetupRemediation::installHomebrew(),
        qrvn::SetupRemediation::installUserFormula("wget", qrvn::UserPackageInput::InputForm::bare),
        qrvn::SetupRemediation::switchLoginShellToZsh(),
    };
    const auto& remedy = remedies[flags % 4];
    const std::int32_t exitCode = (flags & 4) ? -1 : 3;
    const auto detail =
        qrvn::buildFailureDetail(remedy, lines, flags & 8, exitCode, "ann", {"/Users/ann"});
    if (qrvn::graphemeCount(detail.errorText) > 601 || !detail.reason)
        std::abort();
    qrvn::failureHeadExcerpt(detail.homebrewCause, lines, "ann", {});
    return 0;
}
