#pragma once
// An error that a component raises itself, named by the component's domain ("AdoptiumAPI",
// "PKGInstaller") and a small code of its own, with a sentence the user can read as its
// description. Callers show the description unchanged.

#include "support/PlatformError.h"

#include <string>
#include <utility>

namespace qrvn {

class DomainError : public PlatformError {
public:
    DomainError(std::string domain, int code, std::string description)
        : PlatformError(code, std::move(description)), domain_(std::move(domain)) {}

    const std::string& domain() const noexcept { return domain_; }

private:
    std::string domain_;
};

} // namespace qrvn
