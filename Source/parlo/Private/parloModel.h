#pragma once

// The translator enum of the settings and the records exchanged with the translation service: one
// HTTP reply as received, the JSON envelope of every reply body, and the task state that the run
// keeps from the upload reply and sends back with every status query.
//
// Each record lists its fields, in declaration order, through VisitFields; the engine layer's JSON
// converter reads and writes them from that list (see EngineLayer/Json/JsonRecord.h for the key
// rules). A default-constructed record has every number 0 and every string and list empty.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class parloHttpClient;

// The translation provider the service is asked to use. The values are sent to the service as
// decimal numbers, so the numbering is part of the protocol and must not change.
enum class ETranslatorType : int32_t
{
    Auto = 0,
    Microsoft = 1,
    Google = 2,
    DeepL = 3,
    AWS = 4,
};

struct FTranslatorTypeInfo
{
    ETranslatorType Value;
    const char* Name;        // the enumerator's short name: the config text form
    const char* DisplayName; // what the settings page shows in its drop-down list
};

// Every enumerator, by value.
inline constexpr FTranslatorTypeInfo kTranslatorTypes[] = {
    {ETranslatorType::Auto, "Auto", "Auto"},       {ETranslatorType::Microsoft, "Microsoft", "Microsoft"},
    {ETranslatorType::Google, "Google", "Google"}, {ETranslatorType::DeepL, "DeepL", "DeepL"},
    {ETranslatorType::AWS, "AWS", "AWS"},
};

// The short name of `value` ("DeepL"); "Auto" for a value outside the enum.
const char* TranslatorTypeName(ETranslatorType value);

// Reads a provider written as its short name or display name (any case), as "ETranslatorType::Name",
// or as its decimal value; nothing for any other text.
std::optional<ETranslatorType> ParseTranslatorType(std::string_view text);

// One HTTP reply as the request client received it.
struct FHttp_Response
{
    int32_t StatusCode = 0; // the HTTP status code; 0 when no reply arrived
    std::string Content;    // the reply body as text (the transport's error text for status 0)

    template <typename Visitor> void VisitFields(Visitor& v)
    {
        v("StatusCode", StatusCode);
        v("Content", Content);
    }
};

// The state of a translation task at the service. The plugin reads CompletionProgress, file_b64,
// result_errormsg and result_msg; the other fields are kept and sent back unchanged.
struct FTask_Status
{
    std::vector<int32_t> TaskidList;
    int32_t CharCount = 0;
    int32_t UserID = 0;
    int32_t CompletedCharCount = 0;
    int32_t UsedCharCount = 0;
    int32_t UserTransLimit_LastCharCount = 0;
    std::string file_b64;            // Base64 of the translated archive; non-empty when the task is done
    std::string result_errormsg;     // web address offered with a question (Status 2 or 3)
    std::string result_msg;          // the final message shown when the run completes
    double CompletionProgress = 0.0; // percent, 0 to 100

    template <typename Visitor> void VisitFields(Visitor& v)
    {
        v("TaskidList", TaskidList);
        v("CharCount", CharCount);
        v("UserID", UserID);
        v("CompletedCharCount", CompletedCharCount);
        v("UsedCharCount", UsedCharCount);
        v("UserTransLimit_LastCharCount", UserTransLimit_LastCharCount);
        v("file_b64", file_b64);
        v("result_errormsg", result_errormsg);
        v("result_msg", result_msg);
        v("CompletionProgress", CompletionProgress);
    }
};

// The envelope of every reply body. Status: 0 an error, 2 and 3 a question with a web address that
// ends the run, 4 an offered update (update check only), any other value success.
struct FAPI_Response_TaskStatus
{
    int32_t Status = 0;
    std::string Msg;
    FTask_Status Content;

    template <typename Visitor> void VisitFields(Visitor& v)
    {
        v("Status", Status);
        v("Msg", Msg);
        v("Content", Content);
    }
};

// Fills `record` from the body of the client's LastResponse: JSON members fill the fields whose
// names match their keys without regard to case; members without a field are ignored and fields
// without a member keep their value. A body that is not a JSON object leaves the record as it was
// (the JSON layer logs a warning), as does a client that has no reply yet. Callers decide by the
// reply's status code first and pass a freshly made record.
// The body is handed over rather than copied: a finished task's reply carries the whole translated
// archive as text, which would otherwise be held twice. LastResponse keeps its status code and is
// left with an empty Content.
void ParseTaskStatusReply(parloHttpClient& client, FAPI_Response_TaskStatus& record);

// The body of a status query: the task state as pretty-printed JSON, keys named after the fields
// with the first letter lower-cased and "ID" written "Id" ("taskidList", "userId", ...).
std::string WriteTaskStatusBody(const FTask_Status& status);
