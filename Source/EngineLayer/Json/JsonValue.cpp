/*
 * Implements the JSON value model declared in JsonValue.h. JsonObject keeps its members in a
 * vector and finds or replaces them by a linear search that ignores case. JsonValue's typed reads
 * inspect its variant without converting anything. WriteJson walks a value depth first through
 * JsonWriter, which reads value_ directly and lays out text by the rules of the chosen layout.
 * ReadJson parses with detail::Parse under kMaxJsonDepth, then JsonReader turns the parsed
 * document into JsonValues, moving strings out of it and adding object members without a search.
 */
#include "EngineLayer/Json/JsonValue.h"

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Json/JsonRecord.h"

namespace parlo::Json
{

// ---- JsonObject ----

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    // Members go through Set, so a later key equal to an earlier one without regard to case
    // replaces it in place. For example, {{"a", 1}, {"A", 2}} gives one member, "A": 2.
    for (const Member& member : members)
    {
        Set(member.first, member.second);
    }
}

// Each call searches every member, so building an object of n members this way costs on the order
// of n² comparisons.
void JsonObject::Set(std::string key, JsonValue value)
{
    for (Member& member : members_)
    {
        if (EqualsIgnoringCase(member.first, key))
        {
            // The key is replaced as well as the value, so the object keeps the latest spelling at
            // the old position.
            member = {std::move(key), std::move(value)};
            return;
        }
    }
    members_.emplace_back(std::move(key), std::move(value));
}

const JsonValue* JsonObject::Find(std::string_view key) const
{
    for (const Member& member : members_)
    {
        if (EqualsIgnoringCase(member.first, key))
        {
            // Set keeps keys unique, so the first match is the only match.
            return &member.second;
        }
    }
    return nullptr;
}

bool JsonObject::TryGetString(std::string_view key, std::string& out) const
{
    const JsonValue* member = Find(key);
    // When the member is missing, the && stops before the typed read, so out is left untouched.
    return member != nullptr && member->TryGetString(out);
}

bool JsonObject::TryGetNumber(std::string_view key, double& out) const
{
    const JsonValue* member = Find(key);
    return member != nullptr && member->TryGetNumber(out);
}

bool JsonObject::TryGetBool(std::string_view key, bool& out) const
{
    const JsonValue* member = Find(key);
    return member != nullptr && member->TryGetBool(out);
}

const JsonArray* JsonObject::FindArray(std::string_view key) const
{
    const JsonValue* member = Find(key);
    return member == nullptr ? nullptr : member->AsArray();
}

const JsonObject* JsonObject::FindObject(std::string_view key) const
{
    const JsonValue* member = Find(key);
    return member == nullptr ? nullptr : member->AsObject();
}

size_t JsonObject::Num() const
{
    return members_.size();
}

std::vector<JsonObject::Member>::const_iterator JsonObject::begin() const
{
    return members_.begin();
}

std::vector<JsonObject::Member>::const_iterator JsonObject::end() const
{
    return members_.end();
}

bool operator==(const JsonObject& a, const JsonObject& b)
{
    // Pair equality compares keys byte for byte, so {"a": 1} and {"A": 1} differ, as do the same
    // members in another order.
    return a.members_ == b.members_;
}

// ---- JsonValue ----

JsonValue::Type JsonValue::GetType() const
{
    // The case numbers follow the order of the alternatives in value_: nullptr_t, bool, int64_t,
    // double, string, JsonArray, JsonObject. Reordering that variant would change what these cases
    // mean.
    switch (value_.index())
    {
    case 0:
        return Type::Null;
    case 1:
        return Type::Boolean;
    case 2:
    case 3:
        return Type::Number;
    case 4:
        return Type::String;
    case 5:
        return Type::Array;
    default:
        return Type::Object;
    }
}

bool JsonValue::TryGetBool(bool& out) const
{
    if (const bool* value = std::get_if<bool>(&value_))
    {
        out = *value;
        return true;
    }
    return false;
}

bool JsonValue::TryGetNumber(double& out) const
{
    if (const int64_t* whole = std::get_if<int64_t>(&value_))
    {
        // Whole numbers beyond 2^53 round to the nearest double, so 9007199254740993 comes out as
        // 9007199254740992.
        out = static_cast<double>(*whole);
        return true;
    }
    if (const double* floating = std::get_if<double>(&value_))
    {
        out = *floating;
        return true;
    }
    return false;
}

bool JsonValue::TryGetString(std::string& out) const
{
    if (const std::string* value = std::get_if<std::string>(&value_))
    {
        // This copies the string; the value keeps its own.
        out = *value;
        return true;
    }
    return false;
}

// ---- writing ----

namespace
{

struct LayoutRules
{
    std::string_view Indent;     // one level
    std::string_view LineEnd;    // empty: everything on one line
    std::string_view Colon;      // between a key and its value
    bool bEmptyObjectOnTwoLines; // "{" line end "}" instead of "{}"
};

LayoutRules RulesOf(JsonLayout layout)
{
    switch (layout)
    {
    case JsonLayout::Pretty:
        return {"\t", "\r\n", ": ", true};
    case JsonLayout::Indented:
        return {"  ", "\n", ": ", false};
    case JsonLayout::Condensed:
    default:
        // Condensed, and any value the switch does not name, writes with no indent, no line ends
        // and a bare colon.
        return {"", "", ":", false};
    }
}

} // namespace

// Writes values depth first. The reader refuses text nested deeper than kMaxJsonDepth, so values
// read from text cannot exhaust the stack here.
class JsonWriter
{
public:
    JsonWriter(JsonLayout layout, std::string& out) : rules_(RulesOf(layout)), out_(out) {}

    void Write(const JsonValue& value, size_t depth)
    {
        std::visit([&](const auto& held) { WriteHeld(held, depth); }, value.value_);
    }

private:
    void WriteHeld(std::nullptr_t, size_t) { out_ += "null"; }
    void WriteHeld(bool value, size_t) { out_ += value ? "true" : "false"; }
    void WriteHeld(int64_t value, size_t) { out_ += std::to_string(value); }
    // The library's form: the shortest that reads back to the same double, ".0" when whole, null
    // for NaN and infinities.
    void WriteHeld(double value, size_t) { out_ += detail::Document(value).dump(); }
    void WriteHeld(const std::string& value, size_t) { out_ += detail::Quote(value); }

    // An empty array is "[]" in every layout. Otherwise a comma goes before each item but the
    // first, each item starts on a new line one level deeper, and the closing bracket returns to
    // this depth. For example, Indented [1, 2] at depth 0 is "[\n  1,\n  2\n]".
    void WriteHeld(const JsonArray& items, size_t depth)
    {
        if (items.empty())
        {
            out_ += "[]";
            return;
        }
        out_ += '[';
        for (size_t i = 0; i < items.size(); ++i)
        {
            out_ += i == 0 ? "" : ",";
            LineBreak(depth + 1);
            Write(items[i], depth + 1);
        }
        LineBreak(depth);
        out_ += ']';
    }

    void WriteHeld(const JsonObject& object, size_t depth)
    {
        // In Pretty, an empty object at depth 1 is written as "{", CR LF, one tab and "}". The
        // other layouts write "{}".
        if (object.Num() == 0)
        {
            out_ += '{';
            if (rules_.bEmptyObjectOnTwoLines)
            {
                LineBreak(depth);
            }
            out_ += '}';
            return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, value] : object)
        {
            out_ += first ? "" : ",";
            first = false;
            LineBreak(depth + 1);
            out_ += detail::Quote(key);
            out_ += rules_.Colon;
            Write(value, depth + 1);
        }
        LineBreak(depth);
        out_ += '}';
    }

    void LineBreak(size_t depth)
    {
        out_ += rules_.LineEnd;
        // In Condensed both LineEnd and Indent are empty, so a line break adds nothing.
        for (size_t i = 0; i < depth && !rules_.Indent.empty(); ++i)
        {
            out_ += rules_.Indent;
        }
    }

    LayoutRules rules_;
    std::string& out_;
};

std::string WriteJson(const JsonValue& value, JsonLayout layout)
{
    std::string out;
    // The top level starts at depth 0 and has no indent.
    JsonWriter(layout, out).Write(value, 0);
    return out;
}

// ---- reading ----

// Turns the parsed document into values, moving its strings. The parser has made each object's
// keys unique without regard to case and bounded the depth, so members are added as they are.
class JsonReader
{
public:
    // Recursion follows the document's nesting, which the parser has already held within
    // kMaxJsonDepth.
    static JsonValue ToValue(detail::Document&& document)
    {
        switch (document.type())
        {
        case detail::Document::value_t::boolean:
            return JsonValue(document.get<bool>());
        case detail::Document::value_t::number_integer:
            return JsonValue(document.get<int64_t>());
        case detail::Document::value_t::number_unsigned:
            // This goes through JsonValue's unsigned constructor, so a value above INT64_MAX, such
            // as 18446744073709551615, is kept as a floating number.
            return JsonValue(document.get<uint64_t>());
        case detail::Document::value_t::number_float:
            return JsonValue(document.get<double>());
        case detail::Document::value_t::string:
            // The string is moved out of the document, which this call consumes, so it is not
            // copied.
            return JsonValue(std::move(document.get_ref<std::string&>()));
        case detail::Document::value_t::array:
        {
            JsonArray items;
            items.reserve(document.size());
            for (detail::Document& item : document)
            {
                items.push_back(ToValue(std::move(item)));
            }
            return JsonValue(std::move(items));
        }
        case detail::Document::value_t::object:
        {
            JsonObject object;
            object.members_.reserve(document.size());
            for (auto it = document.begin(); it != document.end(); ++it)
            {
                // The members are appended directly rather than through Set, which skips the
                // case-insensitive search and relies on the parser having made the keys unique.
                object.members_.emplace_back(it.key(), ToValue(std::move(it.value())));
            }
            return JsonValue(std::move(object));
        }
        default: // null; JSON text holds no other kind
            return JsonValue();
        }
    }
};

bool ReadJson(std::string_view text, JsonValue& out, std::string* error)
{
    std::string problem;
    std::optional<detail::Document> document = detail::Parse(text, kMaxJsonDepth, problem);
    if (!document)
    {
        if (error != nullptr)
        {
            *error = std::move(problem);
        }
        return false;
    }
    // out is assigned only after a successful parse, so on any failure it keeps its earlier value.
    out = JsonReader::ToValue(std::move(*document));
    return true;
}

} // namespace parlo::Json
