// parlo zip, run as a user runs it: the built program on temporary folders.

#include "ZipArchive/Zip.h"
#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace parlo::zip::testing;
namespace fs = std::filesystem;

// What one run of the program left behind: its exit status and everything it wrote to stdout and
// stderr.
struct Outcome
{
    // Stays -1 until RunTool sets it.
    int status = -1;
    std::string out;
    std::string err;
};

Outcome Parlo(std::vector<std::string> args, const fs::path& folder)
{
    const char* bin = std::getenv("PARLO_BIN_DIR");
    // PARLO_BIN_DIR, when set, takes the place of the built-in PARLO_BINARY_DIR "/bin" folder; the
    // program's path goes first, as the first argument.
    args.insert(args.begin(), std::string(bin != nullptr ? bin : PARLO_BINARY_DIR "/bin") + "/parlo");
    Outcome o;
    // The run gets `folder`, and the tests below rely on relative names such as a.zip landing in
    // it.
    o.status = RunTool(args, &o.out, folder, &o.err);
    return o;
}

size_t LineCount(const std::string& text)
{
    // Counts newline characters, so a message of one line ending in "\n" counts 1.
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ParloZip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three files under work/Game, two of them in Game/de, so create meets a nested folder.
        WriteFile(temp_ / "work/Game/Game.manifest", SampleBytes(5000, 1, true));
        WriteFile(temp_ / "work/Game/de/Game.archive", SampleBytes(7000, 2, true));
        WriteFile(temp_ / "work/Game/de/old.zip", SampleBytes(300, 3, false));
    }
    fs::path Work() const { return temp_ / "work"; }
    TempFolder temp_;
};

TEST_F(ParloZip, RoundTripsAnEncryptedArchive)
{
    ASSERT_EQ(Parlo({"zip", "create", "--password", "pw", "a.zip", "Game"}, Work()).status, 0);
    const Outcome list = Parlo({"zip", "list", "--password", "pw", "a.zip"}, Work());
    EXPECT_EQ(list.status, 0);
    // Folders are planned before their content, so the first line is the folder entry: sizes 0,
    // stored, and not encrypted even with a password.
    EXPECT_EQ(list.out.substr(0, list.out.find('\n') + 1), "Game/\t0\t0\tstored\tno\n");
    EXPECT_NE(list.out.find("Game/Game.manifest\t5000\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\tdeflated\tyes\n"), std::string::npos) << list.out;
    // A stored encrypted member is its 300 bytes plus the 12-byte header of traditional PKWARE
    // encryption, giving 312.
    EXPECT_NE(list.out.find("Game/de/old.zip\t300\t312\tstored\tyes\n"), std::string::npos) << list.out;
    // Two folder entries (Game/, Game/de/) and three files.
    EXPECT_EQ(LineCount(list.out), 5u);
    const Outcome test = Parlo({"zip", "test", "--password", "pw", "a.zip"}, Work());
    EXPECT_EQ(test.status, 0) << test.err;
    ASSERT_EQ(Parlo({"zip", "extract", "--password", "pw", "-d", "out", "a.zip"}, Work()).status, 0);
    EXPECT_EQ(FilesBelow(Work() / "out"),
              (std::vector<std::string>{"Game/Game.manifest", "Game/de/Game.archive", "Game/de/old.zip"}));
    for (const char* file : {"Game/Game.manifest", "Game/de/Game.archive", "Game/de/old.zip"})
    {
        EXPECT_EQ(ReadFile(Work() / "out" / file), ReadFile(Work() / file)) << file;
    }
}

TEST_F(ParloZip, FailuresNameTheArchiveAndTheLibraryMessageOnOneLine)
{
    ASSERT_EQ(Parlo({"zip", "create", "--password", "pw", "a.zip", "Game"}, Work()).status, 0);
    const Outcome wrong = Parlo({"zip", "extract", "--password", "nope", "-d", "out", "a.zip"}, Work());
    EXPECT_NE(wrong.status, 0);
    EXPECT_EQ(LineCount(wrong.err), 1u) << wrong.err;
    // rfind from position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(wrong.err.rfind("parlo zip: a.zip: ", 0), 0u) << wrong.err;
    // A wrong password is found before anything is written (or, one time in 256, by the data it
    // garbles, which names the library's message).
    const bool named = wrong.err.find("wrong password; nothing was extracted") != std::string::npos ||
                       wrong.err.find("Zip-bug: an internal error during flation") != std::string::npos;
    EXPECT_TRUE(named) << wrong.err;
    // Extract checks the first encrypted member before it sets the extract folder, so "out" is
    // never made.
    EXPECT_FALSE(fs::exists(Work() / "out"));

    const Outcome missing = Parlo({"zip", "list", "missing.zip"}, Work());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "parlo zip: missing.zip: no such file\n");

    WriteFile(Work() / "not.zip", "this is not an archive");
    const Outcome notZip = Parlo({"zip", "test", "not.zip"}, Work());
    EXPECT_EQ(notZip.status, 1);
    EXPECT_EQ(LineCount(notZip.err), 1u);
}

TEST_F(ParloZip, CreateLeavesNoArchiveWhenAPathIsMissing)
{
    // Game plans without error, but nothing-here fails during planning, before the archive is
    // opened.
    const Outcome o = Parlo({"zip", "create", "b.zip", "Game", "nothing-here"}, Work());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("b.zip"), std::string::npos);
    EXPECT_NE(o.err.find("nothing-here"), std::string::npos);
    // No archive file is left behind.
    EXPECT_FALSE(fs::exists(Work() / "b.zip"));
}

TEST_F(ParloZip, ArchiveInsideTheFolderIsNotAddedToItself)
{
    // "." gives an empty member name, yet "./x" gives "x", so it is accepted and its folder adds
    // no entry of its own. The plan is made before self.zip is opened.
    ASSERT_EQ(Parlo({"zip", "create", "self.zip", "."}, Work()).status, 0);
    const Outcome list = Parlo({"zip", "list", "self.zip"}, Work());
    EXPECT_EQ(list.out.find("self.zip"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Game/de/Game.archive\t"), std::string::npos) << list.out;
}

TEST_F(ParloZip, ExtractKeepsHostileNamesInsideTheFolder)
{
    // One name climbs out with "..", the other starts with "/".
    const std::vector<uint8_t> hostile =
        MakeArchive({{u"../../outside.txt", Bytes("x")}, {u"/abs.txt", Bytes("y")}});
    WriteFile(Work() / "hostile.zip", hostile);
    ASSERT_EQ(Parlo({"zip", "extract", "-d", "box", "hostile.zip"}, Work()).status, 0);
    // Both land directly inside box.
    EXPECT_EQ(FilesBelow(Work() / "box"), (std::vector<std::string>{"abs.txt", "outside.txt"}));
    EXPECT_FALSE(fs::exists(temp_ / "outside.txt"));
    EXPECT_FALSE(fs::exists(Work() / "outside.txt"));
}

struct UsageCase
{
    std::vector<std::string> args;
    int status;
};

TEST_F(ParloZip, UsageErrorsAndHelp)
{
    // Status 2 for each usage error and 0 for --help.
    const UsageCase cases[] = {
        {{"zip"}, 2},
        {{"zip", "frobnicate", "a.zip"}, 2},
        {{"zip", "create", "a.zip"}, 2},
        {{"zip", "list"}, 2},
        {{"zip", "list", "a.zip", "b.zip"}, 2},
        {{"zip", "extract", "-d"}, 2},
        {{"zip", "test", "--bogus", "a.zip"}, 2},
        {{"zip", "--help"}, 0},
    };
    for (const UsageCase& c : cases)
    {
        const Outcome o = Parlo(c.args, Work());
        // The last argument names the failing case.
        EXPECT_EQ(o.status, c.status) << c.args.back();
        // Usage goes to stdout for --help and to stderr with a usage error.
        EXPECT_NE((c.status == 0 ? o.out : o.err).find("usage: parlo zip create"), std::string::npos)
            << c.args.back();
    }
}

} // namespace
