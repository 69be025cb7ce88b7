#pragma once
// The route from a next-step answer to an offer; routes may nest (an audit, then another route).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace qrvn {

struct OfferRoute {
    // Show the offer with this identifier from the configuration's offer catalogue.
    struct Content {
        std::string offerID;
        bool operator==(const Content&) const = default;
    };
    // Run the audit, then follow the inner route when there is one.
    struct Audit {
        std::shared_ptr<const OfferRoute> then; // absent: no inner route (immutable, shared)
        bool operator==(const Audit& other) const;
    };
    struct GuidedHelpWTP {
        bool operator==(const GuidedHelpWTP&) const = default;
    };
    struct AICodingInterest {
        bool operator==(const AICodingInterest&) const = default;
    };

    std::variant<Content, Audit, GuidedHelpWTP, AICodingInterest> value;

    static OfferRoute content(std::string offerID) { return {Content{std::move(offerID)}}; }
    static OfferRoute audit(std::optional<OfferRoute> then = std::nullopt);
    static OfferRoute guidedHelpWTP() { return {GuidedHelpWTP{}}; }
    static OfferRoute aiCodingInterest() { return {AICodingInterest{}}; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const OfferRoute&) const = default;
};

} // namespace qrvn

template <> struct std::hash<qrvn::OfferRoute> {
    std::size_t operator()(const qrvn::OfferRoute& route) const noexcept;
};
