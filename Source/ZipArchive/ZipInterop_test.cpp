// Interop with the ZIP tools people use: Info-ZIP zip and unzip, 7-Zip and Python's zipfile open and
// check what the library writes, and the library opens and extracts what they write, with and without
// a password. A missing tool skips its test with the reason, as do these tests in the Windows build.

#include "ZipArchive/Zip.h"
#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gtest/gtest.h>

namespace parlo::zip
{
namespace
{

using namespace testing;
namespace fs = std::filesystem;

// Uses upper and lower case, a digit, a hyphen and an underscore, so all of them must pass through
// each tool's command line unchanged.
constexpr const char* kPassword = "Interop-Pass_42";

// A small localization-like tree, with a stored (.gz) file, a binary file and an empty one.
void MakeSourceTree(const fs::path& root)
{
    // 0xFF 0xFE followed by each byte and a zero is little-endian UTF-16 with a byte order mark.
    // It turns 20000 sample bytes into 40002 bytes.
    std::vector<uint8_t> manifest = {0xFF, 0xFE};
    for (uint8_t b : SampleBytes(20000, 11, true))
    {
        manifest.push_back(b);
        manifest.push_back(0);
    }
    WriteFile(root / "Game/Game.manifest", manifest);
    WriteFile(root / "Game/de/Game.archive", SampleBytes(30000, 12, true));
    WriteFile(root / "Game/fr/Game.archive", SampleBytes(25000, 13, true));
    // Larger than several compression blocks, half text and half noise.
    std::vector<uint8_t> large = SampleBytes(600000, 16, true);
    const std::vector<uint8_t> noise = SampleBytes(100000, 17, false);
    large.insert(large.end(), noise.begin(), noise.end());
    WriteFile(root / "Game/large.archive", large);
    WriteFile(root / "noise.bin", SampleBytes(70000, 14, false));
    WriteFile(root / "pre.gz", SampleBytes(3000, 15, false));
    WriteFile(root / "empty.txt", std::vector<uint8_t>{});
}

// Compares the lists of relative paths first, so missing or extra files show up, and then the
// contents of each expected file.
void ExpectSameTree(const fs::path& expected, const fs::path& actual)
{
    const std::vector<std::string> files = FilesBelow(expected);
    EXPECT_EQ(FilesBelow(actual), files);
    for (const std::string& file : files)
    {
        EXPECT_EQ(ReadFile(actual / file), ReadFile(expected / file)) << file;
    }
}

// Writes the tree with the library, adding files by path under their relative names.
void WriteWithLibrary(const fs::path& root, const fs::path& archive, const char* password)
{
    ZipHandle* zip = ZipCreateArchive(Wide(archive).c_str(), 0, ZipLocation::FileName, password);
    ASSERT_NE(zip, nullptr);
    // An explicit folder entry, so extractors create Game as a folder entry of its own, which
    // UnzipTestsAndExtractsOurArchive checks.
    ASSERT_EQ(ZipAddFolderEntry(zip, u"Game"), ZipOk);
    for (const std::string& file : FilesBelow(root))
    {
        // The first argument is the member name, a relative path below root, and the second is the
        // file to read.
        ASSERT_EQ(ZipAddFromFile(zip, Wide(file).c_str(), Wide(root / file).c_str()), ZipOk) << file;
    }
    ASSERT_EQ(ZipClose(zip), ZipOk);
}

void ExtractWithLibrary(const fs::path& archive, const fs::path& out, const char* password)
{
    ZipHandle* zip = ZipOpenArchive(Wide(archive).c_str(), 0, ZipLocation::FileName, password);
    ASSERT_NE(zip, nullptr) << "cannot open " << archive;
    ASSERT_EQ(ZipSetExtractFolder(zip, Wide(out).c_str()), ZipOk);
    ZipEntryInfo count{};
    // Index -1 returns only the member count, in count.index.
    ZipGetEntry(zip, -1, &count);
    EXPECT_GT(count.index, 0);
    for (int i = 0; i < count.index; ++i)
    {
        ZipEntryInfo e{};
        ASSERT_EQ(ZipGetEntry(zip, i, &e), ZipOk) << i;
        EXPECT_EQ(ZipExtractToFile(zip, i, e.name), ZipOk) << i;
    }
    ZipClose(zip);
}

class ZipInterop : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        MakeSourceTree(temp_ / "src");
        // The parameter chooses between an encrypted run and a plain run of each test.
        password_ = GetParam() ? kPassword : nullptr;
    }
    // Skips the test when the tool cannot run; the test returns when IsSkipped().
    void RequireTool(const std::string& tool)
    {
        if (const std::string why = ToolUnavailable(tool); !why.empty())
        {
            // GTEST_SKIP only returns from this helper, which is why each test calls IsSkipped
            // afterwards and returns.
            GTEST_SKIP() << why;
        }
    }
    void Run(const std::vector<std::string>& argv, const fs::path& folder = {})
    {
        std::string output;
        // A nonzero status fails the test and prints the tool's combined output. folder is passed
        // on as the place the tool runs from.
        const int status = RunTool(argv, &output, folder);
        ASSERT_EQ(status, 0) << argv[0] << " failed:\n" << output;
    }
    fs::path Src() const { return temp_ / "src"; }

    TempFolder temp_;
    const char* password_ = nullptr;
};

TEST_P(ZipInterop, UnzipTestsAndExtractsOurArchive)
{
    RequireTool("unzip");
    if (IsSkipped())
    {
        return;
    }
    const fs::path archive = temp_ / "ours.zip";
    WriteWithLibrary(Src(), archive, password_);
    // -t tests every member, and -q keeps the extraction quiet. -P and the password are added
    // before the archive name.
    std::vector<std::string> test = {"unzip", "-t"};
    std::vector<std::string> extract = {"unzip", "-q"};
    if (password_ != nullptr)
    {
        for (auto* argv : {&test, &extract})
        {
            argv->push_back("-P");
            argv->push_back(password_);
        }
    }
    test.push_back(archive.string());
    Run(test);
    extract.insert(extract.end(), {archive.string(), "-d", (temp_ / "out").string()});
    Run(extract);
    EXPECT_TRUE(fs::is_directory(temp_ / "out/Game"));
    ExpectSameTree(Src(), temp_ / "out");
}

TEST_P(ZipInterop, SevenZipTestsAndExtractsOurArchive)
{
    RequireTool("7zz");
    if (IsSkipped())
    {
        return;
    }
    const fs::path archive = temp_ / "ours.zip";
    WriteWithLibrary(Src(), archive, password_);
    // The -p switch is always passed and is left empty after -p when there is no password.
    const std::string passwordSwitch = std::string("-p") + (password_ != nullptr ? password_ : "");
    Run({"7zz", "t", passwordSwitch, archive.string()});
    // -y answers every prompt with yes, and -o takes its folder with no space between them.
    Run({"7zz", "x", "-y", passwordSwitch, "-o" + (temp_ / "out").string(), archive.string()});
    ExpectSameTree(Src(), temp_ / "out");
}

// Python's zipfile reads every member (checking each CRC-32) and prints name and size.
constexpr const char* kPythonReader = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if len(sys.argv) > 2:
        z.setpassword(sys.argv[2].encode())
    bad = z.testzip()
    if bad is not None:
        sys.exit("bad member " + bad)
    for info in z.infolist():
        data = z.read(info)
        print(info.filename, len(data), info.CRC)
)";

TEST_P(ZipInterop, PythonZipfileReadsOurArchive)
{
    RequireTool("python3");
    if (IsSkipped())
    {
        return;
    }
    const fs::path archive = temp_ / "ours.zip";
    WriteWithLibrary(Src(), archive, password_);
    std::vector<std::string> argv = {"python3", "-c", kPythonReader, archive.string()};
    if (password_ != nullptr)
    {
        argv.push_back(password_);
    }
    std::string output;
    ASSERT_EQ(RunTool(argv, &output), 0) << output;
    // The trailing space makes a size match exactly, so 30000 does not also match a longer number
    // that starts with 30000.
    EXPECT_NE(output.find("Game/de/Game.archive 30000 "), std::string::npos) << output;
    EXPECT_NE(output.find("noise.bin 70000 "), std::string::npos) << output;
    // An empty member has size 0 and CRC-32 0.
    EXPECT_NE(output.find("empty.txt 0 0"), std::string::npos) << output;
}

TEST_P(ZipInterop, WeExtractWhatZipWrites)
{
    RequireTool("zip");
    if (IsSkipped())
    {
        return;
    }
    const fs::path archive = temp_ / "theirs.zip";
    std::vector<std::string> argv = {"zip", "-q", "-r"};
    if (password_ != nullptr)
    {
        argv.insert(argv.end(), {"-P", password_});
    }
    // The tool runs from the source folder, so the archive stores relative names, and -r walks
    // Game recursively.
    argv.insert(argv.end(), {archive.string(), "Game", "noise.bin", "pre.gz", "empty.txt"});
    Run(argv, Src());
    ExtractWithLibrary(archive, temp_ / "out", password_);
    ExpectSameTree(Src(), temp_ / "out");
}

TEST_P(ZipInterop, WeExtractWhatSevenZipWrites)
{
    RequireTool("7zz");
    if (IsSkipped())
    {
        return;
    }
    const fs::path archive = temp_ / "theirs.zip";
    std::vector<std::string> argv = {"7zz", "a", "-tzip", "-bd"};
    if (password_ != nullptr)
    {
        // -mem=ZipCrypto requests the traditional ZIP encryption instead of AES.
        argv.insert(argv.end(), {std::string("-p") + password_, "-mem=ZipCrypto"});
    }
    argv.insert(argv.end(), {archive.string(), "Game", "noise.bin", "pre.gz", "empty.txt"});
    Run(argv, Src());
    ExtractWithLibrary(archive, temp_ / "out", password_);
    ExpectSameTree(Src(), temp_ / "out");
}

// Names each instance by its parameter, so results read WithPassword or WithoutPassword.
INSTANTIATE_TEST_SUITE_P(Password, ZipInterop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "WithPassword" : "WithoutPassword"; });

// Python's zipfile cannot encrypt; it writes plain archives, with data descriptors when its output
// cannot seek.
constexpr const char* kPythonWriter = R"(
import os, sys, zipfile
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
root, target, streamed = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
with open(target, "wb") as raw:
    out = Unseekable(raw) if streamed else raw
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for folder, dirs, files in sorted(os.walk(root)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                z.write(path, os.path.relpath(path, root))
)";

TEST(ZipInteropPython, WeExtractWhatPythonWrites)
{
    // This test is not parameterized, so it skips directly from its own body.
    if (const std::string why = ToolUnavailable("python3"); !why.empty())
    {
        GTEST_SKIP() << why;
    }
    // "1" hands the writer an output without seek. Each pass uses a fresh temporary folder, so the
    // two archives and their extractions never mix.
    for (const char* streamed : {"0", "1"})
    {
        TempFolder temp;
        MakeSourceTree(temp / "src");
        std::string output;
        ASSERT_EQ(RunTool({"python3", "-c", kPythonWriter, (temp / "src").string(),
                           (temp / "py.zip").string(), streamed},
                          &output),
                  0)
            << output;
        ExtractWithLibrary(temp / "py.zip", temp / "out", nullptr);
        ExpectSameTree(temp / "src", temp / "out");
    }
}

} // namespace
} // namespace parlo::zip
