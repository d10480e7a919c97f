#pragma once

// The service's side of the reply envelope and the task record the plugin keeps and sends back:
// every reply body is {"Status": .., "Msg": .., "Content": {task record}}, keys written with the
// record's field names (the plugin reads them without regard to case). A status request's body is
// the task record as the plugin writes it ("taskidList", "charCount", ...), read here without
// regard to case as well.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::service
{

// Envelope "Status" values the plugin acts on.
enum class ReplyStatus : int32_t
{
    Error = 0,
    Ok = 1,
    UpdateAvailable = 4,
};

struct TaskRecord
{
    std::vector<int32_t> taskIds;            // TaskidList
    int32_t charCount = 0;                   // CharCount: characters to translate
    int32_t userId = 0;                      // UserID: 1-based index of the caller's key, 0 without keys
    int32_t completedCharCount = 0;          // CompletedCharCount: characters handled so far
    int32_t usedCharCount = 0;               // UsedCharCount: characters translated successfully
    int32_t userTransLimitLastCharCount = 0; // UserTransLimit_LastCharCount: no quota here, always 0
    std::string fileB64;                     // file_b64: the returned archive, once complete
    std::string resultErrorMsg;              // result_errormsg: web address for a question or update
    std::string resultMsg;                   // result_msg: the final summary
    double completionProgress = 0.0;         // CompletionProgress: percent
};

struct Reply
{
    ReplyStatus status = ReplyStatus::Error;
    std::string msg;
    TaskRecord content;
};

Reply ErrorReply(std::string msg);

// The JSON text of the envelope.
std::string ReplyToJson(const Reply& reply);

// The task identifiers of a status request body. Nothing, with the reason in `error`, when the body
// is not a JSON object or has no list of whole numbers under "TaskidList" (any case).
std::optional<std::vector<int32_t>> ReadTaskIds(std::string_view body, std::string& error);

} // namespace parlo::service
