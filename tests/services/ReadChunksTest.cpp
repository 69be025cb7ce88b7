// Reading a program's pipe: bytes written before the stop signal are not lost, and a writer
// that keeps the pipe full cannot hold the reader once the signal fired.

#include "services/LiveProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

struct PipeEnds {
    int read = -1;
    int write = -1;
    PipeEnds() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~PipeEnds() {
        if (read >= 0)
            ::close(read);
        if (write >= 0)
            ::close(write);
    }
};

TEST(ReadChunks, BytesAlreadyInThePipeWhenTheSignalFiresAreHandedOver) {
    PipeEnds pipe;
    ASSERT_GE(pipe.read, 0);
    ASSERT_EQ(::write(pipe.write, "5.9\n", 4), 4); // the write end stays open, as a daemon's does
    CancelSignal stop;
    stop.fire();
    std::string read;
    EXPECT_FALSE(readChunks(pipe.read, stop, [&](std::string_view bytes) { read += bytes; }));
    EXPECT_EQ(read, "5.9\n");
}

TEST(ReadChunks, AFullPipeIsTakenOnceAndTheReaderStillStops) {
    PipeEnds pipe;
    ASSERT_GE(pipe.read, 0);
    const std::string chunk(4096, 'x');
    std::size_t written = 0;
    for (int i = 0; i < 16; ++i) // 64 KiB: a default pipe's whole capacity
        written += static_cast<std::size_t>(::write(pipe.write, chunk.data(), chunk.size()));
    CancelSignal stop;
    stop.fire();
    std::size_t read = 0;
    EXPECT_FALSE(
        readChunks(pipe.read, stop, [&](std::string_view bytes) { read += bytes.size(); }));
    EXPECT_EQ(read, written);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
