/*
 * Tests the source scanner and the wildcard matcher with case tables. Each scan case runs with
 * editor-only data off and compares both the formatted matches and the number of warnings. One
 * extra scan then checks that an editor-only block is gathered when asked. Each wildcard case
 * pairs a pattern and a text with the expected result.
 */
#include "LocalizationTools/Commandlets/SourceGatherStep.h"

#include <gtest/gtest.h>

namespace parlo::loc
{
namespace
{

// Flattens each match to "line|ns|key|source" so a whole scan compares as one vector of strings
// and a mismatch prints readably; the first case gives "2|Menu|Back|Back".
std::vector<std::string> Found(const SourceScan& scan)
{
    std::vector<std::string> out;
    for (const SourceTextMatch& m : scan.texts)
    {
        out.push_back(std::to_string(m.line) + "|" + m.ns + "|" + m.key + "|" + m.source);
    }
    return out;
}

TEST(SourceGather, FindsTheMacrosInSourceText)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<std::string> found;
        size_t warnings;
    };
    const Case cases[] = {
        {"LOCTEXT in its namespace",
         "#define LOCTEXT_NAMESPACE \"Menu\"\nFText T = LOCTEXT(\"Back\", \"Back\");\n#undef "
         "LOCTEXT_NAMESPACE\n",
         {"2|Menu|Back|Back"},
         0},
        {"NSLOCTEXT anywhere",
         "auto t =\n  NSLOCTEXT( \"Hud\" , \"Ammo\",\n \"Ammo: {0}\" );",
         {"2|Hud|Ammo|Ammo: {0}"},
         0},
        {"comments and strings are not code",
         "// LOCTEXT(\"A\", \"a\")\n/* NSLOCTEXT(\"N\", \"B\", \"b\") */\nconst char* s = "
         "\"LOCTEXT(\\\"C\\\", \\\"c\\\")\";\n",
         {},
         0},
        {"escapes and joined literals",
         "#define LOCTEXT_NAMESPACE \"N\"\nLOCTEXT(\"K\", \"Say \\\"hi\\\"\\r\\n\" \"again \\u00FC\")",
         {"2|N|K|Say \"hi\"\r\nagain \xC3\xBC"},
         0},
        {"TEXT() around literals", "NSLOCTEXT(TEXT(\"N\"), TEXT(\"K\"), TEXT(\"v\"))", {"1|N|K|v"}, 0},
        {"namespace changes",
         "#define LOCTEXT_NAMESPACE \"A\"\nLOCTEXT(\"k\",\"1\")\n#undef LOCTEXT_NAMESPACE\n"
         "#define LOCTEXT_NAMESPACE \"B\"\nLOCTEXT(\"k\",\"2\")\n",
         {"2|A|k|1", "5|B|k|2"},
         0},
        {"LOCTEXT without a namespace", "LOCTEXT(\"k\", \"v\")", {}, 1},
        {"arguments that are not literals", "NSLOCTEXT(\"N\", Key, \"v\")\nLOCTEXT(\"k\")", {}, 2},
        {"macro definitions are not uses",
         "#define LOCTEXT(InKey, InText) FInternationalization::ForUseOnly(InText)\n",
         {},
         0},
        {"editor-only blocks skipped",
         "#if "
         "WITH_EDITOR\nNSLOCTEXT(\"N\",\"E\",\"editor\")\n#else\nNSLOCTEXT(\"N\",\"G\",\"game\")\n#endif\n"
         "#if WITH_EDITORONLY_DATA\n#if "
         "1\nNSLOCTEXT(\"N\",\"D\",\"data\")\n#endif\n#endif\nNSLOCTEXT(\"N\",\"A\",\"after\")",
         {"4|N|G|game", "11|N|A|after"},
         0},
        {"other conditions kept", "#ifdef SOMETHING\nNSLOCTEXT(\"N\",\"S\",\"s\")\n#endif", {"2|N|S|s"}, 0},
        {"an ini value",
         "[/Script/EngineSettings.GeneralProjectSettings]\nHomepage=https://x.example/a'b\n"
         "ProjectDisplayedTitle=NSLOCTEXT(\"[/Script/EngineSettings]\", \"E24A\", \"Lost\")\n",
         {"3|[/Script/EngineSettings]|E24A|Lost"},
         0},
        {"identifiers that only contain the name",
         "MY_LOCTEXT(\"a\",\"b\"); NSLOCTEXTX(\"a\",\"b\",\"c\")",
         {},
         0},
        {"unterminated text does not hang", "NSLOCTEXT(\"N\", \"K\", \"open", {}, 1},
    };
    for (const Case& c : cases)
    {
        // All cases share one test, so the case name labels any failure.
        SCOPED_TRACE(c.name);
        const SourceScan scan = ScanSourceText(c.text, false);
        EXPECT_EQ(Found(scan), c.found);
        EXPECT_EQ(scan.warnings.size(), c.warnings);
    }
    // The same WITH_EDITOR text that the table expects to be dropped is found once
    // gatherEditorOnlyData is true.
    const SourceScan editor = ScanSourceText("#if WITH_EDITOR\nNSLOCTEXT(\"N\",\"E\",\"editor\")\n#endif\n",
                                             /*gatherEditorOnlyData=*/true);
    EXPECT_EQ(Found(editor), (std::vector<std::string>{"2|N|E|editor"}));
}

TEST(SourceGather, Wildcards)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"*.cpp", "Menu.cpp", true},
        {"*.cpp", "Menu.CPP", true},
        {"*.cpp", "Menu.cpp.bak", false},
        {"*.h", "Menu.hpp", false},
        {"/p/Config/Localization/*", "/p/Config/Localization/Game.ini", true},
        {"/p/Config/Localization/*", "/p/Config/DefaultGame.ini", false},
        {"/p/Source/*/Private/*.cpp", "/p/Source/Game/Private/A/B.cpp", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"", "x", false},
    };
    for (const auto& [pattern, text, expected] : cases)
    {
        EXPECT_EQ(MatchesWildcard(pattern, text), expected) << pattern << " ~ " << text;
    }
}

} // namespace
} // namespace parlo::loc
