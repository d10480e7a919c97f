#include "EngineLayer/Headless/WindowsProcessLauncherQuoting.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

// Each argument as it must stand on the command line for the C runtime to split it back unchanged.
// (In the raw strings a backslash is a backslash.)
TEST(QuoteWindowsCommandLineTest, QuotesAndEscapesOnlyWhatTheRuntimeWouldSplitOrUnescape)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"(plain)", R"(plain)"},
        {R"()", R"("")"},
        {R"(two words)", R"("two words")"},
        {"tab\there", "\"tab\there\""},
        {"line\nend", "\"line\nend\""},
        {"vertical\vtab", "\"vertical\vtab\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(")", R"("\"")"},
        {R"("")", R"("\"\"")"},
        {R"(C:\dir\)", R"(C:\dir\)"},                               // no quotes: backslashes mean themselves
        {R"(\\server\share\file)", R"(\\server\share\file)"},
        {R"(C:\Program Files\)", R"("C:\Program Files\\")"},        // doubled before the closing quote
        {R"(C:\Program Files\\)", R"("C:\Program Files\\\\")"},
        {R"(a\"b)", R"("a\\\"b")"},                                 // 2n+1 before an embedded quote
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {R"(a\b c)", R"("a\b c")"},                                 // kept: not before a quote
        {R"(-config=C:/My Project/Config/Game.ini)", R"("-config=C:/My Project/Config/Game.ini")"},
        {"-config=C:/Proj\xC3\xA9t/Game.ini", "-config=C:/Proj\xC3\xA9t/Game.ini"},
        {"Spiel \xC3\xBC", "\"Spiel \xC3\xBC\""},
        {R"(%PATH%)", R"(%PATH%)"},                                 // no shell: nothing to expand
        {R"(a&b|c<d>e^f)", R"(a&b|c<d>e^f)"},
    };
    for (const auto& [argument, expected] : cases)
    {
        EXPECT_EQ(QuoteWindowsArgument(argument), expected) << argument;
    }
}

TEST(QuoteWindowsCommandLineTest, ProgramIsQuotedWithoutEscapesAndArgumentsFollowWithOneSpace)
{
    EXPECT_EQ(QuoteWindowsCommandLine(R"(C:\UE\Engine\Binaries\Win64\UE4Editor-Cmd.exe)", {}),
              R"(C:\UE\Engine\Binaries\Win64\UE4Editor-Cmd.exe)");
    // argv[0] ends at the next quote whatever comes before it: its backslashes are never doubled.
    EXPECT_EQ(QuoteWindowsCommandLine(R"(C:\Program Files\UE 4.26\)", {}), R"("C:\Program Files\UE 4.26\")");
    EXPECT_EQ(QuoteWindowsCommandLine("", {"a"}), R"("" a)");
    EXPECT_EQ(QuoteWindowsCommandLine(R"(C:\Program Files\UE\UE4Editor-Cmd.exe)",
                                      {R"(C:\My Game\Game.uproject)", "-run=GatherText", "", R"(x\")"}),
              R"("C:\Program Files\UE\UE4Editor-Cmd.exe" "C:\My Game\Game.uproject" -run=GatherText "" "x\\\"")");
}

} // namespace
} // namespace parlo
