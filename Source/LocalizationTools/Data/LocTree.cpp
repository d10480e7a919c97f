/*
 * Holds the helpers of the namespace tree that are not templates. They are the case-insensitive
 * string order used for sorting, and readers that take typed fields out of a JSON object. These
 * readers fail as Corrupt with the place in the file, set unknown fields aside, and add them back
 * after the known fields on write.
 */
#include "LocalizationTools/Data/LocTree.h"

namespace parlo::loc
{
namespace
{

// Lowers ASCII letters only; every other byte, including UTF-8 bytes, is unchanged.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Compares the lowered bytes as unsigned; at a common prefix, the shorter string comes first.
// Strings that are equal apart from case fall back to exact byte order, so "Apple" comes before
// "apple" ('A' is 0x41, 'a' is 0x61). "a" comes before "B" even though 'B' comes before 'a' in raw
// bytes.
bool LocLess(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        const char x = Lower(a[i]);
        const char y = Lower(b[i]);
        if (x != y)
        {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
    }
    if (a.size() != b.size())
    {
        return a.size() < b.size();
    }
    return a < b;
}

Status ReadStringField(const Json& object, const char* name, const std::string& where, std::string& out)
{
    // The output is cleared first, so an absent field reads as "".
    out.clear();
    const auto it = object.find(name);
    if (it == object.end())
    {
        return {};
    }
    if (!it->is_string())
    {
        // `where` ends in "." or is empty, so "Children[0]." and "Key" give "Children[0].Key: not
        // a string".
        return Status::Corrupt(where + name + ": not a string");
    }
    out = it->get<std::string>();
    return {};
}

Status ReadObjectArray(const Json& object, const char* name, const std::string& where,
                       std::vector<const Json*>& out)
{
    out.clear();
    const auto it = object.find(name);
    if (it == object.end())
    {
        return {};
    }
    if (!it->is_array())
    {
        return Status::Corrupt(where + name + ": not an array");
    }
    for (size_t i = 0; i < it->size(); ++i)
    {
        if (!(*it)[i].is_object())
        {
            return Status::Corrupt(where + name + "[" + std::to_string(i) + "]: not an object");
        }
        // The pointers refer into `object` and stay valid only while it lives unchanged.
        out.push_back(&(*it)[i]);
    }
    return {};
}

Json ExtraFields(const Json& object, const std::vector<std::string_view>& known)
{
    Json extra = Json::object();
    for (const auto& [name, value] : object.items())
    {
        if (std::find(known.begin(), known.end(), name) == known.end())
        {
            extra[name] = value;
        }
    }
    return extra;
}

void AppendExtraFields(Json& object, const Json& extra)
{
    if (!extra.is_object())
    {
        return;
    }
    for (const auto& [name, value] : extra.items())
    {
        // A known field already written takes precedence, and an extra field of the same name is
        // dropped.
        if (!object.contains(name))
        {
            object[name] = value;
        }
    }
}

Status ParseLocText(const Json& value, const std::string& where, LocText& out)
{
    // The output is reset, so a failed read leaves no stale text or extra fields behind.
    out = LocText{};
    if (!value.is_object())
    {
        return Status::Corrupt(where + ": not an object");
    }
    Status status = ReadStringField(value, "Text", where + ".", out.text);
    // Extra fields are collected even when "Text" has the wrong type; the status of that read is
    // still what is returned.
    out.extra = ExtraFields(value, {"Text"});
    return status;
}

Json LocTextToJson(const LocText& text)
{
    Json object = Json::object();
    object["Text"] = text.text;
    AppendExtraFields(object, text.extra);
    return object;
}

} // namespace parlo::loc
