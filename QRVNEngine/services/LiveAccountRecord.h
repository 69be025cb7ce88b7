#pragma once

#include "services/AccountRecordReading.h"

#include <functional>

namespace qrvn {

class LiveAccountRecord final : public AccountRecordReading {
public:
    std::optional<AccountRecord> currentAccount() const override;
};

// The buffer size for password-database look-ups, given what the system recommends
// (a negative value when it recommends nothing).
long accountLookupBufferSize(long recommended);

} // namespace qrvn
