/*
 * Feeds task-status replies to a parloHttpClient as if a request had completed, reads them back
 * with ParseTaskStatusReply, and round-trips FTask_Status through WriteTaskStatusBody. Separate
 * cases cover the text ParseTranslatorType accepts and the fixed numbering of ETranslatorType.
 * Each test that parses a reply builds a FakeEngine before the client and keeps it for the whole
 * test.
 */
#include "parloModel.h"

#include "EngineLayer/Json/JsonRecord.h"
#include "EngineLayer/Testing/FakeEngine.h"
#include "parloHttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include <string>
#include <vector>

namespace
{

using parlo::testing::FakeEngine;

// A client whose latest reply carries `body`, as after a completed request.
void Receive(parloHttpClient& client, const std::string& body)
{
    // A 200 status with bSucceeded set stands for a finished, successful request; passing it
    // through OnRequestComplete lets the parse functions read it from the client, where they look
    // for it.
    parlo::HttpReply reply;
    reply.StatusCode = 200;
    reply.Body = body;
    reply.bSucceeded = true;
    client.OnRequestComplete(reply);
}

TEST(ServiceRecordsTest, ReplyKeysMatchFieldsWithoutRegardToCase)
{
    FakeEngine engine;
    parloHttpClient client;
    // Keys differ in case from the fields they fill: all capitals (STATUS, TASKIDLIST, FILE_B64),
    // all lower case (msg, userid, completionprogress) and mixed (UsedCharCount, Result_ErrorMsg).
    // Every one must still land in its field.
    Receive(client, R"({"STATUS": 1, "msg": "accepted", "content": {"TASKIDLIST": [7, 8],
        "userid": 42, "charcount": 1000, "completedCharCount": 10, "UsedCharCount": 20,
        "usertranslimit_lastcharcount": 30, "FILE_B64": "UEsFBg==", "Result_ErrorMsg": "https://x.example/buy",
        "result_msg": "done", "completionprogress": 37.5}})");
    FAPI_Response_TaskStatus reply;
    ParseTaskStatusReply(client, reply);

    EXPECT_EQ(reply.Status, 1);
    EXPECT_EQ(reply.Msg, "accepted");
    EXPECT_EQ(reply.Content.TaskidList, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(reply.Content.UserID, 42);
    EXPECT_EQ(reply.Content.CharCount, 1000);
    EXPECT_EQ(reply.Content.CompletedCharCount, 10);
    EXPECT_EQ(reply.Content.UsedCharCount, 20);
    EXPECT_EQ(reply.Content.UserTransLimit_LastCharCount, 30);
    EXPECT_EQ(reply.Content.file_b64, "UEsFBg==");
    EXPECT_EQ(reply.Content.result_errormsg, "https://x.example/buy");
    EXPECT_EQ(reply.Content.result_msg, "done");
    EXPECT_DOUBLE_EQ(reply.Content.CompletionProgress, 37.5);
}

TEST(ServiceRecordsTest, AFinishedTasksArchiveTextIsHandedOverNotCopied)
{
    FakeEngine engine;
    parloHttpClient client;
    // 2 MiB of one letter makes the reply large while keeping its JSON simple; the checks below
    // look at where the text ends up, not at timing.
    const std::string archive(2 * 1024 * 1024, 'U');
    Receive(client,
            R"({"Status": 1, "Content": {"CompletionProgress": 100, "file_b64": ")" + archive + R"("}})");
    FAPI_Response_TaskStatus reply;
    ParseTaskStatusReply(client, reply);

    EXPECT_EQ(reply.Content.file_b64, archive);
    // ASSERT ends the test here when LastResponse is null, before the two lines that dereference
    // it.
    ASSERT_NE(client.LastResponse, nullptr);
    EXPECT_EQ(client.LastResponse->StatusCode, 200);   // still there for the handlers
    EXPECT_TRUE(client.LastResponse->Content.empty()); // the reply text is held once, in the record
}

struct DefaultsCase
{
    const char* body;
    int32_t status;
    const char* msg;
};

TEST(ServiceRecordsTest, MissingOrForeignMembersLeaveTheDefaults)
{
    // These are bodies that give the parser nothing or only part to read: empty text, an HTML
    // error page, an array instead of an object, an object without Content, and members the record
    // lacks. Status and Msg are expected only where the body names them, and every Content field
    // keeps its default.
    const DefaultsCase cases[] = {
        {"", 0, ""},
        {"<html>502 Bad Gateway</html>", 0, ""},
        {"[1, 2]", 0, ""},
        {R"({"Status": 3, "Msg": "Please top up"})", 3, "Please top up"},
        {R"({"Status": 1, "Unknown": {"a": 1}, "Extra": [1]})", 1, ""},
    };
    FakeEngine engine;
    for (const DefaultsCase& c : cases)
    {
        parloHttpClient client;
        Receive(client, c.body);
        FAPI_Response_TaskStatus reply;
        ParseTaskStatusReply(client, reply);
        EXPECT_EQ(reply.Status, c.status) << c.body;
        EXPECT_EQ(reply.Msg, c.msg) << c.body;
        EXPECT_TRUE(reply.Content.TaskidList.empty()) << c.body;
        EXPECT_EQ(reply.Content.UserID, 0) << c.body;
        EXPECT_EQ(reply.Content.file_b64, "") << c.body;
        EXPECT_EQ(reply.Content.CompletionProgress, 0.0) << c.body;
    }
}

TEST(ServiceRecordsTest, AClientWithoutAReplyLeavesTheRecordAsItWas)
{
    FakeEngine engine;
    parloHttpClient client;
    FAPI_Response_TaskStatus reply;
    // 5 differs from the default 0 that the other cases expect, so any reset of the record by the
    // parse would show.
    reply.Status = 5;
    ParseTaskStatusReply(client, reply);
    EXPECT_EQ(reply.Status, 5);
}

TEST(ServiceRecordsTest, StatusBodyNamesMembersTheEngineWayInDeclarationOrder)
{
    FTask_Status status;
    status.TaskidList = {3, 5, 8};
    status.CharCount = 120;
    status.UserID = 77;
    status.CompletedCharCount = 1;
    status.UsedCharCount = 2;
    // A negative number, an empty string, a quote and a tab, and bytes outside ASCII check that
    // the writer escapes and signs values so they parse back unchanged.
    status.UserTransLimit_LastCharCount = -3;
    status.file_b64 = "";
    status.result_errormsg = "quote \" and tab \t";
    status.result_msg = "\xD0\x93\xD0\xBE\xD1\x82\xD0\xBE\xD0\xB2\xD0\xBE";
    status.CompletionProgress = 100.0;

    const std::string body = WriteTaskStatusBody(status);
    // ordered_json keeps members in the order they appear in the body, so the list below follows
    // the writer's order; plain json would sort them.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed.items())
    {
        keys.push_back(key);
    }
    // Each name starts with a lower-case letter (UserID becomes userId), and the rest keeps its
    // case.
    EXPECT_EQ(keys, (std::vector<std::string>{"taskidList", "charCount", "userId", "completedCharCount",
                                              "usedCharCount", "userTransLimit_LastCharCount", "file_b64",
                                              "result_errormsg", "result_msg", "completionProgress"}));
    EXPECT_EQ(parsed["taskidList"], nlohmann::ordered_json::array({3, 5, 8}));
    EXPECT_EQ(parsed["userTransLimit_LastCharCount"], -3);
    EXPECT_EQ(parsed["result_errormsg"], "quote \" and tab \t");
    EXPECT_EQ(parsed["result_msg"], status.result_msg);
    // Whole numbers carry no fraction ("%.17g").
    EXPECT_NE(body.find("100"), std::string::npos);
    EXPECT_EQ(body.find("100.0"), std::string::npos) << body;
    // Pretty-printed: one member per line.
    EXPECT_GE(std::count(body.begin(), body.end(), '\n'), 10) << body;
}

TEST(ServiceRecordsTest, TheTaskStateSurvivesTheRoundTripThroughTheStatusBody)
{
    FTask_Status status;
    // These are the largest and smallest int32 values. The minimum is written as -2147483647 - 1
    // because the literal 2147483648 does not fit an int.
    status.TaskidList = {2147483647, -2147483647 - 1, 0};
    status.UserID = 9;
    status.file_b64 = "AAAA";
    // 0.1 + 0.2 is 0.30000000000000004. Sixteen digits would print 0.3 and read back a different
    // double, so the exact EXPECT_EQ below passes only with 17.
    status.CompletionProgress = 0.1 + 0.2; // needs all 17 digits
    FakeEngine engine;
    parloHttpClient client;
    // The written body is placed as the Content member, where the first test's reply carries the
    // task's state.
    Receive(client, std::string(R"({"Status":1,"Content":)") + WriteTaskStatusBody(status) + "}");
    FAPI_Response_TaskStatus reply;
    ParseTaskStatusReply(client, reply);
    EXPECT_EQ(reply.Content.TaskidList, status.TaskidList);
    EXPECT_EQ(reply.Content.UserID, 9);
    EXPECT_EQ(reply.Content.file_b64, "AAAA");
    EXPECT_EQ(reply.Content.CompletionProgress, status.CompletionProgress);
}

struct ProviderCase
{
    const char* text;
    std::optional<ETranslatorType> value;
};

TEST(TranslatorTypeTest, ProvidersReadByNameDisplayNameOrNumber)
{
    // Names match without regard to case and with the ETranslatorType:: prefix, and digits are
    // read as the enum's number, 0 to 4. An out-of-range number, empty text, a space inside a name
    // or a bare prefix gives no value.
    const ProviderCase cases[] = {
        {"Auto", ETranslatorType::Auto},
        {"microsoft", ETranslatorType::Microsoft},
        {"GOOGLE", ETranslatorType::Google},
        {"ETranslatorType::DeepL", ETranslatorType::DeepL},
        {"4", ETranslatorType::AWS},
        {"0", ETranslatorType::Auto},
        {"5", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"Deep L", std::nullopt},
        {"ETranslatorType::", std::nullopt},
    };
    for (const ProviderCase& c : cases)
    {
        EXPECT_EQ(ParseTranslatorType(c.text), c.value) << c.text;
    }
    EXPECT_STREQ(TranslatorTypeName(ETranslatorType::DeepL), "DeepL");
    // The numbering is part of the protocol.
    EXPECT_EQ(static_cast<int32_t>(ETranslatorType::AWS), 4);
}

} // namespace
