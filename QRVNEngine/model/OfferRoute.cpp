/*
 * Compares and hashes routes by content through the whole nesting, so separately built but equal
 * chains match and share a hash.
 */
#include "model/OfferRoute.h"

namespace qrvn {

bool OfferRoute::Audit::operator==(const Audit& other) const {
    if (!then || !other.then)
        return !then && !other.then;
    return *then == *other.then;
}

OfferRoute OfferRoute::audit(std::optional<OfferRoute> then) {
    return {Audit{then ? std::make_shared<const OfferRoute>(std::move(*then)) : nullptr}};
}

} // namespace qrvn

std::size_t std::hash<qrvn::OfferRoute>::operator()(const qrvn::OfferRoute& route) const noexcept {
    std::size_t seed = route.value.index();
    if (const auto* content = route.as<qrvn::OfferRoute::Content>())
        seed = seed * 31 + std::hash<std::string>()(content->offerID);
    // Adding 1 keeps an inner route that hashes to 0 apart from none. An audit alone gives 31; one
    // leading to guidedHelpWTP gives 31 + (2 + 1) = 34.
    if (const auto* audit = route.as<qrvn::OfferRoute::Audit>())
        seed = seed * 31 + (audit->then ? (*this)(*audit->then) + 1 : 0);
    return seed;
}
