/*
 * Masks home folders, the user name, URL credentials and secret parameters in text, and can
 * shorten the result. redactPrivateText runs the masking passes in a fixed order, and
 * redactedExcerpt applies it to joined lines before cutting. The overloads without a folder list
 * use the running account's home folders, which, like its user name, are looked up once and kept
 * for the life of the process.
 */
#include "model/PrivacyScrubber.h"

#include "services/LiveAccountRecord.h"
#include "services/LiveFileSystem.h"
#include "support/Regex.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace qrvn {

namespace {

// The text with every regular-expression metacharacter quoted, so that it matches literally.
std::string escapedPattern(std::string_view text) {
    static constexpr std::string_view metacharacters = "\\*?+[](){}^$|./-#";
    std::string out;
    out.reserve(text.size() * 2);
    // Works byte by byte: the bytes of a multi-byte UTF-8 character are never metacharacters, so
    // they pass unchanged, while "a.b" becomes "a\.b".
    for (char c : text) {
        if (metacharacters.find(c) != std::string_view::npos)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// A home folder without trailing slashes; empty when it is not an absolute folder below "/".
std::string normalHomeFolder(std::string_view folder) {
    // "/home/ann//" becomes "/home/ann", while "/", "ann" and an empty text give an empty result.
    // Callers drop those, as a folder of "/" would match slashes throughout the text.
    std::string path(folder);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.size() < 2 || path.front() != '/')
        return {};
    return path;
}

std::string maskHomeFolders(std::string text, const std::vector<std::string>& homeFolders) {
    // These two patterns need a closing slash and a name without spaces: "/Users/ann/x" becomes
    // "/Users/~/x". A bare "/Users/ann", or a home folder elsewhere, is left to the folder list
    // below.
    static const Regex usersFolder("/Users/[^/\\s]+/");
    static const Regex homeFolder("/home/[^/\\s]+/");
    text = usersFolder.replacingMatches(text, "/Users/~/");
    text = homeFolder.replacingMatches(text, "/home/~/");

    std::vector<std::string> folders;
    for (const auto& folder : homeFolders)
        if (auto path = normalHomeFolder(folder); !path.empty())
            folders.push_back(std::move(path));
    // Longer folders first, so that a folder inside another one is masked whole.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const auto& folder : folders) {
        // The whole folder only: not followed by more of a folder name. Letter case is ignored,
        // as on the Mac's usual volumes.
        const Regex pattern(escapedPattern(folder) + "(?![\\p{L}\\p{M}\\p{N}_.\\-+@~])",
                            Regex::caseInsensitive);
        text = pattern.replacingMatches(text, "~");
    }
    return text;
}

std::string maskUserName(const std::string& text, std::string_view userName) {
    // Very short names are left alone, and so is an empty one, whose pattern would match at every
    // word boundary.
    if (graphemeCount(userName) <= 2)
        return text;
    const Regex pattern("\\b" + escapedPattern(userName) + "\\b", Regex::caseInsensitive);
    if (!pattern.isValid())
        return text;
    return pattern.replacingMatches(text, "<user>");
}

} // namespace

std::string redactPrivateText(std::string_view text, std::string_view userName,
                              const std::vector<std::string>& homeFolders) {
    static const Regex urlCredentials("([a-zA-Z][a-zA-Z0-9+.\\-]*://)[^/@\\s]+@");
    static const Regex secretParameter(
        "(?i)(access_token|token|api[_-]?key|key|secret|password|passwd|pwd)=[^&\\s\"']+");

    // Folders go before the name: otherwise a bare "/home/ann" would first become "/home/<user>"
    // and no longer match its entry in the list.
    std::string result = maskHomeFolders(std::string(text), homeFolders);
    result = maskUserName(result, userName);
    result = urlCredentials.replacingMatches(result, "$1");
    // The value ends at "&", a space or a quote, so "token=abc&b=2" becomes
    // "token=<redacted>&b=2".
    return secretParameter.replacingMatches(result, "$1=<redacted>");
}

std::string redactPrivateText(std::string_view text, std::string_view userName) {
    return redactPrivateText(text, userName, runningHomeFolders());
}

std::string truncatedWithEllipsis(std::string_view text, std::size_t limit) {
    // Counts whole visible characters, so an accented letter or emoji is not split. The ellipsis
    // comes on top of the limit: "abcde" with limit 3 gives "abc…".
    auto characters = graphemeClusters(text);
    if (characters.size() <= limit)
        return std::string(text);
    characters.resize(limit);
    return joined(characters, "") + "…";
}

std::string redactedExcerpt(const std::vector<std::string>& lines, std::size_t limit,
                            std::string_view userName,
                            const std::vector<std::string>& homeFolders) {
    // Only leading blank lines are dropped; when all are blank, the excerpt is empty.
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return !trimmedSpacesAndTabs(line).empty();
    });
    const std::vector<std::string> kept(first, lines.end());
    // Masking comes before cutting, since a cut inside "/home/ann/" could leave "/home/an", which
    // no pattern recognises.
    return truncatedWithEllipsis(redactPrivateText(joined(kept, "\n"), userName, homeFolders),
                                 limit);
}

std::string redactedExcerpt(const std::vector<std::string>& lines, std::size_t limit,
                            std::string_view userName) {
    return redactedExcerpt(lines, limit, userName, runningHomeFolders());
}

const std::string& runningUserName() {
    static const std::string name = [] {
        // The account record comes first, then USER and LOGNAME, where an empty value counts as
        // unset. With none of them the name is empty and name masking does nothing.
        if (auto account = LiveAccountRecord().currentAccount())
            return account->name;
        for (const char* variable : {"USER", "LOGNAME"})
            if (const char* value = std::getenv(variable); value && *value)
                return std::string(value);
        return std::string();
    }();
    return name;
}

const std::vector<std::string>& runningHomeFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> result;
        auto add = [&](const std::string& folder) {
            const auto path = normalHomeFolder(folder);
            if (!path.empty() && std::find(result.begin(), result.end(), path) == result.end())
                result.push_back(path);
        };
        // The current home directory and the account's recorded one may differ, so both are kept;
        // equal paths are stored once after trailing slashes are removed.
        add(currentHomeDirectory().string());
        std::vector<char> buffer(
            static_cast<std::size_t>(accountLookupBufferSize(sysconf(_SC_GETPW_R_SIZE_MAX))), 0);
        struct passwd record {};
        struct passwd* found = nullptr;
        // getpwuid_r also returns 0 when there is no such account, hence the test of found. The
        // folder name points into buffer, so it must be copied before buffer goes.
        if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            add(found->pw_dir);
        return result;
    }();
    return folders;
}

} // namespace qrvn
