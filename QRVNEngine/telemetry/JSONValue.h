#pragma once
// A JSON value: the value of every telemetry property and of the editions' payload extras.
// An `Int` never equals a `Double`, whatever their numbers; a NaN equals nothing.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qrvn {

struct JSONValue {
    using ObjectMembers = std::map<std::string, JSONValue>;

    struct String {
        std::string value;
        bool operator==(const String&) const = default;
    };
    struct Int {
        std::int64_t value = 0;
        bool operator==(const Int&) const = default;
    };
    struct Double {
        double value = 0;
        bool operator==(const Double&) const = default;
    };
    struct Bool {
        bool value = false;
        bool operator==(const Bool&) const = default;
    };
    struct Array {
        std::vector<JSONValue> elements;
        bool operator==(const Array&) const = default;
    };
    // The members are held behind a pointer so that objects can nest; copies are deep.
    struct Object {
        Object();
        Object(ObjectMembers members);
        Object(const Object& other);
        Object(Object&& other) noexcept;
        Object& operator=(Object other) noexcept;
        ~Object();
        const ObjectMembers& members() const;
        bool operator==(const Object& other) const;

    private:
        std::unique_ptr<ObjectMembers> members_;
    };
    struct Null {
        bool operator==(const Null&) const = default;
    };

    std::variant<String, Int, Double, Bool, Array, Object, Null> value{Null{}};

    // `int`, `double` and `bool` are keywords: their constructors are `integer`, `real` and
    // `boolean`.
    static JSONValue string(std::string text) { return {String{std::move(text)}}; }
    static JSONValue integer(std::int64_t number) { return {Int{number}}; }
    static JSONValue real(double number) { return {Double{number}}; }
    static JSONValue boolean(bool truth) { return {Bool{truth}}; }
    static JSONValue array(std::vector<JSONValue> elements) { return {Array{std::move(elements)}}; }
    static JSONValue object(ObjectMembers members) { return {Object{std::move(members)}}; }
    static JSONValue null() { return {Null{}}; }

    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const JSONValue&) const = default;

    // Throws PlatformError when a number is not finite (JSON cannot hold it).
    nlohmann::json toJSON() const;
    std::string encoded() const;

    // Takes the first kind that fits: null, Boolean, 64-bit integer (a number written without a
    // fraction or exponent), double, string, array, object. Throws PlatformError
    // ("Unknown JSONValue") when none fits, and for text that is not JSON.
    static JSONValue fromJSON(const nlohmann::json& json);
    static JSONValue decoded(std::string_view text);
};

// A property map: property key (snake_case) to value. Key order carries no meaning.
using JSONProperties = std::map<std::string, JSONValue>;

// For nlohmann::json conversions (`json j = value;`, `j.get<JSONValue>()`).
void to_json(nlohmann::json& json, const JSONValue& value);
void from_json(const nlohmann::json& json, JSONValue& value);

std::ostream& operator<<(std::ostream& os, const JSONValue& value);

} // namespace qrvn
