#include "editions/ai/AIProductConfig.h"

namespace qrvn {

namespace {

const ProductConfig& aiConfiguration() {
    // Only the identifier is set so far; the edition's texts, stage plan, prober, verifier and
    // policy are still to be filled in here, and keep their defaults until then.
    static const ProductConfig config = [] {
        ProductConfig config;
        config.appID = "qrvn-ai";
        return config;
    }();
    return config;
}

} // namespace

ProductConfig ProductConfig::ai() {
    return aiConfiguration();
}

bool isAIEditionInForce() {
    return ProductConfig::current().appID == aiConfiguration().appID;
}

} // namespace qrvn
