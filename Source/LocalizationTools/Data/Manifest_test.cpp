/*
 * Tests the manifest reader and writer. They check that an inline manifest in the engine's layout
 * round-trips byte for byte, that UTF-8, UTF-8-with-BOM and UTF-16LE files read alike, that
 * malformed input gives Corrupt errors naming the place, and both sort orders. Flatten turns a
 * manifest into "namespace|key|source" strings in traversal order, so a whole ordering can be
 * checked in one assertion; Entry builds the entries for the sort tests. File tests work in a
 * temporary folder of their own through a RecordingFileSystem, and the fixture test is skipped
 * when the shared fixture is absent.
 */
#include "LocalizationTools/Data/Manifest.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/RecordingFileSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace parlo::loc
{
namespace
{

// A path outside the repository, resolved from the build's PARLO_REPO_ROOT;
// FixtureRoundTripsByteForByte skips itself when the file is not there.
const std::string kFixtureDir =
    PARLO_REPO_ROOT "/../shared/fixtures/ue426-lostconnection/Content/Localization/Game";

// A manifest in the engine's layout with the less common shapes: an entry at the root, source
// metadata, a key with metadata and an "Optional" flag, a nested namespace and an unknown field.
const char kManifest[] =
    "{\r\n"
    "\t\"FormatVersion\": 1,\r\n"
    "\t\"Namespace\": \"\",\r\n"
    "\t\"Children\": [\r\n"
    "\t\t{\r\n"
    "\t\t\t\"Source\":\r\n"
    "\t\t\t{\r\n"
    "\t\t\t\t\"Text\": \"Line one\\r\\nsays \\\"Zur\xC3\xBC"
    "ck\\\" to {Name}\",\r\n"
    "\t\t\t\t\"Gender\": \"Masculine\"\r\n"
    "\t\t\t},\r\n"
    "\t\t\t\"Keys\": [\r\n"
    "\t\t\t\t{\r\n"
    "\t\t\t\t\t\"Key\": \"RootKey\",\r\n"
    "\t\t\t\t\t\"Path\": \"Source/Game/Menu.cpp - line 12\",\r\n"
    "\t\t\t\t\t\"MetaData\":\r\n"
    "\t\t\t\t\t{\r\n"
    "\t\t\t\t\t\t\"Info\":\r\n"
    "\t\t\t\t\t\t{\r\n"
    "\t\t\t\t\t\t\t\"Comment\": \"shown on the menu\"\r\n"
    "\t\t\t\t\t\t}\r\n"
    "\t\t\t\t\t},\r\n"
    "\t\t\t\t\t\"Optional\": true\r\n"
    "\t\t\t\t}\r\n"
    "\t\t\t]\r\n"
    "\t\t}\r\n"
    "\t],\r\n"
    "\t\"Subnamespaces\": [\r\n"
    "\t\t{\r\n"
    "\t\t\t\"Namespace\": \"Menu\",\r\n"
    "\t\t\t\"Subnamespaces\": [\r\n"
    "\t\t\t\t{\r\n"
    "\t\t\t\t\t\"Namespace\": \"Inner\",\r\n"
    "\t\t\t\t\t\"Children\": [\r\n"
    "\t\t\t\t\t\t{\r\n"
    "\t\t\t\t\t\t\t\"Source\":\r\n"
    "\t\t\t\t\t\t\t{\r\n"
    "\t\t\t\t\t\t\t\t\"Text\": \"Back\"\r\n"
    "\t\t\t\t\t\t\t},\r\n"
    "\t\t\t\t\t\t\t\"Keys\": [\r\n"
    "\t\t\t\t\t\t\t\t{\r\n"
    "\t\t\t\t\t\t\t\t\t\"Key\": \"BackButton\",\r\n"
    "\t\t\t\t\t\t\t\t\t\"Path\": \"/Game/UI/WBP_Menu.WBP_Menu_C:WidgetTree.Back.Text\"\r\n"
    "\t\t\t\t\t\t\t\t}\r\n"
    "\t\t\t\t\t\t\t]\r\n"
    "\t\t\t\t\t\t}\r\n"
    "\t\t\t\t\t]\r\n"
    "\t\t\t\t}\r\n"
    "\t\t\t]\r\n"
    "\t\t}\r\n"
    "\t],\r\n"
    "\t\"FutureField\": [\r\n"
    "\t\t\"kept\"\r\n"
    "\t]\r\n"
    "}";

// Each key gives one string, so an entry without keys contributes nothing. The root namespace
// shows as an empty name, and nested names are joined with dots, as in "Menu.Inner".
std::vector<std::string> Flatten(const Manifest& m)
{
    std::vector<std::string> out;
    ForEachEntry(m.root,
                 [&](const std::string& ns, const ManifestEntry& e)
                 {
                     for (const ManifestKey& k : e.keys)
                     {
                         out.push_back(ns + "|" + k.key + "|" + e.source.text);
                     }
                 });
    return out;
}

std::filesystem::path TempDir(const std::string& name)
{
    // The process id keeps concurrent test runs from sharing a folder, and remove_all clears what
    // an earlier interrupted run left behind.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("parlo-locdata-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(Manifest, ReadsAndWritesEveryShapeUnchanged)
{
    Result<Manifest> parsed = ParseManifestText(kManifest);
    ASSERT_TRUE(parsed.ok()) << parsed.status().ToString();
    Manifest& m = *parsed;
    EXPECT_EQ(m.formatVersion, 1);
    // The first string starts with "|" because the entry sits in the root namespace, whose name is
    // empty.
    EXPECT_EQ(Flatten(m), (std::vector<std::string>{"|RootKey|Line one\r\nsays \"Zur\xC3\xBC"
                                                    "ck\" to {Name}",
                                                    "Menu.Inner|BackButton|Back"}));
    ASSERT_EQ(m.root.children.size(), 1u);
    EXPECT_EQ(m.root.children[0].source.extra["Gender"], "Masculine");
    EXPECT_EQ(m.root.children[0].keys[0].path, "Source/Game/Menu.cpp - line 12");
    EXPECT_EQ(m.root.children[0].keys[0].extra["MetaData"]["Info"]["Comment"], "shown on the menu");
    EXPECT_EQ(m.root.extra["FutureField"][0], "kept");
    // Byte equality proves the writer reproduces the CRLF line ends, tabs, field order, the
    // "Optional" flag and the unknown FutureField.
    EXPECT_EQ(ManifestToText(m), kManifest);
}

TEST(Manifest, ReadsUtf8AndUtf16FilesAlikeAndWritesUtf16WithBom)
{
    const std::filesystem::path dir = TempDir("manifest");
    testing::RecordingFileSystem files;
    const std::string text = kManifest;
    ASSERT_TRUE(
        Files::SaveBytes((dir / "utf8.manifest").string(), std::vector<uint8_t>(text.begin(), text.end())));
    // A UTF-8 byte order mark in front of the same text, the second accepted form.
    const std::string bom = "\xEF\xBB\xBF" + text;
    ASSERT_TRUE(
        Files::SaveBytes((dir / "bom.manifest").string(), std::vector<uint8_t>(bom.begin(), bom.end())));
    ASSERT_TRUE(Files::SaveBytes((dir / "utf16.manifest").string(), EncodeUtf16LeWithBom(text)));
    for (const char* name : {"utf8.manifest", "bom.manifest", "utf16.manifest"})
    {
        SCOPED_TRACE(name);
        const Result<Manifest> m = ReadManifest(files, (dir / name).string());
        ASSERT_TRUE(m.ok()) << m.status().ToString();
        ASSERT_TRUE(WriteManifest(files, (dir / "out.manifest").string(), *m).ok());
        // Whichever encoding went in, the output is the same UTF-16LE-with-BOM bytes. out.manifest
        // is overwritten on each pass.
        EXPECT_EQ(Files::LoadBytes((dir / "out.manifest").string()), EncodeUtf16LeWithBom(text));
    }
    std::filesystem::remove_all(dir);
}

TEST(Manifest, MalformedFilesGiveErrorsNamingThePlace)
{
    // Each case pairs an input with a fragment its error message must contain; the fragment is the
    // place in the file plus the reason.
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "not valid JSON"},
        {"{\"FormatVersion\": \"1\"}", "FormatVersion"},
        {"{\"Children\": {}}", "Children: not an array"},
        {"{\"Children\": [1]}", "Children[0]: not an object"},
        {"{\"Children\": [{\"Source\": \"Back\"}]}", "Children[0].Source: not an object"},
        {"{\"Subnamespaces\": [{\"Namespace\": \"A\", \"Children\": [{\"Keys\": [{\"Key\": 5}]}]}]}",
         "Subnamespaces[0].Children[0].Keys[0].Key: not a string"},
    };
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE(text);
        const Result<Manifest> m = ParseManifestText(text);
        EXPECT_FALSE(m.ok());
        EXPECT_EQ(m.status().code(), StatusCode::Corrupt);
        // A substring match lets the message add wording around the place without breaking the
        // test.
        EXPECT_NE(m.status().message().find(message), std::string::npos) << m.status().message();
    }
    // Missing fields read as empty.
    const Result<Manifest> m = ParseManifestText("{\"Children\": [{\"Keys\": [{}]}]}");
    ASSERT_TRUE(m.ok()) << m.status().ToString();
    // One key with empty namespace, key and source text flattens to "||".
    EXPECT_EQ(Flatten(*m), (std::vector<std::string>{"||"}));
}

// An entry with this source text and these keys (all at path "p").
ManifestEntry Entry(std::string source, std::vector<std::string> keys)
{
    ManifestEntry e;
    e.source.text = std::move(source);
    for (std::string& k : keys)
    {
        // Each key gets the fixed path "p" and empty metadata, since the sort tests compare only
        // keys and texts.
        e.keys.push_back(ManifestKey{std::move(k), "p", Json::object()});
    }
    return e;
}

TEST(Manifest, SortsAsTheEngineOrdersGeneratedFiles)
{
    Manifest m;
    // Namespaces are added out of order ("settings" before "Actions"), and the keys "B" and "a"
    // are out of order, so the sort has something to do.
    FindOrAddNamespace(m.root, "settings").children = {Entry("zoom", {"Z"}), Entry("Apply", {"B", "a"})};
    FindOrAddNamespace(m.root, "Actions").children = {Entry("b", {"K"}), Entry("A", {"K2"})};
    SortManifest(m);
    // Key "a" comes before "B", the reverse of plain byte order, where uppercase sorts first.
    EXPECT_EQ(Flatten(m), (std::vector<std::string>{"Actions|K2|A", "Actions|K|b", "settings|a|Apply",
                                                    "settings|B|Apply", "settings|Z|zoom"}));
}

// Sorting like an earlier file keeps whatever order that file had (here one ours would not give)
// for the namespaces, entries and keys it held, and merges new ones in at their sorted place.
TEST(Manifest, SortingLikeAnEarlierFileKeepsItsOrderAndMergesNewOnes)
{
    Manifest previous;
    // The earlier file has an order SortManifest would not give: Zed before Alpha, entry "b"
    // before "a", and key "k2" before "k1".
    FindOrAddNamespace(previous.root, "Zed").children = {Entry("b", {"k2", "k1"}), Entry("a", {"k3"})};
    FindOrAddNamespace(previous.root, "Alpha").children = {Entry("x", {"k4"})};

    Manifest m;
    FindOrAddNamespace(m.root, "Alpha").children = {Entry("x", {"k4"})};
    FindOrAddNamespace(m.root, "Mid").children = {Entry("m", {"k5"})};
    FindOrAddNamespace(m.root, "Zed").children = {Entry("a", {"k3"}), Entry("b", {"k0", "k1", "k2"}),
                                                  Entry("c", {"k6"})};
    SortManifestLike(m, previous);
    // Trace: Zed and Alpha keep their earlier order. The new Mid is less than Zed, so it goes
    // first. In Zed, "b" then "a" stay and the new "c" sorts after them. In b, the new "k0" lands
    // ahead of the kept "k2, k1".
    EXPECT_EQ(Flatten(m), (std::vector<std::string>{"Mid|k5|m", "Zed|k0|b", "Zed|k2|b", "Zed|k1|b",
                                                    "Zed|k3|a", "Zed|k6|c", "Alpha|k4|x"}));
    // Like an empty manifest it is SortManifest.
    SortManifestLike(m, Manifest{});
    // An empty earlier manifest matches nothing, so everything is placed by the plain sort.
    EXPECT_EQ(Flatten(m), (std::vector<std::string>{"Alpha|k4|x", "Mid|k5|m", "Zed|k3|a", "Zed|k0|b",
                                                    "Zed|k1|b", "Zed|k2|b", "Zed|k6|c"}));
}

TEST(Manifest, FixtureRoundTripsByteForByte)
{
    const std::string path = kFixtureDir + "/Game.manifest";
    // The fixture lives in a shared folder that not every checkout has.
    if (!std::filesystem::exists(path))
    {
        GTEST_SKIP() << "fixture not present: " << path;
    }
    testing::RecordingFileSystem files;
    Result<Manifest> read = ReadManifest(files, path);
    ASSERT_TRUE(read.ok()) << read.status().ToString();
    Manifest& m = *read;
    // 56 key uses in the fixture, counted across all entries and namespaces.
    EXPECT_EQ(Flatten(m).size(), 56u);
    const std::vector<uint8_t> original = *Files::LoadBytes(path);
    // Re-encoding the written text as UTF-16LE with a BOM must give back the engine's file
    // exactly.
    EXPECT_EQ(EncodeUtf16LeWithBom(ManifestToText(m)), original);
    // Sorting what the engine wrote changes nothing: its order is the engine's sort order.
    SortManifest(m);
    EXPECT_EQ(EncodeUtf16LeWithBom(ManifestToText(m)), original);
}

} // namespace
} // namespace parlo::loc
