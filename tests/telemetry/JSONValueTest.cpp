#include "telemetry/JSONValue.h"
#include "telemetry/CategoryChoiceAction.h"

#include "support/PlatformError.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(JSONValue, EqualityNeedsTheSameKind) {
    EXPECT_NE(JSONValue::integer(3), JSONValue::real(3.0));
    EXPECT_NE(JSONValue::boolean(true), JSONValue::integer(1));
    EXPECT_NE(JSONValue::real(std::nan("")), JSONValue::real(std::nan("")));
    EXPECT_EQ(JSONValue::null(), JSONValue::null());
    EXPECT_EQ(JSONValue::object({{"a", JSONValue::integer(1)}, {"b", JSONValue::null()}}),
              JSONValue::object({{"b", JSONValue::null()}, {"a", JSONValue::integer(1)}}));
    EXPECT_NE(JSONValue::object({{"a", JSONValue::integer(1)}}),
              JSONValue::object({{"a", JSONValue::integer(1)}, {"b", JSONValue::null()}}));
    EXPECT_NE(JSONValue::array({JSONValue::integer(1), JSONValue::integer(2)}),
              JSONValue::array({JSONValue::integer(2), JSONValue::integer(1)}));
}

TEST(JSONValue, DecodingTakesTheFirstKindThatFits) {
    struct Case {
        const char* text;
        JSONValue expected;
    } cases[] = {
        {"null", JSONValue::null()},
        {"true", JSONValue::boolean(true)},
        {"1", JSONValue::integer(1)},
        {"3", JSONValue::integer(3)},
        {"-42", JSONValue::integer(-42)},
        {"2.5", JSONValue::real(2.5)},
        {"3.0", JSONValue::real(3.0)},
        {"9223372036854775807", JSONValue::integer(std::numeric_limits<std::int64_t>::max())},
        {"9223372036854775808", JSONValue::real(9223372036854775808.0)},
        {"\"text\"", JSONValue::string("text")},
        {"[]", JSONValue::array({})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JSONValue::decoded(c.text), c.expected) << c.text;
}

TEST(JSONValue, NestedValuesSurviveAWriteAndARead) {
    const auto value = JSONValue::object({
        {"outer", JSONValue::array({JSONValue::object({{"inner", JSONValue::string("é \"q\"")},
                                                       {"n", JSONValue::real(0.1)},
                                                       {"t", JSONValue::boolean(false)}}),
                                    JSONValue::null(), JSONValue::integer(-7)})},
        {"empty", JSONValue::object({})},
    });
    EXPECT_EQ(JSONValue::decoded(value.encoded()), value);
    const nlohmann::json json = value;
    EXPECT_EQ(json.get<JSONValue>(), value);
}

TEST(JSONValue, CopiesOfObjectsAreIndependent) {
    JSONValue original = JSONValue::object({{"a", JSONValue::integer(1)}});
    JSONValue copy = original;
    original = JSONValue::object({{"a", JSONValue::integer(2)}});
    EXPECT_EQ(copy, JSONValue::object({{"a", JSONValue::integer(1)}}));
    JSONValue moved = std::move(copy);
    EXPECT_EQ(moved.as<JSONValue::Object>()->members().at("a"), JSONValue::integer(1));
}

TEST(JSONValue, NonFiniteNumbersCannotBeWritten) {
    for (double number : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const auto value = JSONValue::array({JSONValue::integer(1), JSONValue::real(number)});
        EXPECT_THROW(value.encoded(), PlatformError);
    }
}

TEST(JSONValue, AValueOfNoKnownKindFailsTheWholeDocument) {
    nlohmann::json document = nlohmann::json::array({1, nlohmann::json::binary({1, 2, 3})});
    try {
        JSONValue::fromJSON(document);
        FAIL() << "expected a decoding error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.description(), "Unknown JSONValue");
    }
    EXPECT_THROW(JSONValue::decoded("{not json"), PlatformError);
}

TEST(JSONValue, NestingDeeperThan512LevelsIsADecodingError) {
    auto nested = [](int depth, const char* open, const char* close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    EXPECT_NO_THROW(JSONValue::decoded(nested(512, "[", "]")));
    EXPECT_NO_THROW(JSONValue::decoded(nested(511, "{\"a\":", "}").insert(0, "[") + "]"));
    EXPECT_THROW(JSONValue::decoded(nested(513, "[", "]")), PlatformError);
    EXPECT_THROW(JSONValue::decoded(nested(513, "{\"a\":", "}")), PlatformError);
    // Far deeper than any stack: an error, not a crash.
    EXPECT_THROW(JSONValue::decoded(nested(1'000'000, "[", "]")), PlatformError);
    EXPECT_THROW(JSONValue::decoded(std::string(1'000'000, '[')), PlatformError);
    // Brackets inside texts are no nesting.
    EXPECT_EQ(JSONValue::decoded("[\"" + std::string(2000, '[') + "\\\"\"]"),
              JSONValue::array({JSONValue::string(std::string(2000, '[') + "\"")}));
}

TEST(CategoryChoiceAction, RawValuesMatchExactly) {
    using TelemetryEvents::CategoryChoiceAction;
    EXPECT_EQ(rawValue(CategoryChoiceAction::install), "install");
    EXPECT_EQ(rawValue(CategoryChoiceAction::skip), "skip");
    EXPECT_EQ(fromRawValue<CategoryChoiceAction>("skip"), CategoryChoiceAction::skip);
    EXPECT_EQ(fromRawValue<CategoryChoiceAction>("Install"), std::nullopt);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
