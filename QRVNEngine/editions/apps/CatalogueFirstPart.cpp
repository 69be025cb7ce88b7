// The catalogue's first part: nine categories whose apps install by Homebrew or by a direct
// download from their maker. One row per app holds everything both routes need; addresses come
// from the default-address table by slug.
//
// Bundle identifiers are kept as each maker ships them, some of which look wrong at first sight
// ("net.sourceforge.grandperspectiv" is cut short by the maker; ChatGPT's app carries
// "com.openai.codex"). No install step trusts them: the installer checks the signing team.

#include "editions/apps/Catalogue.h"

#include "services/DefaultAddresses.h"

namespace qrvn {
namespace {

using Kind = DownloadableApp::Feed::Kind;
using FileKind = DownloadableApp::FileKind;

// Shares its name with the struct in the extras source; both sit in unnamed namespaces, so the two
// definitions don't clash.
struct CategoryRow {
    // Matched by text against AppRow::category in firstPart(), which also compares it with the
    // literal "notes" to place the project. Renaming an id means changing those places too.
    const char* id;
    const char* title;
    const char* description;
};

// The nine categories in display order; "notes" starts with the knowledgebase project.
constexpr std::array<CategoryRow, 9> kCategories{{
    {"browsers", "Web browsers",
     "Get an alternative to Safari, the web browser that comes with your Mac."},
    {"office", "Word, Excel and PowerPoint files",
     "You don't need Microsoft Office when you use these free apps."},
    {"messaging", "Messaging",
     "Chat and call with people on any phone or computer, not only Apple devices."},
    {"media", "Video and music", "Play video and audio that QuickTime and Apple Music can't open."},
    {"remove_apps", "Free up storage and remove apps",
     "See what fills your disk, and remove apps completely."},
    {"ai_assistants", "AI desktop apps",
     "More powerful than AI in a web browser. Free plans need an account."},
    {"editors", "Editors", "For plain text or Markdown (AI's preferred document format)."},
    {"notes", "Knowledgebase",
     "A knowledgebase (PKM, personal knowledge manager, or \"second brain\") keeps your notes as "
     "Markdown files that link together."},
    {"gmail", "Gmail as an app", "Use an app instead of a web browser for Gmail."},
}};

// Where the line comes from when the table gives none.
enum class LineSource { table, none, obsidianCaption, tolariaCaption };

// The feed settings that differ between apps; downloadRecord() adds the rest. Rows fill it by
// position, so VLC writes {Kind::sparkle(), false, true} to reach the third member while leaving
// `hostSet` off.
struct FeedRow {
    Kind kind;
    // While this is false, the feed's download host stays empty even if the address table has one
    // for the slug.
    bool hostSet = false; // downloadHost from the address table
    bool upgradesPlainHTTP = false;
};

// Rows are filled by position, and many neighbouring members are plain text pointers, so swapping
// two of them would still compile and mix up the data. The members with defaults come last, which
// lets most rows leave them out.
struct AppRow {
    const char* category;
    const char* slug;
    const char* name;
    const char* line; // nullptr: see `lineSource`
    PriceLabel price;
    const char* group; // nullptr: none
    // Pellum and Avec have none, which leaves their `brew` empty and a direct download as their
    // one install route.
    const char* cask;  // nullptr: no Homebrew package
    // Also the switch between two ways of building the download record: a null value makes
    // catalogueApp() use Pellum's own record. Where it is set, the two identifiers below must be
    // set as well, since downloadRecord() reads them without a check.
    const char* bundleName;
    const char* bundleIdentifier;
    const char* teamIdentifier;
    std::optional<FeedRow> feed;
    FileKind fileKind;
    LineSource lineSource = LineSource::table;
    // The last member, so a row that sets it must also spell out `lineSource`, as AppCleaner does
    // with LineSource::table before {15, 6}.
    MacOSVersion minimumMacOS{15, 0};
};

// The rows sit in a function-local static, so the calls that make the feed kinds run on first use
// rather than at program start. Order matters within a category, where it becomes the entry order;
// the order of rows from different categories has no effect.
const std::vector<AppRow>& appRows() {
    using P = PriceLabel;
    static const std::vector<AppRow> rows{
        {"browsers", "brave", "Brave", "Blocks ads and trackers.", P::free, "Blocks ads for you",
         "brave-browser", "Brave Browser.app", "com.brave.Browser", "KL8N8XSYF4", std::nullopt,
         FileKind::dmg},
        {"browsers", "orion", "Orion", "Blocks ads, and runs many Chrome and Firefox extensions.",
         P::free, "Blocks ads for you", "orion", "Orion.app", "com.kagi.kagimacOS", "TFVG979488",
         FeedRow{Kind::sparkle(), true}, FileKind::zip},
        {"browsers", "duckduckgo", "DuckDuckGo",
         "Blocks trackers and clears your history with one button.", P::free,
         "Keeps your browsing private", "duckduckgo", "DuckDuckGo.app",
         "com.duckduckgo.macos.browser", "HKE973VLUW", std::nullopt, FileKind::dmg},
        {"browsers", "firefox", "Firefox",
         "Made by the non-profit Mozilla, with strong privacy settings.", P::free,
         "Keeps your browsing private", "firefox", "Firefox.app", "org.mozilla.firefox",
         "43AQ936H96", std::nullopt, FileKind::dmg},
        {"browsers", "google-chrome", "Google Chrome", nullptr, P::free, "Google's browser",
         "google-chrome", "Google Chrome.app", "com.google.Chrome", "EQHXZ8M8AV", std::nullopt,
         FileKind::dmg, LineSource::none},
        {"office", "libreoffice", "LibreOffice",
         "A full office suite that opens and saves Word, Excel and PowerPoint files.", P::free,
         nullptr, "libreoffice", "LibreOffice.app", "org.libreoffice.script", "7P5S3ZLCN7",
         FeedRow{Kind::versionFolders("mac/aarch64/LibreOffice_{v}_MacOS_aarch64.dmg")},
         FileKind::dmg},
        {"office", "onlyoffice", "ONLYOFFICE",
         "Looks like Microsoft Office and keeps Office layouts close to the original.", P::free,
         nullptr, "onlyoffice", "ONLYOFFICE.app", "asc.onlyoffice.ONLYOFFICE", "2WH24U26GJ",
         std::nullopt, FileKind::dmg},
        {"messaging", "signal", "Signal", "Private messages and calls, encrypted from end to end.",
         P::free, nullptr, "signal", "Signal.app", "org.whispersystems.signal-desktop",
         "U68MSDN6DR", FeedRow{Kind::electronYAML("mac-arm64"), true}, FileKind::zip},
        {"messaging", "telegram", "Telegram",
         "Messages, large groups and channels, on all your devices.", P::free, nullptr, "telegram",
         "Telegram.app", "ru.keepcoder.Telegram", "6N38VWS5BX", std::nullopt, FileKind::dmg},
        {"messaging", "whatsapp", "WhatsApp", "Chat and call your WhatsApp contacts from your Mac.",
         P::free, nullptr, "whatsapp", "WhatsApp.app", "net.whatsapp.WhatsApp", "57T9237FN3",
         std::nullopt, FileKind::dmg},
        {"messaging", "discord", "Discord",
         "Voice, video and text chat with friends and communities.", P::freePlan, nullptr,
         "discord", "Discord.app", "com.hnc.Discord", "53Q6R32WPB", std::nullopt, FileKind::dmg},
        {"media", "vlc", "VLC", "Plays almost any video or audio file.", P::free, nullptr, "vlc",
         "VLC.app", "org.videolan.vlc", "75GAHG3SZQ", FeedRow{Kind::sparkle(), false, true},
         FileKind::dmg},
        {"media", "iina", "IINA", "A video player made for the Mac that plays almost any format.",
         P::free, nullptr, "iina", "IINA.app", "com.colliderli.iina", "67CQ77V27R",
         FeedRow{Kind::sparkle()}, FileKind::dmg},
        {"media", "spotify", "Spotify", "Stream music and podcasts. The free plan plays ads.",
         P::freePlan, nullptr, "spotify", "Spotify.app", "com.spotify.client", "2FNC3A47ZF",
         std::nullopt, FileKind::dmg},
        // The maker cut the identifier short; kept as shipped.
        {"remove_apps", "grandperspective", "GrandPerspective",
         "Shows a map of your disk, so you can see what takes up space.", P::free, nullptr,
         "grandperspective", "GrandPerspective.app", "net.sourceforge.grandperspectiv",
         "3Z75QZGN66", std::nullopt, FileKind::dmg},
        // Offered from macOS 15.6; its download record keeps 15.0.
        {"remove_apps",
         "appcleaner",
         "AppCleaner",
         "Drag an app to remove an app completely.",
         P::free,
         nullptr,
         "appcleaner",
         "AppCleaner.app",
         "net.freemacsoft.AppCleaner",
         "X85ZX835W9",
         FeedRow{Kind::sparkle()},
         FileKind::zip,
         LineSource::table,
         {15, 6}},
        {"ai_assistants", "claude", "Claude", "Anthropic's AI assistant, as a Mac app.",
         P::freePlan, nullptr, "claude", "Claude.app", "com.anthropic.claudefordesktop",
         "Q6L2SF6YDW", FeedRow{Kind::releasesJSON(), true}, FileKind::zip},
        // The ChatGPT app ships under the identifier "com.openai.codex"; kept as shipped.
        {"ai_assistants", "chatgpt", "ChatGPT", "OpenAI's AI assistant, as a Mac app.", P::freePlan,
         nullptr, "chatgpt", "ChatGPT.app", "com.openai.codex", "2DC432GLL2", std::nullopt,
         FileKind::dmg},
        // "pellum" is completed from the editor's own record below.
        {"editors", "pellum", "Pellum", "A versatile editor for both plain text and Markdown.",
         P::free, "Write in Markdown", nullptr, nullptr, nullptr, nullptr, std::nullopt,
         FileKind::zip},
        {"editors", "typora", "Typora", "Shows formatting as you type. 15-day trial.", P::freeTrial,
         "Write in Markdown", "typora", "Typora.app", "abnerworks.Typora", "9HWK5273G4",
         std::nullopt, FileKind::dmg},
        {"editors", "coteditor", "CotEditor", "A fast plain-text editor made for the Mac.", P::free,
         "A better plain-text editor", "coteditor", "CotEditor.app", "com.coteditor.CotEditor",
         "HT3Z3A72WZ", FeedRow{Kind::sparkle()}, FileKind::dmg},
        {"editors", "bbedit", "BBEdit",
         "A powerful text editor. Free to keep using after a 30-day trial.", P::freePlan,
         "A better plain-text editor", "bbedit", "BBEdit.app", "com.barebones.bbedit", "W52GZAXT98",
         FeedRow{Kind::barebonesPlist()}, FileKind::dmg},
        {"notes", "obsidian", "Obsidian", nullptr, P::free, nullptr, "obsidian", "Obsidian.app",
         "md.obsidian", "6JSW4SJWN9", FeedRow{Kind::githubLatestRelease(".dmg")}, FileKind::dmg,
         LineSource::obsidianCaption},
        {"notes", "tolaria", "Tolaria", nullptr, P::free, nullptr, "tolaria", "Tolaria.app",
         "club.refactoring.tolaria", "D84V3C272P",
         FeedRow{Kind::githubLatestRelease("_macOS_Silicon.dmg")}, FileKind::dmg,
         LineSource::tolariaCaption},
        {"gmail", "thunderbird", "Thunderbird",
         "Mozilla's mail app, for Gmail and any other email account.", P::free, nullptr,
         "thunderbird", "Thunderbird.app", "org.mozilla.thunderbird", "43AQ936H96", std::nullopt,
         FileKind::dmg},
        {"gmail", "avec", "Avec", "An email app with AI built in. Gmail accounts only.", P::free,
         nullptr, nullptr, "Avec.app", "inc.net.avec.desktop", "Q6B3H3Y4JY", std::nullopt,
         FileKind::dmg},
        {"gmail", "spark", "Spark", "Sorts your inbox, for Gmail and other accounts.", P::freePlan,
         nullptr, "readdle-spark", "Spark Desktop.app", "com.readdle.SparkDesktop", "3L68KQB4HG",
         FeedRow{Kind::sparkle()}, FileKind::dmg},
        {"gmail", "mimestream", "Mimestream",
         "Made only for Gmail, with Gmail's labels and features. 14-day trial, then $49.99 a "
         "year.",
         P::freeTrial, nullptr, "mimestream", "Mimestream.app", "com.mimestream.Mimestream",
         "P2759L65T8", FeedRow{Kind::sparkle()}, FileKind::dmg},
    };
    return rows;
}

// Keeps a null pointer from reaching the std::string constructor, where it would be undefined.
// Null becomes an absent value, while an empty text would still count as present.
std::optional<std::string> optionalText(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// Combines the row's identity data with the addresses found for its slug. Call it only for a row
// with a bundle name, bundle identifier and team identifier; catalogueApp() ensures this by
// testing the bundle name, which is null together with the other two in the Pellum row.
DownloadableApp downloadRecord(const AppRow& row, const CatalogueAppAddresses& addresses) {
    DownloadableApp app;
    app.slug = row.slug;
    app.displayName = row.name;
    app.bundleName = row.bundleName;
    app.bundleIdentifier = row.bundleIdentifier;
    app.downloadURL = addresses.download;
    app.teamIdentifier = row.teamIdentifier;
    // A fixed 15.0 rather than the row's own minimum. A stricter limit such as AppCleaner's 15.6
    // is carried by CatalogueApp::minimumMacOS alone.
    app.minimumMacOSMajor = 15;
    app.minimumMacOSMinor = 0;
    // Without a feed row, `feed` stays unset and the record relies on the addresses from the
    // table. With one, the row's flags are translated: Signal's `hostSet` takes the host from the
    // table, while IINA's default of false leaves the host empty and plain HTTP addresses as they
    // are.
    if (row.feed)
        app.feed = DownloadableApp::Feed{
            .kind = row.feed->kind,
            .downloadHost = row.feed->hostSet ? addresses.downloadHost : std::nullopt,
            .readsItemDetails = true,
            .upgradesPlainHTTP = row.feed->upgradesPlainHTTP,
        };
    app.fileKind = row.fileKind;
    app.downloadURLByMacOSMajor = addresses.downloadByMacOSMajor;
    // These three settings are the same for every record built here. Pellum's record doesn't pass
    // through this function, so a change here leaves it as it is.
    app.retriesNotarizationCheck = true;
    app.assessesBeforeRequirement = true;
    app.retriesDroppedDownload = true;
    return app;
}

// Joins a table row with its addresses and picks the sources of its line, download record and
// package. `command` and `terminalHint` stay empty, as these entries are described by their app
// bundles.
CatalogueApp catalogueApp(const AppRow& row) {
    const auto& table = DefaultAddresses::shared().catalogueApps;
    // Looked up with find() so that a slug absent from the table is no error: the entry is then
    // built with default, unfilled addresses. The slug must therefore match the table's key
    // exactly. For Pellum, only the page is taken from the result.
    const auto found = table.find(row.slug);
    const CatalogueAppAddresses addresses =
        found == table.end() ? CatalogueAppAddresses{} : found->second;

    CatalogueApp app{.slug = row.slug,
                     .name = row.name,
                     .price = row.price,
                     .group = optionalText(row.group),
                     .minimumMacOS = row.minimumMacOS,
                     .page = addresses.page};
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when LineSource gains a value.
    switch (row.lineSource) {
    case LineSource::table:
        // The row's line must not be null in this case, since the assignment would build a
        // std::string from it. A row without a line has to name one of the other sources, as
        // Google Chrome, Obsidian and Tolaria do.
        app.line = row.line;
        break;
    case LineSource::none:
        break;
    case LineSource::obsidianCaption:
        // Taken from the remedy so that the catalogue and the remedy show the same sentence, with
        // one place to edit it. The Tolaria case below works the same way.
        app.line = SetupRemediation::installObsidian().caption();
        break;
    case LineSource::tolariaCaption:
        app.line = SetupRemediation::installTolaria().caption();
        break;
    }
    if (row.bundleName) {
        app.download = downloadRecord(row, addresses);
        app.bundleNames = {row.bundleName};
    } else { // the maker's own editor
        // Any row without a bundle name ends up here and gets Pellum's download record, whatever
        // its slug says. A new app therefore needs a bundle name in its row.
        app.download = DownloadableApp::pellum();
        // Reads the name from the record assigned just above, so that line must come first. The
        // name of the bundle is then kept in one place, the editor's own record.
        app.bundleNames = {app.download->bundleName};
    }
    // Has to follow the branch above, which fills the bundle names used here. The token may differ
    // from the slug: Spark has slug "spark" and token "readdle-spark", so its Homebrew remedy is
    // keyed "brew:readdle-spark".
    if (row.cask)
        app.brew = BrewPackage{.token = row.cask,
                               .kind = BrewPackage::Kind::cask,
                               .displayName = row.name,
                               .bundleNames = app.bundleNames,
                               .command = std::nullopt};
    return app;
}

} // namespace

// Walks the categories in display order and, for each, picks its apps out of the full row table.
// An app whose category text matches no id is left out without any error.
const std::vector<CatalogueCategory>& CatalogueCategory::firstPart() {
    // Built by a lambda called on the spot, once, with the language guarding the first call
    // against other threads. The address table is read during that call, so later changes to it
    // would not reach the finished list.
    static const std::vector<CatalogueCategory> categories = [] {
        std::vector<CatalogueCategory> list;
        for (const auto& row : kCategories) {
            CatalogueCategory category{.id = row.id,
                                       .title = row.title,
                                       .description = row.description,
                                       .isFirstPart = true};
            // Done before the app rows are added, so the project is the first entry. The "notes"
            // category ends up with three entries: the knowledgebase project, Obsidian and
            // Tolaria.
            if (category.id == "notes")
                category.entries.push_back(CatalogueEntry::project(ProjectTemplate::knowledgebase));
            for (const auto& app : appRows())
                if (category.id == app.category)
                    category.entries.push_back(CatalogueEntry::app(catalogueApp(app)));
            // Moved to avoid copying all the entries; `category` isn't used again before the loop
            // makes a new one.
            list.push_back(std::move(category));
        }
        return list;
    }();
    return categories;
}

} // namespace qrvn
