#pragma once
// The data of "user_package_requested" as the user-package remedy sends it, for comparing with
// what a test's telemetry recorder caught.

#include "telemetry/JSONValue.h"

#include <string>

namespace qrvn::test {

inline JSONProperties userPackageRequested(const std::string& name, const std::string& form,
                                           const std::string& result, bool prompted) {
    return {{"package_name", JSONValue::string(name)},
            {"input_form", JSONValue::string(form)},
            {"result", JSONValue::string(result)},
            {"password_prompted", JSONValue::boolean(prompted)}};
}

} // namespace qrvn::test
