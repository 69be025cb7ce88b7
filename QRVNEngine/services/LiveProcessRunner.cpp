/*
 * Runs a program either to its end, returning its status and output, or as a stream of line
 * events. Both ways launch it on pipes, close this process's writing ends so that end of file can
 * arrive, and drain the output on reader threads while another thread waits for the exit. After
 * the exit a timer fires a CancelSignal, which frees a reader that a descendant's open pipe would
 * hold. The collecting calls share runCollecting; streamLines leaves its work to a detached thread
 * that owns what it needs and sends the exit after the last line.
 */
#include "services/LiveProcessRunner.h"

#include "services/LiveProcess.h"
#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"
#include "services/StreamLineAssembler.h"
#include "services/posix/CloseOnExecPipe.h"
#include "support/PlatformError.h"
#include "support/Utf8.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace qrvn {

namespace {

// Owns both ends. A closed end becomes -1, so the destructor does not close it again, by when its
// number may belong to another descriptor.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (openCloseOnExecPipe(fds, false) != 0)
            throw PlatformError::fromErrno(errno, "pipe");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

// One invalid byte costs the whole text, which is why take first removes a character that the
// limit cut.
std::string decodeOrEmpty(std::string bytes) {
    return isValidUTF8(bytes) ? std::move(bytes) : std::string();
}

// One output of `run`, kept up to the limit.
struct CappedOutput {
    std::string bytes;
    bool truncated = false;

    // bytes never grows past outputLimit, so the subtraction cannot wrap. What exceeds the limit
    // is dropped here but has still been read, so the program does not block on a full pipe.
    void append(std::string_view chunk) {
        const std::size_t room = LiveProcessRunner::outputLimit - bytes.size();
        if (chunk.size() > room) {
            chunk = chunk.substr(0, room);
            truncated = true;
        }
        bytes.append(chunk);
    }
    // The text, without a character the limit cut in two.
    std::string take() {
        if (truncated) {
            // Steps back over continuation bytes to the lead byte, whose value tells how long the
            // character should be. If E2 82 AC was cut after 82, start moves back by one, E2 asks
            // for 3 bytes and only 2 are there, so both go. A character that is complete stays.
            std::size_t start = bytes.size();
            while (start > 0 && bytes.size() - start < 4 &&
                   (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80)
                --start;
            if (start > 0) {
                const auto lead = static_cast<unsigned char>(bytes[start - 1]);
                const std::size_t length = lead >= 0xF0   ? 4
                                           : lead >= 0xE0 ? 3
                                           : lead >= 0xC0 ? 2
                                                          : 1;
                if (bytes.size() - (start - 1) < length)
                    bytes.resize(start - 1);
            }
        }
        return decodeOrEmpty(std::move(bytes));
    }
};

constexpr std::size_t eventOverhead = 64; // an event and its place in the queue

// A line of 100 bytes weighs 164 and an event without text 64, so empty lines count against the
// queue's bound as well.
std::size_t weighEvent(const ProcessStreamEvent& event) {
    const auto* line = event.as<ProcessStreamEvent::Line>();
    return eventOverhead + (line ? line->text.size() : 0);
}

// The lines of one read, made into events as the consumer reads them: each line's string is
// allocated and freed on the consumer's thread.
class ReadLines final : public EventStream<ProcessStreamEvent>::Deferred {
public:
    static constexpr std::size_t readSize = 65536; // a whole pipe's worth

    // A buffer passed in must have room for readSize bytes, because the next read may fill it all.
    // A new one is left uninitialized, as the read writes it first.
    explicit ReadLines(std::unique_ptr<char[]> buffer)
        : bytes(buffer ? std::move(buffer) : std::make_unique_for_overwrite<char[]>(readSize)) {}

    std::unique_ptr<char[]> bytes; // readSize of them while reading
    std::size_t held = 0;          // how many `bytes` the queued batch keeps
    AssembledLines lines;          // in `bytes`

    std::size_t size() const override { return lines.size(); }
    // Owned text is moved out, so an index can be made into an event only once.
    std::optional<ProcessStreamEvent> make(std::size_t index) override {
        const auto& entry = lines.entries[index];
        std::optional<ProcessStreamEvent> event(std::in_place); // a line, with no text yet
        auto& text = std::get<ProcessStreamEvent::Line>(event->value).text;
        // For owned text the offset is an index into lines.owned; otherwise offset and length mark
        // a range of bytes.
        if (entry.isOwned)
            text = std::move(lines.owned[entry.offset]);
        else
            text.assign(bytes.get() + entry.offset, entry.length);
        return event;
    }
    // Two lines of 40 and 50 bytes from a kept read of 100 weigh 100 + 104 + 114 = 318.
    std::size_t weight() const {
        std::size_t total = held; // the bytes count against the queue's bound too
        for (const auto& entry : lines.entries)
            total += eventOverhead + entry.length;
        return total;
    }
};

} // namespace

std::ostream& operator<<(std::ostream& os, const ProcessStreamEvent& event) {
    if (auto l = event.as<ProcessStreamEvent::Line>())
        return os << "line(" << l->text << ")";
    if (auto e = event.as<ProcessStreamEvent::Exited>())
        return os << "exited(" << e->code << ")";
    // The last kind is taken for granted and its pointer dereferenced, so a new kind of event
    // needs its own test above.
    return os << "failedToStart(" << event.as<ProcessStreamEvent::FailedToStart>()->message << ")";
}

Environment currentEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        // Splits at the first '=', so "A=b=c" gives A the value "b=c". An entry without '=' is
        // skipped.
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
}

ProcessResult LiveProcessRunner::run(const std::string& executable,
                                     const std::vector<std::string>& arguments,
                                     const std::optional<Environment>& environment) {
    // The result is empty only when a time limit ran out, and none is given here, so it can be
    // dereferenced.
    return *runCollecting(executable, arguments, environment, std::nullopt);
}

std::optional<ProcessResult> LiveProcessRunner::runWithTimeLimit(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::optional<Environment>& environment, Seconds timeLimit) {
    return runCollecting(executable, arguments, environment, timeLimit);
}

ProcessResult
LiveProcessRunner::runCancellable(const std::string& executable,
                                  const std::vector<std::string>& arguments,
                                  const std::optional<Environment>& environment,
                                  std::shared_ptr<LiveProcessCancellation> cancellation) {
    return *runCollecting(executable, arguments, environment, std::nullopt,
                          std::move(cancellation));
}

std::optional<ProcessResult> LiveProcessRunner::runCollecting(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::optional<Environment>& environment, std::optional<Seconds> timeLimit,
    std::shared_ptr<LiveProcessCancellation> cancellation) {
    Pipe out, err;
    auto process = LiveProcess::launch(executable, arguments, environment, out.write, err.write);
    // While this process held a writing end, the readers would never see end of file.
    out.closeWrite();
    err.closeWrite();
    if (cancellation)
        cancellation->attach(process);

    // Both pipes are drained while the program runs.
    CancelSignal stopReading;
    // Declared ahead of the readers, like the pipes and the signal, so that they outlive the
    // threads that use them by reference.
    CappedOutput outData, errData;
    std::jthread outReader(
        [&] { readChunks(out.read, stopReading, [&](std::string_view b) { outData.append(b); }); });
    std::jthread errReader(
        [&] { readChunks(err.read, stopReading, [&](std::string_view b) { errData.append(b); }); });

    std::atomic<bool> timedOut = false;
    int32_t status = 0;
    {
        // Leaving this block stops and joins the limit thread, so a program that ends early cuts
        // the sleep short and timedOut is settled before it is read below.
        std::jthread limit;
        if (timeLimit)
            limit = std::jthread([&](std::stop_token stop) {
                // The sleep gives false when it was stopped. The second test covers a program that
                // ended just as the limit passed: it keeps its result.
                if (!clock_->sleepFor(*timeLimit, stop) || !process->isRunning())
                    return;
                timedOut = true;
                // The stopper may go when this lambda returns, since its stop sequence carries on
                // with its own copies. The wait for the exit below then returns as usual.
                auto stopper =
                    LiveProcessCancellation::make(5.0, ProcessStops::shared(), nullptr, clock_);
                stopper->attach(process);
                stopper->cancel();
            });
        status = process->waitUntilExit();
    }
    {
        // A descendant that keeps a pipe open does not hold the run past this wait.
        std::jthread pipeTimer([&](std::stop_token stop) {
            if (clock_->sleepFor(Seconds(pipeWaitAfterExit), stop))
                stopReading.fire();
        });
        // Joined inside the block, so the timer is still running while they may be stuck; the
        // block's end then stops and joins it.
        outReader.join();
        errReader.join();
    }
    if (timedOut)
        return std::nullopt;
    return ProcessResult{status, outData.take(), errData.take()};
}

EventStream<ProcessStreamEvent>
LiveProcessRunner::streamLines(const std::string& executable,
                               const std::vector<std::string>& arguments,
                               const std::optional<Environment>& environment,
                               std::shared_ptr<LiveProcessCancellation> cancellation) {
    auto [stream, continuation] =
        EventStream<ProcessStreamEvent>::make(streamQueueCapacity, weighEvent);

    std::shared_ptr<LiveProcess> process;
    // Shared, because the supervisor thread goes on using it after this call has returned.
    auto pipe = std::make_shared<Pipe>();
    try {
        // Standard output and error get the same pipe, so their lines come as one stream. A failed
        // launch is not thrown on but becomes the only event of a finished stream.
        process = LiveProcess::launch(executable, arguments, environment, pipe->write, pipe->write);
    } catch (const PlatformError& error) {
        continuation.send(ProcessStreamEvent::failedToStart(error.description()));
        continuation.finish();
        return std::move(stream);
    }
    pipe->closeWrite();

    if (cancellation)
        cancellation->attach(process);
    auto readerCancel = std::make_shared<CancelSignal>();
    // When the stream terminates, the program is told to stop if a cancellation was given, and the
    // reader is released in either case.
    continuation.setOnTermination([cancellation, readerCancel] {
        if (cancellation)
            cancellation->cancel();
        readerCancel->fire();
    });

    // The supervisor owns the reader and the post-exit timer, then ends the stream. (The
    // structured binding is copied by an init-capture: clang does not capture bindings.)
    std::thread([process, pipe, readerCancel, continuation = continuation, clock = clock_] {
        std::jthread reader([&] {
            StreamLineAssembler assembler(*clock);
            // Each read goes into the batch that carries its lines over, and the lines of one
            // read go over together: one lock and one wake-up per read.
            auto batch = std::make_unique<ReadLines>(nullptr);
            // Sends the batch on and sets up the next one. A read that completed no line leaves
            // the batch in place and the next read overwrites its bytes, so an unfinished line has
            // to be kept by the assembler.
            auto handOver = [&](std::size_t readLength) {
                if (batch->lines.empty())
                    return;
                std::unique_ptr<char[]> unused; // for the next read
                bool inBytes = false;
                for (const auto& entry : batch->lines.entries)
                    inBytes = inBytes || !entry.isOwned;
                // When all lines own their text, nothing points into the buffer and the next batch
                // can have it.
                if (!inBytes) {
                    unused = std::move(batch->bytes);
                } else if (readLength < ReadLines::readSize / 2) {
                    // A short read keeps only what it brought.
                    auto fit = std::make_unique_for_overwrite<char[]>(readLength);
                    // Offsets count from the buffer's start, so they stay right in the shorter
                    // copy. A read of 1000 bytes queues 1000 instead of 65536; from 32768 up the
                    // full buffer goes along and the next batch allocates its own.
                    std::memcpy(fit.get(), batch->bytes.get(), readLength);
                    unused = std::exchange(batch->bytes, std::move(fit));
                    batch->held = readLength;
                } else {
                    batch->held = ReadLines::readSize;
                }
                // Count and weight are taken before the batch is moved away. The count serves as a
                // guess for the next read's lines.
                const std::size_t count = batch->lines.size();
                const std::size_t weight = batch->weight();
                continuation.sendDeferred(std::move(batch), weight);
                batch = std::make_unique<ReadLines>(std::move(unused));
                batch->lines.entries.reserve(count);
            };
            // The room is asked for anew before each read, because handOver may have replaced the
            // batch and its buffer.
            const bool reachedEnd = readChunks(
                pipe->read, *readerCancel,
                [&] { return std::span<char>(batch->bytes.get(), ReadLines::readSize); },
                [&](std::string_view bytes) {
                    assembler.feed(bytes, batch->lines);
                    handOver(bytes.size());
                });
            // Only a true end of file lets the assembler finish; after a cancel or a failed read
            // this is skipped. The length 0 means no bytes are kept, so these lines must own their
            // text.
            if (reachedEnd) {
                assembler.finish(batch->lines);
                handOver(0);
            }
        });
        const int32_t status = process->waitUntilExit();
        // A descendant that keeps the pipe open does not hold the stream past the grace.
        std::jthread timer([&](std::stop_token stop) {
            if (clock->sleepFor(Seconds(outputGraceAfterExit), stop))
                readerCancel->fire();
        });
        reader.join();
        // Without the stop request, join would wait out the rest of the grace although the reader
        // is done.
        timer.request_stop();
        timer.join();
        // Sent after the reader has been joined, so no line can follow the exit.
        continuation.send(ProcessStreamEvent::exited(status));
        continuation.finish();
    }).detach();

    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(stream);
}

} // namespace qrvn
