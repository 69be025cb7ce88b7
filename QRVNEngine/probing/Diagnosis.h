#pragma once
// The verdict of the Java diagnosis. A JDK of major version 21 or more is modern.

#include "probing/JDKInfo.h"

#include <ostream>
#include <string>
#include <variant>

namespace qrvn {

struct Diagnosis {
    // The case types carry a "Case" suffix: the design's case names, which start with a capital,
    // are the static constructors below.

    // A modern JDK exists but JAVA_HOME names none; the JDK to point it at.
    struct D2_HomeUnsetCase {
        JDKInfo detectedJDK;
        bool operator==(const D2_HomeUnsetCase&) const = default;
    };
    // Only legacy JDKs; the newest of them.
    struct D3_LegacyOnlyCase {
        JDKInfo detectedJDK;
        bool operator==(const D3_LegacyOnlyCase&) const = default;
    };
    // JAVA_HOME names a modern JDK; that JDK.
    struct D4_ModernHomeSetCase {
        JDKInfo detectedJDK;
        bool operator==(const D4_ModernHomeSetCase&) const = default;
    };
    // The JDK folder has entries but no JDK could be made out of them.
    struct UnknownCase {
        std::string reason;
        bool operator==(const UnknownCase&) const = default;
    };
    struct D1_NoJDKCase {
        bool operator==(const D1_NoJDKCase&) const = default;
    };
    // Nothing to report (only the inert profile says so).
    struct NoErrorsFoundCase {
        bool operator==(const NoErrorsFoundCase&) const = default;
    };

    std::variant<D2_HomeUnsetCase, D3_LegacyOnlyCase, D4_ModernHomeSetCase, UnknownCase,
                 D1_NoJDKCase, NoErrorsFoundCase>
        value;

    static Diagnosis D2_HomeUnset(JDKInfo detectedJDK) {
        return {D2_HomeUnsetCase{std::move(detectedJDK)}};
    }
    static Diagnosis D3_LegacyOnly(JDKInfo detectedJDK) {
        return {D3_LegacyOnlyCase{std::move(detectedJDK)}};
    }
    static Diagnosis D4_ModernHomeSet(JDKInfo detectedJDK) {
        return {D4_ModernHomeSetCase{std::move(detectedJDK)}};
    }
    static Diagnosis unknown(std::string reason) { return {UnknownCase{std::move(reason)}}; }
    static Diagnosis D1_NoJDK() { return {D1_NoJDKCase{}}; }
    static Diagnosis noErrorsFound() { return {NoErrorsFoundCase{}}; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const Diagnosis&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Diagnosis& diagnosis);

} // namespace qrvn
