// Lines of the test builds' automation channel, and the byte stream they come in.
#include "support/AutomationCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qrvn::AutomationLineReader reader;
    for (const auto& line : reader.feed(bytes)) {
        if (line.text.size() > qrvn::kAutomationMaxLineLength + 1)
            __builtin_trap();
        const auto parsed = qrvn::parseAutomationCommand(line.text);
        if (const auto* command = std::get_if<qrvn::AutomationCommand>(&parsed)) {
            (void)qrvn::automationOk(command->target);
            // A wait the parser lets through is digits within the longest wait.
            if (command->kind == qrvn::AutomationCommand::Kind::waitFor &&
                !command->argument.empty() &&
                (command->argument.size() > 5 ||
                 std::stoi(command->argument) > qrvn::kAutomationLongestWaitMs))
                __builtin_trap();
            // A link's href never carries a space or a control character to the window.
            if (command->kind == qrvn::AutomationCommand::Kind::link &&
                (command->argument.empty() || command->argument.find_first_of(std::string_view(
                                                  " \t\r\n\x7f", 5)) != std::string::npos))
                __builtin_trap();
        }
    }
    (void)qrvn::parseAutomationCommand(bytes);
    return 0;
}
