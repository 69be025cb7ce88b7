/*
 * Measures bracket depth in one pass without recursion, so deep input can't exhaust the stack
 * here.
 */
#include "support/JSONNesting.h"

namespace qrvn {

bool jsonNestsDeeperThan(std::string_view text, int bound) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // An escape covers one character, so the quote in \" doesn't end the string and
            // brackets after it stay uncounted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > bound)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace qrvn
