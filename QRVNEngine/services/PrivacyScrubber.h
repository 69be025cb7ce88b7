#pragma once
// Scrubs diagnostic text before it is shown or sent: home folders in paths, the user name,
// credentials inside URLs and the values of key, token and password parameters. Pure functions
// that never fail; lengths count user-perceived characters (grapheme clusters), not bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// The scrubbed text, replacements applied in this order, each to the result of the one before:
// 1. home folders: every folder directly under /Users/ or /home/ ("/Users/alice/" becomes
//    "/Users/~/", "/home/alice/" becomes "/home/~/"; also a name holding spaces, and a folder
//    at the end of the text, before white space, a quotation mark or another sign that ends a
//    path, such as ":" or ";": "/Users/~"), then each of `homeFolders` wherever the whole folder
//    stands in the text (it becomes "~");
// 2. user names and passwords in URLs are dropped ("https://u:p@host" becomes "https://host";
//    a password may hold "@" and "/");
// 3. e-mail addresses ("ann@example.com") become "<email>", then the user name as a whole
//    word, in any letter case, becomes "<user>" (only when it has more than two characters; it
//    is matched literally), also where "_" joins it to more of a name ("alice_dev" becomes
//    "<user>_dev");
// 4. the values of access_token, token, api_key, key, secret, password, passwd and pwd
//    parameters (also at the end of longer names) become "<redacted>", quoted values too
//    (KEY="…" becomes KEY="<redacted>");
// 5. the credentials of "Authorization: Bearer …" (and Basic, Token, Digest) and of a bare
//    "Bearer …", of options such as "--token …" and "--password …", of settings such as
//    "token: …", of JSON members and Python dictionary items ("api_key": "…", {'token': '…'},
//    the value also on the next line), of signed addresses (X-Amz-Signature=…, a query's
//    Signature=… and sig=…), of Slack and Discord webhooks, device codes ("WDJB-MJHT", on a line
//    that mentions a code, or alone in a shape no word has), and keys of well-known shapes
//    (sk-…, sk-ant-…, ghp_…, github_pat_…, AKIA…, ntn_…, secret_…, xoxb-…) become "<redacted>".
std::string redactPrivateText(std::string_view text, std::string_view userName,
                              const std::vector<std::string>& homeFolders);
// As above, with the home folders of the account that runs the application.
std::string redactPrivateText(std::string_view text, std::string_view userName);

// The lines from the first one that holds more than blanks and tabs, joined with line feeds and
// scrubbed; when longer than `limit` characters, its first `limit` characters and "…".
std::string redactedExcerpt(const std::vector<std::string>& lines, std::size_t limit,
                            std::string_view userName, const std::vector<std::string>& homeFolders);
// As above, with the home folders of the account that runs the application.
std::string redactedExcerpt(const std::vector<std::string>& lines, std::size_t limit,
                            std::string_view userName);

// The text with only the home folders of `userName` masked (the rule of telemetry's property
// values): every "/Users/<userName>/" becomes "/Users/~/" and every "/home/<userName>/"
// "/home/~/" (exact, case-sensitive; other users' folders stay), then each of `homeFolders`
// standing whole in the text becomes "~" as in `redactPrivateText`. An empty user name masks
// only `homeFolders`.
std::string maskUserHomeFolders(std::string_view text, std::string_view userName,
                                const std::vector<std::string>& homeFolders);

// The first `limit` characters of the text followed by "…" when it is longer; else the text.
std::string truncatedWithEllipsis(std::string_view text, std::size_t limit);

// The short user name of the account that runs the application (empty when it cannot be read).
// Read once.
const std::string& runningUserName();
// The home folders of the account that runs the application: $HOME and the account record's
// home folder, when they differ. Read once.
const std::vector<std::string>& runningHomeFolders();

} // namespace qrvn
