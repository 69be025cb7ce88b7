// A program's output turned into lines, in pieces of any size, with time passing between them.
#include "FuzzInput.h"

#include "services/StreamLineAssembler.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

class SteppedClock final : public qrvn::Clock {
public:
    TimePoint now() const override { return now_; }
    using Clock::sleepFor;
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token = {}) override {
        now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration);
        return true;
    }

private:
    TimePoint now_{std::chrono::hours(1)};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    SteppedClock clock;
    qrvn::StreamLineAssembler assembler(clock);
    std::vector<std::string> lines;
    // Each piece is fed on its own; its first byte says how much time passes before it.
    for (;;) {
        const auto step = input.flags();
        const auto piece = input.piece();
        clock.sleepFor(std::chrono::nanoseconds(std::chrono::milliseconds(step * 20)));
        assembler.feed(piece, lines);
        if (input.rest().empty())
            break;
    }
    assembler.finish(lines);
    return 0;
}
