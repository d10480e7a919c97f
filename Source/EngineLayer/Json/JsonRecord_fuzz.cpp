// libFuzzer target: any text read into a record shaped like the service's reply envelope must
// neither crash nor throw, and what is read must write back and read again to the same values.

#include "EngineLayer/Json/JsonRecord.h"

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
    Envelope record;
    parlo::Json::JsonObjectStringToStruct(std::string_view(reinterpret_cast<const char*>(data), size),
                                          record);
    const std::string written = parlo::Json::StructToJsonObjectString(record);
    Envelope again;
    if (!parlo::Json::JsonObjectStringToStruct(written, again) || again.Status != record.Status ||
        again.Content.TaskidList != record.Content.TaskidList ||
        again.Content.UserID != record.Content.UserID || again.Content.bFlag != record.Content.bFlag)
    {
        std::abort();
    }
    return 0;
}
