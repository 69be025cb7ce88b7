#pragma once
// The age of Homebrew's downloaded package index (the ".jws.json" files in the user's cache
// folder): whether it is due for a refresh, and the age in words. Reads the disk afresh on every
// call, changes nothing and never fails.

#include "services/FileSystemOperating.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <variant>

namespace qrvn {

struct HomebrewIndexFreshness {
    struct Verdict {
        // The youngest index file is a day old or older.
        struct Stale {
            double age = 0; // seconds
            bool operator==(const Stale&) const = default;
        };
        // The youngest index file is younger than a day (or dated in the future).
        struct Fresh {
            double age = 0; // seconds
            bool operator==(const Fresh&) const = default;
        };
        // No dated index file, but the index folder holds this many entries (more than 0).
        struct LayoutUnrecognized {
            int entries = 0;
            bool operator==(const LayoutUnrecognized&) const = default;
        };
        // No index file, and the index folder is empty or missing.
        struct NoIndexYet {
            bool operator==(const NoIndexYet&) const = default;
        };

        std::variant<Stale, Fresh, LayoutUnrecognized, NoIndexYet> value;

        static Verdict stale(double age) { return {Stale{age}}; }
        static Verdict fresh(double age) { return {Fresh{age}}; }
        static Verdict layoutUnrecognized(int entries) { return {LayoutUnrecognized{entries}}; }
        static Verdict noIndexYet() { return {NoIndexYet{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Verdict&) const = default;
    };

    // Relative to the home folder.
    static constexpr const char* indexFolder = "Library/Caches/Homebrew/api";
    static constexpr const char* internalIndexFolder = "Library/Caches/Homebrew/api/internal";
    static constexpr const char* indexFileSuffix = ".jws.json";
    static constexpr double freshnessLimit = 86'400; // seconds

    std::shared_ptr<FileSystemOperating> fs;

    // The verdict at `now`, from the youngest index file. A file whose attributes cannot be
    // read, or carry no modification date (the zero time point), is skipped.
    Verdict verdict(std::chrono::system_clock::time_point now) const;

    // The age in words: whole hours ("1 hour ago", "5 hours ago"), whole days from 48 hours on
    // ("2 days ago"). Expects a finite age; others are clamped to the nearest hour count.
    static std::string ageText(double seconds);
};

std::ostream& operator<<(std::ostream& os, const HomebrewIndexFreshness::Verdict& verdict);

} // namespace qrvn
