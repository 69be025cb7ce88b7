/*
 * Adds marked lines to a text file in two stages: a preview that works out the new text without
 * writing, and an apply step that makes sure a backup exists and then writes that text. The
 * preview carries the old text, the proposed text and an already-set flag from one stage to the
 * other. Backup names are chosen afresh in each stage. Failures to read the file, back it up or
 * save it are reported as distinct error cases.
 */
#include "services/FileAppendWriter.h"

#include "support/PlatformError.h"
#include "support/Text.h"

#include <cerrno>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

namespace qrvn {

FileAppendWriter::WriteError::WriteError(Case c, std::string description, std::string path,
                                         std::string underlying)
    : std::runtime_error(std::move(description)), case_(c), path_(std::move(path)),
      underlying_(std::move(underlying)) {}

FileAppendWriter::WriteError
FileAppendWriter::WriteError::backupFailed(const std::exception& underlying) {
    // The path stays empty here and for a failed write; only the unreadable-file case fills it in.
    return WriteError(Case::backupFailed,
                      std::string("Couldn't save a backup copy: ") + underlying.what(), {},
                      underlying.what());
}

FileAppendWriter::WriteError
FileAppendWriter::WriteError::writeFailed(const std::exception& underlying) {
    return WriteError(Case::writeFailed,
                      std::string("Couldn't save the file: ") + underlying.what(), {},
                      underlying.what());
}

FileAppendWriter::WriteError
FileAppendWriter::WriteError::existingFileUnreadable(std::string path,
                                                     const std::exception& underlying) {
    // The description is built first because the path is moved away in the return statement.
    std::string description =
        path + " couldn't be read, so it was left as it is. Nothing was changed or backed up.";
    return WriteError(Case::existingFileUnreadable, std::move(description), std::move(path),
                      underlying.what());
}

namespace {

enum class NameUse { free, backup, other };

// What stands at a backup's name, the item itself (a link is not followed).
NameUse nameUse(const FileSystemOperating& fs, const std::filesystem::path& name) {
    try {
        return fs.attributesOfItem(name.string()).type == FileType::regular ? NameUse::backup
                                                                            : NameUse::other;
    } catch (const PlatformError& error) {
        // Only ENOENT proves that a name is free. Any other error, such as a denied look-up,
        // counts as taken.
        return error.code() == ENOENT ? NameUse::free : NameUse::other;
    } catch (const std::exception&) {
        return NameUse::other;
    }
}

struct BackupName {
    std::filesystem::path path;
    bool exists = false; // an earlier backup stands there
};

// The earlier backup when one of the names holds it, else the first free name; none when every
// name is taken by something else.
std::optional<BackupName> chooseBackupName(const FileSystemOperating& fs,
                                           const std::filesystem::path& file) {
    std::optional<BackupName> firstFree;
    for (int i = 0; i < FileAppendWriter::backupNameCount; ++i) {
        // The first round adds no number: ".zshrc" gives ".zshrc.bak", then ".zshrc.bak.1", and so
        // on.
        auto name = file.parent_path() /
                    (file.filename().string() + ".bak" + (i ? "." + std::to_string(i) : ""));
        const NameUse use = nameUse(fs, name);
        // An earlier backup wins even over a free name before it: with ".bak" free and ".bak.1" a
        // regular file, ".bak.1" is returned. That is why all the names may have to be looked at
        // before a free one is used.
        if (use == NameUse::backup)
            return BackupName{std::move(name), true};
        if (use == NameUse::free && !firstFree)
            firstFree = BackupName{std::move(name), false};
    }
    return firstFree;
}

} // namespace

std::filesystem::path FileAppendWriter::backupPath() const {
    if (auto chosen = chooseBackupName(*fs, target))
        return chosen->path;
    // Reached when every name is taken. This name is only for showing; the apply step chooses
    // again and refuses to go on.
    return target.parent_path() / (target.filename().string() + ".bak");
}

bool activeLinesContainAny(std::string_view text, const std::vector<std::string>& needles) {
    for (const auto& rawLine : splitLines(text)) {
        // Trimming comes first so that an indented "#" line is skipped as well. A "#" later in a
        // line doesn't hide the text after it.
        const auto line = trimmedSpacesAndTabs(rawLine);
        if (hasPrefix(line, "#"))
            continue;
        for (const auto& needle : needles)
            if (contains(line, needle))
                return true;
    }
    return false;
}

std::string dayStamp(std::chrono::system_clock::time_point date) {
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    // The day is that of the local time zone, and the _r form fills our own struct instead of one
    // shared between threads.
    localtime_r(&t, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return buffer;
}

bool FileAppendWriter::containsActiveLine(const std::vector<std::string>& needles) const {
    if (!fs->fileExists(target.string()))
        return false;
    try {
        return activeLinesContainAny(fs->readString(target), needles);
    } catch (const std::exception&) {
        // False therefore also covers a file that couldn't be read; the preview throws in that
        // case instead.
        return false;
    }
}

void FileAppendWriter::apply(const DiffPreview& preview) const {
    if (preview.alreadySet)
        return;
    // Chosen again now: the name shown in the preview may have been taken since.
    const auto backup = chooseBackupName(*fs, preview.path);
    if (!backup)
        throw WriteError::backupFailed(std::runtime_error(
            "every name for it beside " + preview.path.string() +
            " is taken by a link, a folder or another item, so the file was left as it is."));
    // An existing backup is never overwritten, so it keeps its older contents rather than those
    // from just before this change.
    if (!backup->exists) {
        try {
            // The backup is as private as the file it copies, from its first byte on.
            unsigned mode = 0600;
            // No value means that nothing was read, which differs from an empty file. Only then
            // does the previewed text stand in; for a file that didn't exist yet it is empty, and
            // so is the backup.
            std::optional<std::vector<std::uint8_t>> bytes;
            if (fs->fileExists(preview.path.string())) {
                try {
                    const auto attributes = fs->attributesOfItem(preview.path.string());
                    if (attributes.type == FileType::regular)
                        mode = attributes.posixPermissions;
                } catch (const std::exception&) {
                    // The mode stays 0600: unknown permissions give the most private backup.
                }
                try {
                    bytes = fs->readData(preview.path);
                } catch (const std::exception&) {
                    // The text already read (below) makes the backup instead.
                }
            }
            if (!bytes)
                bytes.emplace(preview.originalContents.begin(), preview.originalContents.end());
            // Created exclusively: an item that appeared at the name meanwhile (a dangling link
            // too) fails the backup, and the file is not changed.
            fs->createFile(*bytes, backup->path, mode);
        } catch (const std::exception& error) {
            // Leaving here skips the write below, so the file is not changed without a backup.
            throw WriteError::backupFailed(error);
        }
    }
    try {
        // This writes the whole text worked out by the preview, not an addition to what is on disk
        // now.
        fs->writeString(preview.proposedContents, preview.path, true);
    } catch (const std::exception& error) {
        throw WriteError::writeFailed(error);
    }
}

FileAppendWriter::DiffPreview
FileAppendWriter::preview(const std::vector<std::string>& lines, const std::string& markerLabel,
                          const std::function<bool(const std::string& text)>& isSet,
                          std::chrono::system_clock::time_point date) const {
    const bool existed = fs->fileExists(target.string());
    std::string old;
    if (existed) {
        try {
            old = fs->readString(target);
        } catch (const std::exception& error) {
            // Going on with empty text would propose a file holding only the new lines, and
            // applying that would lose the old contents.
            throw WriteError::existingFileUnreadable(target.string(), error);
        }
    }
    // The proposed text starts out equal to the old, so an already-set preview shows no change.
    DiffPreview preview{target, backupPath(), old, old, {}, false, !existed};
    if (isSet(old)) {
        preview.alreadySet = true;
        return preview;
    }
    // Without a marker function the label becomes a "#" comment, so files with another comment
    // syntax need one set.
    preview.linesAdded.push_back(markerComment ? markerComment(markerLabel, date)
                                               : "# " + markerLabel);
    preview.linesAdded.insert(preview.linesAdded.end(), lines.begin(), lines.end());
    // One blank line parts old text from new: "a" gets two newlines, "a\n" gets one, "a\n\n" none.
    // With label "m" and line "b", "a\n" becomes "a\n\n# m\nb\n".
    std::string separator;
    if (old.empty() || hasSuffix(old, "\n\n"))
        separator = "";
    else if (hasSuffix(old, "\n"))
        separator = "\n";
    else
        separator = "\n\n";
    preview.proposedContents = old + separator + joined(preview.linesAdded, "\n") + "\n";
    return preview;
}

FileAppendWriter::DiffPreview
FileAppendWriter::appendLine(const std::string& line, const std::string& markerLabel,
                             const std::string& needle, bool activeLinesOnly,
                             std::optional<std::chrono::system_clock::time_point> date) const {
    // With activeLinesOnly off, a mention in a commented-out line also counts as set.
    auto isSet = [&](const std::string& text) {
        return activeLinesOnly ? activeLinesContainAny(text, {needle}) : contains(text, needle);
    };
    auto result =
        preview({line}, markerLabel, isSet, date.value_or(std::chrono::system_clock::now()));
    // Does nothing when the needle was found. A repeated call stays harmless only if the added
    // line or its marker contains the needle; otherwise each call appends again.
    apply(result);
    return result;
}

} // namespace qrvn
