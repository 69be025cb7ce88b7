#pragma once
// An edition's disk readiness settings and the verdict they give for the measured free space.

#include "support/RawValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace qrvn {

enum class DiskVerdict { ok, low, critical, unmeasured };

// What set the required space: the run's worst case with headroom, or the floor that Apple's
// Command Line Tools installer needs.
enum class DiskLimit { footprint, commandLineTools };

template <> struct RawValues<DiskVerdict> {
    static constexpr std::array<std::pair<DiskVerdict, std::string_view>, 4> table{{
        {DiskVerdict::ok, "ok"},
        {DiskVerdict::low, "low"},
        {DiskVerdict::critical, "critical"},
        {DiskVerdict::unmeasured, "unmeasured"},
    }};
};

template <> struct RawValues<DiskLimit> {
    static constexpr std::array<std::pair<DiskLimit, std::string_view>, 2> table{{
        {DiskLimit::footprint, "footprint"},
        {DiskLimit::commandLineTools, "command_line_tools"},
    }};
};

struct DiskReadinessResult {
    DiskVerdict verdict = DiskVerdict::unmeasured;
    std::optional<std::int64_t> availableBytes; // absent when the free space was not readable
    std::int64_t worstCaseBytes = 0;
    std::int64_t headroomBytes = 0; // worst case with headroom, minus the worst case
    DiskLimit limit = DiskLimit::footprint;
    std::optional<std::int64_t> requiredBytes;

    // True for `low` and `critical`.
    bool needsWarning() const;
    bool operator==(const DiskReadinessResult&) const = default;
};

struct DiskReadinessConfig {
    // Free space that Apple's Command Line Tools installer needs (12 GB).
    static constexpr std::int64_t commandLineToolsFloorBytes = 12'000'000'000;

    std::int64_t worstCaseInstallBytes = 0; // the most the run can add if everything is installed
    double headroomFraction = 0;            // extra margin (0.25 is 25 %); negative counts as 0
    std::int64_t criticalFreeBytes = 0;     // below this the Mac is almost full

    // The worst case times (1 + headroom), rounded up to whole bytes.
    std::int64_t worstCaseWithHeadroom() const;

    // `commandLineToolsPending`: this run will still install the Command Line Tools.
    DiskReadinessResult evaluate(std::optional<std::int64_t> availableBytes,
                                 bool commandLineToolsPending) const;
};

} // namespace qrvn
