/*
 * Converts translator types between enum values and text, and moves task status data between JSON
 * and the records. Both lookups walk kTranslatorTypes in order, and parsing tries names before a
 * decimal value. ParseTaskStatusReply takes the body out of the client's LastResponse before
 * parsing it.
 */
#include "parloModel.h"

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Json/JsonRecord.h"
#include "parloHttpClient.h"

#include <charconv>

const char* TranslatorTypeName(ETranslatorType value)
{
    for (const FTranslatorTypeInfo& info : kTranslatorTypes)
    {
        if (info.Value == value)
        {
            return info.Name;
        }
    }
    // kTranslatorTypes[0] is Auto, so any value missing from the table maps to it.
    return kTranslatorTypes[0].Name;
}

std::optional<ETranslatorType> ParseTranslatorType(std::string_view text)
{
    constexpr std::string_view qualifier = "ETranslatorType::";
    // The strict greater-than keeps a bare "ETranslatorType::" from being cut down to an empty
    // name.
    if (text.size() > qualifier.size() &&
        parlo::EqualsIgnoringCase(text.substr(0, qualifier.size()), qualifier))
    {
        text.remove_prefix(qualifier.size());
    }
    for (const FTranslatorTypeInfo& info : kTranslatorTypes)
    {
        if (parlo::EqualsIgnoringCase(text, info.Name) || parlo::EqualsIgnoringCase(text, info.DisplayName))
        {
            return info.Value;
        }
    }
    int32_t number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Only text that is wholly a number counts: "3" gives DeepL, while "3x" or "7" give nothing.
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

void ParseTaskStatusReply(parloHttpClient& client, FAPI_Response_TaskStatus& record)
{
    if (client.LastResponse == nullptr)
    {
        return;
    }
    std::string body = std::move(client.LastResponse->Content);
    // Leaves Content empty, since a moved-from string's contents are unspecified.
    client.LastResponse->Content.clear();
    // The result is deliberately not used: the handlers decide by the status code and the fields.
    static_cast<void>(parlo::Json::MoveJsonObjectStringToStruct(std::move(body), record));
}

std::string WriteTaskStatusBody(const FTask_Status& status)
{
    FTask_Status copy = status;
    return parlo::Json::StructToJsonObjectString(copy);
}
