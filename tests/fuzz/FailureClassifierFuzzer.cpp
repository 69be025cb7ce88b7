// The classifiers of failed installer output: Homebrew's, the administrator refusals, the
// Command Line Tools installer's and the licence check's.
#include "FuzzInput.h"

#include "model/AdministratorRefusal.h"
#include "model/CommandLineToolsFailure.h"
#include "model/HomebrewFailure.h"
#include "model/SetupRemediation.h"
#include "probing/XcodeLicense.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    // Has to come before rest(), which would otherwise still include this byte. A first byte of 3
    // sets both switches; 2 picks the formula with administrator on.
    const auto flags = input.flags();
    const bool installer = flags & 1;
    const bool administrator = flags & 2;
    const std::string output(input.rest());
    // Built once and kept, since the fuzzer calls this function many times in one process.
    static const auto homebrew = qrvn::SetupRemediation::installHomebrew();
    static const auto formula =
        qrvn::SetupRemediation::installUserFormula("wget", qrvn::UserPackageInput::InputForm::bare);
    const auto& remedy = installer ? homebrew : formula;
    if (const auto failure = qrvn::classifyHomebrewFailure(output, remedy, administrator))
        qrvn::guidanceLines(*failure, remedy, output, administrator);
    // Runs for every input, even one the classifier didn't recognise, so the guidance also meets
    // output that doesn't fit the failure it is given.
    qrvn::guidanceLines(qrvn::HomebrewFailure::homebrewPermissions, remedy, output, administrator);
    qrvn::classifyAdministratorRefusal(output, remedy, administrator);
    qrvn::brewLockPath(output);
    if (const auto failure = qrvn::CommandLineToolsFailure::classify(output))
        qrvn::CommandLineToolsFailure::message(*failure);
    qrvn::XcodeLicense::passwordWasRejected(output);
    return 0;
}
