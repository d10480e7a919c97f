#pragma once

// The engine's text form of a struct inside one config value, for example
//   (Name="Game",Guid=AE0E...,TargetDependencies=(3348...,AC8B...),SearchDirectories=,
//    FileExtensions=((Pattern="h"),(Pattern="cpp")),NativeCultureIndex=0)
// parsed into a small tree of structs (named fields), arrays and scalars.
//
// Forms understood:
//   (Field=Value,...)   a struct; field names compare without regard to case
//   (Value,Value,...)   an array; its items may be structs: ((...),(...))
//   ()                  an empty struct, which also reads as an empty array
//   "text"              a quoted scalar; \" and \\ are undone, other backslashes kept as written
//   token               an unquoted scalar (GUIDs, numbers, enum names, paths), whitespace trimmed;
//                       a call such as NSLOCTEXT("a","b","c") is one token
//   Field=,             an empty value: an empty unquoted scalar, which also reads as an empty array
//
// Parsing never fails by crashing: malformed text (unbalanced parentheses, an unterminated quote,
// text after the value, a group mixing fields and bare items, nesting deeper than 64) gives a
// Corrupt status that names the offset where it was found.

#include "EngineLayer/Core/Status.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlo
{

class StructValue
{
public:
    enum class Kind
    {
        Scalar,
        Struct,
        Array,
    };

    static StructValue MakeScalar(std::string text, bool quoted);
    static StructValue MakeStruct(std::vector<std::pair<std::string, StructValue>> fields = {});
    static StructValue MakeArray(std::vector<StructValue> items = {});

    Kind GetKind() const { return kind_; }
    bool IsScalar() const { return kind_ == Kind::Scalar; }
    bool IsStruct() const { return kind_ == Kind::Struct; }
    bool IsArray() const { return kind_ == Kind::Array; }

    // Scalar: the text (unquoted, unescaped). Empty for structs and arrays.
    const std::string& Text() const { return text_; }
    // Scalar: whether it was written in double quotes.
    bool WasQuoted() const { return quoted_; }

    // Struct: the fields in written order, names as written.
    const std::vector<std::pair<std::string, StructValue>>& Fields() const { return fields_; }
    // Struct: the first field of that name (case-insensitive), or null. Null for non-structs.
    const StructValue* Field(std::string_view name) const;
    // The field's scalar text, or nullopt when there is no such scalar field.
    std::optional<std::string> FieldText(std::string_view name) const;

    // The items when this value is read as an array: an array's items; nothing for an empty
    // struct "()" or an empty unquoted scalar ("Field=,"); any other value as a one-item list.
    std::vector<StructValue> AsArray() const;

    // Writes the value back in the engine's text form (quoted scalars quoted and escaped).
    std::string ToText() const;

private:
    Kind kind_ = Kind::Scalar;
    std::string text_;
    bool quoted_ = false;
    std::vector<std::pair<std::string, StructValue>> fields_;
    std::vector<StructValue> items_;
};

// Parses one value in struct text form (a struct, an array or a scalar). Malformed text is Corrupt,
// the message saying what is wrong and the byte offset where it was found ("unterminated quoted
// string at offset 6").
Result<StructValue> ParseStructText(std::string_view text);

} // namespace parlo
