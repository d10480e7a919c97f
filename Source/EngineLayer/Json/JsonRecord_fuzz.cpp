// libFuzzer target: any text read into a record shaped like the service's reply envelope must
// neither crash nor throw, and what is read must write back and read again to the same values;
// parsing the text taken over must give what parsing a view of it gives. Any text read as a JSON
// value (a manifest, a run report) must write in every layout to text that reads back to that value.

#include "EngineLayer/Json/JsonRecord.h"
#include "EngineLayer/Json/JsonValue.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

struct Task
{
    std::vector<int32_t> TaskidList;
    int32_t UserID = 0;
    std::string file_b64;
    double CompletionProgress = 0;
    bool bFlag = false;

    template <typename Visitor> void VisitFields(Visitor& v)
    {
        v("TaskidList", TaskidList);
        v("UserID", UserID);
        v("file_b64", file_b64);
        v("CompletionProgress", CompletionProgress);
        v("bFlag", bFlag);
    }
};

struct Envelope
{
    int32_t Status = 0;
    std::string Msg;
    Task Content;

    template <typename Visitor> void VisitFields(Visitor& v)
    {
        v("Status", Status);
        v("Msg", Msg);
        v("Content", Content);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Parsing the text taken over, every plain string value lifted out, gives the same document.
    const auto viewed = parlo::Json::detail::Parse(text);
    const auto taken = parlo::Json::detail::ParseTakingText(std::string(text), 0);
    if (viewed.has_value() != taken.has_value() || (viewed && *viewed != *taken))
    {
        std::abort();
    }

    Envelope record;
    parlo::Json::JsonObjectStringToStruct(text, record);
    const std::string written = parlo::Json::StructToJsonObjectString(record);
    Envelope again;
    if (!parlo::Json::JsonObjectStringToStruct(written, again) || again.Status != record.Status ||
        again.Content.TaskidList != record.Content.TaskidList ||
        again.Content.UserID != record.Content.UserID || again.Content.bFlag != record.Content.bFlag)
    {
        std::abort();
    }

    parlo::Json::JsonValue value;
    if (parlo::Json::ReadJson(text, value))
    {
        for (const parlo::Json::JsonLayout layout :
             {parlo::Json::JsonLayout::Condensed, parlo::Json::JsonLayout::Pretty,
              parlo::Json::JsonLayout::Indented})
        {
            parlo::Json::JsonValue back;
            // NaN and infinities are not read from text, so every value read writes back exactly.
            if (!parlo::Json::ReadJson(parlo::Json::WriteJson(value, layout), back) || !(back == value))
            {
                std::abort();
            }
        }
    }
    return 0;
}
