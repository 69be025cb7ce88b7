/*
 * Runs the command through the shell runner, trims its text and passes the status on.
 */
#include "probing/MarkedLoginShellCommand.h"

#include "support/Text.h"

namespace qrvn {

MarkedShellOutput runMarkedLoginShellCommand(const ShellRunner& shell, const std::string& command) {
    const auto output = shell.run(command);
    return {trimmed(output.text), output.status};
}

} // namespace qrvn
