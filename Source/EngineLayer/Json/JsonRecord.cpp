#include "EngineLayer/Json/JsonRecord.h"

#include "EngineLayer/Core/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

namespace parlo::Json
{

LogCategory LogJson("LogJson", LogVerbosity::Log);

namespace detail
{
namespace
{

// A JSON number, or a string that holds one in full (services sometimes quote numbers).
std::optional<double> AsNumber(const Document& json)
{
    if (json.is_number())
    {
        return json.get<double>();
    }
    if (json.is_string())
    {
        const std::string& text = json.get_ref<const std::string&>();
        if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        {
            return std::nullopt;
        }
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str() + text.size())
        {
            return value;
        }
    }
    return std::nullopt;
}

template <typename Int> bool ReadInteger(const Document& json, Int& out)
{
    if (json.is_number_integer())
    {
        if (json.is_number_unsigned())
        {
            const uint64_t value = json.get<uint64_t>();
            if (value > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
            {
                return false;
            }
            out = static_cast<Int>(value);
            return true;
        }
        const int64_t value = json.get<int64_t>();
        if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        {
            return false;
        }
        out = static_cast<Int>(value);
        return true;
    }
    const std::optional<double> number = AsNumber(json);
    // A fraction is cut off, as a cast would; values outside the type's range are refused.
    if (!number || !std::isfinite(*number) ||
        *number < static_cast<double>(std::numeric_limits<Int>::min()) ||
        *number >= -static_cast<double>(std::numeric_limits<Int>::min()))
    {
        return false;
    }
    out = static_cast<Int>(*number);
    return true;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A string value of a text whose value is its bytes, so that it can be lifted out unchanged.
struct PlainString
{
    size_t begin = 0;   // the first byte after the opening quote
    size_t size = 0;    // the bytes up to the closing quote
    size_t ordinal = 0; // its place among the text's string values (keys not counted)
};

// The string values of `text` from `from` on with at least `minimum` bytes, all printable ASCII
// and no escape. In JSON text a quote outside a string always opens one, and a string followed by
// a colon is a key. For text that is not JSON the list means nothing, and the parser refuses that
// text whatever is lifted out of it: an opening quote, its closing quote and everything outside
// them stay where they were.
std::vector<PlainString> FindPlainStrings(std::string_view text, size_t from, size_t minimum)
{
    std::vector<PlainString> found;
    size_t ordinal = 0;
    for (size_t quote = text.find('"', from); quote != std::string_view::npos; quote = text.find('"', quote))
    {
        const size_t begin = quote + 1;
        size_t end = begin;
        bool plain = true;
        for (; end < text.size() && text[end] != '"'; ++end)
        {
            const auto c = static_cast<unsigned char>(text[end]);
            if (c == '\\')
            {
                plain = false;
                ++end; // the escaped character, which may be a quote
            }
            else if (c < 0x20 || c > 0x7E)
            {
                plain = false;
            }
        }
        if (end >= text.size())
        {
            break; // no closing quote: not JSON
        }
        size_t next = end + 1;
        while (next < text.size() && IsJsonSpace(text[next]))
        {
            ++next;
        }
        if (next >= text.size() || text[next] != ':')
        {
            if (plain && end - begin >= minimum)
            {
                found.push_back({begin, end - begin, ordinal});
            }
            ++ordinal;
        }
        quote = end + 1;
    }
    return found;
}

// Builds a document from the parser's events, as the library's own builder does, but of members
// whose keys are equal without regard to case keeps only the last (in its place), and hands each
// string value with its place among the text's string values to `onString` first, which may
// replace it. Works without recursion, as the parser does, so that deep nesting cannot exhaust the
// stack; stops at arrays and objects nested deeper than `maxDepth`. Keeps why it stopped.
class DocumentBuilder
{
public:
    using StringHook = std::function<void(size_t ordinal, std::string& value)>;

    explicit DocumentBuilder(StringHook onString = nullptr,
                             size_t maxDepth = std::numeric_limits<size_t>::max())
        : onString_(std::move(onString)), maxDepth_(maxDepth)
    {
    }

    bool null() { return Add(Document(nullptr)); }
    bool boolean(bool value) { return Add(Document(value)); }
    bool number_integer(Document::number_integer_t value) { return Add(Document(value)); }
    bool number_unsigned(Document::number_unsigned_t value) { return Add(Document(value)); }
    bool number_float(Document::number_float_t value, const std::string&) { return Add(Document(value)); }
    bool binary(Document::binary_t&) { return false; } // JSON text holds none

    bool string(std::string& value)
    {
        if (onString_)
        {
            onString_(ordinal_, value);
        }
        ++ordinal_;
        return Add(Document(std::move(value)));
    }

    bool start_object(size_t)
    {
        if (!CanNest())
        {
            return false;
        }
        frames_.emplace_back();
        frames_.back().bObject = true;
        return true;
    }

    bool key(std::string& key)
    {
        Frame& frame = frames_.back();
        std::string folded = key;
        std::transform(folded.begin(), folded.end(), folded.begin(), LowerAscii);
        const auto [known, added] = frame.Index.try_emplace(std::move(folded), frame.Members.size());
        if (!added)
        {
            frame.Members[known->second].bKept = false;
            known->second = frame.Members.size();
        }
        frame.Members.push_back({std::move(key), Document(), true});
        return true;
    }

    bool end_object()
    {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        Document object = Document::object();
        for (Member& member : frame.Members)
        {
            if (member.bKept)
            {
                object.emplace(std::move(member.Key), std::move(member.Value));
            }
        }
        return Add(std::move(object));
    }

    bool start_array(size_t)
    {
        if (!CanNest())
        {
            return false;
        }
        frames_.emplace_back();
        frames_.back().Array = Document::array();
        return true;
    }

    bool end_array()
    {
        Document array = std::move(frames_.back().Array);
        frames_.pop_back();
        return Add(std::move(array));
    }

    bool parse_error(size_t, const std::string&, const Document::exception& problem)
    {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: ...": the part after
        // the library's own tag.
        const std::string_view what = problem.what();
        const size_t tagEnd = what.substr(0, 1) == "[" ? what.find("] ") : std::string_view::npos;
        error_ = tagEnd == std::string_view::npos ? what : what.substr(tagEnd + 2);
        return false;
    }

    Document Take() { return std::move(root_); }
    // Why the text was refused; empty while it was not.
    const std::string& Error() const { return error_; }

private:
    struct Member
    {
        std::string Key;
        Document Value;
        bool bKept = true; // false once a later key equal without regard to case replaced it
    };

    // An object or array being read: objects gather their members first, so that a replaced
    // duplicate costs nothing to drop.
    struct Frame
    {
        bool bObject = false;
        std::vector<Member> Members;
        std::unordered_map<std::string, size_t> Index; // lower-cased key -> its kept member
        Document Array;
    };

    bool CanNest()
    {
        if (frames_.size() < maxDepth_)
        {
            return true;
        }
        error_ = "arrays and objects nest deeper than " + std::to_string(maxDepth_) + " levels";
        return false;
    }

    bool Add(Document value)
    {
        if (frames_.empty())
        {
            root_ = std::move(value);
        }
        else if (frames_.back().bObject)
        {
            frames_.back().Members.back().Value = std::move(value);
        }
        else
        {
            frames_.back().Array.push_back(std::move(value));
        }
        return true;
    }

    StringHook onString_;
    size_t maxDepth_;
    std::string error_;
    size_t ordinal_ = 0;
    std::vector<Frame> frames_;
    Document root_;
};

std::optional<Document> ParseWith(std::string_view text, DocumentBuilder& builder)
{
    if (!Document::sax_parse(text.begin(), text.end(), &builder))
    {
        return std::nullopt;
    }
    return builder.Take();
}

std::string_view WithoutByteOrderMark(std::string_view text)
{
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? text.substr(kByteOrderMark.size())
                                                                   : text;
}

} // namespace

std::optional<Document> Parse(std::string_view text)
{
    DocumentBuilder builder;
    return ParseWith(WithoutByteOrderMark(text), builder);
}

std::optional<Document> Parse(std::string_view text, size_t maxDepth, std::string& error)
{
    DocumentBuilder builder(nullptr, maxDepth);
    std::optional<Document> document = ParseWith(WithoutByteOrderMark(text), builder);
    if (!document)
    {
        error = builder.Error();
    }
    return document;
}

std::optional<Document> ParseTakingText(std::string&& text, size_t liftedLength)
{
    const size_t from =
        std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    const std::vector<PlainString> lifted = FindPlainStrings(text, from, liftedLength);
    if (lifted.empty())
    {
        return Parse(text);
    }

    // What the parser reads: the text with each lifted value left empty.
    std::string rest;
    size_t copied = from;
    for (const PlainString& plain : lifted)
    {
        rest.append(text, copied, plain.begin - copied);
        copied = plain.begin + plain.size;
    }
    rest.append(text, copied);

    // The values, the longest in the text's own storage once the others are copied out of it.
    const auto longest = static_cast<size_t>(std::max_element(lifted.begin(), lifted.end(),
                                                              [](const PlainString& a, const PlainString& b)
                                                              { return a.size < b.size; }) -
                                             lifted.begin());
    std::vector<std::string> values(lifted.size());
    for (size_t i = 0; i < lifted.size(); ++i)
    {
        if (i != longest)
        {
            values[i].assign(text, lifted[i].begin, lifted[i].size);
        }
    }
    text.erase(0, lifted[longest].begin);
    text.resize(lifted[longest].size);
    values[longest] = std::move(text);

    // Each string value the parser reports is the next in text order, so the lifted ones are
    // recognised by their places and put back without a copy.
    size_t next = 0;
    DocumentBuilder builder(
        [&](size_t ordinal, std::string& value)
        {
            if (next < lifted.size() && lifted[next].ordinal == ordinal)
            {
                value = std::move(values[next++]);
            }
        });
    return ParseWith(rest, builder);
}

Document* FindMember(Document& object, std::string_view name)
{
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        if (EqualsIgnoringCase(it.key(), name))
        {
            return &it.value();
        }
    }
    return nullptr;
}

std::string MemberName(std::string_view fieldName)
{
    std::string name(fieldName);
    if (!name.empty())
    {
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    }
    for (size_t at = name.find("ID"); at != std::string::npos; at = name.find("ID", at + 2))
    {
        name[at + 1] = 'd';
    }
    return name;
}

std::string FormatNumber(double value)
{
    if (!std::isfinite(value))
    {
        return "null";
    }
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

std::string Quote(std::string_view text)
{
    return Document(std::string(text)).dump(-1, ' ', false, Document::error_handler_t::replace);
}

void Warn(std::string_view field, std::string_view problem)
{
    if (field.empty())
    {
        LogF(LogJson, LogVerbosity::Warning, "JSON record not read: %.*s", static_cast<int>(problem.size()),
             problem.data());
    }
    else
    {
        LogF(LogJson, LogVerbosity::Warning, "JSON member \"%.*s\" %.*s; the field keeps its value",
             static_cast<int>(field.size()), field.data(), static_cast<int>(problem.size()), problem.data());
    }
}

bool ReadValue(const Document& json, int32_t& out)
{
    return ReadInteger(json, out);
}

bool ReadValue(const Document& json, int64_t& out)
{
    return ReadInteger(json, out);
}

bool ReadValue(const Document& json, double& out)
{
    const std::optional<double> number = AsNumber(json);
    if (!number)
    {
        return false;
    }
    out = *number;
    return true;
}

bool ReadValue(const Document& json, float& out)
{
    double value = 0;
    if (!ReadValue(json, value))
    {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

bool ReadValue(const Document& json, bool& out)
{
    if (json.is_boolean())
    {
        out = json.get<bool>();
        return true;
    }
    if (json.is_number())
    {
        out = json.get<double>() != 0;
        return true;
    }
    if (json.is_string())
    {
        const std::string& text = json.get_ref<const std::string&>();
        if (EqualsIgnoringCase(text, "true"))
        {
            out = true;
            return true;
        }
        if (EqualsIgnoringCase(text, "false"))
        {
            out = false;
            return true;
        }
    }
    return false;
}

bool ReadValue(Document& json, std::string& out)
{
    if (json.is_string())
    {
        out = std::move(json.get_ref<std::string&>());
        return true;
    }
    if (json.is_boolean())
    {
        out = json.get<bool>() ? "true" : "false";
        return true;
    }
    if (json.is_number_integer())
    {
        out = json.dump();
        return true;
    }
    if (json.is_number())
    {
        out = FormatNumber(json.get<double>());
        return true;
    }
    return false;
}

std::string WriteValue(int32_t value)
{
    return std::to_string(value);
}

std::string WriteValue(int64_t value)
{
    return std::to_string(value);
}

std::string WriteValue(double value)
{
    return FormatNumber(value);
}

std::string WriteValue(float value)
{
    return FormatNumber(value);
}

std::string WriteValue(bool value)
{
    return value ? "true" : "false";
}

std::string WriteValue(const std::string& value)
{
    return Quote(value);
}

} // namespace detail
} // namespace parlo::Json
