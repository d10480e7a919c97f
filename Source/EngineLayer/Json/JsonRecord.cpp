#include "EngineLayer/Json/JsonRecord.h"

#include "EngineLayer/Core/AsciiCase.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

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

} // namespace

std::optional<Document> Parse(std::string_view text)
{
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
    {
        text.remove_prefix(3);
    }
    Document document = Document::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
    {
        return std::nullopt;
    }
    return document;
}

const Document* FindMember(const Document& object, std::string_view name)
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

bool ReadValue(const Document& json, std::string& out)
{
    if (json.is_string())
    {
        out = json.get<std::string>();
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
