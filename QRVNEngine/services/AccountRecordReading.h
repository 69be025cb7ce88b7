#pragma once

#include <optional>
#include <string>

namespace qrvn {

struct AccountRecord {
    std::string name;
    std::string shell;
    bool operator==(const AccountRecord&) const = default;
};

class AccountRecordReading {
public:
    virtual ~AccountRecordReading() = default;
    // The current user's account name and login shell; nothing when the look-up fails.
    virtual std::optional<AccountRecord> currentAccount() const = 0;
};

} // namespace qrvn
