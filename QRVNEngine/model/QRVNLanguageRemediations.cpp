/*
 * Turns a set of languages into an ordered list of install remedies. The sequence of checks fixes
 * the order, and mise is added before the remedies that run through it.
 */
#include "model/QRVNLanguageRemediations.h"

namespace qrvn {

std::vector<SetupRemediation> remediations(const std::set<QRVNLanguage>& chosen,
                                           bool refreshIndex) {
    std::vector<SetupRemediation> result;
    if (chosen.empty())
        return result;
    auto has = [&](QRVNLanguage language) { return chosen.count(language) > 0; };
    // Decided before any remedy is added because Rust depends on it too: {rust} gives rustup
    // alone, {python, rust} gives uv, mise and Rust through mise.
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
