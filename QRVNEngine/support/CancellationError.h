#pragma once
// The error of work that stopped because its task was cancelled.

#include <exception>

namespace qrvn {

class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

} // namespace qrvn
