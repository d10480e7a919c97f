/*
 * Tests the JSON layer from the outside. It checks escaping against the engine's rules, the exact
 * layout of written text and its UTF-16LE bytes, and that parse failures come back as Corrupt
 * values, including input nested far too deep. It also checks that file failures carry the path
 * and the system's reason, using a recording file system over a temporary directory.
 */
#include "LocalizationTools/Data/LocJson.h"

#include "EngineLayer/Testing/RecordingFileSystem.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace parlo::loc
{
namespace
{

TEST(LocJson, EscapesLikeTheEngine)
{
    // Non-ASCII bytes, braces, markup and '/' must pass through unescaped. The BEL case gives its
    // length explicitly so that the string holds exactly those five bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"line\r\nbreak", "line\\r\\nbreak"},
        {"tab\there", "tab\\there"},
        {"back\\slash", "back\\\\slash"},
        {std::string("bell\x07", 5), "bell\\u0007"},
        {"Zur\xC3\xBC"
         "ck {0} <Bold>x</>",
         "Zur\xC3\xBC"
         "ck {0} <Bold>x</>"},
        {"a/b", "a/b"},
    };
    for (const auto& [in, out] : cases)
    {
        EXPECT_EQ(EscapeLocJsonString(in), out) << in;
    }
}

TEST(LocJson, WritesTheEngineLayout)
{
    Json root = Json::object();
    root["FormatVersion"] = 1;
    root["Namespace"] = "";
    root["Object"] = Json::object({{"Text", "x"}});
    root["Empty"] = Json::array();
    root["EmptyObject"] = Json::object();
    // An object inside an array opens on the item's own line, whereas an object-valued field opens
    // on the line after its name.
    root["List"] = Json::array({Json::object({{"Key", "k"}, {"Flag", true}}), "s", 2});
    const std::string expected = "{\r\n"
                                 "\t\"FormatVersion\": 1,\r\n"
                                 "\t\"Namespace\": \"\",\r\n"
                                 "\t\"Object\":\r\n"
                                 "\t{\r\n"
                                 "\t\t\"Text\": \"x\"\r\n"
                                 "\t},\r\n"
                                 "\t\"Empty\": [],\r\n"
                                 "\t\"EmptyObject\":\r\n"
                                 "\t{\r\n"
                                 "\t},\r\n"
                                 "\t\"List\": [\r\n"
                                 "\t\t{\r\n"
                                 "\t\t\t\"Key\": \"k\",\r\n"
                                 "\t\t\t\"Flag\": true\r\n"
                                 "\t\t},\r\n"
                                 "\t\t\"s\",\r\n"
                                 "\t\t2\r\n"
                                 "\t]\r\n"
                                 "}";
    EXPECT_EQ(WriteLocJsonText(root), expected);
    const std::vector<uint8_t> bytes = EncodeLocJsonFile("{}");
    // The bytes are the BOM FF FE, then each ASCII character followed by a zero byte.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xFE, '{', 0, '}', 0}));
}

TEST(LocJson, ParseFailuresAreValues)
{
    // The cases are a truncated text, a root that is an array, empty input, and 100000 nested
    // brackets. The last fails the nesting check before the parser runs.
    for (const std::string& text : {std::string("{\"a\": "), std::string("[1, 2]"), std::string(),
                                    "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}"})
    {
        const Result<Json> parsed = ParseLocJsonText(text);
        EXPECT_FALSE(parsed.ok()) << text.substr(0, 20);
        EXPECT_EQ(parsed.status().code(), StatusCode::Corrupt) << parsed.status().ToString();
    }
    // Brackets inside a string do not count as nesting, so this text parses even though it holds
    // 1000 of them.
    EXPECT_TRUE(ParseLocJsonText("{\"a\": \"" + std::string(1000, '[') + "\"}").ok());
    const Result<Json> parsed = ParseLocJsonText("{\"a\": [1]}");
    ASSERT_TRUE(parsed.ok()) << parsed.status().ToString();
    EXPECT_EQ((*parsed)["a"][0], 1);
}

// A missing file is NotFound, a file that is not JSON Corrupt, a file the system will not let be
// read or replaced PermissionDenied; each message names the file and says why.
TEST(LocJson, FileFailuresSayWhatAndWhy)
{
    testing::RecordingFileSystem files;
    const Result<Json> missing = ReadLocJsonFile(files, "/nonexistent/parlo/Game.manifest");
    // The reason is the system's own words for a missing file (they differ on Windows).
    const Status fromDisk = files.ReadFile("/nonexistent/parlo/Game.manifest").status();
    ASSERT_TRUE(fromDisk.IsNotFound()) << fromDisk.ToString();
    EXPECT_EQ(missing.status(), Status::NotFound("cannot read /nonexistent/parlo/Game.manifest: " +
                                                 std::string(FailureReason(fromDisk))));

    testing::TempDir dir;
    const std::string broken = dir.Write("Broken.manifest", "{\"a\": ");
    EXPECT_EQ(ReadLocJsonFile(files, broken).status(), Status::Corrupt(broken + ": not valid JSON"));

    const std::string readOnly = dir.File("ReadOnly.manifest");
    // The file is written once, made owner-read-only, and then rewritten. The refused rewrite must
    // be PermissionDenied with the port's reason, and the first content must still read back.
    ASSERT_TRUE(WriteLocJsonFile(files, readOnly, Json::object()).ok());
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    EXPECT_EQ(WriteLocJsonFile(files, readOnly, Json{{"a", 1}}),
              Status::PermissionDenied("cannot write " + readOnly + ": the file is read-only"));
    EXPECT_EQ(*ReadLocJsonFile(files, readOnly), Json::object());

    // Reads of this file are made to fail with EACCES, whose system reason reads "Permission
    // denied".
    files.FailWhen(FileOp::Read, "ReadOnly.manifest", EACCES);
    EXPECT_EQ(ReadLocJsonFile(files, readOnly).status(),
              Status::PermissionDenied("cannot read " + readOnly + ": Permission denied"));
    // The port must have recorded both write attempts, the successful one and the refused one.
    EXPECT_EQ(files.Paths(FileOp::Write), (std::vector<std::string>{readOnly, readOnly}));
}

} // namespace
} // namespace parlo::loc
