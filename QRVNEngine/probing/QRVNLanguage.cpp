/*
 * Supplies the fixed texts shown for each language on offer and sorts languages by their shown
 * name rather than by enum order.
 */
#include "probing/QRVNLanguage.h"

namespace qrvn {

const std::array<QRVNLanguage, 5>& allLanguages() {
    // Built once, on the first call, then handed out by reference. A new enum case has to be added
    // here by hand, along with the array size.
    static const std::array<QRVNLanguage, 5> languages{QRVNLanguage::python, QRVNLanguage::node,
                                                       QRVNLanguage::java, QRVNLanguage::ruby,
                                                       QRVNLanguage::rust};
    return languages;
}

std::string_view displayName(QRVNLanguage language) {
    switch (language) {
    case QRVNLanguage::python:
        return "Python";
    case QRVNLanguage::node:
        return "JavaScript (Node)";
    case QRVNLanguage::java:
        return "Java";
    case QRVNLanguage::ruby:
        return "Ruby";
    case QRVNLanguage::rust:
        return "Rust";
    }
    // Reached only by a value outside the enum, which gets empty text.
    return {};
}

bool displayNameOrder(QRVNLanguage first, QRVNLanguage second) {
    // Compares byte by byte, so "Java" sorts before "JavaScript (Node)", which it begins. Equal
    // languages give false, as std::sort requires.
    return displayName(first) < displayName(second);
}

std::string_view blurb(QRVNLanguage language) {
    switch (language) {
    case QRVNLanguage::python:
        return "data, automation and AI";
    case QRVNLanguage::node:
        return "websites and web apps";
    case QRVNLanguage::java:
        return "large apps and Android. Asks for your Mac password.";
    case QRVNLanguage::ruby:
        return "a programmer-friendly favorite";
    case QRVNLanguage::rust:
        return "fast programs and command-line tools";
    }
    return {};
}

} // namespace qrvn
