#pragma once
// Puts a configuration in force for as long as it lives, then puts back the one it found. Tests
// that need a particular edition (or a variant of one) install it through this, so that none of
// them depends on the edition the program was composed with.
//
//   test::EditionInForce edition(ProductConfig::bkwJava());

#include "model/ProductConfig.h"

#include <string>
#include <utility>

namespace qrvn::test {

class EditionInForce {
public:
    explicit EditionInForce(ProductConfig config) { ProductConfig::install(std::move(config)); }
    ~EditionInForce() { ProductConfig::install(std::move(saved_)); }
    EditionInForce(const EditionInForce&) = delete;
    EditionInForce& operator=(const EditionInForce&) = delete;

private:
    ProductConfig saved_ = ProductConfig::current();
};

// The free-apps edition under another display name, which the password dialog's title shows.
inline ProductConfig appsEditionNamed(std::string displayName) {
    ProductConfig config = ProductConfig::apps();
    config.displayName = std::move(displayName);
    return config;
}

} // namespace qrvn::test
