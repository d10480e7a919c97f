/*
 * Builds the JSON reply envelope the service sends and reads task identifiers out of a status
 * request body. ReplyToJson nests the task record under "Content" and keeps the keys in the order
 * they are written. ErrorReply gives an envelope with Error status and an empty record.
 * ReadTaskIds finds the task list through a case-insensitive key match.
 */
#include "Programs/parlo-service/TaskRecord.h"

#include "EngineLayer/Core/AsciiCase.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace parlo::service
{

Reply ErrorReply(std::string msg)
{
    Reply reply;
    reply.status = ReplyStatus::Error;
    reply.msg = std::move(msg);
    return reply;
}

std::string ReplyToJson(const Reply& reply)
{
    const TaskRecord& task = reply.content;
    // ordered_json keeps insertion order, so the keys come out in exactly this order rather than
    // sorted.
    nlohmann::ordered_json content;
    content["TaskidList"] = task.taskIds;
    content["CharCount"] = task.charCount;
    content["UserID"] = task.userId;
    content["CompletedCharCount"] = task.completedCharCount;
    content["UsedCharCount"] = task.usedCharCount;
    content["UserTransLimit_LastCharCount"] = task.userTransLimitLastCharCount;
    content["file_b64"] = task.fileB64;
    content["result_errormsg"] = task.resultErrorMsg;
    content["result_msg"] = task.resultMsg;
    content["CompletionProgress"] = task.completionProgress;

    nlohmann::ordered_json envelope;
    envelope["Status"] = static_cast<int32_t>(reply.status);
    envelope["Msg"] = reply.msg;
    envelope["Content"] = std::move(content);
    // The output is compact (indent -1) and leaves non-ASCII as it is. Invalid UTF-8 in any string
    // is replaced rather than throwing an exception.
    return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<int32_t>> ReadTaskIds(std::string_view body, std::string& error)
{
    // Parsing with exceptions off yields a discarded value on malformed text instead of throwing.
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
    {
        error = "The status request body is not a JSON task record.";
        return std::nullopt;
    }
    // A json object keeps its keys sorted. If several keys match in different case, the first in
    // byte order wins, so "TaskidList" is read before "taskidList".
    for (const auto& [key, value] : json.items())
    {
        if (!EqualsIgnoringCase(key, "TaskidList"))
        {
            continue;
        }
        std::vector<int32_t> ids;
        if (value.is_array())
        {
            for (const auto& id : value)
            {
                // A single element that is not an integer or lies outside int32 clears the list,
                // so the whole request is refused rather than partly read. An empty array is
                // refused the same way.
                if (!id.is_number_integer() || id.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                    id.get<int64_t>() > std::numeric_limits<int32_t>::max())
                {
                    ids.clear();
                    break;
                }
                ids.push_back(static_cast<int32_t>(id.get<int64_t>()));
            }
        }
        if (ids.empty())
        {
            error = "The status request's TaskidList is not a list of task numbers.";
            return std::nullopt;
        }
        return ids;
    }
    error = "The status request names no task (no TaskidList).";
    return std::nullopt;
}

} // namespace parlo::service
