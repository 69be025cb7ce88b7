/*
 * Sorts what a user typed into an accepted package name or a rejection with the sentence to show.
 * The text is split into words, a leading brew and the command words after it are dropped, and the
 * one word left is tested for typical mistakes before it is accepted. The predicates build on each
 * other: characters make name parts, and name parts make bare or tap-qualified names. Case is
 * folded only to recognise command words, so a package name with capitals is rejected rather than
 * corrected.
 */
#include "model/UserPackageInput.h"

#include "support/Text.h"

#include <ostream>
#include <vector>

namespace qrvn {

namespace {

// Only a single plain character counts: a letter or digit carrying a combining mark is no
// name character.
bool isSingleCharacterIn(std::string_view character, char low, char high) {
    // The size test comes first because an empty view has no character to index. A character of
    // more than one byte, such as "é", fails.
    return character.size() == 1 && character[0] >= low && character[0] <= high;
}

bool isSegmentCharacter(std::string_view character) {
    return UserPackageInput::isNameStart(character) || character == "-" || character == "." ||
           character == "_";
}

// Narrower than a name segment: "-" and "_" are refused, so "node@22-beta" is no versioned name.
bool isVersionCharacter(std::string_view character) {
    return isSingleCharacterIn(character, 'a', 'z') || isSingleCharacterIn(character, '0', '9') ||
           character == ".";
}

// Not empty, starts with a name start, only segment characters.
bool isNamePart(std::string_view text) {
    const auto characters = graphemeClusters(text);
    // The emptiness test guards front() and is needed anyway, because isNameSegment passes an
    // empty text. The first-character test turns away "-x" and ".git".
    return !characters.empty() && UserPackageInput::isNameStart(characters.front()) &&
           UserPackageInput::isNameSegment(text);
}

// A package part of a tap-qualified name, with or without a version.
bool isPackagePart(std::string_view text) {
    if (!contains(text, "@"))
        return isNamePart(text);
    const auto pieces = splitAtCharacter(text, "@", true);
    return pieces.size() == 2 && isNamePart(pieces[0]) && UserPackageInput::isVersionedName(text);
}

// The slash alone picks the grammar, so a word with one slash fails instead of being tried as a
// bare name.
bool isValidName(std::string_view word) {
    return contains(word, "/") ? UserPackageInput::isTapQualifiedName(word)
                               : UserPackageInput::isBareName(word);
}

std::string commandWordMessage(const std::string& word) {
    return word + " is a Homebrew command, not a package. Type just the package name.";
}

} // namespace

const std::set<std::string>& UserPackageInput::homebrewCommandWords() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Entries must be lower case, because validate looks up lowercased words.
    static const std::set<std::string> words{
        "install",   "reinstall", "uninstall",  "remove",   "rm",      "upgrade", "update",
        "outdated",  "cleanup",   "autoremove", "search",   "info",    "list",    "ls",
        "home",      "desc",      "uses",       "deps",     "which",   "doctor",  "config",
        "analytics", "bundle",    "fetch",      "log",      "missing", "options", "style",
        "test",      "pin",       "unpin",      "link",     "unlink",  "tap",     "untap",
        "services",  "cask",      "formula",    "commands", "help",
    };
    return words;
}

const std::set<std::string>& UserPackageInput::formulaKindWords() {
    static const std::set<std::string> words{"cask", "formula"};
    return words;
}

bool UserPackageInput::isNameStart(std::string_view character) {
    return isSingleCharacterIn(character, 'a', 'z') || isSingleCharacterIn(character, '0', '9');
}

bool UserPackageInput::isNameSegment(std::string_view text) {
    for (const auto& character : graphemeClusters(text))
        if (!isSegmentCharacter(character))
            return false;
    return true;
}

// The text before the "@" is not judged here, so a caller that needs a whole name also runs
// isNamePart on it.
bool UserPackageInput::isVersionedName(std::string_view text) {
    const auto parts = splitAtCharacter(text, "@", true);
    if (parts.size() != 2 || parts[1].empty())
        return false;
    // A version of letters alone, as in "node@latest", fails for want of a digit.
    bool hasDigit = false;
    for (const auto& character : graphemeClusters(parts[1])) {
        if (!isVersionCharacter(character))
            return false;
        hasDigit = hasDigit || isSingleCharacterIn(character, '0', '9');
    }
    return hasDigit;
}

bool UserPackageInput::isBareName(std::string_view text) {
    if (!contains(text, "@"))
        return isNamePart(text);
    const auto parts = splitAtCharacter(text, "@", true);
    return parts.size() == 2 && isNamePart(parts[0]) && isVersionedName(text);
}

bool UserPackageInput::isTapQualifiedName(std::string_view text) {
    const auto parts = splitAtCharacter(text, "/", true);
    return parts.size() == 3 && isNamePart(parts[0]) && isNamePart(parts[1]) &&
           isPackagePart(parts[2]);
}

UserPackageInput::Result UserPackageInput::validate(std::string_view text) {
    std::vector<std::string> words = splitWords(trimmed(text));

    InputForm form = InputForm::bare;
    bool installAsked = false;
    // For "brew install ripgrep" this branch drops brew, then install, and leaves ripgrep as the
    // single word, accepted with withBrewPrefix.
    if (!words.empty() && lowercased(words.front()) == "brew") {
        form = InputForm::withBrewPrefix;
        words.erase(words.begin());
        std::optional<std::string> lastDropped;
        while (!words.empty()) {
            const std::string word = lowercased(words.front());
            // An unfinished "inst" counts as install; "ins" is too short and is not dropped.
            const bool beginsInstall = graphemeCount(word) >= 4 && hasPrefix("install", word);
            if (!beginsInstall && !homebrewCommandWords().contains(word))
                break;
            installAsked = installAsked || beginsInstall;
            lastDropped = word;
            words.erase(words.begin());
        }
        // Every word after brew was a command, as in "brew upgrade", so the last one is named. A
        // bare "brew" drops no command and gets the request for a name below.
        if (lastDropped && words.empty())
            return Result::rejected(commandWordMessage(*lastDropped));
    } else if (words.size() == 1) {
        // Without brew only cask and formula are refused as command words; a lone "test" goes on
        // as a possible package name.
        const std::string word = lowercased(words.front());
        if (formulaKindWords().contains(word))
            return Result::rejected(commandWordMessage(word));
    }

    if (words.empty())
        return Result::rejected("Type the name of a package to install.");

    if (words.size() > 1) {
        const std::string& first = words.front();
        // "brew install node wget" suggests starting with node; without install, or with an
        // invalid first word, the plain sentence is used.
        if (installAsked && isValidName(first) && !hasPrefix(first, "-"))
            return Result::rejected("Type one package at a time. Start with " + first + ".");
        return Result::rejected("Type one package at a time.");
    }

    const std::string& word = words.front();
    // The order of these tests picks the message: a word like "--cask/x" is called an option, not
    // a path.
    if (hasPrefix(word, "-"))
        return Result::rejected(
            "That looks like an option, because it starts with a dash. Type just the name.");
    // Two valid parts, as in "homebrew/cask", are a tap. This must precede the next test, which
    // would call them a file path.
    const auto slashParts = splitAtCharacter(word, "/", true);
    if (slashParts.size() == 2 && isNamePart(slashParts[0]) && isNamePart(slashParts[1]))
        return Result::rejected("That looks like a tap (a collection of packages), not a package. "
                                "Type the package name, or owner/tap/package to install it from "
                                "that tap.");
    if (contains(word, "/") && !isTapQualifiedName(word))
        return Result::rejected(
            "That looks like a file path or a web address, not a package name.");
    // A word with a slash has passed isTapQualifiedName by now, so "homebrew/core/node@22" is
    // judged here by "22" alone.
    if (contains(word, "@") && !isVersionedName(word))
        return Result::rejected("That doesn't look like a package name. Package names look like "
                                "`ripgrep` or `node@22`.");
    if (isValidName(word))
        return Result::accepted(word, form);
    return Result::rejected("That doesn't look like a package name. Package names use lowercase "
                            "letters, numbers and hyphens.");
}

std::ostream& operator<<(std::ostream& os, const UserPackageInput::Result& result) {
    if (const auto* accepted = result.as<UserPackageInput::Result::Accepted>())
        return os << "accepted(" << accepted->name << ", " << accepted->form << ")";
    return os << "rejected(" << result.as<UserPackageInput::Result::Rejected>()->reason << ")";
}

} // namespace qrvn
