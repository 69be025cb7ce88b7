#include "services/LiveProcessRunner.h"

#include "services/LiveProcess.h"
#include "services/LiveProcessCancellation.h"
#include "services/StreamLineAssembler.h"
#include "services/posix/CloseOnExecPipe.h"
#include "support/PlatformError.h"
#include "support/Utf8.h"

#include <fcntl.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qrvn {

namespace {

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

std::string decodeOrEmpty(std::string bytes) {
    return isValidUTF8(bytes) ? std::move(bytes) : std::string();
}

} // namespace

std::ostream& operator<<(std::ostream& os, const ProcessStreamEvent& event) {
    if (auto l = event.as<ProcessStreamEvent::Line>())
        return os << "line(" << l->text << ")";
    if (auto e = event.as<ProcessStreamEvent::Exited>())
        return os << "exited(" << e->code << ")";
    return os << "failedToStart(" << event.as<ProcessStreamEvent::FailedToStart>()->message << ")";
}

Environment currentEnvironment() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
}

ProcessResult LiveProcessRunner::run(const std::string& executable,
                                     const std::vector<std::string>& arguments,
                                     const std::optional<Environment>& environment) {
    Pipe out, err;
    auto process = LiveProcess::launch(executable, arguments, environment, out.write, err.write);
    out.closeWrite();
    err.closeWrite();

    // Both pipes are drained while the program runs.
    CancelSignal never;
    std::string outData, errData;
    {
        std::jthread outReader([&] { readChunks(out.read, never, [&](std::string_view b) { outData.append(b); }); });
        std::jthread errReader([&] { readChunks(err.read, never, [&](std::string_view b) { errData.append(b); }); });
        process->waitUntilExit();
    } // waits for both readers to reach the end of their pipe
    return ProcessResult{process->waitUntilExit(), decodeOrEmpty(std::move(outData)),
                         decodeOrEmpty(std::move(errData))};
}

EventStream<ProcessStreamEvent>
LiveProcessRunner::streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                               const std::optional<Environment>& environment,
                               std::shared_ptr<LiveProcessCancellation> cancellation) {
    auto [stream, continuation] = EventStream<ProcessStreamEvent>::make();

    std::shared_ptr<LiveProcess> process;
    auto pipe = std::make_shared<Pipe>();
    try {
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
            std::vector<std::string> lines;
            const bool reachedEnd = readChunks(pipe->read, *readerCancel, [&](std::string_view bytes) {
                assembler.feed(bytes, lines);
                for (auto& line : lines)
                    continuation.send(ProcessStreamEvent::line(std::move(line)));
                lines.clear();
            });
            if (reachedEnd) {
                assembler.finish(lines);
                for (auto& line : lines)
                    continuation.send(ProcessStreamEvent::line(std::move(line)));
            }
        });
        const int32_t status = process->waitUntilExit();
        // A descendant that keeps the pipe open does not hold the stream past the grace.
        std::jthread timer([&](std::stop_token stop) {
            if (clock->sleepFor(Seconds(outputGraceAfterExit), stop))
                readerCancel->fire();
        });
        reader.join();
        timer.request_stop();
        timer.join();
        continuation.send(ProcessStreamEvent::exited(status));
        continuation.finish();
    }).detach();

    return std::move(stream);
}

} // namespace qrvn
