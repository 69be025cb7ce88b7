/*
 * Looks up the name and login shell of the process's real user in the password database, and gives
 * nothing when either is unusable.
 */
#include "services/LiveAccountRecord.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qrvn {

// A recommendation of -1 or 1024 gives 4096, and 8192 stays 8192.
long accountLookupBufferSize(long recommended) {
    return recommended >= 4097 ? recommended : 4096;
}

std::optional<AccountRecord> LiveAccountRecord::currentAccount() const {
    std::vector<char> buffer(
        static_cast<std::size_t>(accountLookupBufferSize(sysconf(_SC_GETPW_R_SIZE_MAX))), 0);
    struct passwd record {};
    // A missing entry also returns 0, leaving `result` null, so both are checked.
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &result) != 0 || !result)
        return std::nullopt;
    if (!result->pw_name || !result->pw_shell || !*result->pw_shell)
        return std::nullopt;
    return AccountRecord{result->pw_name, result->pw_shell};
}

} // namespace qrvn
