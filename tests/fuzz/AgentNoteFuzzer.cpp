// The user's agents' notes and Git configuration files, as the agents' note reads them: the
// managed section (current or older form) and the Git identity.
#include "FuzzInput.h"

#include "configuration/AgentEnvDoc.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    const std::string text(input.rest());
    if (const auto range = qrvn::AgentEnvDoc::findManagedSection(text)) {
        std::size_t lines = 1;
        for (char c : text)
            lines += c == '\n';
        if (range->first > range->last || range->last >= lines)
            std::abort();
    }
    const std::string normalized = qrvn::AgentEnvDoc::normalizedSection(text);
    if (normalized.size() > text.size())
        std::abort();
    qrvn::AgentEnvDoc::gitConfigHasIdentity(text);
    return 0;
}
