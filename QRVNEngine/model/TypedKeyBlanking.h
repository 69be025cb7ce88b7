#pragma once
// The API keys a user types for MCP servers travel only inside their `addMCPServer` remedy.
// Text that comes from outside (a program's output, a failure sentence, a telemetry excerpt) has
// every typed key replaced by "<key>" before it is shown, stored or sent.
//
// A program that receives a key may echo it back as typed, inside a JSON or TOML string, or
// quoted for a shell, so each character of a key is found in any of its spellings (one
// occurrence may mix them):
// - as typed;
// - as JSON, TOML, Python and JavaScript strings escape it: "\"", "\\", "\/", "\'", "\n" and
//   the other one-letter escapes, "\u00e9" (either letter case; a surrogate pair past U+FFFF),
//   "\U0001F600", and "\xe9" below U+0100;
// - as a shell quotes it: a backslash before any ASCII sign or blank ("\$", "\ ", as `printf %q`
//   and double quotes write them), "'\''" and "'\"'\"'" for a single quote inside single quotes,
//   and octal "\033" for a control character (as $'…' writes it).

#include "model/SetupRemediation.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

inline constexpr std::string_view kBlankedKey = "<key>";

// The keys typed for the MCP servers of `remediations`, trimmed, without duplicates, longest
// first; empty when no key was typed.
std::vector<std::string> typedMCPKeys(const std::vector<SetupRemediation>& remediations);

// Keys to blank, prepared once for many texts.
class TypedKeys {
public:
    TypedKeys() = default;
    explicit TypedKeys(const std::vector<std::string>& keys);
    explicit TypedKeys(const std::vector<SetupRemediation>& remediations);

    bool empty() const { return keys_.empty(); }

    // `text` with every occurrence of a key, in any of its spellings, replaced by "<key>". One
    // pass from the start: at each place the longest occurrence wins, and the replacement is not
    // searched again.
    std::string blanked(std::string_view text) const;

    // How a text is blanked from `from` on: the blanked bytes go to `out`, and scanning stops at
    // the first place at or past `stop` (an occurrence that starts before `stop` is blanked
    // whole). Returns that place; `cut` tells whether an occurrence may start before `stop` and
    // run past the end of `text`.
    std::size_t blankInto(std::string_view text, std::size_t from, std::size_t stop,
                          std::string& out, bool* cut = nullptr) const;

private:
    // One character of a key (or one byte that is not UTF-8) and every way it may be spelled.
    using Unit = std::vector<std::string>;
    using Key = std::vector<Unit>;
    struct Occurrence {
        std::size_t length = 0; // 0: none
        bool cut = false;       // the text ended inside a possible occurrence
    };
    Occurrence occurrenceAt(std::string_view text, std::size_t at) const;

    std::vector<Key> keys_;
    std::array<bool, 256> startsKey_{}; // the first bytes of every spelling of a first unit
};

// `text` with each typed key of `remediations` blanked.
std::string blankedMCPKeys(std::string_view text,
                           const std::vector<SetupRemediation>& remediations);

// Blanks the lines of a program's output as they arrive. A line at least `minimumPieceLength`
// bytes long may be a piece of a longer line that the next line continues: a key cut between the
// two is blanked whole, its "<key>" at the end of the first, and no other byte moves between
// them. Such a piece is held back until the next line arrives (or `finish`) only when an
// occurrence of a key may run past its end, so at most one piece is held at a time.
class TypedKeyLineBlanker {
public:
    TypedKeyLineBlanker(TypedKeys keys, std::size_t minimumPieceLength)
        : keys_(std::move(keys)), minimumPieceLength_(minimumPieceLength) {}

    // The lines that can be shown now, blanked, in order (none, one or two). A line that
    // blanking has emptied (it held only the rest of a key) is not shown.
    std::vector<std::string> line(std::string text);
    // The output ended: the held piece, if any.
    std::vector<std::string> finish();

private:
    // The line from `skip` on, blanked, or held back as `held_`.
    void take(std::string text, std::size_t skip, std::vector<std::string>& ready);

    TypedKeys keys_;
    std::size_t minimumPieceLength_;
    std::optional<std::string> held_;
    std::size_t heldSkip_ = 0; // its first bytes, already blanked as the end of the line before
};

} // namespace qrvn
