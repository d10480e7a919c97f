/*
 * Tests the hashes against fixed expected values and checks CityHash64 at every input length from
 * 0 to 300. They parse BuildLocres output with a separate reader, compare BuildLocmeta bytes
 * exactly, and compile a fixture project against files stored with it. ReadLocres catches its own
 * exceptions and reports a failure through its error string, so each test first asserts that the
 * string is empty. The fixture test skips when the fixture folder is missing.
 */
#include "LocalizationTools/Commandlets/Locres.h"

#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/RecordingFileSystem.h"
#include "LocalizationTools/Commandlets/CityHash.h"
#include "LocalizationTools/Commandlets/CompileTextStep.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace parlo::loc
{
namespace
{

const std::string kFixtureProject = PARLO_REPO_ROOT "/../shared/fixtures/ue426-lostconnection";

TEST(Locres, HashTestVectors)
{
    // These are fixed expected values. Any change to the UTF-16 conversion or to the 23× fold
    // changes them.
    EXPECT_EQ(LocresKeyHash("DefaultActionMessage"), 0x1EFB26E0u);
    EXPECT_EQ(LocresKeyHash("Actions"), 0xFAD2DED1u);
    EXPECT_EQ(LocresKeyHash("Common"), 0xB3751205u);
    EXPECT_EQ(LocresSourceHash("Back"), 0x44D16FF1u);
    // Further pairs read from engine-written files: short, 17-32, 33-64 byte inputs.
    EXPECT_EQ(LocresKeyHash("Jump"), 0xF7ABB8B2u);
    EXPECT_EQ(LocresKeyHash("Menu"), 0x34681421u);
    EXPECT_EQ(LocresKeyHash("SelectFourthPlayerAdditional"), 0x3264A522u);
    EXPECT_EQ(LocresKeyHash("LocalizationSettingsItem"), 0xD5D444BDu);
    EXPECT_EQ(LocresSourceHash("Not implemented"), 0x18D979F2u);
}

TEST(Locres, CityHashCoversEveryLengthClass)
{
    // Every length from 0 to 300 takes one of the algorithm's paths; a change in any input byte
    // changes the hash, and equal inputs hash equally.
    std::string data;
    for (int i = 0; i < 300; ++i)
    {
        // Because 7 and 26 are coprime, the letters repeat every 26 bytes: i=0 gives 'a', i=1 'h',
        // i=4 'c'.
        data += static_cast<char>('a' + (i * 7) % 26);
    }
    for (size_t len = 0; len <= data.size(); ++len)
    {
        const uint64_t h = CityHash64(data.data(), len);
        // Hashing a prefix of the longer buffer must equal hashing a separate copy, so no byte
        // past len may affect the result.
        EXPECT_EQ(h, CityHash64(std::string(data, 0, len).data(), len));
        if (len > 0)
        {
            std::string changed(data, 0, len);
            // Flips the lowest bit of the middle byte; for len 1 that is byte 0.
            changed[len / 2] ^= 1;
            EXPECT_NE(h, CityHash64(changed.data(), len)) << len;
            EXPECT_NE(h, CityHash64(data.data(), len - 1)) << len;
        }
    }
    EXPECT_EQ(CityHash64("", 0), 0x9ae16a3b2f90404fULL); // the empty input hashes to the k2 constant
}

// An independent reader of the format, written from its description: it checks every field.
struct ReadLocres
{
    struct Key
    {
        uint32_t hash;
        std::string key;
        uint32_t sourceHash;
        int32_t index;
    };
    struct Namespace
    {
        uint32_t hash;
        std::string name;
        std::vector<Key> keys;
    };
    uint8_t version = 0;
    uint32_t entryCount = 0;
    std::vector<Namespace> namespaces;
    std::vector<std::pair<std::string, int32_t>> strings;
    std::string error;

    explicit ReadLocres(const std::vector<uint8_t>& b)
    {
        size_t p = 0;
        // Throws when fewer than n bytes remain after p. Every read goes through it, so truncated
        // input is reported rather than read past the end.
        auto need = [&](size_t n)
        {
            if (p + n > b.size())
            {
                throw std::runtime_error("truncated at " + std::to_string(p));
            }
        };
        auto u32 = [&]
        {
            need(4);
            // The top byte is widened before the shift by 24 so that the shift cannot overflow a
            // signed int.
            uint32_t v = b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (static_cast<uint32_t>(b[p + 3]) << 24);
            p += 4;
            return v;
        };
        auto str = [&]
        {
            const int32_t n = static_cast<int32_t>(u32());
            std::string s;
            if (n > 0)
            {
                need(static_cast<size_t>(n));
                // Copies n - 1 bytes, leaving out the NUL that the next check expects.
                s.assign(reinterpret_cast<const char*>(&b[p]), static_cast<size_t>(n - 1));
                if (b[p + n - 1] != 0)
                {
                    throw std::runtime_error("no terminator");
                }
                p += static_cast<size_t>(n);
            }
            else if (n < 0)
            {
                std::u16string u;
                need(static_cast<size_t>(-n) * 2);
                for (int32_t i = 0; i < -n; ++i, p += 2)
                {
                    u += static_cast<char16_t>(b[p] | (b[p + 1] << 8));
                }
                if (u.back() != 0)
                {
                    throw std::runtime_error("no terminator");
                }
                u.pop_back();
                s = Utf16ToUtf8(u);
            }
            return s;
        };
        try
        {
            static const uint8_t magic[16] = {0x0E, 0x14, 0x74, 0x75, 0x67, 0x4A, 0x03, 0xFC,
                                              0x4A, 0x15, 0x90, 0x9D, 0xC3, 0x37, 0x7F, 0x1B};
            // 25 bytes is the smallest prefix holding the 16-byte magic, the version byte and the
            // 8-byte offset.
            need(25);
            if (std::memcmp(b.data(), magic, 16) != 0)
            {
                throw std::runtime_error("bad magic");
            }
            version = b[16];
            p = 17;
            const uint64_t offset = u32() | (static_cast<uint64_t>(u32()) << 32);
            entryCount = u32();
            const uint32_t nsCount = u32();
            for (uint32_t i = 0; i < nsCount; ++i)
            {
                Namespace ns;
                ns.hash = u32();
                ns.name = str();
                const uint32_t keyCount = u32();
                for (uint32_t k = 0; k < keyCount; ++k)
                {
                    Key key;
                    key.hash = u32();
                    key.key = str();
                    key.sourceHash = u32();
                    key.index = static_cast<int32_t>(u32());
                    ns.keys.push_back(key);
                }
                namespaces.push_back(ns);
            }
            // The stored offset must equal the position reached after the last key, or the patch
            // in BuildLocres is off.
            if (p != offset)
            {
                throw std::runtime_error("string table offset mismatch");
            }
            const int32_t count = static_cast<int32_t>(u32());
            for (int32_t i = 0; i < count; ++i)
            {
                std::string s = str();
                strings.emplace_back(s, static_cast<int32_t>(u32()));
            }
            // Every byte must be consumed; any extra bytes after the table mean the counts
            // disagree with the content.
            if (p != b.size())
            {
                throw std::runtime_error("trailing bytes");
            }
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
    }
};

TEST(Locres, WrittenFileReadsBackFieldByField)
{
    const std::vector<LocresEntry> entries = {
        {"Menu", "Back", LocresSourceHash("Back"),
         "Zur\xC3\xBC"
         "ck"},
        {"", "Title", LocresSourceHash("Game"), "Spiel"},
        {"Menu", "Return", LocresSourceHash("Return"),
         "Zur\xC3\xBC"
         "ck"},
        {"Menu", "Back", LocresSourceHash("Back!"),
         "Zur\xC3\xBC"
         "ck!"}, // replaces the first Back
        {"Menu", "Emoji", LocresSourceHash("Play"), "\xF0\x9F\x8E\xAE"},
    };
    const ReadLocres r(BuildLocres(entries));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.version, 3);
    // Five entries with one repeated Menu/Back give four.
    EXPECT_EQ(r.entryCount, 4u);
    ASSERT_EQ(r.namespaces.size(), 2u);
    EXPECT_EQ(r.namespaces[0].name, "Menu");
    EXPECT_EQ(r.namespaces[0].hash, LocresKeyHash("Menu"));
    // The empty namespace first appears in the second entry, after Menu, so it comes second.
    EXPECT_EQ(r.namespaces[1].name, "");
    EXPECT_EQ(r.namespaces[1].hash, LocresKeyHash(""));
    ASSERT_EQ(r.namespaces[0].keys.size(), 3u);
    const auto& back = r.namespaces[0].keys[0];
    EXPECT_EQ(back.key, "Back");
    EXPECT_EQ(back.hash, LocresKeyHash("Back"));
    EXPECT_EQ(back.sourceHash, LocresSourceHash("Back!"));
    EXPECT_EQ(r.strings.at(static_cast<size_t>(back.index)).first, "Zur\xC3\xBC"
                                                                   "ck!");
    EXPECT_EQ(r.namespaces[0].keys[1].key, "Return");
    // "Zurück" is used only by Return, because Back's original text was replaced, so its count is
    // 1.
    EXPECT_EQ(r.strings.at(static_cast<size_t>(r.namespaces[0].keys[1].index)),
              (std::pair<std::string, int32_t>("Zur\xC3\xBC"
                                               "ck",
                                               1)));
    EXPECT_EQ(r.strings.at(static_cast<size_t>(r.namespaces[0].keys[2].index)).first, "\xF0\x9F\x8E\xAE");
    EXPECT_EQ(r.namespaces[1].keys[0].key, "Title");
    // Table order follows the written keys: "Zurück!", "Zurück", the emoji, then "Spiel".
    EXPECT_EQ(r.strings.size(), 4u);

    // Shared strings are stored once with their use count.
    const ReadLocres shared(
        BuildLocres({{"A", "k1", 1, "same"}, {"B", "k2", 2, "same"}, {"A", "k3", 3, "other"}}));
    ASSERT_EQ(shared.error, "");
    // Namespace A writes k1 then k3 before B writes k2, so "same" comes first, and the table holds
    // "same" with count 2 and "other" with count 1.
    EXPECT_EQ(shared.strings, (std::vector<std::pair<std::string, int32_t>>{{"same", 2}, {"other", 1}}));
    // The empty namespace is written as a lone terminator (length 1).
    const std::vector<uint8_t> bytes = BuildLocres({{"", "k", 0, "x"}});
    // Byte 37 follows 16 magic, 1 version, 8 offset, 4 entry count, 4 namespace count and 4
    // namespace hash bytes. It is the low byte of the name's length, and byte 41 is the lone NUL.
    EXPECT_EQ(bytes[37], 1);
    EXPECT_EQ(bytes[41], 0);
}

TEST(Locres, LocmetaBytes)
{
    // After the magic and version 0 come length 3 for "en" plus NUL, and length 15 (0x0F) for the
    // 14 characters of "en/Game.locres" plus NUL.
    const std::vector<uint8_t> expected = {0x4F, 0xEE, 0x4C, 0xA1, 0x68, 0x48, 0x55, 0x83, 0x6C, 0x4C, 0x46,
                                           0xBD, 0x70, 0xDA, 0x50, 0x7C, 0x00, 0x03, 0x00, 0x00, 0x00, 'e',
                                           'n',  0x00, 0x0F, 0x00, 0x00, 0x00, 'e',  'n',  '/',  'G',  'a',
                                           'm',  'e',  '.',  'l',  'o',  'c',  'r',  'e',  's',  0x00};
    EXPECT_EQ(BuildLocmeta("en", "en/Game.locres"), expected);
}

TEST(Locres, CompilesTheFixtureProjectByteForByte)
{
    if (!std::filesystem::is_directory(kFixtureProject))
    {
        GTEST_SKIP() << "fixtures not present at " << kFixtureProject;
    }
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("parlo-locres-fixture-" + std::to_string(getpid()));
    std::filesystem::remove_all(out);
    // The fixture's own compile script, with the output sent to a temporary folder.
    testing::RecordingFileSystem files;
    const Result<std::vector<uint8_t>> scriptBytes =
        files.ReadFile(kFixtureProject + "/Config/Localization/Game_Compile.ini");
    ASSERT_TRUE(scriptBytes.ok()) << scriptBytes.status().ToString();
    ConfigFile script = ConfigFile::FromBytes(*scriptBytes);
    // Only DestinationPath is overridden, so every other setting comes from the fixture's own
    // script.
    ASSERT_TRUE(script.Set("CommonSettings", "DestinationPath", out.string()));
    const Status status = RunGenerateTextLocalizationResource(
        CommandletStep(script, "GatherTextStep0", kFixtureProject, files));
    ASSERT_TRUE(status.ok()) << status.ToString();
    const std::string game = kFixtureProject + "/Content/Localization/Game";
    for (const char* file : {"en/Game.locres", "ru/Game.locres", "Game.locmeta"})
    {
        SCOPED_TRACE(file);
        const auto expected = Files::LoadBytes(game + "/" + file);
        ASSERT_TRUE(expected.has_value());
        // Each output file must equal the copy stored in the fixture byte for byte, including the
        // two culture files and the .locmeta.
        EXPECT_EQ(Files::LoadBytes((out / file).string()), expected);
    }
    std::filesystem::remove_all(out);
}

} // namespace
} // namespace parlo::loc
