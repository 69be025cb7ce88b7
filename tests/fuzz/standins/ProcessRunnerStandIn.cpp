// Built into the fuzz targets only while the live process runner does not compile with this
// clang: the engine's parsers never start a program, but the objects around them refer to the
// runner. Starting a program here stops the fuzzer loudly.
#include "services/LiveProcessRunner.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace qrvn {

namespace {

[[noreturn]] void noPrograms() {
    std::fputs("a fuzz target tried to start a program\n", stderr);
    std::abort();
}

} // namespace

ProcessResult LiveProcessRunner::run(const std::string&, const std::vector<std::string>&,
                                     const std::optional<Environment>&) {
    noPrograms();
}

EventStream<ProcessStreamEvent>
LiveProcessRunner::streamLines(const std::string&, const std::vector<std::string>&,
                               const std::optional<Environment>&,
                               std::shared_ptr<LiveProcessCancellation>) {
    noPrograms();
}

Environment currentEnvironment() {
    return {};
}

std::ostream& operator<<(std::ostream& os, const ProcessStreamEvent&) {
    return os;
}

} // namespace qrvn
