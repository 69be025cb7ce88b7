// The catalogue's second part: the terminal category and seven extra categories. Homebrew alone
// installs these apps (no direct download, no maker's page), so their rows exist only while
// Homebrew works. Two are command-line tools, found by their command instead of a bundle.

#include "editions/apps/Catalogue.h"

namespace qrvn {
namespace {

// Plain pointers to string literals let both tables below be constexpr; category() turns them into
// the std::string members of a CatalogueCategory. The pointers must not be null, because building
// a std::string from a null pointer is undefined.
struct CategoryRow {
    // Also the join key: category() collects the kApps rows whose `category` text equals this id.
    // Renaming it here but not in kApps leaves the category without entries, and nothing reports
    // the mismatch.
    const char* id;
    const char* title;
    const char* description;
};

constexpr CategoryRow kTerminal{
    "terminal", "Upgrade your terminal",
    "A terminal application gives you access to the Mac command line. Upgrade your terminal for "
    "the ultimate control of your Mac."};

// extras() walks this array from top to bottom, so the row order is the order of the stages. Keep
// the count equal to the number of rows: one that is too large still compiles and pads the table
// with null pointers.
constexpr std::array<CategoryRow, 7> kExtras{{
    {"video_tools", "Download and convert video",
     "Tools that save videos from websites and convert video and audio files. You use them by "
     "typing commands in Terminal. An AI assistant can help once they are installed."},
    {"archives", "Open archive files",
     "Your Mac opens .zip archives on its own. These apps open other kinds of compressed files."},
    {"windows", "Arrange and switch windows",
     "Your Mac can tile windows. These apps add keyboard shortcuts for arranging them, and a "
     "preview of every window when you switch."},
    {"menu_bar", "Handy helpers in the menu bar",
     "Small tools that sit in the menu bar at the top of your screen."},
    {"phone_transfer", "Send files to your phone",
     "AirDrop works only with Apple devices. This app sends files between your Mac and any phone "
     "or computer on the same Wi-Fi."},
    {"pdf", "Read and mark up PDFs",
     "Preview, which comes with your Mac, opens PDFs. These apps add more ways to read, mark up "
     "and edit them."},
    {"image_video", "Edit images and video",
     "Photos, which comes with your Mac, makes simple edits. These apps do much more with images "
     "and video."},
}};

// One app, flattened so that casks and formulae fit the same table. `kind` decides which of the
// last two columns catalogueApp() reads; the unused one is nullptr.
struct AppRow {
    const char* category;
    const char* slug;
    const char* name;
    const char* line;
    PriceLabel price;
    const char* group; // nullptr: none
    BrewPackage::Kind kind;
    // Homebrew's name for the package, which may differ from the slug: HandBrake has slug
    // "handbrake" but token "handbrake-app". The slug identifies the app in the catalogue, the
    // token identifies it to Homebrew, so the two can't be swapped.
    const char* token;
    // Must be set on a cask row, since the cask branch of catalogueApp() builds a std::string from
    // it without a null check.
    const char* bundleName;   // casks only
    const char* terminalHint; // formulae only; their command is the token
};

constexpr auto cask = BrewPackage::Kind::cask;
constexpr auto formula = BrewPackage::Kind::formula;
using P = PriceLabel;

// Rows of one category keep their order here when they become entries. Rows that share a group
// must stay next to each other, as the three "Images" rows and then the two "Video" rows do,
// because a group is a sub-heading over neighbouring apps.
constexpr std::array<AppRow, 22> kApps{{
    {"terminal", "warp", "Warp", "A modern terminal with AI built in.", P::freePlan, nullptr, cask,
     "warp", "Warp.app", nullptr},
    {"terminal", "ghostty", "Ghostty", "A fast terminal that looks and feels like a Mac app.",
     P::free, nullptr, cask, "ghostty", "Ghostty.app", nullptr},
    {"terminal", "iterm2", "iTerm2", "A popular traditional-style terminal.", P::free, nullptr,
     cask, "iterm2", "iTerm.app", nullptr},
    {"video_tools", "yt-dlp", "yt-dlp", "Saves videos from YouTube and many other sites.", P::free,
     nullptr, formula, "yt-dlp", nullptr,
     "yt-dlp saves videos from YouTube and many other sites. Type yt-dlp, a space and the video's "
     "web address, then press Return."},
    {"video_tools", "ffmpeg", "ffmpeg", "Converts video and audio between almost any formats.",
     P::free, nullptr, formula, "ffmpeg", nullptr,
     "ffmpeg converts video and audio between formats. Type ffmpeg -h and press Return to see how "
     "to use it."},
    {"archives", "the-unarchiver", "The Unarchiver",
     "Opens RAR, 7z and dozens of other archive formats.", P::free, nullptr, cask, "the-unarchiver",
     "The Unarchiver.app", nullptr},
    {"archives", "keka", "Keka",
     "Opens and creates archives, including 7z and password-protected ones.", P::free, nullptr,
     cask, "keka", "Keka.app", nullptr},
    {"windows", "rectangle", "Rectangle",
     "Snaps windows to halves, thirds and corners with keyboard shortcuts.", P::free, nullptr, cask,
     "rectangle", "Rectangle.app", nullptr},
    {"windows", "alt-tab", "AltTab", "Shows every open window when you switch, not only every app.",
     P::free, nullptr, cask, "alt-tab", "AltTab.app", nullptr},
    {"menu_bar", "maccy", "Maccy", "Keeps a history of what you copy, so you can paste it again.",
     P::free, nullptr, cask, "maccy", "Maccy.app", nullptr},
    {"menu_bar", "stats", "Stats", "Shows your Mac's processor, memory, battery and network use.",
     P::free, nullptr, cask, "stats", "Stats.app", nullptr},
    {"menu_bar", "keepingyouawake", "KeepingYouAwake",
     "Stops your Mac from going to sleep, with one click.", P::free, nullptr, cask,
     "keepingyouawake", "KeepingYouAwake.app", nullptr},
    {"menu_bar", "hiddenbar", "Hidden Bar", "Hides the menu-bar icons you don't need to see.",
     P::free, nullptr, cask, "hiddenbar", "Hidden Bar.app", nullptr},
    {"menu_bar", "bartender", "Bartender", "Organizes and hides menu-bar icons, with more options.",
     P::freeTrial, nullptr, cask, "bartender", "Bartender 7.app", nullptr},
    {"phone_transfer", "localsend", "LocalSend",
     "Sends files and photos to Android, Windows and Apple devices nearby. No account needed.",
     P::free, nullptr, cask, "localsend", "LocalSend.app", nullptr},
    {"pdf", "skim", "Skim",
     "Made for reading and taking notes on long PDFs, like papers and books.", P::free, nullptr,
     cask, "skim", "Skim.app", nullptr},
    {"pdf", "pdf-expert", "PDF Expert", "Edits the text and images in a PDF, and fills in forms.",
     P::freeTrial, nullptr, cask, "pdf-expert", "PDF Expert.app", nullptr},
    {"image_video", "gimp", "GIMP", "Edits photos and images with layers, like Photoshop.", P::free,
     "Images", cask, "gimp", "GIMP.app", nullptr},
    {"image_video", "inkscape", "Inkscape",
     "Draws logos, diagrams and illustrations that scale to any size.", P::free, "Images", cask,
     "inkscape", "Inkscape.app", nullptr},
    {"image_video", "canva", "Canva",
     "Makes social posts, flyers and slides from ready-made designs. Needs an account.",
     P::freePlan, "Images", cask, "canva", "Canva.app", nullptr},
    {"image_video", "handbrake", "HandBrake",
     "Shrinks and converts video files to play on any device.", P::free, "Video", cask,
     "handbrake-app", "HandBrake.app", nullptr},
    {"image_video", "obs", "OBS", "Records your screen and streams video live.", P::free, "Video",
     cask, "obs", "OBS.app", nullptr},
}};

// Expands a table row into a full catalogue entry. `download` and `page` stay empty and
// `minimumMacOS` keeps its default of 15.0. For example, the "ffmpeg" row yields command "ffmpeg",
// no bundle names and a formula package, while "keka" yields bundle name "Keka.app", no command
// and a cask package.
CatalogueApp catalogueApp(const AppRow& row) {
    CatalogueApp app{.slug = row.slug, .name = row.name, .line = row.line, .price = row.price};
    // The check is needed because assigning a null pointer to an optional string would build a
    // std::string from null. Without a group the optional stays empty.
    if (row.group)
        app.group = row.group;
    if (row.kind == BrewPackage::Kind::cask) {
        app.bundleNames = {row.bundleName};
    } else {
        // Taking the token as the command works only for a formula whose executable has the same
        // name, as with yt-dlp and ffmpeg. A formula that installs a differently named command
        // would need a column of its own.
        app.command = row.token;
        app.terminalHint = row.terminalHint;
    }
    // Built after the branch above, because it takes over the bundle names and the command set
    // there. The package and the catalogue entry therefore describe an installed app in the same
    // way.
    app.brew = BrewPackage{.token = row.token,
                           .kind = row.kind,
                           .displayName = row.name,
                           .bundleNames = app.bundleNames,
                           .command = app.command};
    return app;
}

CatalogueCategory category(const CategoryRow& row) {
    CatalogueCategory category{
        .id = row.id, .title = row.title, .description = row.description, .isFirstPart = false};
    // Scans the whole app table for each category, which is cheap at this size and runs once per
    // category. `category.id` is a std::string, so the comparison is by characters; comparing the
    // two raw pointers would compare addresses instead.
    for (const auto& app : kApps)
        if (category.id == app.category)
            category.entries.push_back(CatalogueEntry::app(catalogueApp(app)));
    return category;
}

} // namespace

const CatalogueCategory& CatalogueCategory::terminals() {
    // The language runs this initialization once, even when several threads make the first call
    // together. The object lives until the program ends, so callers may keep the reference.
    static const CatalogueCategory terminal = category(kTerminal);
    return terminal;
}

const std::vector<CatalogueCategory>& CatalogueCategory::extras() {
    // The lambda is called on the spot, so the list is filled completely before the const static
    // exists. It never grows afterwards, which keeps references to its elements valid.
    static const std::vector<CatalogueCategory> categories = [] {
        std::vector<CatalogueCategory> list;
        for (const auto& row : kExtras)
            list.push_back(category(row));
        return list;
    }();
    return categories;
}

} // namespace qrvn
