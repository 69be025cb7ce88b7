/*
 * Converts between JSONValue, nlohmann::json and JSON text. Encoding visits the variant and
 * recurses through arrays and objects; decoding checks the nesting depth of the text, parses it,
 * then has fromJSON build the value level by level. Failures that this code detects are thrown as
 * PlatformError. Objects own their member map through a pointer, which is null only after a move.
 */
#include "telemetry/JSONValue.h"

#include "support/JSONNesting.h"
#include "support/PlatformError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

namespace qrvn {

JSONValue::Object::Object() : members_(std::make_unique<ObjectMembers>()) {}
JSONValue::Object::Object(ObjectMembers members)
    : members_(std::make_unique<ObjectMembers>(std::move(members))) {}
JSONValue::Object::Object(const Object& other)
    : members_(std::make_unique<ObjectMembers>(other.members())) {}
// A moved-from object reads as empty.
JSONValue::Object::Object(Object&& other) noexcept = default;
// The parameter is already a copy or a moved value, so swapping suffices, self-assignment works,
// and the old members are freed with `other`.
JSONValue::Object& JSONValue::Object::operator=(Object other) noexcept {
    std::swap(members_, other.members_);
    return *this;
}
JSONValue::Object::~Object() = default;

const JSONValue::ObjectMembers& JSONValue::Object::members() const {
    // One shared empty map stands in for the null pointer of a moved-from object, so a reference
    // can still be returned.
    static const ObjectMembers empty;
    return members_ ? *members_ : empty;
}

bool JSONValue::Object::operator==(const Object& other) const {
    return members() == other.members();
}

namespace {

[[noreturn]] void unknownValue() {
    throw PlatformError(EBADMSG, "Unknown JSONValue");
}

// Arrays and objects nested deeper than this are a decoding error: the conversion into
// JSONValue recurses once per level.
constexpr int kMaxNestingDepth = 512;

} // namespace

nlohmann::json JSONValue::toJSON() const {
    // One overload per alternative: a new kind added to the variant does not compile until it is
    // handled here.
    struct Encoder {
        nlohmann::json operator()(const String& s) const { return s.value; }
        nlohmann::json operator()(const Int& i) const { return i.value; }
        nlohmann::json operator()(const Double& d) const {
            // nlohmann would write NaN or infinity as null, silently changing the value, so it is
            // refused here.
            if (!std::isfinite(d.value))
                throw PlatformError(EDOM, "The number " + std::to_string(d.value) +
                                              " cannot be written as JSON.");
            return d.value;
        }
        nlohmann::json operator()(const Bool& b) const { return b.value; }
        nlohmann::json operator()(const Array& a) const {
            auto json = nlohmann::json::array();
            for (const auto& element : a.elements)
                json.push_back(element.toJSON());
            return json;
        }
        nlohmann::json operator()(const Object& o) const {
            auto json = nlohmann::json::object();
            for (const auto& [key, member] : o.members())
                json[key] = member.toJSON();
            return json;
        }
        nlohmann::json operator()(const Null&) const { return nullptr; }
    };
    return std::visit(Encoder{}, value);
}

std::string JSONValue::encoded() const {
    return toJSON().dump();
}

JSONValue JSONValue::fromJSON(const nlohmann::json& json) {
    using Type = nlohmann::json::value_t;
    switch (json.type()) {
    case Type::null:
        return null();
    case Type::boolean:
        return boolean(json.get<bool>());
    case Type::number_integer:
        return integer(json.get<std::int64_t>());
    // The parser stores non-negative integers as unsigned. Up to 9223372036854775807 they become
    // Int; 9223372036854775808 no longer fits and becomes a Double, which may lose low digits.
    case Type::number_unsigned: {
        const auto number = json.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return integer(static_cast<std::int64_t>(number));
        return real(static_cast<double>(number));
    }
    case Type::number_float:
        return real(json.get<double>());
    case Type::string:
        return string(json.get<std::string>());
    case Type::array: {
        std::vector<JSONValue> elements;
        elements.reserve(json.size());
        for (const auto& element : json)
            elements.push_back(fromJSON(element));
        return array(std::move(elements));
    }
    case Type::object: {
        ObjectMembers members;
        for (const auto& [key, member] : json.items())
            members.emplace(key, fromJSON(member));
        return object(std::move(members));
    }
    // Binary and discarded values have no counterpart in JSONValue.
    default:
        unknownValue();
    }
}

JSONValue JSONValue::decoded(std::string_view text) {
    // The depth is measured on the text, before parsing, so fromJSON never recurses past the limit
    // on this path. A direct call to fromJSON has no such check.
    if (jsonNestsDeeperThan(text, kMaxNestingDepth))
        throw PlatformError(EBADMSG, "The data isn\u2019t valid JSON. (It is nested more than " +
                                         std::to_string(kMaxNestingDepth) + " levels deep.)");
    nlohmann::json json;
    // Only the parse is wrapped, to turn the library's exception into a PlatformError that keeps
    // its message.
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw PlatformError(EBADMSG,
                            std::string("The data isn\u2019t valid JSON. (") + error.what() + ")");
    }
    return fromJSON(json);
}

void to_json(nlohmann::json& json, const JSONValue& value) {
    json = value.toJSON();
}

void from_json(const nlohmann::json& json, JSONValue& value) {
    value = JSONValue::fromJSON(json);
}

std::ostream& operator<<(std::ostream& os, const JSONValue& value) {
    // A non-finite number at any depth replaces the whole output, not just that number, because
    // encoding finishes before anything is streamed.
    try {
        return os << value.encoded();
    } catch (const PlatformError&) {
        return os << "<non-finite number>";
    }
}

} // namespace qrvn
