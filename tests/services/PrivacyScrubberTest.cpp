#include "services/PrivacyScrubber.h"

#include "support/Text.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

const std::vector<std::string> noHomeFolders;

TEST(RedactPrivateText, ScrubsPathsNamesCredentialsAndSecrets) {
    struct Case {
        std::string text;
        std::string userName;
        std::string expected;
    } cases[] = {
        // Home folders: every folder under /Users/ and /home/, before the user name is masked.
        {"/Users/alice/Library/Logs/x.log", "alice", "/Users/~/Library/Logs/x.log"},
        {"cp /Users/Shared/a /Users/bob/b", "alice", "cp /Users/~/a /Users/~/b"},
        {"/home/alice/.cache and /home/carol/x", "alice", "/home/~/.cache and /home/~/x"},
        {"/Users/alice", "alice", "/Users/~"},
        // The user name: whole words, any letter case, literally.
        {"Error: ALICE is not allowed; Alice too", "alice",
         "Error: <user> is not allowed; <user> too"},
        {"malice and alicebeth stay", "alice", "malice and alicebeth stay"},
        {"owner j.doe+x and jxdoe+x", "j.doe+x", "owner <user> and jxdoe+x"},
        {"al wrote to al", "al", "al wrote to al"},
        {"a wrote", "a", "a wrote"},
        {"chown x:staff", "", "chown x:staff"},
        // Credentials in URLs.
        {"https://alice:s3cret@github.com/repo.git", "alice", "https://github.com/repo.git"},
        {"git+ssh://deploy@host/x", "zed", "git+ssh://host/x"},
        {"https://github.com/a@b", "zed", "https://github.com/a@b"},
        {"see https://example.com/path", "zed", "see https://example.com/path"},
        // Secret parameters: name kept, value dropped up to &, blank or quote.
        {"?api_key=abc123&x=1", "zed", "?api_key=<redacted>&x=1"},
        {"API-KEY=abc Token=def", "zed", "API-KEY=<redacted> Token=<redacted>"},
        {"GITHUB_TOKEN=ghp_x1 done", "zed", "GITHUB_TOKEN=<redacted> done"},
        {"monkey=banana", "zed", "monkey=<redacted>"},
        {"access_token=a'b password=\"p\" pwd=q\"r", "zed",
         "access_token=<redacted>'b password=\"<redacted>\" pwd=<redacted>\"r"},
        {"secret= nothing", "zed", "secret= nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactPrivateText(c.text, c.userName, noHomeFolders), c.expected) << c.text;
}

TEST(RedactPrivateText, MasksTheSecretsThatUsedToSlipThrough) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        // Home folders at the end of the text, before white space, or with a space in the name.
        {"cd /Users/bob", "cd /Users/~"},
        {"cd /Users/bob && ls", "cd /Users/~ && ls"},
        {"/home/carol\nnext", "/home/~\nnext"},
        {"open /Users/Jane Doe/Library/x.log", "open /Users/~/Library/x.log"},
        {"open '/Users/Jane Doe'", "open '/Users/~'"},
        {"HOME=\"/Users/Jane Q Doe\" sh", "HOME=\"/Users/~\" sh"},
        // Passwords in URLs that hold "@" or "/".
        {"https://bob:p@ss@github.com/x.git", "https://github.com/x.git"},
        {"https://bob:pa/ss@github.com/x.git fetch", "https://github.com/x.git fetch"},
        {"git+https://bob:a@b/c@d@host/x", "git+https://host/x"},
        // Quoted values.
        {"API_KEY=\"abc def\"", "API_KEY=\"<redacted>\""},
        {"export GITHUB_TOKEN='t0k en'", "export GITHUB_TOKEN='<redacted>'"},
        {"MY_SECRET=\"s\" next=1", "MY_SECRET=\"<redacted>\" next=1"},
        // Headers, options and settings.
        {"Authorization: Bearer eyJhbGciOi.x-y_z", "Authorization: Bearer <redacted>"},
        {"authorization: token 12345", "authorization: token <redacted>"},
        {"curl -H 'Authorization: Basic dXNlcjpwdw=='",
         "curl -H 'Authorization: Basic <redacted>'"},
        {"bearer abcdefgh12345678", "bearer <redacted>"},
        {"gh auth login --token abc123 --hostname x",
         "gh auth login --token <redacted> --hostname x"},
        {"--api-key 'k e y' --password hunter2", "--api-key <redacted> --password <redacted>"},
        {"--with-token\n", "--with-token\n"},
        {"token: abc123", "token: <redacted>"},
        {"  github_token:   \"abc\"", "  github_token:   <redacted>"},
        {"Password:\nSorry, try again.", "Password:\nSorry, try again."},
        // Keys of well-known shapes, wherever they stand.
        {"key sk-ant-api03-AbCdEf_123-xyz in log", "key <redacted> in log"},
        {"use sk-proj-0123456789abcdefABCD now", "use <redacted> now"},
        {"(ghp_0123456789abcdefghijABCDEFGHIJklmnop)", "(<redacted>)"},
        {"github_pat_11ABCDEFG0123456789_abcdefghij", "<redacted>"},
        {"id AKIAIOSFODNN7EXAMPLE.", "id <redacted>."},
        // What only looks a little like them stays.
        {"task-runner-abcdefghijklmnopq and sk-short",
         "task-runner-abcdefghijklmnopq and sk-short"},
        {"tokens: 5, AKIA", "tokens: 5, AKIA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactPrivateText(c.text, "zed", noHomeFolders), c.expected) << c.text;
}

TEST(RedactPrivateText, MasksTheSecretsOfTheFailuresThisProgramMeets) {
    // Each secret goes; the rest of the line stays readable.
    struct Case {
        std::string text, userName, expected;
    } cases[] = {
        {R"({"api_key": "sk-live-1234", "model": "m"})", "zed",
         R"({"api_key": "<redacted>", "model": "m"})"},
        {R"("client_secret":"a\"b" next)", "zed", R"("client_secret":"<redacted>" next)"},
        {"password = hunter2 (from config)", "zed", "password = <redacted> (from config)"},
        {"aws_secret_access_key = 'wJalr XUtn' ok", "zed", "aws_secret_access_key = <redacted> ok"},
        {"GET https://b.s3.amazonaws.com/f?X-Amz-Algorithm=AWS4&X-Amz-Credential=AKID%2F2024%2Fus"
         "&X-Amz-Signature=9f86d081&X-Amz-SignedHeaders=host failed",
         "zed",
         "GET https://b.s3.amazonaws.com/f?X-Amz-Algorithm=AWS4&X-Amz-Credential=<redacted>"
         "&X-Amz-Signature=<redacted>&X-Amz-SignedHeaders=host failed"},
        {"post to https://hooks.slack.com/services/T0001/B0002/XXXXyyyy failed: 404", "zed",
         "post to https://hooks.slack.com/services/<redacted> failed: 404"},
        {"NOTION_API_KEY is ntn_1234567890abcdefghijABCDEFGHIJ here", "zed",
         "NOTION_API_KEY is <redacted> here"},
        {"slack: xoxb-123456789012-abcdefABCDEF and xoxp-1-2-3-abcdef0123", "zed",
         "slack: <redacted> and <redacted>"},
        {R"({"device_code":"3584d83530557fdd1f46af8289938c8ef79f9dc5","user_code":"WDJB-MJHT"})",
         "zed", R"({"device_code":"<redacted>","user_code":"<redacted>"})"},
        {"device_code=3584d835&grant_type=x", "zed", "device_code=<redacted>&grant_type=x"},
        {"! First copy your one-time code: 1A2B-3C4D", "zed",
         "! First copy your one-time code: <redacted>"},
        {"Error: alice_dev owns /opt/homebrew", "alice_dev", "Error: <user> owns /opt/homebrew"},
        // Near misses stay.
        {"secret= nothing; key = value; monkey = banana", "zed",
         "secret= nothing; key = value; monkey = banana"},
        {R"({"keyboard": "us", "tokens": 5})", "zed", R"({"keyboard": "us", "tokens": 5})"},
        {"see https://hooks.slack.com/ and ntn_short", "zed",
         "see https://hooks.slack.com/ and ntn_short"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactPrivateText(c.text, c.userName, noHomeFolders), c.expected) << c.text;
}

TEST(RedactPrivateText, MasksTheShapesInstallersAndAgentsPrint) {
    // Each secret goes; the rest of the line stays readable, and what only resembles one stays.
    struct Case {
        const char* name;
        std::string text, userName, expected;
    } cases[] = {
        {"a Python dictionary's item", "{'api_key': 'sk-live-1234', 'model': 'm'}", "zed",
         "{'api_key': '<redacted>', 'model': 'm'}"},
        {"a Python item whose value holds a quote", R"({'token': "it's", 'n': 1})", "zed",
         R"({'token': "<redacted>", 'n': 1})"},
        {"a JSON member over two lines",
         "{\n  \"api_key\":\n    \"abc123\",\n  \"model\": \"m\"\n}", "zed",
         "{\n  \"api_key\":\n    \"<redacted>\",\n  \"model\": \"m\"\n}"},
        {"a device code alone, of consonants", "Then enter WDJB-MJHT at github.com/login/device",
         "zed", "Then enter <redacted> at github.com/login/device"},
        {"a device code alone, letters and digits in each group", "enter 1A2B-3C4D to go on", "zed",
         "enter <redacted> to go on"},
        {"a device code on a line that mentions a code", "Your code is ABCD-EFGH.", "zed",
         "Your code is <redacted>."},
        {"words, names and numbers of a code's length",
         "READ-ONLY disk; GPT4-TURBO; HTTP-2; 2024-1218; E29B-41D4-A716; v1.2-BETA", "zed",
         "READ-ONLY disk; GPT4-TURBO; HTTP-2; 2024-1218; E29B-41D4-A716; v1.2-BETA"},
        {"a number on a line that mentions a code", "exit code 2024-0001", "zed",
         "exit code 2024-0001"},
        {"CloudFront's signature",
         "GET https://d1.cloudfront.net/a.png?Expires=1700000000&Signature=abc~DEF-g__&"
         "Key-Pair-Id=APKAEXAMPLE failed",
         "zed",
         "GET https://d1.cloudfront.net/a.png?Expires=1700000000&Signature=<redacted>&"
         "Key-Pair-Id=APKAEXAMPLE failed"},
        {"Azure's shared access signature",
         "https://acct.blob.core.windows.net/c/b?sv=2022-11-02&sp=r&sig=AbC%2Bd%3D done", "zed",
         "https://acct.blob.core.windows.net/c/b?sv=2022-11-02&sp=r&sig=<redacted> done"},
        {"a signature outside a query", "signature=valid, ?design=flat", "zed",
         "signature=valid, ?design=flat"},
        {"a Discord webhook",
         "POST https://discord.com/api/webhooks/123456789012345678/AbCd-Ef_gh returned 401", "zed",
         "POST https://discord.com/api/webhooks/<redacted> returned 401"},
        {"an older Discord webhook", "https://discordapp.com/api/v10/webhooks/1/x?wait=true", "zed",
         "https://discordapp.com/api/v10/webhooks/<redacted>?wait=true"},
        {"Notion's keys, the older and a short newer one",
         "NOTION is secret_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdefg or ntn_12345abcde ok", "zed",
         "NOTION is <redacted> or <redacted> ok"},
        {"names that only start like Notion's keys", "ntn_short and secret_key_base", "zed",
         "ntn_short and secret_key_base"},
        {"another account's name holding the user's",
         "Error: alice_dev owns /opt/homebrew; chown dev_alice:staff", "alice",
         "Error: <user>_dev owns /opt/homebrew; chown dev_<user>:staff"},
        {"that account's home folder goes whole",
         "ls /Users/alice_dev/x; HOME=/Users/alice_dev:", "alice", "ls /Users/~/x; HOME=/Users/~:"},
        {"other words that hold the user's name", "malice, alice2 and alicebeth", "alice",
         "malice, alice2 and alicebeth"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactPrivateText(c.text, c.userName, noHomeFolders), c.expected) << c.name;
}

TEST(RedactedExcerpt, MasksAJSONSecretMemberSplitBetweenLines) {
    EXPECT_EQ(redactedExcerpt({"{", "  \"client_secret\":", "    \"s3cr3t\"", "}"}, 200, "zed",
                              noHomeFolders),
              "{\n  \"client_secret\":\n    \"<redacted>\"\n}");
}

TEST(RedactPrivateText, TheUserNameInCredentialsIsMaskedBeforeTheCredentialsGo) {
    EXPECT_EQ(redactPrivateText("https://alice@host/x?token=t", "alice", noHomeFolders),
              "https://host/x?token=<redacted>");
}

TEST(RedactPrivateText, MasksEmailAddressesButNotCredentialsOrPlainAtSigns) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"write to ann@example.com, please", "write to <email>, please"},
        {"<Ann.Lee+mac@mail.example.co.uk>", "<<email>>"},
        {"mailto:ann@example.com", "mailto:<email>"},
        // The user's own address is masked whole, not turned into "<user>@…".
        {"alice@example.org", "<email>"},
        // URL credentials go first, so the address part is not mistaken for one.
        {"https://bob:s3cret@github.com/x", "https://github.com/x"},
        // An "@" without a domain name ending in letters is no address.
        {"npm i @scope/pkg and a@b and x@host.42", "npm i @scope/pkg and a@b and x@host.42"},
        {"ann@example.com/Users/alex/x", "<email>/Users/~/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactPrivateText(c.text, "alice", noHomeFolders), c.expected) << c.text;
}

TEST(RedactPrivateText, MasksTheGivenHomeFoldersWhereverTheyLive) {
    const std::vector<std::string> homes{"/var/lib/jdoe/", "/srv/people/j doe"};
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"open /var/lib/jdoe/notes.txt", "open ~/notes.txt"},
        {"HOME=/var/lib/jdoe", "HOME=~"},
        {"PATH=/var/lib/jdoe/bin:/usr/bin", "PATH=~/bin:/usr/bin"},
        {"cd '/srv/people/j doe'", "cd '~'"},
        {"/VAR/LIB/JDOE/x", "~/x"},
        // Another folder that only starts like the home folder is left to the other rules.
        {"/var/lib/jdoe2/x and /var/lib/jdoe.bak", "/var/lib/jdoe2/x and /var/lib/<user>.bak"},
        // Under /Users/ and /home/ the folder mask comes first.
        {"/home/jdoe/x", "/home/~/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactPrivateText(c.text, "jdoe", homes), c.expected) << c.text;
}

TEST(RedactPrivateText, IgnoresHomeFoldersThatAreNoFolderBelowTheRoot) {
    EXPECT_EQ(redactPrivateText("/usr/bin and relative/x", "", {"/", "", "relative"}),
              "/usr/bin and relative/x");
}

TEST(RedactPrivateText, MasksTheHomeFolderOfTheRunningAccountByDefault) {
    ASSERT_FALSE(runningHomeFolders().empty());
    for (const auto& home : runningHomeFolders()) {
        const auto scrubbed = redactPrivateText("log at " + home + "/x.log", "");
        EXPECT_FALSE(contains(scrubbed, home)) << scrubbed;
    }
}

TEST(RedactedExcerpt, SkipsLeadingBlankLinesScrubsAndCuts) {
    struct Case {
        std::vector<std::string> lines;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {{}, 10, ""},
        {{"", "  ", "\t"}, 10, ""},
        {{"", " \t", "first", "", "  ", "last"}, 100, "first\n\n  \nlast"},
        {{"/Users/alice/x"}, 100, "/Users/~/x"},
        // Exactly at the limit: whole; one longer: cut, and "…" makes it one longer than the limit.
        {{"0123456789"}, 10, "0123456789"},
        {{"0123456789A"}, 10, "0123456789…"},
        // Characters as the user sees them, not bytes.
        {{"ééééé👍🏽x"}, 6, "ééééé👍🏽…"},
        // The limit applies to the scrubbed text.
        {{"/Users/alexandra/"}, 9, "/Users/~/"},
    };
    for (const auto& c : cases) {
        const auto excerpt = redactedExcerpt(c.lines, c.limit, "alice", noHomeFolders);
        EXPECT_EQ(excerpt, c.expected);
        EXPECT_LE(graphemeCount(excerpt), c.limit + 1);
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
