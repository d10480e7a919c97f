/*
 * Tests ConfigFile and SetConfigValueInText by what a caller can observe. Bytes in several
 * encodings and line ends are parsed and compared through Contents, a flattened view of sections,
 * keys and resolved values. Prefix lines are checked case by case, and edits are checked both by
 * their exact output text and by reading that text back. Text-level edits are also checked by
 * confirming that every other key reads the same before and after. The disk test uses a
 * per-process temp directory and the DiskFileSystem port, and the fixture test skips itself when
 * its directory is absent.
 */
#include "EngineLayer/Core/ConfigFile.h"

#include "EngineLayer/Core/StructText.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Headless/DiskFiles/DiskFileSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace parlo
{
namespace
{

using Strings = std::vector<std::string>;

// Copies each char of the text as one byte, with no encoding applied, so a literal holding escaped
// bytes (a byte-order mark, a UTF-8 sequence) becomes exactly those bytes.
std::vector<uint8_t> Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Inserts '\r' before every '\n', e.g. "a\nb\n" becomes "a\r\nb\r\n". Input must hold only LF
// ends, since an existing "\r\n" would become "\r\r\n".
std::string CrLf(std::string_view lf)
{
    std::string out;
    for (char c : lf)
    {
        if (c == '\n')
        {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Reads the whole file in binary mode so byte-order marks and CR bytes reach the parser untouched.
// A file that cannot be opened yields an empty vector rather than an error.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the statement from parsing as a
    // function declaration.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The process id in the name keeps concurrent test processes apart. The remove_all clears
// leftovers from an earlier run with the same id, so each test starts from an empty directory.
std::filesystem::path TempDir(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("parlo-config-test-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Every section, key and value after the prefixes are applied: what a reader of the file sees.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, Strings>>>>
Contents(const ConfigFile& f)
{
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, Strings>>>> out;
    for (const std::string& name : f.SectionNames())
    {
        // Looks the section up again by the name SectionNames gave, so it is expected to be found.
        // Comparing this structure rather than text ignores prefixes, quoting, comments and line
        // ends, which are allowed to differ between encodings.
        const ConfigSection* s = f.FindSection(name);
        std::vector<std::pair<std::string, Strings>> keys;
        for (const std::string& key : s->Keys())
        {
            keys.emplace_back(key, s->Values(key));
        }
        out.emplace_back(name, keys);
    }
    return out;
}

// Repeated plain keys (CulturesToGenerate, FileNameFilters) must form arrays. Blank lines separate
// the sections, and the last section has a single key and no trailing blank line.
const char kGatherScript[] = "[CommonSettings]\n"
                             "SourcePath=Content/Localization/Game\n"
                             "ManifestName=Game.manifest\n"
                             "NativeCulture=en\n"
                             "CulturesToGenerate=en\n"
                             "CulturesToGenerate=de\n"
                             "CulturesToGenerate=ru\n"
                             "\n"
                             "[GatherTextStep0]\n"
                             "CommandletClass=GatherTextFromSource\n"
                             "SearchDirectoryPaths=%LOCPROJECTROOT%Source\n"
                             "FileNameFilters=*.h\n"
                             "FileNameFilters=*.cpp\n"
                             "ShouldGatherFromEditorOnlyData=false\n"
                             "\n"
                             "[GatherTextStep1]\n"
                             "CommandletClass=GenerateGatherManifest\n";

TEST(ConfigFile, ReadsAGatherScriptInEveryEncodingAndLineEnd)
{
    // All four forms carry the same text; they differ only in byte-order mark, encoding and line
    // end.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> forms = {
        {"ASCII LF", Bytes(kGatherScript)},
        {"UTF-8 BOM CRLF", Bytes("\xEF\xBB\xBF" + CrLf(kGatherScript))},
        {"UTF-16LE BOM CRLF", EncodeUtf16LeWithBom(CrLf(kGatherScript))},
        {"UTF-16LE BOM LF", EncodeUtf16LeWithBom(kGatherScript)},
    };
    for (const auto& [name, bytes] : forms)
    {
        SCOPED_TRACE(name);
        const ConfigFile f = ConfigFile::FromBytes(bytes);
        EXPECT_EQ(f.SectionNames(), (Strings{"CommonSettings", "GatherTextStep0", "GatherTextStep1"}));
        EXPECT_EQ(f.GetArray("CommonSettings", "CulturesToGenerate"), (Strings{"en", "de", "ru"}));
        EXPECT_EQ(f.GetString("CommonSettings", "NativeCulture"), "en");
        EXPECT_EQ(f.GetString("GatherTextStep0", "SearchDirectoryPaths"), "%LOCPROJECTROOT%Source");
        EXPECT_EQ(f.GetBool("GatherTextStep0", "ShouldGatherFromEditorOnlyData"), false);
        EXPECT_EQ(f.GetString("GatherTextStep1", "CommandletClass"), "GenerateGatherManifest");
        // Matching the plain LF parse shows that decoding and CR stripping leave no trace in
        // values, e.g. no trailing '\r' on "ru" or on "false".
        EXPECT_EQ(Contents(f), Contents(ConfigFile::FromText(kGatherScript)));
    }
}

TEST(ConfigFile, AppliesDefaultIniPrefixesInOrder)
{
    struct Case
    {
        const char* lines;
        Strings expected;
    };
    // Each case's lines are read after "[S]\n", and expected is the resolved array. Trace of the !
    // case: a, then b, then everything is cleared, then c, giving {"c"}. In the last case "k" and
    // "+K" are the same key, so b is added after a.
    const Case cases[] = {
        {"K=a\nK=b\nK=a\n", {"a", "b", "a"}}, // plain repeated keys form an array
        {"+K=a\n+K=b\n+K=a\n", {"a", "b"}},   // + skips a value already there
        {".K=a\n.K=a\n", {"a", "a"}},         // . adds duplicates
        {"K=a\nK=b\n-K=a\n", {"b"}},          // - removes an exact match
        {"K=a\n-K=A\n", {"a"}},               // values compare with case
        {".K=a\n.K=a\n-K=a\n", {"a"}},        // - removes one match
        {"K=a\nK=b\n!K=\n+K=c\n", {"c"}},     // ! clears what came before
        {"-K=x\n+K=y\n", {"y"}},              // removing what is not there is harmless
        {"K=\n", {""}},                       // an empty value is a value
        {"k=a\n+K=b\n", {"a", "b"}},          // key names compare without case
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        const ConfigFile f = ConfigFile::FromText(std::string("[S]\n") + c.lines);
        // Lowercase "s" and "k" check that lookups ignore case. GetString must equal the first
        // resolved value, or nullopt when the array is empty.
        EXPECT_EQ(f.GetArray("s", "k"), c.expected);
        EXPECT_EQ(f.GetString("S", "K"),
                  c.expected.empty() ? std::nullopt : std::optional(c.expected.front()));
    }
    // A key whose values are all cleared is left out of Keys even though its lines are still held.
    EXPECT_TRUE(ConfigFile::FromText("[S]\nK=a\n!K=\n").FindSection("S")->Keys().empty());
}

TEST(ConfigFile, GameTargetSetReadsAsOneTargetAfterMinusThenPlus)
{
    // The minus value differs from the plus value in several fields, so the minus line removes
    // nothing. The plus line then adds the only target; the file is CRLF without a byte-order
    // mark.
    const std::string minusLine =
        "-GameTargetsSettings=(Name=\"Game\",Guid=AE0EA34A45461A25BA65A391026F19F8,TargetDependencies=,"
        "NativeCultureIndex=-1,SupportedCulturesStatistics=((CultureName=\"en\")))";
    const std::string plusLine =
        "+GameTargetsSettings=(Name=\"Game\",Guid=AE0EA34A45461A25BA65A391026F19F8,"
        "TargetDependencies=(33482D004789784C9DA695A682ACCA1B,AC8BFD2A41A2FB2893BB8EA0AF903E6D),"
        "AdditionalManifestDependencies=,GatherFromTextFiles=(IsEnabled=False,SearchDirectories=,"
        "FileExtensions=((Pattern=\"h\"),(Pattern=\"cpp\"))),NativeCultureIndex=0,"
        "SupportedCulturesStatistics=((CultureName=\"en\"),(CultureName=\"ru\")))";
    const std::string text = "[UnrealEd.SimpleMap]\r\nSimpleMapName=/Game/Maps/Main\r\n\r\n"
                             "[/Script/Localization.LocalizationSettings]\r\n" +
                             minusLine + "\r\n" + plusLine + "\r\n";
    const ConfigFile f = ConfigFile::FromBytes(Bytes(text));
    const Strings targets = f.GetArray("/script/localization.localizationsettings", "GameTargetsSettings");
    ASSERT_EQ(targets.size(), 1u);
    // The value is everything after the plus line's first '='. It does not start with a quote, so
    // its inner quotes, brackets and '=' signs are kept as written.
    EXPECT_EQ(targets[0], plusLine.substr(plusLine.find('=') + 1));

    // ParseStructText reads the parenthesised value. "name" finding "Name" shows that field lookup
    // ignores case, and an empty field such as AdditionalManifestDependencies reads as an empty
    // array.
    const Result<StructValue> parsed = ParseStructText(targets[0]);
    ASSERT_TRUE(parsed.ok()) << parsed.status().ToString();
    EXPECT_EQ(parsed->FieldText("name"), "Game");
    EXPECT_EQ(parsed->FieldText("NativeCultureIndex"), "0");
    EXPECT_EQ(parsed->Field("TargetDependencies")->AsArray().size(), 2u);
    EXPECT_TRUE(parsed->Field("AdditionalManifestDependencies")->AsArray().empty());
    const std::vector<StructValue> cultures = parsed->Field("SupportedCulturesStatistics")->AsArray();
    ASSERT_EQ(cultures.size(), 2u);
    EXPECT_EQ(cultures[1].FieldText("CultureName"), "ru");
}

TEST(ConfigFile, QuotedValuesAndWhitespace)
{
    // Covers quoted values, '=' and brackets inside a value, whitespace around the key and the
    // value, a comment that holds '=', and a line with no '='.
    const ConfigFile f = ConfigFile::FromText("[S]\n"
                                              "Homepage=\"https://example.com/a\"\n"
                                              "Host=https://x.example\n"
                                              "Escaped=\"say \\\"hi\\\" C:\\\\dir\\\\ \\n\"\n"
                                              "  Padded  =   value with spaces   \n"
                                              "Spaces=\"  kept  \"\n"
                                              "Title=NSLOCTEXT(\"[/Script/X]\", \"E24A\", \"Lost\")\n"
                                              "; a comment=not a key\n"
                                              "NoEqualsSign\n");
    EXPECT_EQ(f.GetString("S", "Homepage"), "https://example.com/a");
    EXPECT_EQ(f.GetString("S", "Host"), "https://x.example");
    EXPECT_EQ(f.GetString("S", "Escaped"), "say \"hi\" C:\\dir\\ \\n");
    EXPECT_EQ(f.GetString("S", "padded"), "value with spaces");
    EXPECT_EQ(f.GetString("S", "Spaces"), "  kept  ");
    // The value does not start with a quote, so none of its quotes are stripped. The '[' inside it
    // does not begin a section.
    EXPECT_EQ(f.GetString("S", "Title"), "NSLOCTEXT(\"[/Script/X]\", \"E24A\", \"Lost\")");
    // The comment and NoEqualsSign are kept as opaque lines and do not appear as keys. Padded
    // appears trimmed, in its written case.
    EXPECT_EQ(f.FindSection("S")->Keys(),
              (Strings{"Homepage", "Host", "Escaped", "Padded", "Spaces", "Title"}));
    EXPECT_EQ(f.GetString("S", "; a comment"), std::nullopt);
    EXPECT_EQ(f.GetString("Missing", "Host"), std::nullopt);
    EXPECT_TRUE(f.GetArray("S", "Missing").empty());
}

TEST(ConfigFile, BoolForms)
{
    // "1" reads as true. "maybe" is not a bool and gives nullopt, the same result as the missing
    // key f.
    const ConfigFile f = ConfigFile::FromText("[S]\na=True\nb=false\nc=TRUE\nd=1\ne=maybe\n");
    EXPECT_EQ(f.GetBool("S", "a"), true);
    EXPECT_EQ(f.GetBool("S", "b"), false);
    EXPECT_EQ(f.GetBool("S", "c"), true);
    EXPECT_EQ(f.GetBool("S", "d"), true);
    EXPECT_EQ(f.GetBool("S", "e"), std::nullopt);
    EXPECT_EQ(f.GetBool("S", "f"), std::nullopt);
}

TEST(ConfigFile, SectionsMergeAndKeepTheirWrittenCase)
{
    // [ALPHA] merges into the first [Alpha], so the section keeps its first written name and the X
    // values join in file order. The comment before the first header goes to the preamble.
    const ConfigFile f = ConfigFile::FromText("; header comment\n[Alpha]\nX=1\n[beta]\nY=2\n[ALPHA]\nX=3\n");
    EXPECT_EQ(f.SectionNames(), (Strings{"Alpha", "beta"}));
    EXPECT_EQ(f.GetArray("alpha", "x"), (Strings{"1", "3"}));
    EXPECT_TRUE(f.HasSection("BETA"));
    EXPECT_EQ(f.Preamble().size(), 1u);
}

TEST(ConfigFile, EditsRewriteOnlyTheKeyTheyChange)
{
    // Holds every prefix form, a quoted value, comments and trailing blank lines, and both ToText
    // calls must reproduce it byte for byte.
    const std::string original = "; kept comment\n"
                                 "[/Script/EngineSettings.GeneralProjectSettings]\n"
                                 "ProjectID=DE004E274B197D8AC9ECB69A1F6FE400\n"
                                 "Homepage=\"https://example.com\"\n"
                                 "-CulturesToStage=en\n"
                                 "+CulturesToStage=en\n"
                                 "+CulturesToStage=ru\n"
                                 "; inner comment\n"
                                 "Tail=1\n"
                                 "\n"
                                 "[Other]\n"
                                 "!Cleared=\n"
                                 ".Dup=a\n"
                                 "\n";
    ConfigFile f = ConfigFile::FromText(original);
    // Unchanged, the file is written back line for line.
    EXPECT_EQ(f.ToText(ConfigLineEnding::Lf), original);
    EXPECT_EQ(f.ToText(ConfigLineEnding::CrLf), CrLf(original));

    const std::string section = "/script/enginesettings.generalprojectsettings";
    // The lowercase section and key find the existing line, which is rewritten in place with the
    // written case ProjectID.
    ASSERT_TRUE(f.Set(section, "projectid", "00000000000000000000000000000001"));
    // The new plain line goes right after the key's last line (+CulturesToStage=ru), ahead of the
    // inner comment.
    ASSERT_TRUE(f.Add(section, "CulturesToStage", "de"));
    // The missing section is created at the end of the file. " padded " is quoted because it
    // starts and ends with spaces.
    ASSERT_TRUE(f.Set("NewSection", "Value", " padded "));
    const std::string expected = "; kept comment\n"
                                 "[/Script/EngineSettings.GeneralProjectSettings]\n"
                                 "ProjectID=00000000000000000000000000000001\n"
                                 "Homepage=\"https://example.com\"\n"
                                 "-CulturesToStage=en\n"
                                 "+CulturesToStage=en\n"
                                 "+CulturesToStage=ru\n"
                                 "CulturesToStage=de\n"
                                 "; inner comment\n"
                                 "Tail=1\n"
                                 "\n"
                                 "[Other]\n"
                                 "!Cleared=\n"
                                 ".Dup=a\n"
                                 "\n"
                                 "[NewSection]\n"
                                 "Value=\" padded \"\n"
                                 "\n";
    EXPECT_EQ(f.ToText(ConfigLineEnding::Lf), expected);
    EXPECT_EQ(ConfigFile::FromText(expected).GetString("NewSection", "Value"), " padded ");
    // -en removes nothing, +en and +ru add, and the plain de adds, giving en, ru, de.
    EXPECT_EQ(f.GetArray(section, "CulturesToStage"), (Strings{"en", "ru", "de"}));

    // Removing a value rewrites the key's lines as plain lines where the key first stood.
    ASSERT_TRUE(f.RemoveValue(section, "CulturesToStage", "en"));
    // No value equals "fr", so nothing changes and the call returns false.
    EXPECT_FALSE(f.RemoveValue(section, "CulturesToStage", "fr"));
    const ConfigFile reread = ConfigFile::FromText(f.ToText(ConfigLineEnding::Lf));
    // The key's rewritten lines are parsed again from text. The key order shows they still stand
    // between Homepage and Tail.
    EXPECT_EQ(reread.GetArray(section, "CulturesToStage"), (Strings{"ru", "de"}));
    EXPECT_EQ(reread.FindSection(section)->Keys(),
              (Strings{"ProjectID", "Homepage", "CulturesToStage", "Tail"}));

    ASSERT_TRUE(f.SetArray(section, "CulturesToStage", {"a", "b"}));
    EXPECT_EQ(f.GetArray(section, "culturestostage"), (Strings{"a", "b"}));
    EXPECT_TRUE(f.RemoveKey(section, "CulturesToStage"));
    // The first removal took every line of the key, so a second call finds no value and returns
    // false; RemoveSection behaves the same way.
    EXPECT_FALSE(f.RemoveKey(section, "CulturesToStage"));
    EXPECT_TRUE(f.RemoveSection("other"));
    EXPECT_FALSE(f.RemoveSection("other"));
    EXPECT_EQ(f.SectionNames(), (Strings{"/Script/EngineSettings.GeneralProjectSettings", "NewSection"}));
}

// The defaults give section S, key K, value v and LF ends. An empty after marks a refused edit,
// which is unambiguous because every accepted case yields non-empty text.
struct TextEditCase
{
    const char* name;
    std::string before;
    std::string after; // empty: refused
    const char* section = "S";
    const char* key = "K";
    const char* value = "v";
    ConfigLineEnding ending = ConfigLineEnding::Lf;
};

TEST(ConfigFile, SettingAValueInTextChangesOnlyThatKeysLines)
{
    // In the every-prefix case all four K lines in both [S] blocks give way to one plain K=v where
    // -K=a stood, and [T]'s K is untouched. In the prefix-of-another case Key does not match K, so
    // K=v is appended after it.
    const TextEditCase cases[] = {
        {"an empty text gets the section", "", "[S]\nK=v\n\n"},
        {"new lines take the given line end", "", "[S]\r\nK=v\r\n\r\n", "S", "K", "v",
         ConfigLineEnding::CrLf},
        {"a new section follows a blank line", "[A]\nB=1\n", "[A]\nB=1\n\n[S]\nK=v\n\n"},
        {"no second blank line", "[A]\nB=1\n\n", "[A]\nB=1\n\n[S]\nK=v\n\n"},
        {"a last line without line end", "[A]\nB=1", "[A]\nB=1\n\n[S]\nK=v\n\n"},
        {"the key's line is replaced in place, with its own line end and key case",
         "; c\n[s]\nA=1\r\nk=old\r\nZ=2\n", "; c\n[s]\nA=1\r\nk=v\r\nZ=2\n"},
        {"every prefix, every place the section is written",
         "[S]\n-K=a\n\n[T]\nK=keep\n[S]\n+K=b\n!K=\n.K=c\nX=1\n", "[S]\nK=v\n\n[T]\nK=keep\n[S]\nX=1\n"},
        {"a new key goes after the section's last line that is neither blank nor a comment",
         "[S]\r\nA=1\r\n; about T\r\n\r\n\r\n[T]\r\n", "[S]\r\nA=1\r\nK=v\r\n; about T\r\n\r\n\r\n[T]\r\n",
         "S", "K", "v", ConfigLineEnding::CrLf},
        {"a section header alone", "[S]", "[S]\nK=v\n"},
        {"only the first place of the section grows", "[S]\nA=1\n[T]\n[S]\nB=2\n",
         "[S]\nA=1\nK=v\n[T]\n[S]\nB=2\n"},
        {"a value that needs quotes", "[S]\nK=1\n", "[S]\nK=\" padded \"\n", "S", "K", " padded "},
        {"a key that is only a prefix of another is left", "[S]\nKey=1\n", "[S]\nKey=1\nK=v\n"},
        {"a value with a line break is refused", "[S]\n", "", "S", "K", "a\nb"},
        {"a key with a prefix is refused", "[S]\n", "", "S", "+K"},
        {"a section name with ']' is refused", "[S]\n", "", "S]"},
    };
    for (const TextEditCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> after =
            SetConfigValueInText(c.before, c.section, c.key, c.value, c.ending);
        if (c.after.empty())
        {
            // The streamed message dereferences after only when the expectation fails, that is,
            // only when a value exists.
            EXPECT_FALSE(after.has_value()) << *after;
            continue;
        }
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(*after, c.after);
        // What a reader sees: the new value, and every other key as before.
        const ConfigFile read = ConfigFile::FromText(*after);
        // Reading the result back must give exactly the one new value for the edited key.
        EXPECT_EQ(read.GetArray(c.section, c.key), (Strings{c.value}));
        const ConfigFile old = ConfigFile::FromText(c.before);
        for (const std::string& section : old.SectionNames())
        {
            for (const std::string& key : old.FindSection(section)->Keys())
            {
                // Every key except the edited one must resolve to the same values as before, so no
                // comment, repeated section or other key was disturbed.
                if (!(ConfigNamesEqual(section, c.section) && ConfigNamesEqual(key, c.key)))
                {
                    EXPECT_EQ(read.GetArray(section, key), old.GetArray(section, key))
                        << section << " " << key;
                }
            }
        }
    }
}

TEST(ConfigFile, RefusesEditsThatCannotBeWritten)
{
    ConfigFile f;
    EXPECT_FALSE(f.Set("S", "", "v"));
    EXPECT_FALSE(f.Set("", "K", "v"));
    EXPECT_FALSE(f.Set("S]x", "K", "v"));
    EXPECT_FALSE(f.Set("S", "K=1", "v"));
    EXPECT_FALSE(f.Set("S", "+K", "v"));
    EXPECT_FALSE(f.Set("S", ";K", "v"));
    EXPECT_FALSE(f.Set("S", "K", "two\nlines"));
    // A lone '\r' counts as a line break and is refused, like '\n'.
    EXPECT_FALSE(f.Add("S", "K", "cr\r"));
    // Every refused edit left the file empty; no section was created on the way to the refusal.
    EXPECT_TRUE(f.SectionNames().empty());
    // A quote or backslash that is not at the start needs no quoting, and the value still reads
    // back unchanged.
    EXPECT_TRUE(f.Set("S", "K", "quote \" and \\ inside"));
    EXPECT_EQ(ConfigFile::FromText(f.ToText(ConfigLineEnding::Lf)).GetString("S", "K"),
              "quote \" and \\ inside");
    // A value that starts with a quote must be written quoted and escaped; otherwise reading it
    // would strip that quote.
    EXPECT_TRUE(f.Set("S", "K", "\"starts with a quote"));
    EXPECT_EQ(ConfigFile::FromText(f.ToText(ConfigLineEnding::Lf)).GetString("S", "K"),
              "\"starts with a quote");
}

TEST(ConfigFile, BytesAreUtf8WhenAsciiElseUtf16WithBom)
{
    ConfigFile f;
    ASSERT_TRUE(f.Set("/Script/parlo.parloSetting", "Host", "https://x.example"));
    // All-ASCII text is written as plain UTF-8 bytes with no byte-order mark, and a blank line
    // follows the section.
    EXPECT_EQ(f.ToBytes(ConfigLineEnding::CrLf),
              Bytes("[/Script/parlo.parloSetting]\r\nHost=https://x.example\r\n\r\n"));

    ASSERT_TRUE(f.Set("/Script/parlo.parloSetting", "Greeting",
                      "Zur\xC3\xBC"
                      "ck"));
    const std::vector<uint8_t> bytes = f.ToBytes(ConfigLineEnding::Lf);
    ASSERT_GE(bytes.size(), 4u);
    // FF FE is the UTF-16LE byte-order mark, chosen because the text is no longer ASCII.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes, EncodeUtf16LeWithBom(f.ToText(ConfigLineEnding::Lf)));

    const ConfigFile read = ConfigFile::FromBytes(bytes);
    EXPECT_EQ(read.GetString("/script/parlo.parlosetting", "greeting"), "Zur\xC3\xBC"
                                                                        "ck");

    // Forcing Utf8 writes the text bytes without a byte-order mark, even though the text is not
    // ASCII.
    EXPECT_EQ(f.ToBytes(ConfigLineEnding::Lf, ConfigEncoding::Utf8), Bytes(f.ToText(ConfigLineEnding::Lf)));
}

TEST(ConfigFile, ReadThroughTheFileSystemPortAFailureNamesTheFile)
{
    // ConfigFile only parses and prints; reading a config file is the file-system port's read and
    // FromBytes, and a failure is the port's, with the file and the reason.
    const std::filesystem::path dir = TempDir("fail");
    DiskFileSystem files;
    const Result<std::vector<uint8_t>> missing = files.ReadFile((dir / "missing.ini").string());
    EXPECT_TRUE(missing.status().IsNotFound()) << missing.status().ToString();
    EXPECT_NE(missing.status().message().find("missing.ini"), std::string::npos);
    // Reading a directory is reported as IoError, not as NotFound.
    const Result<std::vector<uint8_t>> folder = files.ReadFile(dir.string());
    EXPECT_EQ(folder.status().code(), StatusCode::IoError) << folder.status().ToString();

    // The temporary stream is flushed and closed at the end of this statement, before the port
    // reads the file.
    std::ofstream(dir / "read.ini") << "[S]\nK=V\n";
    const Result<std::vector<uint8_t>> bytes = files.ReadFile((dir / "read.ini").string());
    ASSERT_TRUE(bytes.ok()) << bytes.status().ToString();
    EXPECT_EQ(ConfigFile::FromBytes(*bytes).GetString("S", "K"), "V");
    std::filesystem::remove_all(dir);
}

TEST(ConfigFile, FixtureConfigsReadLikeTheirReencodings)
{
    // PARLO_REPO_ROOT is a string literal macro joined to the rest of the path at compile time.
    // The test skips itself when the directory is missing.
    const std::filesystem::path root = PARLO_REPO_ROOT "/../shared/fixtures/ue426-lostconnection/Config";
    if (!std::filesystem::is_directory(root))
    {
        GTEST_SKIP() << "fixtures not present at " << root;
    }
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (entry.path().extension() != ".ini")
        {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        // Each file is read both as it is and as its decoded text re-encoded to UTF-16LE with CRLF
        // and to UTF-8 with a byte-order mark. All three reads must give the same contents.
        const ConfigFile original = ConfigFile::FromBytes(ReadFile(entry.path()));
        const std::string text = DecodeTextFile(ReadFile(entry.path()));
        EXPECT_EQ(Contents(ConfigFile::FromBytes(EncodeUtf16LeWithBom(CrLf(text)))), Contents(original));
        EXPECT_EQ(Contents(ConfigFile::FromBytes(Bytes("\xEF\xBB\xBF" + text))), Contents(original));
        // Written back unchanged, it reads the same again.
        EXPECT_EQ(Contents(ConfigFile::FromBytes(original.ToBytes(ConfigLineEnding::CrLf))),
                  Contents(original));
        ++files;
    }
    // Requiring at least three .ini files keeps the loop from passing with nothing checked.
    EXPECT_GE(files, 3);

    const ConfigFile editor = ConfigFile::FromBytes(ReadFile(root / "DefaultEditor.ini"));
    // The file's minus and plus lines for GameTargetsSettings must resolve to one target, as in
    // the inline test above.
    const Strings targets =
        editor.GetArray("/Script/Localization.LocalizationSettings", "GameTargetsSettings");
    ASSERT_EQ(targets.size(), 1u);
    const Result<StructValue> game = ParseStructText(targets[0]);
    ASSERT_TRUE(game.ok()) << game.status().ToString();
    EXPECT_EQ(game->FieldText("Name"), "Game");
    EXPECT_EQ(game->FieldText("Guid"), "AE0EA34A45461A25BA65A391026F19F8");
    EXPECT_EQ(game->FieldText("NativeCultureIndex"), "0");
    EXPECT_EQ(editor.GetArray("/Script/Localization.LocalizationSettings", "EngineTargetsSettings").size(),
              7u);
    // GetString returns the value as text, so "true" stays a string here rather than a bool.
    EXPECT_EQ(editor.GetString("EditoronlyBP", "bReplaceBlueprintWithClass"), "true");

    const ConfigFile game_ini = ConfigFile::FromBytes(ReadFile(root / "DefaultGame.ini"));
    const std::string section = "/Script/EngineSettings.GeneralProjectSettings";
    EXPECT_EQ(game_ini.GetString(section, "ProjectID"), "DE004E274B197D8AC9ECB69A1F6FE400");
    EXPECT_EQ(game_ini.GetString(section, "Homepage"),
              "https://github.com/Use-your-imagination/LostConnection");
    EXPECT_EQ(game_ini.GetArray("/Script/UnrealEd.ProjectPackagingSettings", "CulturesToStage"),
              (Strings{"en", "ru"}));
}

} // namespace
} // namespace parlo
