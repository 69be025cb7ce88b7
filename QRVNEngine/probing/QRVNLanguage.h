#pragma once
// The programming languages that the languages step offers, with their texts. The remedies that
// install a chosen set of them are in model/QRVNLanguageRemediations.h.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

enum class QRVNLanguage { python, node, java, ruby, rust };

template <> struct RawValues<QRVNLanguage> {
    using E = QRVNLanguage;
    static constexpr std::array<std::pair<E, std::string_view>, 5> table{{
        {E::python, "python"},
        {E::node, "node"},
        {E::java, "java"},
        {E::ruby, "ruby"},
        {E::rust, "rust"},
    }};
};

// Every language, in case order.
const std::array<QRVNLanguage, 5>& allLanguages();

// "Python", "JavaScript (Node)", …
std::string_view displayName(QRVNLanguage language);
// What the language is good for, shown beside its name.
std::string_view blurb(QRVNLanguage language);
// Whether the first language's display name sorts before the second's (plain text order):
// Java, JavaScript (Node), Python, Ruby, Rust.
bool displayNameOrder(QRVNLanguage first, QRVNLanguage second);

} // namespace qrvn
