#pragma once

// JSON values and JSON text, as the engine's JSON object model and serializer give them to the
// plugin: a value (null, boolean, number, string, array or object), an object whose members keep
// the order they were set or read in and are found by key without regard to case, a writer that
// lays a value out as text, and a reader that turns text into a value.
//
// Values are plain data: copies are deep and share nothing, so any thread may build, read, write
// and parse its own values; none of these functions touches shared state, and none throws for
// bad input (text that is not JSON is a failure the reader returns, text that is not UTF-8 is
// written with U+FFFD).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace parlo::Json
{

class JsonValue;

using JsonArray = std::vector<JsonValue>;

// The members of a JSON object, in order. Keys are unique without regard to ASCII case, as the
// engine finds an object's fields by name without regard to case.
class JsonObject
{
public:
    using Member = std::pair<std::string, JsonValue>;

    JsonObject() = default;
    // An object of these members, each set in turn as Set sets it.
    JsonObject(std::initializer_list<Member> members);

    // Sets member `key` to `value`. A member whose key equals `key` without regard to case is
    // replaced in its place (and takes this spelling of the key); otherwise the member is added
    // at the end.
    void Set(std::string key, JsonValue value);

    // The member whose key equals `key` without regard to case; nullptr when there is none.
    const JsonValue* Find(std::string_view key) const;

    // The typed reads of a member. Each returns true and stores the member's value in `out` when
    // the member exists and holds that type (any number for TryGetNumber); otherwise returns false
    // and leaves `out` as it was. Nothing is converted: "3" is no number, 1 is no boolean.
    bool TryGetString(std::string_view key, std::string& out) const;
    bool TryGetNumber(std::string_view key, double& out) const;
    bool TryGetBool(std::string_view key, bool& out) const;
    // The member's array or object; nullptr when the member is missing or holds another type.
    const JsonArray* FindArray(std::string_view key) const;
    const JsonObject* FindObject(std::string_view key) const;

    // The members in order.
    size_t Num() const;
    std::vector<Member>::const_iterator begin() const;
    std::vector<Member>::const_iterator end() const;

    // Same members with the same keys (spelled alike) and values, in the same order.
    friend bool operator==(const JsonObject& a, const JsonObject& b);

private:
    friend class JsonReader; // adds the members it read, already unique, without searching
    std::vector<Member> members_;
};

// One JSON value. Built from C++ values (`JsonValue(42)`, `JsonValue("text")`, `JsonValue(array)`)
// or read from text. A number keeps whether it was given (or read) as a whole number or as a
// floating one, because the two are written differently ("2" and "2.0").
class JsonValue
{
public:
    enum class Type
    {
        Null,
        Boolean,
        Number,
        String,
        Array,
        Object,
    };

    JsonValue() = default; // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : value_(value) {}
    // Whole numbers. An unsigned value beyond the range of int64_t is kept as a floating number.
    template <typename Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>, int> = 0>
    JsonValue(Int value)
    {
        if constexpr (std::is_unsigned_v<Int> && sizeof(Int) >= sizeof(int64_t))
        {
            if (value > static_cast<uint64_t>(INT64_MAX))
            {
                value_ = static_cast<double>(value);
                return;
            }
        }
        value_ = static_cast<int64_t>(value);
    }
    template <typename Float, std::enable_if_t<std::is_floating_point_v<Float>, int> = 0>
    JsonValue(Float value) : value_(static_cast<double>(value))
    {
    }
    JsonValue(std::string value) : value_(std::move(value)) {}
    JsonValue(std::string_view value) : value_(std::string(value)) {}
    JsonValue(const char* value) : value_(std::string(value)) {}
    JsonValue(JsonArray value) : value_(std::move(value)) {}
    JsonValue(JsonObject value) : value_(std::move(value)) {}

    Type GetType() const;
    bool IsNull() const { return GetType() == Type::Null; }

    // The typed reads: true, with the value in `out`, when this value holds that type (any number
    // for TryGetNumber); otherwise false, and `out` is left as it was. Nothing is converted.
    bool TryGetBool(bool& out) const;
    bool TryGetNumber(double& out) const;
    bool TryGetString(std::string& out) const;
    // This value's array or object; nullptr when it holds another type.
    const JsonArray* AsArray() const { return std::get_if<JsonArray>(&value_); }
    const JsonObject* AsObject() const { return std::get_if<JsonObject>(&value_); }

    // Same type and value; a whole number and a floating one are different values (2 and 2.0).
    friend bool operator==(const JsonValue& a, const JsonValue& b) { return a.value_ == b.value_; }

private:
    friend class JsonWriter;
    std::variant<std::nullptr_t, bool, int64_t, double, std::string, JsonArray, JsonObject> value_;
};

// How WriteJson lays out its text.
enum class JsonLayout
{
    // One line without spaces: {"a":1,"b":[true,null]}
    Condensed,
    // The engine's pretty print: each member and item on its own line, indented by one tab per
    // level, lines ended by CR LF, a space after each colon; an empty object is "{", CR LF, "}" and
    // an empty array "[]".
    Pretty,
    // Each member and item on its own line, indented by two spaces per level, lines ended by LF, a
    // space after each colon; "{}" and "[]" when empty. No line end after the last line.
    Indented,
};

// The JSON text of `value`, members in their order. Never fails: strings are written as UTF-8 with
// `"`, `\` and the control characters below U+0020 escaped (\b \f \n \r \t, the others as \u00XX
// in lower-case hex), and each byte of a string that is not part of valid UTF-8 as U+FFFD; whole
// numbers in decimal, floating numbers in the shortest form that reads back to the same double
// (with ".0" when whole: 2.0, 0.1, 1e+300), and numbers JSON cannot hold (NaN, infinities) as null.
std::string WriteJson(const JsonValue& value, JsonLayout layout);

// How deeply ReadJson lets arrays and objects nest.
inline constexpr size_t kMaxJsonDepth = 512;

// Reads `text`, one JSON value with white space around it (a leading UTF-8 byte-order mark is
// skipped), into `out`. Of the members of an object whose keys are equal without regard to case
// the last is kept, in its place. Numbers without fraction or exponent that fit int64_t are whole
// numbers, the others floating ones.
// Returns true on success. Returns false, leaving `out` as it was, when the text is not JSON
// (including strings that are not valid UTF-8) or nests arrays and objects deeper than
// kMaxJsonDepth; `error`, when given, is then set to why, for a syntax error with its place
// ("parse error at line 1, column 5: syntax error while parsing value - ..."). Numbers beyond the
// range of a double are refused too ("number overflow parsing '1e400'").
bool ReadJson(std::string_view text, JsonValue& out, std::string* error = nullptr);

} // namespace parlo::Json
