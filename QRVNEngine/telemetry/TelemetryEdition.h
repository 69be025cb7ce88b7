#pragma once
// What telemetry needs of the edition in force: its identifier, its Application Support folder
// and its user-defaults prefix. The product configuration sits a floor above telemetry, so the
// composition root installs a reader of it at launch (as it installs `ProductMarks`).

#include <functional>
#include <string>

namespace qrvn {

struct TelemetryEdition {
    std::string appID;              // sent as "app_id"
    std::string appSupportDirName;  // the pending file's folder under Application Support
    std::string userDefaultsPrefix; // the session identifier's key is this + ".session_id"

    // The edition in force, read through the installed reader; empty values until one is
    // installed. Safe from any thread.
    static TelemetryEdition current();
    static void install(std::function<TelemetryEdition()> reader);
};

} // namespace qrvn
