#include "services/PrivacyScrubber.h"

#include "services/LiveAccountRecord.h"
#include "services/LiveFileSystem.h"
#include "support/GraphemePrefix.h"
#include "support/IcuText.h"
#include "support/Regex.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace qrvn {

namespace {

// The text with every regular-expression metacharacter quoted, so that it matches literally.
std::string escapedPattern(std::string_view text) {
    static constexpr std::string_view metacharacters = "\\*?+[](){}^$|./-#";
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        if (metacharacters.find(c) != std::string_view::npos)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The pattern compiled, kept for the next call: the home folders and the user name are the same
// at nearly every call, and compiling their patterns costs more than scrubbing a long text.
Regex compiledOnce(const std::string& pattern, std::uint32_t options) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::uint32_t>, Regex> compiled;
    std::lock_guard lock(mutex);
    if (const auto found = compiled.find({pattern, options}); found != compiled.end())
        return found->second;
    if (compiled.size() >= 32)
        compiled.clear();
    return compiled.emplace(std::pair(pattern, options), Regex(pattern, options)).first->second;
}

// A home folder without trailing slashes; empty when it is not an absolute folder below "/".
std::string normalHomeFolder(std::string_view folder) {
    std::string path(folder);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.size() < 2 || path.front() != '/')
        return {};
    return path;
}

// Each of the home folders wherever the whole folder stands in the text becomes "~".
std::string maskWholeHomeFolders(std::string text, const std::vector<std::string>& homeFolders) {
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
        const Regex pattern = compiledOnce(
            escapedPattern(folder) + "(?![\\p{L}\\p{M}\\p{N}_.\\-+@~])", Regex::caseInsensitive);
        text = pattern.replacingMatches(text, "~");
    }
    return text;
}

std::string maskHomeFolders(std::string text, const std::vector<std::string>& homeFolders) {
    // A folder directly under /Users/ or /home/: followed by a slash (its name may hold
    // spaces: "/Users/Jane Doe/"), by a quotation mark, or standing at the end of the text or
    // before white space.
    static const Regex folderWithSlash("/(Users|home)/[^/\\s]+(?: [^/\\s]+)*/");
    static const Regex quotedFolder("/(Users|home)/[^/\\s\"']+(?: [^/\\s\"']+)*(?=[\"'])");
    // A folder at the end of the text or before a sign that ends a path ("HOME=/Users/bob;").
    static const Regex lastFolder("/(Users|home)/[^/\\s\"':;,|&=()<>\\[\\]{}]++(?!/)");
    text = folderWithSlash.replacingMatches(text, "/$1/~/");
    text = quotedFolder.replacingMatches(text, "/$1/~");
    text = lastFolder.replacingMatches(text, "/$1/~");
    return maskWholeHomeFolders(std::move(text), homeFolders);
}

// Every occurrence of `from` replaced by `to`, left to right.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty())
        return text;
    std::string out;
    std::size_t start = 0;
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        out.append(text, start, found - start).append(to);
        start = found + from.size();
    }
    if (start == 0)
        return text;
    out.append(text, start);
    return out;
}

// The user name as a word of its own, and as a part of a longer name joined by "_"
// ("alice_dev" becomes "<user>_dev"), so another account's name never shows the user's; a letter,
// mark or digit next to it makes another word ("malice", "alice2").
std::string maskUserName(const std::string& text, std::string_view userName) {
    if (graphemeCount(userName) <= 2)
        return text;
    static constexpr std::string_view wordCharacter = "[\\p{L}\\p{M}\\p{N}]";
    const Regex pattern =
        compiledOnce("(?<!" + std::string(wordCharacter) + ")" + escapedPattern(userName) + "(?!" +
                         std::string(wordCharacter) + ")",
                     Regex::caseInsensitive);
    if (!pattern.isValid())
        return text;
    return pattern.replacingMatches(text, "<user>");
}

// On a line that mentions a code (as the device flows print theirs), every text of a device
// code's form that holds a letter: two groups of 4 or 5 capitals or digits joined by a hyphen.
std::string maskCodesOnCodeLines(std::string text) {
    static const Regex code("(?<![A-Za-z0-9_\\-])(?=[0-9]{0,5}-?[0-9]{0,5}[A-Z])[A-Z0-9]{4,5}-"
                            "[A-Z0-9]{4,5}(?![A-Za-z0-9_\\-])");
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        static constexpr std::string_view word = "code";
        const bool mentionsCode =
            std::search(line.begin(), line.end(), word.begin(), word.end(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
            }) != line.end();
        out += mentionsCode ? code.replacingMatches(line, "<redacted>") : std::string(line);
        if (end < text.size())
            out += '\n';
        start = end + 1;
    }
    return out;
}

// Secrets that stand in the text in a known form: quoted parameter values, JSON members,
// authorization headers, command-line options, "name: value" and "name = value" settings,
// signed addresses, webhooks, one-time codes and keys of well-known shapes.
std::string maskSecretForms(std::string text) {
    static const std::string names =
        "(?:access_token|token|api[_-]?key|key|secret|password|passwd|pwd)";
    static const Regex doubleQuoted("(?i)(" + names + ")=\"[^\"\\n]+\"");
    static const Regex singleQuoted("(?i)(" + names + ")='[^'\\n]+'");
    static const Regex authorization(
        "(?i)(authorization:[ \\t]*(?:bearer|basic|token|digest)[ \\t]+)[^\\s\"']+");
    static const Regex bearer("(?i)(\\bbearer[ \\t]+)[A-Za-z0-9._~+/=\\-]{8,}");
    static const Regex option("(?i)(--(?:[a-z0-9]+[-_])*(?:access[-_]token|token|api[-_]?key|key|"
                              "secret|password|passwd|pwd)[ \\t]+)(?:\"[^\"\\n]*\"|'[^'\\n]*'|"
                              "[^\\s\"'\\-][^\\s\"']*)");
    static const Regex setting("(?i)((?:access_token|token|api[_-]?key|secret|password|passwd|pwd)"
                               "[ \\t]*:[ \\t]*)(?:\"[^\"\\n]+\"|'[^'\\n]+'|[^\\s\"']+)");
    // A JSON member, or a Python dictionary's item, whose name ends in a secret's name:
    // "api_key": "…", {'device_code': '…'}; the value may stand on the next line.
    static const std::string memberName =
        "([\"'](?:[a-z0-9]+[-_])*(?:access[-_]?token|token|api[-_]?key|key|secret|password|"
        "passwd|pwd|device[-_]code|user[-_]code)[\"']\\s*:\\s*";
    static const Regex jsonMember("(?i)" + memberName + "\")(?:[^\"\\\\\\n]|\\\\.)+\"");
    static const Regex pythonMember("(?i)" + memberName + "')(?:[^'\\\\\\n]|\\\\.)+'");
    // "password = hunter2": blanks before the "=" (a bare "name=" is a parameter, above).
    static const Regex spacedAssignment(
        "(?i)(\\b(?:(?:[a-z0-9]+[-_])*(?:access[-_]?token|token|api[-_]?key|secret|password|"
        "passwd|pwd)|(?:[a-z0-9]+[-_])+key)[ \\t]+=[ "
        "\\t]*)(?:\"[^\"\\n]*\"|'[^'\\n]*'|[^\\s\"'&]+)");
    // Signed cloud addresses (S3, Google Cloud Storage; CloudFront's "Signature" and Azure's
    // "sig" as query parameters) and the device flow's codes as parameters.
    static const Regex signedParameter(
        "(?i)\\b(x-(?:amz|goog)-(?:signature|credential)|device_code|user_code)=[^&\\s\"']+");
    static const Regex signatureParameter("(?i)(?<=[?&])(signature|sig)=[^&\\s\"'#]+");
    // A chat webhook's address is its own secret.
    static const Regex webhook("(?i)(\\b(?:hooks\\.slack\\.com/(?:services|workflows|triggers)|"
                               "(?:(?:ptb|canary)\\.)?discord(?:app)?\\.com/api(?:/v[0-9]{1,2})?/"
                               "webhooks)/)[^\\s\"'<>?#]+");
    static const Regex oneTimeCode("(?i)(\\bone-time code:[ \\t]*)[A-Z0-9]{4}-[A-Z0-9]{4}\\b");
    // A device flow's code on its own: two groups of 4 or 5 capitals or digits joined by a
    // hyphen, standing alone (not a part of a longer hyphenated run, such as a UUID). Words and
    // names of that shape are left: the letters are consonants only (the code alphabet that
    // device flows use so that no code spells a word), or each group mixes letters and digits.
    static const Regex deviceCode(
        "(?<![A-Za-z0-9_\\-])(?:"
        "(?=[0-9]{0,5}-?[0-9]{0,5}[B-DF-HJ-NP-TV-XZ])[B-DF-HJ-NP-TV-XZ0-9]{4,5}-"
        "[B-DF-HJ-NP-TV-XZ0-9]{4,5}|"
        "(?=[A-Z]{0,4}[0-9])(?=[0-9]{0,4}[A-Z])[A-Z0-9]{4,5}-"
        "(?=[A-Z]{0,4}[0-9])(?=[0-9]{0,4}[A-Z])[A-Z0-9]{4,5})"
        "(?![A-Za-z0-9_\\-])");
    static const Regex knownKeys("\\b(?:sk-ant-[A-Za-z0-9_\\-]{8,}|sk-[A-Za-z0-9_\\-]{16,}|"
                                 "gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}|"
                                 "(?:AKIA|ASIA)[0-9A-Z]{16}|ntn_[A-Za-z0-9]{8,}|"
                                 "secret_[A-Za-z0-9]{32,}|"
                                 "xox[abposre]-[A-Za-z0-9\\-]{10,}|xapp-[A-Za-z0-9\\-]{10,})");
    text = jsonMember.replacingMatches(text, "$1<redacted>\"");
    text = pythonMember.replacingMatches(text, "$1<redacted>'");
    text = doubleQuoted.replacingMatches(text, "$1=\"<redacted>\"");
    text = singleQuoted.replacingMatches(text, "$1='<redacted>'");
    text = authorization.replacingMatches(text, "$1<redacted>");
    text = bearer.replacingMatches(text, "$1<redacted>");
    text = option.replacingMatches(text, "$1<redacted>");
    text = setting.replacingMatches(text, "$1<redacted>");
    text = spacedAssignment.replacingMatches(text, "$1<redacted>");
    text = signedParameter.replacingMatches(text, "$1=<redacted>");
    text = signatureParameter.replacingMatches(text, "$1=<redacted>");
    text = webhook.replacingMatches(text, "$1<redacted>");
    text = oneTimeCode.replacingMatches(text, "$1<redacted>");
    text = deviceCode.replacingMatches(text, "<redacted>");
    text = maskCodesOnCodeLines(std::move(text));
    return knownKeys.replacingMatches(text, "<redacted>");
}

} // namespace

std::string redactPrivateText(std::string_view text, std::string_view userName,
                              const std::vector<std::string>& homeFolders) {
    // The match starts at "://" after a scheme (letters first, at most 32 characters), so that
    // long runs of letters cost linear time; the scheme itself stays. A password may hold "@"
    // and "/": with a password present, the credentials run to the last "@" before white space
    // (at most 256 characters on).
    static const Regex urlPassword("(?<=[a-zA-Z][a-zA-Z0-9+.\\-]{0,31})://[^/@\\s:]*:\\S{0,256}@");
    static const Regex urlCredentials("(?<=[a-zA-Z][a-zA-Z0-9+.\\-]{0,31})://[^/@\\s]+@");
    static const Regex secretParameter(
        "(?i)(access_token|token|api[_-]?key|key|secret|password|passwd|pwd)=[^&\\s\"']+");

    // An e-mail address: a local part of at most 64 characters, "@", and a domain of labels
    // ending in a top-level name of letters. Bounded runs keep the match linear in the text.
    static const Regex emailAddress("(?<![A-Za-z0-9._%+\\-])[A-Za-z0-9._%+\\-]{1,64}@"
                                    "(?:[A-Za-z0-9\\-]{1,63}\\.){1,8}[A-Za-z]{2,24}\\b");

    std::string result = maskHomeFolders(std::string(text), homeFolders);
    // Credentials in URLs go before e-mail addresses, which they resemble ("u:p@host").
    result = urlPassword.replacingMatches(result, "://");
    result = urlCredentials.replacingMatches(result, "://");
    result = emailAddress.replacingMatches(result, "<email>");
    result = maskUserName(result, userName);
    result = secretParameter.replacingMatches(result, "$1=<redacted>");
    return maskSecretForms(std::move(result));
}

std::string maskUserHomeFolders(std::string_view text, std::string_view userName,
                                const std::vector<std::string>& homeFolders) {
    std::string result(text);
    if (!userName.empty()) {
        const std::string name(userName);
        result = replacingAll(std::move(result), "/Users/" + name + "/", "/Users/~/");
        result = replacingAll(std::move(result), "/home/" + name + "/", "/home/~/");
    }
    return maskWholeHomeFolders(std::move(result), homeFolders);
}

std::string redactPrivateText(std::string_view text, std::string_view userName) {
    return redactPrivateText(text, userName, runningHomeFolders());
}

std::string truncatedWithEllipsis(std::string_view text, std::size_t limit) {
    // Only the kept characters are walked, however long the text.
    const auto kept = graphemePrefixBytes(text, limit);
    if (!kept)
        return std::string(text);
    // Through ICU's strings, so that invalid bytes in the kept part become U+FFFD.
    return icutext::toUTF8(icutext::unicode(text.substr(0, *kept))) + "…";
}

std::string redactedExcerpt(const std::vector<std::string>& lines, std::size_t limit,
                            std::string_view userName,
                            const std::vector<std::string>& homeFolders) {
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return !trimmedSpacesAndTabs(line).empty();
    });
    const std::vector<std::string> kept(first, lines.end());
    return truncatedWithEllipsis(redactPrivateText(joined(kept, "\n"), userName, homeFolders),
                                 limit);
}

std::string redactedExcerpt(const std::vector<std::string>& lines, std::size_t limit,
                            std::string_view userName) {
    return redactedExcerpt(lines, limit, userName, runningHomeFolders());
}

const std::string& runningUserName() {
    // Never destroyed: a worker thread may still read it while the program's statics go.
    static const std::string& name = *new std::string([] {
        if (auto account = LiveAccountRecord().currentAccount())
            return account->name;
        for (const char* variable : {"USER", "LOGNAME"})
            if (const char* value = std::getenv(variable); value && *value)
                return std::string(value);
        return std::string();
    }());
    return name;
}

const std::vector<std::string>& runningHomeFolders() {
    // Never destroyed, as above.
    static const std::vector<std::string>& folders = *new std::vector<std::string>([] {
        std::vector<std::string> result;
        auto add = [&](const std::string& folder) {
            const auto path = normalHomeFolder(folder);
            if (!path.empty() && std::find(result.begin(), result.end(), path) == result.end())
                result.push_back(path);
        };
        add(currentHomeDirectory().string());
        std::vector<char> buffer(
            static_cast<std::size_t>(accountLookupBufferSize(sysconf(_SC_GETPW_R_SIZE_MAX))), 0);
        struct passwd record {};
        struct passwd* found = nullptr;
        if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            add(found->pw_dir);
        return result;
    }());
    return folders;
}

} // namespace qrvn
