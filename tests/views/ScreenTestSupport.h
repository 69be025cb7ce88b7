#pragma once
// What the screen tests share beyond the control tests' support: the edition in force for the
// length of a test.

#include "model/ProductConfig.h"

#include "views/ControlTestSupport.h"

namespace qrvn::test {

// Installs `config` as the configuration in force while it lives, then puts back the one
// that was.
class ScopedEdition {
public:
    explicit ScopedEdition(ProductConfig config) : previous_(ProductConfig::current()) {
        ProductConfig::install(std::move(config));
    }
    ~ScopedEdition() { ProductConfig::install(previous_); }
    ScopedEdition(const ScopedEdition&) = delete;
    ScopedEdition& operator=(const ScopedEdition&) = delete;

private:
    ProductConfig previous_;
};

} // namespace qrvn::test
