#include "probing/QRVNLanguage.h"

namespace qrvn {

const std::array<QRVNLanguage, 5>& allLanguages() {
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
    return {};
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

std::vector<SetupRemediation> remediations(const std::set<QRVNLanguage>& chosen,
                                           bool refreshIndex) {
    std::vector<SetupRemediation> result;
    if (chosen.empty())
        return result;
    auto has = [&](QRVNLanguage language) { return chosen.count(language) > 0; };
    const bool usesMise = has(QRVNLanguage::node) || has(QRVNLanguage::ruby) || chosen.size() >= 2;

    if (has(QRVNLanguage::python))
        result.push_back(SetupRemediation::installUv(refreshIndex));
    if (usesMise)
        result.push_back(SetupRemediation::installMise());
    if (has(QRVNLanguage::node))
        result.push_back(SetupRemediation::installNodeViaMise());
    if (has(QRVNLanguage::ruby))
        result.push_back(SetupRemediation::installRubyViaMise());
    if (has(QRVNLanguage::java))
        result.push_back(SetupRemediation::installTemurin());
    if (has(QRVNLanguage::rust))
        result.push_back(usesMise ? SetupRemediation::installRustViaMise()
                                  : SetupRemediation::installRustup());
    return result;
}

} // namespace qrvn
