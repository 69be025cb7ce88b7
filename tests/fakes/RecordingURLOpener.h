#pragma once
// A URL opener for tests: records every address it is asked to open and refuses, as the live
// one does, any address that is not an http(s) web address.

#include "services/URLOpening.h"

#include <mutex>
#include <string>
#include <vector>

namespace qrvn::test {

class RecordingURLOpener final : public URLOpening {
public:
    bool open(const std::string& url) override;
    // The addresses opened (accepted), in order.
    std::vector<std::string> opened() const;
    // Every address asked for, refused ones included.
    std::vector<std::string> requested() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> requested_;
};

} // namespace qrvn::test
