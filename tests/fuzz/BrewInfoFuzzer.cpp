// What the Homebrew runner reads from outside: the JSON of `brew info`, the lock a failing
// `brew` names, and a shell start-up file looked at for Homebrew's environment line. The first
// byte picks the reader.
#include "FuzzInput.h"
#include "homebrew/BrewRunner.h"
#include "support/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    const auto flags = input.flags();
    const std::string text(input.rest());
    switch (flags % 3) {
    case 0:
        qrvn::BrewRunner::casksUseInstallerPackage(text);
        break;
    case 1: {
        const qrvn::BrewCommandResult result{1, qrvn::lowercased(text), text};
        const auto path = qrvn::brewLockFilePath(result, "/opt/homebrew/bin/brew");
        // The watched lock always lies in Homebrew's locks folder.
        if (path && (path->rfind("/opt/homebrew/var/homebrew/locks/", 0) != 0 ||
                     path->find('/', 33) != std::string::npos))
            __builtin_trap();
        break;
    }
    default:
        qrvn::hasBrewShellenvLine(text, "/opt/homebrew/bin/brew", (flags & 4) != 0);
        break;
    }
    return 0;
}
