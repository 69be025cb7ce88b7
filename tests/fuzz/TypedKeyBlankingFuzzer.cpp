// Typed keys blanked out of any output: two keys of up to 16 bytes, then the output, cut into
// pieces of one length as a long line arrives. Blanking the pieces one after the other gives
// what blanking the whole output gives, and a key without the signs of "<key>" never survives.
#include "FuzzInput.h"

#include "model/TypedKeyBlanking.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    // Longer than any spelling of a 16-byte key, so that a key spans at most two pieces.
    const std::size_t pieceLength = 256 + input.flags();
    std::vector<std::string> keys;
    for (int i = 0; i < 2; ++i)
        keys.emplace_back(input.piece().substr(0, 16));
    const std::string text(input.rest());
    const qrvn::TypedKeys typed(keys);
    const std::string whole = typed.blanked(text);

    qrvn::TypedKeyLineBlanker blanker(typed, pieceLength);
    std::string shown;
    for (std::size_t at = 0; at < text.size(); at += pieceLength)
        for (const auto& line : blanker.line(text.substr(at, pieceLength)))
            shown += line;
    for (const auto& line : blanker.finish())
        shown += line;
    if (shown != whole)
        std::abort();

    for (const auto& key : keys)
        if (!key.empty() && key.find_first_of("<key>") == std::string::npos &&
            whole.find(key) != std::string::npos)
            std::abort();
    return 0;
}
