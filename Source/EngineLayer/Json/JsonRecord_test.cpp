/*
 * Tests for reading JSON text into records and writing records back as text. The test records
 * declare their fields through VisitFields, and the library calls the visitor once per field with
 * its name. It matches incoming keys to those names without regard to case, and it writes members
 * in visiting order under names built by MemberName. ScopedLogCapture collects the LogJson
 * warnings that a failed read leaves, so each test can check both the record and what was
 * reported. The last tests check that parsing text taken over gives the same document as parsing a
 * view of it, and that the longest string value can reuse the text's storage.
 */
#include "EngineLayer/Json/JsonRecord.h"

#include "EngineLayer/Testing/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

// Records shaped like the service's: a nested record, a list, every scalar type, "ID" in names.
struct Inner
{
    std::vector<int32_t> TaskidList;
    int32_t UserID = 0;
    std::string file_b64;
    double CompletionProgress = 0;
    bool bDone = false;

    // Each v(name, field) call hands one field to the library. The order of the calls is the order
    // in which the writer emits members, as the expected text of KeysNumbersAndOrderFollowTheRules
    // shows: status, msg, content.
    template <typename Visitor> void VisitFields(Visitor& v)
    {
        v("TaskidList", TaskidList);
        v("UserID", UserID);
        v("file_b64", file_b64);
        v("CompletionProgress", CompletionProgress);
        v("bDone", bDone);
    }
};

// Content is a nested record, so it is read from a nested JSON object and written as one. Its
// warnings carry the path prefix "Content.".
struct Outer
{
    int32_t Status = 0;
    std::string Msg;
    Inner Content;

    template <typename Visitor> void VisitFields(Visitor& v)
    {
        v("Status", Status);
        v("Msg", Msg);
        v("Content", Content);
    }
};

// A list of records. A warning about one item's field names it by index, as in "Items[1].UserID".
struct Batch
{
    std::vector<Inner> Items;

    template <typename Visitor> void VisitFields(Visitor& v) { v("Items", Items); }
};

TEST(JsonRecordReadTest, MatchesKeysWithoutRegardToCaseIntoNestedRecords)
{
    // "STATUS", "msg" and "FILE_B64" all find their fields. "Extra" and "unknown" have no field
    // and are skipped silently.
    Outer record;
    const char* text = R"({"STATUS": 1, "msg": "ok", "Extra": [1, {"x": 2}],
        "content": {"taskidlist": [4, 5], "userid": 77, "FILE_B64": "QUJD", "completionProgress": 40.5,
                    "bdone": true, "unknown": null}})";
    testing::ScopedLogCapture log;
    EXPECT_TRUE(Json::JsonObjectStringToStruct(text, record));
    EXPECT_EQ(record.Status, 1);
    EXPECT_EQ(record.Msg, "ok");
    EXPECT_EQ(record.Content.TaskidList, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(record.Content.UserID, 77);
    EXPECT_EQ(record.Content.file_b64, "QUJD");
    EXPECT_DOUBLE_EQ(record.Content.CompletionProgress, 40.5);
    EXPECT_TRUE(record.Content.bDone);
    EXPECT_TRUE(log->Lines().empty()) << log->Text(); // unknown members are no failure
}

TEST(JsonRecordReadTest, MissingMembersKeepTheirValues)
{
    Outer record;
    record.Content.UserID = 9;
    record.Content.TaskidList = {1};
    // Content is absent from the text, so the nested record keeps UserID 9 and TaskidList {1} from
    // before the read.
    EXPECT_TRUE(Json::JsonObjectStringToStruct(R"({"Status": 0, "Msg": "Key invalid"})", record));
    EXPECT_EQ(record.Msg, "Key invalid");
    EXPECT_EQ(record.Content.UserID, 9);
    EXPECT_EQ(record.Content.TaskidList, std::vector<int32_t>{1});
}

TEST(JsonRecordReadTest, TextThatIsNotAJsonObjectLeavesTheRecordAndWarns)
{
    // Here are an empty text, an HTML error page, an array, a string, an unclosed object and null.
    // None of them is a JSON object, so each must return false, leave Msg as "before" and log a
    // LogJson warning.
    const char* cases[] = {"", "<html>502 Bad Gateway</html>", "[1,2]", "\"text\"", "{\"Status\": 1", "null"};
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        Outer record;
        record.Msg = "before";
        testing::ScopedLogCapture log;
        EXPECT_FALSE(Json::JsonObjectStringToStruct(text, record));
        EXPECT_EQ(record.Msg, "before");
        EXPECT_EQ(record.Status, 0);
        ASSERT_FALSE(log->Lines().empty());
        EXPECT_EQ(log->Lines()[0].Category, "LogJson");
        EXPECT_EQ(log->Lines()[0].Verbosity, LogVerbosity::Warning);
    }
}

TEST(JsonRecordReadTest, WrongTypesFailOnlyTheirFieldAndAreReported)
{
    struct Case
    {
        const char* text;
        int32_t status;
        std::string msg;
        std::vector<int32_t> taskids;
        bool ok;
    };
    // Scalars are converted where they can be. "3" is read as 3, 12 as "12", 2.9 is cut to 2 and
    // true becomes "true". 1e12 lies beyond int32_t, so Status keeps 0 and the read fails. A null
    // for Msg leaves it empty and still counts as success.
    const Case cases[] = {
        {R"({"Status": "3", "Msg": 12})", 3, "12", {}, true},           // quoted number, number as text
        {R"({"Status": 2.9, "Msg": true})", 2, "true", {}, true},       // a fraction is cut off
        {R"({"Status": {}, "Msg": "m"})", 0, "m", {}, false},           // object for a number
        {R"({"Status": 1, "Content": 5})", 1, "", {}, false},           // number for a record
        {R"({"Status": 1e12, "Msg": "m"})", 0, "m", {}, false},         // out of range
        {R"({"Content": {"TaskidList": [1, "x"]}})", 0, "", {}, false}, // a bad item keeps the list
        {R"({"Content": {"TaskidList": [1, 2]}, "Msg": null})", 0, "", {1, 2}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Outer record;
        testing::ScopedLogCapture log;
        EXPECT_EQ(Json::JsonObjectStringToStruct(c.text, record), c.ok);
        EXPECT_EQ(record.Status, c.status);
        EXPECT_EQ(record.Msg, c.msg);
        EXPECT_EQ(record.Content.TaskidList, c.taskids);
        // Every failed case, and only those, logs a message naming the "JSON member".
        EXPECT_EQ(log->Contains("JSON member"), !c.ok) << log->Text();
    }
}

// A status reply whose Content holds one member of an unexpected type: every other member is read,
// the odd one leaves its field as it was and is named, with its path, in one warning.
TEST(JsonRecordReadTest, AnOddMemberInANestedRecordCostsOnlyItsOwnField)
{
    struct Case
    {
        const char* name; // the member of Content given an unexpected value
        const char* value;
        const char* problem; // what the warning says of it; nullptr: no warning (a member without field)
    };
    const Case cases[] = {
        {"UserID", R"("u-17")", "cannot be read from a JSON string"},
        {"CompletionProgress", R"("100%")", "cannot be read from a JSON string"},
        {"TaskidList", "[1, null, 3]", "item 1 cannot be read from a JSON null"},
        {"UserID", R"({"id": 17, "kind": "staff"})", "cannot be read from a JSON object"},
        {"bDone", "[true]", "cannot be read from a JSON array"},
        {"Details", R"({"nested": {"deep": [1, {}]}, "UserID": "x"})", nullptr},
    };
    const std::vector<std::pair<std::string, std::string>> good = {
        {"TaskidList", "[4, 5]"},      {"UserID", "77"}, {"CompletionProgress", "100"}, {"bDone", "true"},
        {"file_b64", R"("UEsFBg==")"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + ": " + c.value);
        std::string content;
        for (const auto& [name, value] : good)
        {
            // Every good member is written once, but the odd member's name takes the case value in
            // place of its good one.
            content += "\"" + name + "\": " + (name == c.name ? c.value : value) + ", ";
        }
        // For a name that is already a field, this second copy has the same value, so "the later
        // wins" gives the same outcome and only one warning appears. For "Details", which has no
        // field, its nested "UserID": "x" must not reach Content.UserID.
        content += std::string("\"") + c.name + "\": " + c.value; // a member without field is added
        const std::string text = R"({"Status": 1, "Msg": "done", "Content": {)" + content + "}}";

        // The values an earlier reply left, which the odd member must not disturb.
        Outer record;
        record.Content.TaskidList = {8};
        record.Content.UserID = 5;
        record.Content.CompletionProgress = 40;
        testing::ScopedLogCapture log;
        EXPECT_EQ(Json::JsonObjectStringToStruct(text, record), c.problem == nullptr) << text;

        // In the "Details" case odd is empty, so every field is compared with its good value.
        const std::string_view odd = c.problem == nullptr ? "" : c.name;
        EXPECT_EQ(record.Status, 1);
        EXPECT_EQ(record.Msg, "done");
        EXPECT_EQ(record.Content.file_b64, "UEsFBg==");
        EXPECT_EQ(record.Content.TaskidList,
                  odd == "TaskidList" ? std::vector<int32_t>{8} : std::vector<int32_t>({4, 5}));
        EXPECT_EQ(record.Content.UserID, odd == "UserID" ? 5 : 77);
        EXPECT_EQ(record.Content.CompletionProgress, odd == "CompletionProgress" ? 40 : 100);
        // bDone starts false. It becomes true from the good member unless bDone itself is the odd
        // one, in which case it stays false.
        EXPECT_EQ(record.Content.bDone, odd != "bDone");

        if (c.problem == nullptr)
        {
            EXPECT_TRUE(log->Lines().empty()) << log->Text();
            continue;
        }
        const std::vector<testing::CapturedLine> lines = log->Lines();
        ASSERT_EQ(lines.size(), 1u) << log->Text();
        EXPECT_EQ(lines[0].Category, "LogJson");
        EXPECT_EQ(lines[0].Verbosity, LogVerbosity::Warning);
        // The path joins the record chain with dots, and the message always ends with "; the field
        // keeps its value".
        EXPECT_EQ(lines[0].Message, "JSON member \"Content." + std::string(c.name) + "\" " + c.problem +
                                        "; the field keeps its value");
    }
}

TEST(JsonRecordReadTest, AnOddMemberOfARecordInAListCostsOnlyThatField)
{
    Batch batch;
    testing::ScopedLogCapture log;
    // The read returns false, yet item 0 and the other fields of item 1 are still filled in. Only
    // Items[1].UserID keeps its default of 0.
    EXPECT_FALSE(Json::JsonObjectStringToStruct(
        R"({"Items": [{"UserID": 1}, {"UserID": "u-2", "file_b64": "QQ=="}]})", batch));
    ASSERT_EQ(batch.Items.size(), 2u);
    EXPECT_EQ(batch.Items[0].UserID, 1);
    EXPECT_EQ(batch.Items[1].UserID, 0);
    EXPECT_EQ(batch.Items[1].file_b64, "QQ==");
    EXPECT_EQ(
        log->Messages(),
        std::vector<std::string>{
            "JSON member \"Items[1].UserID\" cannot be read from a JSON string; the field keeps its value"});

    // An item that is no record at all leaves the whole list as it was.
    EXPECT_FALSE(Json::JsonObjectStringToStruct(R"({"Items": [{"UserID": 3}, 4]})", batch));
    // Item 1 is the number 4, not an object, so the whole list is refused. Items keeps the two
    // records from the earlier read rather than becoming {3}.
    EXPECT_EQ(batch.Items.size(), 2u);
    EXPECT_TRUE(log->Contains("\"Items\" item 1 cannot be read from a JSON number")) << log->Text();
}

TEST(JsonRecordReadTest, OfDuplicateKeysTheLaterWinsWithoutRegardToCase)
{
    struct Case
    {
        const char* text;
        int32_t status;
        int32_t userId;
        std::string file;
        double progress;
    };
    // In the fourth case, "content" replaces the first Content whole. That gives UserID 2 and
    // file_b64 "", not the "QQ==" a merge would have kept.
    const Case cases[] = {
        {R"({"Status": 1, "status": 2, "STATUS": 3})", 3, 0, "", 0},
        {R"({"Status": 1, "status": 2, "Status": 3})", 3, 0, "", 0}, // the last, not the first spelling
        {R"({"status": 0, "Msg": "m", "Status": 1})", 1, 0, "", 0},
        // A later record replaces an earlier one whole; they are not merged.
        {R"({"Content": {"UserID": 1, "file_b64": "QQ=="}, "content": {"UserID": 2}})", 0, 2, "", 0},
        {R"({"Content": {"CompletionProgress": 10, "completionprogress": 90, "File_B64": "Qg==", "file_b64": "Qw=="}})",
         0, 0, "Qw==", 90},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Outer record;
        testing::ScopedLogCapture log;
        EXPECT_TRUE(Json::JsonObjectStringToStruct(c.text, record));
        EXPECT_EQ(record.Status, c.status);
        EXPECT_EQ(record.Content.UserID, c.userId);
        EXPECT_EQ(record.Content.file_b64, c.file);
        EXPECT_EQ(record.Content.CompletionProgress, c.progress);
        // A key repeated under another spelling is no failure and logs nothing.
        EXPECT_TRUE(log->Lines().empty()) << log->Text();

        // The text taken over reads the same.
        Outer moved;
        // Reading from a string that is given away must reach the same values as reading from a
        // view.
        EXPECT_TRUE(Json::MoveJsonObjectStringToStruct(std::string(c.text), moved));
        EXPECT_EQ(moved.Status, c.status);
        EXPECT_EQ(moved.Content.file_b64, c.file);
    }
}

TEST(JsonRecordWriteTest, KeysNumbersAndOrderFollowTheRules)
{
    Outer record;
    record.Status = -3;
    record.Msg = "line\r\n\"quoted\" \xC3\xBC";
    record.Content.TaskidList = {101, 102};
    record.Content.UserID = 42;
    record.Content.CompletionProgress = 0.1;
    const std::string text = Json::StructToJsonObjectString(record);
    // The record writer uses the Pretty layout: tabs, CR LF, and "{}" nested across lines. UserID
    // becomes "userId". The bytes of ü pass through unescaped, while \r, \n and the quotes are
    // escaped. 0.1 is written with 17 significant digits as 0.10000000000000001.
    EXPECT_EQ(text, "{\r\n"
                    "\t\"status\": -3,\r\n"
                    "\t\"msg\": \"line\\r\\n\\\"quoted\\\" \xC3\xBC\",\r\n"
                    "\t\"content\": {\r\n"
                    "\t\t\"taskidList\": [\r\n"
                    "\t\t\t101,\r\n"
                    "\t\t\t102\r\n"
                    "\t\t],\r\n"
                    "\t\t\"userId\": 42,\r\n"
                    "\t\t\"file_b64\": \"\",\r\n"
                    "\t\t\"completionProgress\": 0.10000000000000001,\r\n"
                    "\t\t\"bDone\": false\r\n"
                    "\t}\r\n"
                    "}");
}

TEST(JsonRecordWriteTest, WholeNumbersCarryNoFractionAndEmptyListsAreEmpty)
{
    Inner record;
    record.CompletionProgress = 100.0;
    const std::string text = Json::StructToJsonObjectString(record);
    // A whole double such as 100.0 is written as "100", with no ".0", and an empty list is written
    // as "[]" on the same line.
    EXPECT_NE(text.find("\"completionProgress\": 100,\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"taskidList\": [],"), std::string::npos) << text;
}

TEST(JsonRecordWriteTest, WrittenTextReadsBackToTheSameRecord)
{
    Outer record;
    record.Status = 1;
    record.Msg = "tab\there";
    // 2147483647 is the largest int32_t and must survive writing and reading.
    record.Content.TaskidList = {7, -8, 2147483647};
    record.Content.UserID = -1;
    record.Content.file_b64 = "UEsDBA==";
    // This double needs all 17 digits to read back to the same bits.
    record.Content.CompletionProgress = 33.333333333333336;
    record.Content.bDone = true;
    Outer back;
    ASSERT_TRUE(Json::JsonObjectStringToStruct(Json::StructToJsonObjectString(record), back));
    EXPECT_EQ(back.Status, record.Status);
    EXPECT_EQ(back.Msg, record.Msg);
    EXPECT_EQ(back.Content.TaskidList, record.Content.TaskidList);
    EXPECT_EQ(back.Content.UserID, record.Content.UserID);
    EXPECT_EQ(back.Content.file_b64, record.Content.file_b64);
    EXPECT_EQ(back.Content.CompletionProgress, record.Content.CompletionProgress); // exact with %.17g
    EXPECT_EQ(back.Content.bDone, record.Content.bDone);
}

// Parsing a text taken over, with every plain string value lifted out (length 0) or only longer
// ones, must give the very document that parsing a view of it gives, for JSON and for text that is
// not JSON.
TEST(JsonRecordTakingTextTest, GivesTheDocumentThatParsingAViewGives)
{
    // The list mixes valid JSON (escapes, duplicate keys, a BOM, a top-level string) with texts
    // that are not JSON: an extra colon, an unclosed string, a trailing backslash, a raw tab, two
    // adjacent strings, trailing text, an empty text and plain prose. Both parses must fail on the
    // same ones.
    const char* cases[] = {
        R"({"Status": 1, "Msg": "ok", "Content": {"file_b64": "QUJDREVG", "taskidList": [1, 2]}})",
        R"({"long key that is no value" : "v", "k"  :  "value", "list": ["a", "bcd", "", "e"]})",
        R"({"esc": "a\"b:c", "after": "plain", "u": "\u00e9t\u00e9", "raw": "été", "slash": "a\/b"})",
        R"({"dup": "first", "dup": "second", "x": "between", "DUP": "third"})",
        R"("a top-level string")",
        "\xEF\xBB\xBF{\"bom\": \"after the mark\"}",
        R"({"colon inside": "a:b", "n": [true, null, 1.5, "s"]})",
        R"({"a": "b" : "c"})",
        R"({"a": "never closed)",
        R"({"a": "ends in a backslash\)",
        "{\"tab\": \"a\tb\", \"x\": \"plain\"}",
        R"({"a": "x" "y"})",
        R"(["one", "two"] "trailing")",
        R"({"a": 1, "b": "c"})",
        "",
        "not json \"quoted\" text",
    };
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        const std::optional<Json::detail::Document> viewed = Json::detail::Parse(text);
        // The second argument to ParseTakingText is the lifted length, which decides which plain
        // string values are lifted out of the text. With 0 every one is lifted, while 1 and 4 lift
        // only longer ones, so both paths are exercised on each text.
        for (size_t liftedLength : {0, 1, 4})
        {
            const std::optional<Json::detail::Document> taken =
                Json::detail::ParseTakingText(std::string(text), liftedLength);
            ASSERT_EQ(taken.has_value(), viewed.has_value()) << liftedLength;
            if (viewed)
            {
                EXPECT_EQ(*taken, *viewed) << liftedLength;
            }
        }
    }
}

TEST(JsonRecordTakingTextTest, TheLongestValueKeepsTheTextsStorageAndTheRecordReadsTheSame)
{
    // Here a 3 MiB value sits beside two values exactly kLiftedStringLength long. "note" has no
    // field in Inner, so it is read and dropped.
    const std::string archive(3 * 1024 * 1024, 'Q');
    const std::string message(Json::detail::kLiftedStringLength, 'm');
    const std::string escaped(Json::detail::kLiftedStringLength, 'e');
    std::string text = R"({"Status": 1, "Msg": ")" + message + R"(", "Content": {"TaskidList": [3],
        "note": ")" + escaped +
                       R"(\n", "file_b64": ")" + archive + R"(", "CompletionProgress": 100}})";

    Outer copied;
    ASSERT_TRUE(Json::JsonObjectStringToStruct(text, copied));
    // This keeps the buffer's address from before the move. Afterwards file_b64, the longest
    // value, must point at the same storage.
    const char* storage = text.data();
    Outer moved;
    ASSERT_TRUE(Json::MoveJsonObjectStringToStruct(std::move(text), moved));
    EXPECT_EQ(moved.Content.file_b64.data(), storage); // not a byte of the archive was copied
    EXPECT_EQ(moved.Content.file_b64, archive);
    EXPECT_EQ(moved.Msg, message);
    EXPECT_EQ(moved.Msg, copied.Msg);
    EXPECT_EQ(moved.Status, copied.Status);
    EXPECT_EQ(moved.Content.file_b64, copied.Content.file_b64);
    EXPECT_EQ(moved.Content.TaskidList, copied.Content.TaskidList);
    EXPECT_EQ(moved.Content.CompletionProgress, copied.Content.CompletionProgress);
}

TEST(JsonRecordNameTest, FirstLetterLowerAndEveryIDBecomesId)
{
    EXPECT_EQ(Json::detail::MemberName("UserID"), "userId");
    EXPECT_EQ(Json::detail::MemberName("TaskidList"), "taskidList");
    EXPECT_EQ(Json::detail::MemberName("ProjectIDAndUserID"), "projectIdAndUserId");
    EXPECT_EQ(Json::detail::MemberName("UserTransLimit_LastCharCount"), "userTransLimit_LastCharCount");
    EXPECT_EQ(Json::detail::MemberName("file_b64"), "file_b64");
    // Because the first letter is lowered before "ID" is replaced, "IDList" turns into "iDList"
    // and keeps its capital D.
    EXPECT_EQ(Json::detail::MemberName("IDList"), "iDList"); // lower-cased first, so no "ID" is left
}

} // namespace
} // namespace parlo
