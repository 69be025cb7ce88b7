#include "services/ShellRunner.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace {

TEST(TextAfterMarker, CutsAtTheFirstLineBreakAfterTheFirstMarker) {
    struct Case {
        std::string output, expected;
    } cases[] = {
        {"Welcome!\n__QRVN_CMD_OUTPUT__\n3.2.1\n", "3.2.1\n"},
        {"__QRVN_CMD_OUTPUT__", ""},
        {"greeting only\n", "greeting only\n"},
        {"__QRVN_CMD_OUTPUT__\r\nx", "x"},
        {"__QRVN_CMD_OUTPUT__\rx", "x"},
        {"__QRVN_CMD_OUTPUT__ trailing\u2028x", "x"},
        {"__QRVN_CMD_OUTPUT__\u0085x", "x"},
        {"__QRVN_CMD_OUTPUT__\na\n__QRVN_CMD_OUTPUT__\nb", "a\n__QRVN_CMD_OUTPUT__\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textAfterMarker(c.output), c.expected) << c.output;
}

} // namespace
} // namespace qrvn
