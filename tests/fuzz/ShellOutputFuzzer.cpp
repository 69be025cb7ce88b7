// What a login shell prints around the output marker, "brew shellenv" / "brew --version"
// output, and shell start-up files as their writers read them.
#include "FuzzInput.h"

#include "configuration/ZprofileWriter.h"
#include "model/LoginShell.h"
#include "probing/HomebrewEvidence.h"
#include "services/FileAppendWriter.h"
#include "services/ShellRunner.h"

#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    const auto flags = input.flags();
    const std::optional<std::string> brewPath =
        flags & 1 ? std::optional<std::string>(input.piece()) : std::nullopt;
    const std::string output(input.rest());
    const std::string afterMarker = qrvn::textAfterMarker(output);
    const auto reading = qrvn::HomebrewEvidence::parseShellenv(afterMarker, brewPath);
    qrvn::HomebrewEvidence::pathStartsWithHomebrew(std::optional<std::string>(afterMarker),
                                                   brewPath);
    qrvn::homebrewVersion(afterMarker);
    qrvn::LoginShell::hasActiveLine(output);
    qrvn::activeLinesContainAny(output, {"brew shellenv", "typeset -U path"});
    qrvn::ZprofileWriter::hasActiveJavaHome(output);
    (void)reading;
    return 0;
}
