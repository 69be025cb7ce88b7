/*
 * Answers whether a cask's download can be resumed by chaining two program runs: brew names an
 * address, curl fetches its headers, and a header line decides. Each stage hands an optional to
 * the next, so the first stage that yields nothing ends the chain with the absent answer. The
 * parsing and the address check are static and work on plain text, so they need no process runner.
 */
#include "downloads/DownloadResumability.h"

#include "support/Text.h"
#include "telemetry/JSONValue.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace qrvn {

namespace {

// A cask token as Homebrew writes them ("temurin@21", "homebrew/cask/zed"): never an option.
bool isCaskToken(std::string_view token) {
    // The token becomes an argument of its own for brew, which would read a leading '-' as an
    // option: "--version" fails here, while "temurin@21" goes on to the character check.
    if (token.empty() || token.front() == '-' || token.size() > 256)
        return false;
    return std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-' || c == '+' || c == '@' || c == '/';
    });
}

// The standard output of a run that ended with status 0 within its limit; nothing otherwise.
std::optional<std::string> outputOfSuccessfulRun(ProcessRunning& process,
                                                 const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 Seconds limit) {
    try {
        auto result = process.runWithTimeLimit(executable, arguments, std::nullopt, limit);
        if (!result || result->exitCode != 0)
            return std::nullopt;
        // The output belongs to a local result, so it is moved out rather than copied; brew's
        // answer can be megabytes long.
        return std::move(result->standardOutput);
    } catch (const std::exception&) {
        return std::nullopt; // could not be started
    }
}

} // namespace

bool DownloadResumability::isFetchableAddress(std::string_view address) {
    std::size_t hostStart = 0;
    if (hasPrefix(address, "https://"))
        hostStart = 8;
    else if (hasPrefix(address, "http://"))
        hostStart = 7;
    else
        return false;
    if (address.size() <= hostStart || address[hostStart] == '/' || address[hostStart] == '?' ||
        address[hostStart] == '#')
        return false;
    // Taking the byte as unsigned char matters: as a negative char, a byte above 0x7f would count
    // as a control character.
    return std::none_of(address.begin(), address.end(),
                        [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

std::optional<std::string> DownloadResumability::downloadURLOfCaskInfo(std::string_view json) {
    // Checked before decoding, so an oversized answer costs no parsing.
    if (json.size() > kMaxCaskInfoBytes)
        return std::nullopt;
    JSONValue document;
    try {
        document = JSONValue::decoded(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto* top = document.as<JSONValue::Object>();
    if (!top)
        return std::nullopt;
    const auto casks = top->members().find("casks");
    if (casks == top->members().end())
        return std::nullopt;
    const auto* list = casks->second.as<JSONValue::Array>();
    if (!list || list->elements.empty())
        return std::nullopt;
    const auto* cask = list->elements.front().as<JSONValue::Object>();
    if (!cask)
        return std::nullopt;
    const auto url = cask->members().find("url");
    if (url == cask->members().end())
        return std::nullopt;
    const auto* text = url->second.as<JSONValue::String>();
    if (!text)
        return std::nullopt;
    // Returned as a copy, because text points into document, which ends with this call. The
    // address is not checked here; isResumable does that.
    return text->value;
}

std::optional<bool> DownloadResumability::acceptsRanges(std::string_view headerText) {
    if (headerText.size() > kMaxHeaderBytes)
        return std::nullopt;
    static constexpr std::string_view name = "accept-ranges:";
    std::optional<std::string> last;
    for (const auto& line : splitLines(headerText)) {
        // Header names may come in any case. The value is lowered too, so "Accept-Ranges: None"
        // ends up as "none".
        const auto lowered = lowercased(trimmed(line));
        if (hasPrefix(lowered, name))
            last = trimmed(std::string_view(lowered).substr(name.size()));
    }
    if (last)
        return *last != "none";
    // Reached only when no line matched. No text at all means no answer, whereas headers that lack
    // the line mean false.
    if (headerText.empty())
        return std::nullopt;
    return false;
}

std::optional<std::string>
DownloadResumability::caskDownloadURL(const std::string& caskToken) const {
    if (!process || !isCaskToken(caskToken))
        return std::nullopt;
    const auto output = outputOfSuccessfulRun(
        *process, kBrewPath, {"info", "--cask", "--json=v2", caskToken}, kBrewTimeLimit);
    if (!output)
        return std::nullopt;
    return downloadURLOfCaskInfo(*output);
}

std::optional<bool> DownloadResumability::isResumable(const std::string& caskToken) const {
    const auto address = caskDownloadURL(caskToken);
    // An address also proves that process is set, since caskDownloadURL gives nothing without it;
    // the run below relies on that.
    if (!address || !isFetchableAddress(*address))
        return std::nullopt;
    const auto headers = outputOfSuccessfulRun(
        *process, kCurlPath, {"-sIL", "--max-time", "10", *address}, kCurlTimeLimit);
    if (!headers)
        return std::nullopt;
    return acceptsRanges(*headers);
}

} // namespace qrvn
