#pragma once
// The edition's own flags in the user defaults: whether the user consented to usage reporting
// ("<userDefaultsPrefix>.consented") and whether the satisfaction card was answered
// ("<userDefaultsPrefix>.nps_submitted"). The prefix is that of the configuration in force.

#include "services/KeyValueStoring.h"

#include <string>

namespace qrvn::ConsentFlags {

std::string consentedKey();
std::string satisfactionSubmittedKey();

bool hasConsented(const KeyValueStoring& store);
void recordConsent(KeyValueStoring& store);

bool satisfactionSubmitted(const KeyValueStoring& store);
void recordSatisfactionSubmitted(KeyValueStoring& store);

} // namespace qrvn::ConsentFlags
