#pragma once
// The texts of the diagnoses that every edition shares: Command Line Tools, Homebrew, Warp and
// Java. Carried by every product configuration; fields replaceable one by one.

#include <string>

namespace qrvn {

struct SharedDomainCopy {
    struct State {
        std::string headline; // the one-line finding
        std::string detail;   // the paragraph under it
        bool operator==(const State&) const = default;
    };

    State cltReady;
    State cltFixable;
    State cltNotAdmin;
    State homebrewReady;
    State homebrewFixable;
    State homebrewNotAdmin;
    State warpReady;
    State warpFixable;
    State javaReady;
    State javaAbsent;
    State javaLegacyOnly;
    State javaHomeUnset;

    // The default texts, which every edition keeps ("default" is a keyword). Built once.
    static const SharedDomainCopy& standard();

    bool operator==(const SharedDomainCopy&) const = default;
};

} // namespace qrvn
