/*
 * Builds the screen texts for another Python manager from two fixed tables keyed by its name, plus
 * sentences that insert the name. copy needs an entry in both tables and gives nothing when either
 * lacks one, so a new owner has to be added to both. The tables and the article address are built
 * on first use and then kept for the life of the program.
 */
#include "model/CompetingOwnerCopy.h"

#include "services/DefaultAddresses.h"

#include <map>

namespace qrvn::CompetingOwnerCopy {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// The transparent std::less<> in Table lets find take a string_view without building a string.
const Table& openingLines() {
    static const Table table{
        {"conda", "This Mac has conda, a Python setup made for data science."},
        {"pyenv", "This Mac has pyenv, a tool for switching between several versions of Python."},
        {"asdf", "This Mac has asdf, a tool that manages versions of several languages, "
                 "including Python."},
        {"rye", "This Mac has rye, an older Python tool from the makers of uv. They no longer "
                "update it and now recommend uv."},
    };
    return table;
}

const Table& recommendations() {
    static const Table table{
        {"rye", "After Python is set up with uv, we recommend uninstalling rye, so only one tool "
                "manages Python."},
        {"pyenv", "After Python is set up with uv, we recommend uninstalling pyenv, so only one "
                  "tool manages Python."},
        {"asdf", "You may not need asdf for Python any more, but keep it if you use it for other "
                 "languages."},
        {"conda", "If you use conda for data science, keep it. It installs things beyond Python "
                  "that uv does not replace."},
    };
    return table;
}

const std::string& uninstallArticle() {
    // The path is appended as it is, with no slash put in between, so the join relies on how the
    // site root ends.
    static const std::string url = DefaultAddresses::shared().guideSiteRoot + "python/uninstall";
    return url;
}

} // namespace

std::optional<Copy> copy(std::string_view owner) {
    const auto opening = openingLines().find(owner);
    const auto recommendation = recommendations().find(owner);
    // Both iterators are checked here because both are dereferenced below.
    if (opening == openingLines().end() || recommendation == recommendations().end())
        return std::nullopt;
    const std::string name(owner);
    // The initialisers must keep the order in which Copy declares its fields. Only rye and pyenv
    // get the link, as theirs are the recommendations that advise uninstalling.
    return Copy{
        .owner = name,
        .headline = "Python on this Mac is managed by " + name,
        .openingLine = opening->second,
        .ownershipLine = "When you type python, the version from " + name +
                         " runs, because its settings load after this app's. This app won't "
                         "change or remove any of its settings.",
        .recommendation = recommendation->second,
        .uninstallLink = (name == "rye" || name == "pyenv")
                             ? std::optional<std::string>(uninstallArticle())
                             : std::nullopt,
    };
}

} // namespace qrvn::CompetingOwnerCopy
