#pragma once
// The evidence shown with a diagnosis: headed sections of lines and an optional note.

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

struct DiagnosisEvidence {
    struct Section {
        std::string heading;
        std::vector<std::string> rows;
        bool operator==(const Section&) const = default;
    };

    std::vector<Section> sections;
    std::optional<std::string> note;

    bool operator==(const DiagnosisEvidence&) const = default;
};

} // namespace qrvn
