/*
 * Reads and writes two yes/no flags in the store the caller passes in. Keys are rebuilt on each
 * call, so flags saved under another prefix aren't found. Recording only ever writes true; nothing
 * here withdraws an answer.
 */
#include "model/ConsentFlags.h"

#include "model/ProductConfig.h"

namespace qrvn::ConsentFlags {

std::string consentedKey() {
    return ProductConfig::current().userDefaultsPrefix + ".consented";
}

std::string satisfactionSubmittedKey() {
    return ProductConfig::current().userDefaultsPrefix + ".nps_submitted";
}

bool hasConsented(const KeyValueStoring& store) {
    return store.boolean(consentedKey());
}

void recordConsent(KeyValueStoring& store) {
    store.set(KeyValue(true), consentedKey());
}

bool satisfactionSubmitted(const KeyValueStoring& store) {
    return store.boolean(satisfactionSubmittedKey());
}

void recordSatisfactionSubmitted(KeyValueStoring& store) {
    store.set(KeyValue(true), satisfactionSubmittedKey());
}

} // namespace qrvn::ConsentFlags
