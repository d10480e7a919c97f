/*
 * Tests the archive reader and writer against an inline archive in the engine's layout and against
 * fixture files on disk. Parsing and then writing must give back the exact text, including a field
 * the model does not know. Lookups must match the full namespace and key. An edited translation
 * must be escaped on write and read back unchanged. Malformed input must fail as Corrupt with the
 * field's place in the message. SortArchive must order namespaces and entries case-insensitively
 * and keep equal sources in their order.
 */
#include "LocalizationTools/Data/Archive.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/RecordingFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace parlo::loc
{
namespace
{

// The round-trip test skips a culture whose archive is not present under this directory.
const std::string kFixtureDir =
    PARLO_REPO_ROOT "/../shared/fixtures/ue426-lostconnection/Content/Localization/Game";

// The text is laid out exactly as WriteLocJsonText writes it, with tabs, CRLF, objects opened on
// their own line and no final line end. The literal is split after \xBC because 'c' is a hex digit
// and would otherwise be read as part of the escape.
const char kArchive[] = "{\r\n"
                        "\t\"FormatVersion\": 2,\r\n"
                        "\t\"Namespace\": \"\",\r\n"
                        "\t\"Subnamespaces\": [\r\n"
                        "\t\t{\r\n"
                        "\t\t\t\"Namespace\": \"Common\",\r\n"
                        "\t\t\t\"Children\": [\r\n"
                        "\t\t\t\t{\r\n"
                        "\t\t\t\t\t\"Source\":\r\n"
                        "\t\t\t\t\t{\r\n"
                        "\t\t\t\t\t\t\"Text\": \"{Count}|plural(one=item,other=items)\"\r\n"
                        "\t\t\t\t\t},\r\n"
                        "\t\t\t\t\t\"Translation\":\r\n"
                        "\t\t\t\t\t{\r\n"
                        "\t\t\t\t\t\t\"Text\": \"\"\r\n"
                        "\t\t\t\t\t},\r\n"
                        "\t\t\t\t\t\"Key\": \"Items\",\r\n"
                        "\t\t\t\t\t\"Optional\": true\r\n"
                        "\t\t\t\t},\r\n"
                        "\t\t\t\t{\r\n"
                        "\t\t\t\t\t\"Source\":\r\n"
                        "\t\t\t\t\t{\r\n"
                        "\t\t\t\t\t\t\"Text\": \"Back\"\r\n"
                        "\t\t\t\t\t},\r\n"
                        "\t\t\t\t\t\"Translation\":\r\n"
                        "\t\t\t\t\t{\r\n"
                        "\t\t\t\t\t\t\"Text\": \"<Bold>Zur\xC3\xBC"
                        "ck</>\"\r\n"
                        "\t\t\t\t\t},\r\n"
                        "\t\t\t\t\t\"Key\": \"BackButton\"\r\n"
                        "\t\t\t\t}\r\n"
                        "\t\t\t]\r\n"
                        "\t\t}\r\n"
                        "\t]\r\n"
                        "}";

TEST(Archive, ReadsFindsEditsAndWritesInTheEngineLayout)
{
    Result<Archive> parsed = ParseArchiveText(kArchive);
    ASSERT_TRUE(parsed.ok()) << parsed.status().ToString();
    Archive& a = *parsed;
    EXPECT_EQ(a.formatVersion, 2);
    // Writing the freshly parsed archive must match the input byte for byte. This checks field
    // order, where the "Optional" extra field is placed, and escaping, all together.
    EXPECT_EQ(ArchiveToText(a), kArchive);

    ArchiveEntry* back = FindArchiveEntry(a, "Common", "BackButton");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->translation.text, "<Bold>Zur\xC3\xBC"
                                      "ck</>");
    EXPECT_EQ(FindArchiveEntry(a, "Common", "Missing"), nullptr);
    // "BackButton" exists only under "Common", so a lookup in the root namespace "" must not find
    // it.
    EXPECT_EQ(FindArchiveEntry(a, "", "BackButton"), nullptr);
    const ArchiveEntry* items = FindArchiveEntry(a, "Common", "Items");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->extra["Optional"], true);

    // A quote, CR and LF must be written as \" \r \n. The expected text differs from kArchive only
    // at the old translation.
    back->translation.text = "Say \"no\"\r\n";
    std::string expected = kArchive;
    const std::string old = "<Bold>Zur\xC3\xBC"
                            "ck</>";
    expected.replace(expected.find(old), old.size(), "Say \\\"no\\\"\\r\\n");
    EXPECT_EQ(ArchiveToText(a), expected);
    const Result<Archive> reread = ParseArchiveText(expected);
    ASSERT_TRUE(reread.ok()) << reread.status().ToString();
    EXPECT_EQ(FindArchiveEntry(*reread, "Common", "BackButton")->translation.text, "Say \"no\"\r\n");
}

TEST(Archive, MalformedFilesGiveErrors)
{
    // Each case puts one wrongly typed value at a different depth. The message must carry the
    // place that the readers build up, such as "Children[0]." followed by the field name.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"Children\": [{\"Translation\": []}]}", "Children[0].Translation: not an object"},
        {"{\"Children\": [{\"Key\": null}]}", "Children[0].Key: not a string"},
        {"{\"Subnamespaces\": [\"x\"]}", "Subnamespaces[0]: not an object"},
        {"{\"Namespace\": 3}", "Namespace: not a string"},
    };
    for (const auto& [text, message] : cases)
    {
        const Result<Archive> parsed = ParseArchiveText(text);
        EXPECT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.status().code(), StatusCode::Corrupt) << text;
        EXPECT_NE(parsed.status().message().find(message), std::string::npos) << parsed.status().message();
    }
    testing::RecordingFileSystem files;
    // A missing file must stay NotFound through ReadArchive, and its message must name the path.
    const Result<Archive> missing = ReadArchive(files, "/nonexistent/parlo/ru/Game.archive");
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.status().IsNotFound());
    EXPECT_NE(missing.status().message().find("ru/Game.archive"), std::string::npos);
}

TEST(Archive, SortsBySourceKeepingTheOrderOfEqualSources)
{
    Archive a;
    auto entry = [](const char* source, const char* key)
    {
        ArchiveEntry e;
        e.source.text = source;
        e.key = key;
        return e;
    };
    // "a" sorts before "B" because case is ignored ('a' < 'b'). Within "B", "apple" comes before
    // "Same" ('a' < 's'), and the two "Same" entries keep their order Z then a.
    FindOrAddNamespace(a.root, "B").children = {entry("Same", "Z"), entry("Same", "a"), entry("apple", "K")};
    FindOrAddNamespace(a.root, "a").children = {entry("x", "k")};
    SortArchive(a);
    std::vector<std::string> order;
    ForEachEntry(a.root,
                 [&](const std::string& ns, const ArchiveEntry& e) { order.push_back(ns + "|" + e.key); });
    EXPECT_EQ(order, (std::vector<std::string>{"a|k", "B|K", "B|Z", "B|a"}));
}

TEST(Archive, FixturesRoundTripByteForByte)
{
    for (const char* culture : {"en", "ru"})
    {
        const std::string path = kFixtureDir + "/" + culture + "/Game.archive";
        if (!std::filesystem::exists(path))
        {
            GTEST_SKIP() << "fixture not present: " << path;
        }
        SCOPED_TRACE(path);
        testing::RecordingFileSystem files;
        Result<Archive> read = ReadArchive(files, path);
        ASSERT_TRUE(read.ok()) << read.status().ToString();
        Archive& a = *read;
        // The comparison is against the raw file bytes, so the UTF-16LE-with-BOM encoding is
        // checked as well as the text.
        const std::vector<uint8_t> original = *Files::LoadBytes(path);
        EXPECT_EQ(EncodeUtf16LeWithBom(ArchiveToText(a)), original);
        // Sorting an archive the engine wrote must move nothing, so each fixture must already be
        // in the order SortArchive produces.
        SortArchive(a);
        EXPECT_EQ(EncodeUtf16LeWithBom(ArchiveToText(a)), original);
    }
}

} // namespace
} // namespace parlo::loc
