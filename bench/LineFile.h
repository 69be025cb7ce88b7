#pragma once
// The benchmarks' input: a temporary file of 100-byte lines (line feed included), numbered.

#include "support/TemporaryFiles.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>

namespace qrvn::bench {

constexpr std::size_t kLineLength = 100; // with its line feed

inline std::string makeLineFile(const std::string& prefix, std::size_t megabytes) {
    const auto path = makeTemporaryFile(prefix, ".txt").string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block;
    for (std::size_t i = 0; i < 10000; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(kLineLength - 1, 'x');
        block += line;
        block += '\n';
    }
    const std::size_t total = megabytes * 1000 * 1000;
    for (std::size_t written = 0; written < total; written += block.size())
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min(block.size(), total - written)));
    return path;
}

} // namespace qrvn::bench
