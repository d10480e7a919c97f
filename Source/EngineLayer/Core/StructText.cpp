/*
 * Parses the engine's struct text into a StructValue tree and writes such a tree back as text.
 * Parser walks a string_view with one cursor, descending through ParseValue, ParseGroup,
 * ParseQuoted and ParseToken. The first Fail records a message and its offset, and Run turns that
 * into a Corrupt status. ParseGroup makes a struct when its elements carry "Name=" and an array
 * otherwise. AsArray and ToText both treat an empty unquoted scalar as an empty array.
 */
#include "EngineLayer/Core/StructText.h"

#include "EngineLayer/Core/ConfigFile.h"

namespace parlo
{
namespace
{

// Depth counts open groups: the outermost group is at depth 1, so the 65th nested '(' fails.
constexpr int kMaxDepth = 64;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Escapes only '"' and '\', exactly what ParseQuoted undoes; a"b is written as "a\"b".
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// An empty struct is not counted, so it is still written as "()".
bool IsEmptyValue(const StructValue& v)
{
    return (v.IsScalar() && !v.WasQuoted() && v.Text().empty()) || (v.IsArray() && v.AsArray().empty());
}

// A recursive-descent reader over the text; the first error stops it.
class Parser
{
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Text that is empty or only whitespace reads as an empty unquoted scalar, not as an error.
    Result<StructValue> Run()
    {
        StructValue value;
        SkipSpace();
        if (AtEnd())
        {
            value = StructValue::MakeScalar("", false);
        }
        else if (!ParseValue(value, 0))
        {
            // The offset is where the first failure was found; for an unterminated quote it is the
            // opening quote, e.g. 3 in (A="xy.
            return Status::Corrupt(error_ + " at offset " + std::to_string(errorOffset_));
        }
        SkipSpace();
        if (!AtEnd())
        {
            return Status::Corrupt("unexpected text after the value at offset " + std::to_string(pos_));
        }
        return value;
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(text_[pos_]))
        {
            ++pos_;
        }
    }

    // Only the first failure is kept, so the callers that return false as the failure unwinds do
    // not overwrite the message or offset.
    bool Fail(std::string message)
    {
        if (error_.empty())
        {
            error_ = std::move(message);
            errorOffset_ = pos_;
        }
        return false;
    }

    bool ParseValue(StructValue& out, int depth)
    {
        if (Peek() == '(')
        {
            return ParseGroup(out, depth + 1);
        }
        if (Peek() == '"')
        {
            std::string text;
            if (!ParseQuoted(text))
            {
                return false;
            }
            out = StructValue::MakeScalar(std::move(text), true);
            return true;
        }
        return ParseToken(out);
    }

    // A double-quoted string: \" and \\ are undone; any other backslash stays as written.
    bool ParseQuoted(std::string& out)
    {
        const size_t start = pos_;
        ++pos_;
        while (!AtEnd())
        {
            const char c = text_[pos_++];
            if (c == '"')
            {
                return true;
            }
            // A backslash before any other character is kept with it, so \n stays two characters.
            if (c == '\\' && !AtEnd() && (Peek() == '"' || Peek() == '\\'))
            {
                out += text_[pos_++];
                continue;
            }
            out += c;
        }
        pos_ = start;
        return Fail("unterminated quoted string");
    }

    // An unquoted token up to the next ',' or ')' outside its own parentheses and quotes, so that
    // a call such as NSLOCTEXT("a", "b", "c") stays one token.
    bool ParseToken(StructValue& out)
    {
        const size_t start = pos_;
        int nesting = 0;
        while (!AtEnd())
        {
            const char c = Peek();
            // A ')' inside the token's own parentheses only lowers the nesting; at nesting 0 it
            // ends the token for the enclosing group.
            if (nesting == 0 && (c == ',' || c == ')'))
            {
                break;
            }
            if (c == '"')
            {
                // The quoted part is parsed only to skip it, so a ',' or ')' inside quotes does
                // not end the token; the token keeps the quotes and escapes as written.
                std::string ignored;
                if (!ParseQuoted(ignored))
                {
                    return false;
                }
                continue;
            }
            if (c == '(')
            {
                ++nesting;
            }
            else if (c == ')')
            {
                --nesting;
            }
            ++pos_;
        }
        // Reached when the text ends inside a call, e.g. F(a, which leaves nesting at 1.
        if (nesting != 0)
        {
            return Fail("unbalanced parentheses in a value");
        }
        std::string_view token = text_.substr(start, pos_ - start);
        while (!token.empty() && IsSpace(token.back()))
        {
            token.remove_suffix(1);
        }
        out = StructValue::MakeScalar(std::string(token), false);
        return true;
    }

    // Reads "Name=" when the text at the cursor is a field name followed by '='; otherwise leaves
    // the cursor where it was.
    bool TryFieldName(std::string& name)
    {
        const size_t start = pos_;
        while (!AtEnd() && IsNameChar(Peek()))
        {
            ++pos_;
        }
        const size_t end = pos_;
        // Spaces are allowed between the name and '=', so "Name =x" is a field.
        SkipSpace();
        // A bare '=' with no name before it is not a field; the cursor goes back to the element's
        // start.
        if (end > start && Peek() == '=')
        {
            name = std::string(text_.substr(start, end - start));
            ++pos_;
            return true;
        }
        pos_ = start;
        return false;
    }

    bool ParseElementValue(StructValue& out, int depth)
    {
        SkipSpace();
        // A missing value reads as an empty unquoted scalar, e.g. A in (A=,B=1).
        if (Peek() == ',' || Peek() == ')')
        {
            out = StructValue::MakeScalar("", false);
            return true;
        }
        if (AtEnd())
        {
            return Fail("missing ')'");
        }
        return ParseValue(out, depth);
    }

    bool ParseGroup(StructValue& out, int depth)
    {
        if (depth > kMaxDepth)
        {
            return Fail("values nested too deeply");
        }
        ++pos_; // '('
        std::vector<std::pair<std::string, StructValue>> fields;
        std::vector<StructValue> items;
        SkipSpace();
        // "()" becomes an empty struct rather than an empty array; AsArray still reads it as
        // empty.
        if (Peek() == ')')
        {
            ++pos_;
            out = StructValue::MakeStruct();
            return true;
        }
        while (true)
        {
            SkipSpace();
            std::string name;
            const bool isField = TryFieldName(name);
            StructValue value;
            if (!ParseElementValue(value, depth))
            {
                return false;
            }
            if (isField)
            {
                fields.emplace_back(std::move(name), std::move(value));
            }
            else
            {
                items.push_back(std::move(value));
            }
            // Checked after each element, so the failure offset is just past the first element of
            // the other kind.
            if (!fields.empty() && !items.empty())
            {
                return Fail("a group mixes named fields and bare items");
            }
            SkipSpace();
            if (Peek() == ',')
            {
                ++pos_;
                SkipSpace();
                // A trailing comma before ')' is accepted: (1,2,) has two items.
                if (Peek() == ')')
                {
                    ++pos_;
                    break;
                }
                continue;
            }
            if (Peek() == ')')
            {
                ++pos_;
                break;
            }
            return Fail(AtEnd() ? "missing ')'" : "expected ',' or ')'");
        }
        // Without a single named field the group is an array, even when every item is a struct.
        out = fields.empty() ? StructValue::MakeArray(std::move(items))
                             : StructValue::MakeStruct(std::move(fields));
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
    size_t errorOffset_ = 0;
};

} // namespace

StructValue StructValue::MakeScalar(std::string text, bool quoted)
{
    StructValue v;
    v.kind_ = Kind::Scalar;
    v.text_ = std::move(text);
    v.quoted_ = quoted;
    return v;
}

StructValue StructValue::MakeStruct(std::vector<std::pair<std::string, StructValue>> fields)
{
    StructValue v;
    v.kind_ = Kind::Struct;
    v.fields_ = std::move(fields);
    return v;
}

StructValue StructValue::MakeArray(std::vector<StructValue> items)
{
    StructValue v;
    v.kind_ = Kind::Array;
    v.items_ = std::move(items);
    return v;
}

// Linear search; the first match wins when a name repeats, and names are compared with
// ConfigNamesEqual. A non-struct has no fields, so the result is null.
const StructValue* StructValue::Field(std::string_view name) const
{
    for (const auto& [fieldName, value] : fields_)
    {
        if (ConfigNamesEqual(fieldName, name))
        {
            return &value;
        }
    }
    return nullptr;
}

std::optional<std::string> StructValue::FieldText(std::string_view name) const
{
    const StructValue* field = Field(name);
    if (field == nullptr || !field->IsScalar())
    {
        return std::nullopt;
    }
    // Quoted and unquoted scalars both give their plain text.
    return field->Text();
}

std::vector<StructValue> StructValue::AsArray() const
{
    switch (kind_)
    {
    case Kind::Array:
        return items_;
    case Kind::Struct:
        // A struct with fields becomes a one-item list holding a copy of itself.
        return fields_.empty() ? std::vector<StructValue>{} : std::vector<StructValue>{*this};
    case Kind::Scalar:
        break;
    }
    // An empty quoted scalar ("") is one item, while an empty unquoted one is none.
    return (text_.empty() && !quoted_) ? std::vector<StructValue>{} : std::vector<StructValue>{*this};
}

std::string StructValue::ToText() const
{
    switch (kind_)
    {
    case Kind::Scalar:
        // Quoted scalars are escaped again; unquoted ones are written exactly as stored.
        return quoted_ ? Quote(text_) : text_;
    case Kind::Array:
    {
        std::string out = "(";
        for (size_t i = 0; i < items_.size(); ++i)
        {
            // Items are joined with bare commas, so whitespace from the parsed text is not kept.
            out += (i > 0 ? "," : "") + items_[i].ToText();
        }
        return out + ")";
    }
    case Kind::Struct:
        break;
    }
    std::string out = "(";
    for (size_t i = 0; i < fields_.size(); ++i)
    {
        out += (i > 0 ? "," : "") + fields_[i].first + "=";
        // An empty array is written with nothing after '=', as the engine writes it.
        if (!IsEmptyValue(fields_[i].second))
        {
            out += fields_[i].second.ToText();
        }
    }
    return out + ")";
}

Result<StructValue> ParseStructText(std::string_view text)
{
    // A fresh Parser starts at offset 0 with no error for each call.
    return Parser(text).Run();
}

} // namespace parlo
