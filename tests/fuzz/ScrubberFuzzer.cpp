// The privacy scrubber on any output: a user name, home folders and lines.
#include "FuzzInput.h"

#include "services/PrivacyScrubber.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    // The limit comes from the input as well, so texts are cut at varying lengths.
    const auto limit = input.flags();
    const std::string userName(input.piece());
    const std::vector<std::string> homes{std::string(input.piece())};
    const std::string text(input.rest());
    qrvn::redactPrivateText(text, userName, homes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The push after the loop adds what follows the last line feed: "a\nb" gives "a" and "b",
    // "a\n" gives "a" and "", and an empty text gives one empty line.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    qrvn::redactedExcerpt(lines, limit, userName, homes);
    qrvn::truncatedWithEllipsis(text, limit);
    return 0;
}
