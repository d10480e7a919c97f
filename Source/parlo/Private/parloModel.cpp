#include "parloModel.h"

#include "EngineLayer/Json/JsonRecord.h"
#include "parloHttpClient.h"

#include <charconv>

namespace
{

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
        {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z')
        {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y)
        {
            return false;
        }
    }
    return true;
}

} // namespace

const char* TranslatorTypeName(ETranslatorType value)
{
    for (const FTranslatorTypeInfo& info : kTranslatorTypes)
    {
        if (info.Value == value)
        {
            return info.Name;
        }
    }
    return kTranslatorTypes[0].Name;
}

std::optional<ETranslatorType> ParseTranslatorType(std::string_view text)
{
    constexpr std::string_view qualifier = "ETranslatorType::";
    if (text.size() > qualifier.size() && EqualsIgnoringCase(text.substr(0, qualifier.size()), qualifier))
    {
        text.remove_prefix(qualifier.size());
    }
    for (const FTranslatorTypeInfo& info : kTranslatorTypes)
    {
        if (EqualsIgnoringCase(text, info.Name) || EqualsIgnoringCase(text, info.DisplayName))
        {
            return info.Value;
        }
    }
    int32_t number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size())
    {
        for (const FTranslatorTypeInfo& info : kTranslatorTypes)
        {
            if (static_cast<int32_t>(info.Value) == number)
            {
                return info.Value;
            }
        }
    }
    return std::nullopt;
}

void ParseTaskStatusReply(const parloHttpClient& client, FAPI_Response_TaskStatus& record)
{
    if (client.LastResponse == nullptr)
    {
        return;
    }
    // The result is deliberately not used: the handlers decide by the status code and the fields.
    static_cast<void>(parlo::Json::JsonObjectStringToStruct(client.LastResponse->Content, record));
}

std::string WriteTaskStatusBody(const FTask_Status& status)
{
    FTask_Status copy = status;
    return parlo::Json::StructToJsonObjectString(copy);
}
