/*
 * Tests parloFileHelper against a FakeEngine that holds a project folder, localization targets,
 * settings, a log and a file system whose operations can be made to fail. Each test sets up gather
 * scripts and target files, calls the helper's path, packing, applying or manifest-reading
 * functions, and then checks the files left behind, the returned status and the log lines. Packing
 * is checked by reading the backup ZIP as it is and the upload file after shifting every byte back
 * by 33, using the run's password. Applying is fed ZIPs from MakeRawArchive or from the ZIP
 * library's writer, with every byte shifted by 67 before the work file is saved. Those tests then
 * check which members land, which are refused and with what message.
 */
#include "parloFileHelper.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/FakeEngine.h"
#include "LocalizationTools/Data/Archive.h"
#include "ZipArchive/Testing/ZipTestSupport.h"
#include "ZipArchive/Zip.h"
#include "parloSetting.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{

using parlo::testing::FakeEngine;
using parlo::testing::MakeTarget;
using parlo::zip::testing::MakeRawArchive;

// ---- Helpers ------------------------------------------------------------------------------------

std::vector<uint8_t> Bytes(std::string_view text)
{
    // Copies each char as one byte with no encoding step, so the text keeps the UTF-8 form it has
    // in the source.
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Adds delta to every byte modulo 256 through the uint8_t cast. For example, 250 shifted by 67 is
// 317, which wraps to 61, and shifting 61 by -67 gives back 250. The tests shift by -33 to undo
// the upload file and by +67 to make a work file.
std::vector<uint8_t> Shifted(std::vector<uint8_t> bytes, int delta)
{
    for (uint8_t& byte : bytes)
    {
        byte = static_cast<uint8_t>(byte + delta);
    }
    return bytes;
}

// What an archive holds, read with the ZIP library.
struct OpenedArchive
{
    // Stays ZipOk unless ZipOpenArchive returns null; in that case it holds the reader's last
    // result, and Names, Contents and ExtractResults stay empty.
    ZipResult OpenResult = ZipOk;
    // Member names converted from the library's UTF-16 to UTF-8, in archive order.
    std::vector<std::string> Names;
    std::vector<std::string> Contents; // per member; empty when it could not be extracted
    // One result per member, at the same index as Names and Contents. This lets a test tell a
    // failed extraction from a member that is really empty, since both leave "" in Contents.
    std::vector<ZipResult> ExtractResults;
};

// Opens the bytes in memory with the given password (nullptr for none), then lists and extracts
// every member. The password only matters for extraction: names are listed even when it is wrong,
// which the packing test relies on.
OpenedArchive ReadArchive(const std::vector<uint8_t>& bytes, const char* password)
{
    OpenedArchive opened;
    // The size is narrowed to uint32_t; every archive built in these tests is far below that
    // limit.
    ZipHandle* archive =
        ZipOpenArchive(bytes.data(), static_cast<uint32_t>(bytes.size()), ZipLocation::Memory, password);
    if (archive == nullptr)
    {
        // With no handle there is nothing to close, so the function returns before the loop.
        opened.OpenResult = ZipLastReaderResult.load();
        return opened;
    }
    ZipEntryInfo entry{};
    // Index -1 asks for the archive as a whole; the next line takes its index field as the member
    // count.
    EXPECT_EQ(ZipGetEntry(archive, -1, &entry), ZipOk);
    const int32_t count = entry.index;
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(ZipGetEntry(archive, i, &entry), ZipOk);
        opened.Names.push_back(parlo::Utf16ToUtf8(entry.name));
        // The block has one byte more than uncompressedSize, but only the first uncompressedSize
        // bytes go into Contents.
        std::vector<char> block(entry.uncompressedSize + 1);
        const ZipResult extracted =
            ZipExtractToMemory(archive, i, block.data(), static_cast<uint32_t>(block.size()));
        opened.ExtractResults.push_back(extracted);
        // A failed extraction stores "" so that Contents keeps exactly one entry per member and
        // stays aligned with Names.
        opened.Contents.push_back(extracted == ZipOk ? std::string(block.data(), entry.uncompressedSize)
                                                     : "");
    }
    // Reached after every successful open, so each handle this function opens is closed before it
    // returns.
    ZipClose(archive);
    return opened;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // A missing or unreadable file gives an empty vector, not a failure. Callers either compare
    // the result or assert that it is non-empty.
    return parlo::Files::LoadBytes(path).value_or(std::vector<uint8_t>());
}

// gtest builds a new fixture for each test, so every test starts with its own FakeEngine, and
// targets, settings and injected failures from one test do not reach the next.
class FileHelperTest : public ::testing::Test
{
protected:
    // Writes Config/Localization/<target>_Gather.ini with these [CommonSettings] lines.
    void WriteGatherScript(const std::string& target, const std::string& commonSettings, bool utf16 = false)
    {
        // A [CommonSettings] section holding the given lines, followed by one gather step, with
        // CRLF line ends. An empty commonSettings gives a section with no keys, which the
        // missing-key cases use.
        const std::string text = "[CommonSettings]\r\n" + commonSettings +
                                 "\r\n[GatherTextStep0]\r\n"
                                 "CommandletClass=GatherTextFromSource\r\n";
        // The path is taken from the helper itself, so the script always lands where the helper
        // will look; for "Game" that is Config/Localization/Game_Gather.ini.
        const std::string path = parloFileHelper::GetGatherConfigPath(MakeTarget(target, {"en"}));
        // With utf16 the same text is written as UTF-16LE with a byte order mark, so both
        // encodings of a script are exercised.
        ASSERT_TRUE(parlo::Files::SaveBytes(path, utf16 ? parlo::EncodeUtf16LeWithBom(text) : Bytes(text)));
    }

    static std::string StandardSettings(const std::string& target)
    {
        // For "Game" this gives Content/Localization/Game as both the source and destination path,
        // with Game.manifest and Game.archive as the file names. That is the layout
        // AddTargetWithFiles writes.
        return "SourcePath=Content/Localization/" + target + "\r\nDestinationPath=Content/Localization/" +
               target + "\r\nManifestName=" + target + ".manifest\r\nArchiveName=" + target + ".archive\r\n";
    }

    // A target with its manifest and one archive per culture, named after their paths.
    void AddTargetWithFiles(const std::string& name, const std::vector<std::string>& cultures)
    {
        // Index 0 makes the first culture the native one. The native-culture test shows the third
        // argument picking the culture at that index, and shows -1 meaning no native culture.
        engine.Localization.AddTarget(MakeTarget(name, cultures, 0));
        WriteGatherScript(name, StandardSettings(name));
        // Each file's content names its own path, so a member packed under the wrong name shows up
        // as a content mismatch.
        engine.Project.Write("Content/Localization/" + name + "/" + name + ".manifest",
                             "manifest of " + name);
        for (const std::string& culture : cultures)
        {
            engine.Project.Write("Content/Localization/" + name + "/" + culture + "/" + name + ".archive",
                                 "archive " + culture + " of " + name);
        }
    }

    FakeEngine engine;
};

// ---- Targets and paths --------------------------------------------------------------------------

TEST_F(FileHelperTest, CulturesFollowTargetAndCultureOrderAndALaterTargetOfOneNameWins)
{
    // Game is added twice and Empty has no cultures, so ordering, replacement and empty lists are
    // all covered at once.
    engine.Localization.AddTarget(MakeTarget("Game", {"en", "de"}, 0));
    engine.Localization.AddTarget(MakeTarget("Empty", {}, -1));
    engine.Localization.AddTarget(MakeTarget("Menus", {"fr", "ja", "en"}, 2));
    engine.Localization.AddTarget(MakeTarget("Game", {"ru"}, 0));

    const auto cultures = parloFileHelper::GetTargetCultures();
    // Copied into a vector so that the order of the helper's map is compared as well as its
    // contents.
    std::vector<std::pair<std::string, std::vector<std::string>>> listed(cultures.begin(), cultures.end());
    // Game keeps the first position its name was added at but takes the cultures of the later Game
    // target; Empty stays listed with no cultures.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                          {"Game", {"ru"}}, {"Empty", {}}, {"Menus", {"fr", "ja", "en"}}}));

    const auto natives = parloFileHelper::GetTargetNativeCultures();
    // Menus maps to "en" because its native index 2 picks the third of fr, ja and en.
    std::vector<std::pair<std::string, std::string>> nativeList(natives.begin(), natives.end());
    // The target without a native culture (refused at the start of every run) is left out.
    EXPECT_EQ(nativeList,
              (std::vector<std::pair<std::string, std::string>>{{"Game", "ru"}, {"Menus", "en"}}));
}

TEST_F(FileHelperTest, NoTargetsGiveEmptyMaps)
{
    EXPECT_TRUE(parloFileHelper::GetTargetCultures().IsEmpty());
    EXPECT_TRUE(parloFileHelper::GetTargetNativeCultures().IsEmpty());
}

TEST_F(FileHelperTest, WorkFilesAreTheFolderFollowedByTheirSuffix)
{
    const std::string folder = parloFileHelper::GetLocalizationFolder();
    // The localization folder is the project's Content/Localization, and every work file checked
    // below sits directly inside it.
    EXPECT_EQ(folder, engine.Project.File("Content/Localization"));
    EXPECT_EQ(parloFileHelper::GetBackupArchivePath(), folder + "/parlo_bak.zip");
    EXPECT_EQ(parloFileHelper::GetUploadArchivePath(), folder + "/parlo_upload.zip");
    EXPECT_EQ(parloFileHelper::GetUploadTempFilePath(), folder + "/parlo_upload_tmp.bin");
    EXPECT_EQ(parloFileHelper::GetProcessedArchivePath(), folder + "/parlo_tmp_processed.bin");
    EXPECT_EQ(parloFileHelper::GetGatherConfigPath(MakeTarget("Game", {"en"})),
              engine.Project.File("Config/Localization/Game_Gather.ini"));
}

TEST_F(FileHelperTest, UploadPasswordIsTheSettingFollowedByTheRunNumber)
{
    EXPECT_EQ(parloFileHelper::MakeUploadPassword(0), "parlo.upload.v1.key0");
    // The default prefix has 19 characters, so run 0 adds one digit for 20 characters, and run
    // 32767 adds five digits for 24.
    EXPECT_EQ(parloFileHelper::MakeUploadPassword(0).size(), 20u);
    EXPECT_EQ(parloFileHelper::MakeUploadPassword(32767).size(), 24u);
    // Saving a new value on the settings page changes the prefix used by later calls; the expected
    // result shows the prefix is used exactly as saved.
    const parlo::Status saved =
        FparloSettingsPage().SetValueText("UploadPasswordPrefix", "team.secret.prefix!");
    ASSERT_TRUE(saved.ok()) << saved.ToString();
    EXPECT_EQ(parloFileHelper::MakeUploadPassword(815), "team.secret.prefix!815");
}

// ---- Packing ------------------------------------------------------------------------------------

TEST_F(FileHelperTest, PackingWritesBothArchivesInOrderAndOnlyTheRightPasswordOpensTheUpload)
{
    AddTargetWithFiles("Game", {"en", "de"});
    // A file in the target's folder that the script does not name; it must not appear among the
    // packed names.
    engine.Project.Write("Content/Localization/Game/notes.txt", "not packed");
    // An existing backup file that packing must replace with the new backup.
    engine.Project.Write("Content/Localization/parlo_bak.zip", "an old backup that must be replaced");

    // Run number 4321 makes the upload password parlo.upload.v1.key4321 under the default prefix.
    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(4321);
    ASSERT_TRUE(packed.Succeeded()) << packed.Failure.ToString();
    EXPECT_EQ(packed.UploadFilePath, parloFileHelper::GetUploadTempFilePath());
    // Only the temporary upload file remains afterwards; no parlo_upload.zip is left behind.
    EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetUploadArchivePath()));

    // Member names are the target name followed by the path under the script's destination folder:
    // the manifest first, then the archives in culture order.
    const std::vector<std::string> names = {"Game/Game.manifest", "Game/en/Game.archive",
                                            "Game/de/Game.archive"};
    const std::vector<std::string> contents = {"manifest of Game", "archive en of Game",
                                               "archive de of Game"};

    // The backup has no password and is read without shifting.
    const OpenedArchive backup = ReadArchive(ReadFileBytes(parloFileHelper::GetBackupArchivePath()), nullptr);
    ASSERT_EQ(backup.OpenResult, ZipOk);
    EXPECT_EQ(backup.Names, names);
    EXPECT_EQ(backup.Contents, contents);

    // The helper stores every upload byte shifted by +33, so shifting by -33 gives back the ZIP.
    const std::vector<uint8_t> upload = Shifted(ReadFileBytes(packed.UploadFilePath), -33);
    ASSERT_FALSE(upload.empty());
    // A password one run off, which must not reveal any member's bytes.
    const OpenedArchive wrong = ReadArchive(upload, "parlo.upload.v1.key4320");
    // Names are readable with the wrong password because only member data needs it.
    EXPECT_EQ(wrong.Names, names);
    // The password check is one byte of a random header: a wrong password gets past it one time in
    // 256 and then fails on the data it garbles, never with the member's bytes.
    for (const ZipResult result : wrong.ExtractResults)
    {
        EXPECT_TRUE(result == ZipErrPassword || result == ZipBugFlate || result == ZipErrCorrupt) << result;
    }
    // With no password at all, every member's extraction fails.
    const OpenedArchive none = ReadArchive(upload, nullptr);
    for (const ZipResult result : none.ExtractResults)
    {
        EXPECT_NE(result, ZipOk);
    }
    const OpenedArchive right = ReadArchive(upload, "parlo.upload.v1.key4321");
    EXPECT_EQ(right.Names, names);
    EXPECT_EQ(right.Contents, contents);
}

TEST_F(FileHelperTest, TwoTargetsArePackedOneAfterTheOtherEachFromItsOwnScript)
{
    // Game keeps the standard layout; Dialog is added after it and is packed after it.
    AddTargetWithFiles("Game", {"en"});
    engine.Localization.AddTarget(MakeTarget("Dialog", {"en", "ja"}, 0));
    // The second target keeps its files elsewhere and under other names; its script is UTF-16LE.
    WriteGatherScript("Dialog",
                      "SourcePath=Content/Text/Dialog\r\nDestinationPath=Content/Text/Dialog\r\n"
                      "ManifestName=Lines.manifest\r\nArchiveName=Lines.archive\r\n",
                      /*utf16=*/true);
    engine.Project.Write("Content/Text/Dialog/Lines.manifest", "dialog manifest");
    engine.Project.Write("Content/Text/Dialog/ja/Lines.archive", "dialog ja");
    // en/Lines.archive does not exist: it is left out.

    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(7);
    ASSERT_TRUE(packed.Succeeded()) << packed.Failure.ToString();
    const OpenedArchive right =
        ReadArchive(Shifted(ReadFileBytes(packed.UploadFilePath), -33), "parlo.upload.v1.key7");
    // Game's members come first, then Dialog's. Dialog's missing en archive is skipped without a
    // failure, so Dialog has two members rather than three.
    EXPECT_EQ(right.Names, (std::vector<std::string>{"Game/Game.manifest", "Game/en/Game.archive",
                                                     "Dialog/Lines.manifest", "Dialog/ja/Lines.archive"}));
    // The fourth member is Dialog's ja archive, read from Content/Text/Dialog/ja/Lines.archive.
    EXPECT_EQ(right.Contents[3], "dialog ja");
    // The backup and the upload hold the same members in the same order.
    EXPECT_EQ(ReadArchive(ReadFileBytes(parloFileHelper::GetBackupArchivePath()), nullptr).Names,
              right.Names);
}

TEST_F(FileHelperTest, AScriptInsideTheEnginesConfigFolderNamesFilesUnderTheEngine)
{
    // A project kept inside the engine's Config folder: its scripts count as the engine's own.
    const std::string engineDir = engine.Project.Path();
    // The engine folder is the project folder, and the project lives in a folder under its Config.
    engine.Context.Paths.EngineDir = engineDir;
    engine.Context.Paths.ProjectDir = engineDir + "Config/Inner/";
    engine.Context.Paths.ProjectFilePath = engine.Context.Paths.ProjectDir + "Inner.uproject";
    // The target's script is written under the engine's Config folder, because the project's own
    // Config is inside it.
    engine.Localization.AddTarget(MakeTarget("Core", {"en"}, 0));
    WriteGatherScript("Core", StandardSettings("Core"));
    // Two manifests at the same relative path, one under the engine and one under the project; the
    // contents show which one was packed.
    engine.Project.Write("Content/Localization/Core/Core.manifest", "engine manifest");
    engine.Project.Write("Config/Inner/Content/Localization/Core/Core.manifest", "project manifest");

    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(5);
    ASSERT_TRUE(packed.Succeeded()) << packed.Failure.ToString();
    const OpenedArchive backup = ReadArchive(ReadFileBytes(parloFileHelper::GetBackupArchivePath()), nullptr);
    // Only the engine's manifest is packed: a script under the engine's Config folder resolves its
    // paths against the engine folder, not the project.
    EXPECT_EQ(backup.Names, (std::vector<std::string>{"Core/Core.manifest"}));
    EXPECT_EQ(backup.Contents, (std::vector<std::string>{"engine manifest"}));
}

TEST_F(FileHelperTest, AFileTheArchiveCannotTakeStopsPackingInsteadOfBeingLeftOut)
{
    // A member name too long for the archive: leaving the file out would upload less than the
    // project holds.
    const std::string archiveName = std::string(120, 'a') + "/" + std::string(120, 'b') + "/Game.archive";
    engine.Localization.AddTarget(MakeTarget("Game", {"en"}, 0));
    WriteGatherScript("Game",
                      "SourcePath=Content/Localization/Game\r\nDestinationPath=Content/Localization/Game\r\n"
                      "ManifestName=Game.manifest\r\nArchiveName=" +
                          archiveName + "\r\n");
    engine.Project.Write("Content/Localization/Game/Game.manifest", "manifest");
    engine.Project.Write("Content/Localization/Game/en/" + archiveName, "archive");
    // Fails loudly if ZipMaxPath ever grows past the name, because then this test would no longer
    // reach the failure it checks.
    ASSERT_GE(("Game/en/" + archiveName).size(), ZipMaxPath);

    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(3);
    EXPECT_FALSE(packed.Succeeded());
    // The failure message names the file that could not be packed, so the user can find it.
    EXPECT_NE(packed.Failure.message().find(archiveName), std::string::npos) << packed.Failure.ToString();
    // A failed pack leaves no upload file for a later step to send.
    EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetUploadTempFilePath()));
}

TEST_F(FileHelperTest, AnArchiveThatCannotBeReadStopsPackingSayingWhyAndKeepsThePreviousBackup)
{
    AddTargetWithFiles("Game", {"en", "de"});
    engine.Project.Write("Content/Localization/parlo_bak.zip", "previous backup");
    // A folder where the de archive should be.
    const std::string archive = engine.Project.File("Content/Localization/Game/de/Game.archive");
    // The archive file is replaced by a folder of the same name, so reading it fails with "it is a
    // folder".
    parlo::Files::Delete(archive);
    ASSERT_TRUE(parlo::Files::MakeDirectories(archive));

    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(3);

    EXPECT_FALSE(packed.Succeeded());
    // The message names the path and the system's reason, with no other text around them.
    EXPECT_EQ(packed.Failure.message(), "could not be read: " + archive + ": it is a folder");
    // The previous backup is kept byte for byte. No .new backup is left, and neither upload file
    // exists.
    EXPECT_EQ(engine.Project.Read("Content/Localization/parlo_bak.zip"), "previous backup");
    EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetNewBackupArchivePath()));
    EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetUploadTempFilePath()));
    EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetUploadArchivePath()));
}

// Every step of writing the new backup that fails leaves the previous one and no new one.
TEST_F(FileHelperTest, ABackupThatCannotBeWrittenOrPutInPlaceKeepsThePreviousOne)
{
    // The cases fail, in turn, making the folder, writing the .new backup and renaming it over
    // parlo_bak.zip. Together they show the new backup is written beside the old one and then
    // renamed into place.
    AddTargetWithFiles("Game", {"en"});
    engine.Project.Write("Content/Localization/parlo_bak.zip", "previous backup");
    const std::string folder = parloFileHelper::GetLocalizationFolder();
    const std::string newBackup = parloFileHelper::GetNewBackupArchivePath();
    const struct
    {
        parlo::FileOp Op;
        const char* Path;
        int Error;
        std::string Message;
    } cases[] = {
        {parlo::FileOp::MakeFolders, "Content/Localization", EACCES,
         "Could not make the folder " + folder + ": Permission denied"},
        {parlo::FileOp::Write, "parlo_bak.zip.new", EACCES,
         "Could not write " + newBackup + ": Permission denied"},
        {parlo::FileOp::Rename, "parlo_bak.zip.new", EXDEV,
         "Could not replace the backup archive " + parloFileHelper::GetBackupArchivePath() +
             ": Invalid cross-device link"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Message);
        // Only the current case's failure is active; without this, the failure set for an earlier
        // case would stop the run first and its message would be checked.
        engine.FileSystem.ClearFailures();
        engine.FileSystem.FailWhen(c.Op, c.Path, c.Error);
        // Every case runs a full pack, and the checks after it hold for any failing step.
        const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(3);
        EXPECT_EQ(packed.Failure.message(), c.Message);
        EXPECT_EQ(engine.Project.Read("Content/Localization/parlo_bak.zip"), "previous backup");
        EXPECT_FALSE(parlo::Files::Exists(newBackup));
        EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetUploadTempFilePath()));
    }
}

TEST_F(FileHelperTest, AnEmptyFileIsLeftOutWithAWarning)
{
    AddTargetWithFiles("Game", {"en", "de"});
    // An empty de archive is treated as if the file were missing: it is skipped with a warning and
    // does not stop the pack.
    engine.Project.Write("Content/Localization/Game/de/Game.archive", "");
    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(9);
    ASSERT_TRUE(packed.Succeeded()) << packed.Failure.ToString();
    const OpenedArchive backup = ReadArchive(ReadFileBytes(parloFileHelper::GetBackupArchivePath()), nullptr);
    EXPECT_EQ(backup.Names, (std::vector<std::string>{"Game/Game.manifest", "Game/en/Game.archive"}));
    // The warning names the full path of the skipped file.
    EXPECT_TRUE(engine.Log->Contains(engine.Project.File("Content/Localization/Game/de/Game.archive") +
                                     " is empty: it is not packed, as if it did not exist"))
        << engine.Log->Text();
}

TEST_F(FileHelperTest, AProjectWithoutTargetsUploadsAnEmptyArchive)
{
    // With no targets, packing still succeeds and writes an upload that is a valid, empty ZIP.
    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(1);
    ASSERT_TRUE(packed.Succeeded()) << packed.Failure.ToString();
    const std::vector<uint8_t> upload = Shifted(ReadFileBytes(packed.UploadFilePath), -33);
    // The upload still needs the run's password even though it holds no members.
    const OpenedArchive opened = ReadArchive(upload, "parlo.upload.v1.key1");
    EXPECT_EQ(opened.OpenResult, ZipOk);
    EXPECT_TRUE(opened.Names.empty());
}

struct MissingKeyCase
{
    const char* settings;
    const char* message;
};

TEST_F(FileHelperTest, AMissingScriptKeyStopsPackingWithItsMessageAndWritesNothing)
{
    // Each case drops one key. The keys are checked in the order source path, destination path,
    // manifest name, archive name, and the first missing one is reported. An empty section
    // therefore reports the source path.
    const MissingKeyCase cases[] = {
        {"DestinationPath=x\r\nManifestName=x\r\nArchiveName=x", "No source path specified."},
        {"SourcePath=x\r\nManifestName=x\r\nArchiveName=x", "No destination path specified."},
        {"SourcePath=x\r\nDestinationPath=x\r\nArchiveName=x", "No manifest name specified."},
        {"SourcePath=x\r\nDestinationPath=x\r\nManifestName=x", "No archive name specified."},
        {"", "No source path specified."},
    };
    // Game is valid and only Broken lacks a key, yet the whole pack stops: one bad script stops
    // packing for every target.
    AddTargetWithFiles("Game", {"en"});
    engine.Localization.AddTarget(MakeTarget("Broken", {"en"}, 0));
    engine.Project.Write("Content/Localization/parlo_bak.zip", "previous backup");
    for (const MissingKeyCase& c : cases)
    {
        // The Broken script is rewritten on each pass, so each case sees only its own settings.
        WriteGatherScript("Broken", c.settings);
        // Clears the log so that the line count covers only this pass's run.
        engine.Log->Clear();

        const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(3);
        EXPECT_FALSE(packed.Succeeded());
        EXPECT_EQ(packed.Failure.message(), c.message);
        EXPECT_TRUE(packed.UploadFilePath.empty());
        const auto lines = engine.Log->Lines();
        // Exactly two lines: an error in LogTemp with the same text as the failure, then a line
        // naming the script and the key.
        ASSERT_EQ(lines.size(), 2u) << engine.Log->Text();
        EXPECT_EQ(lines[0].Category, "LogTemp");
        EXPECT_EQ(lines[0].Verbosity, parlo::LogVerbosity::Error);
        EXPECT_EQ(lines[0].Message, c.message);
        // The next line names the script and the key, for the user to fix.
        EXPECT_NE(lines[1].Message.find("Broken_Gather.ini has no "), std::string::npos) << lines[1].Message;
        EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetUploadTempFilePath()));
        EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetUploadArchivePath()));
        // The previous backup survives, so a failing script is caught before the backup is
        // replaced.
        EXPECT_EQ(engine.Project.Read("Content/Localization/parlo_bak.zip"), "previous backup");
    }
}

TEST_F(FileHelperTest, AMissingScriptBehavesLikeAScriptWithoutKeys)
{
    // No gather script exists for Game, so every key is absent and the first one checked, the
    // source path, is reported.
    engine.Localization.AddTarget(MakeTarget("Game", {"en"}, 0));
    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(3);
    EXPECT_EQ(packed.Failure.message(), "No source path specified.");
}

TEST_F(FileHelperTest, AnUploadThatCannotBeWrittenFailsInsteadOfSendingNothing)
{
    AddTargetWithFiles("Game", {"en"});
    // The disk fills while the upload file is being written.
    engine.FileSystem.FailWhen(parlo::FileOp::Write, "parlo_upload_tmp.bin", ENOSPC);
    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(3);
    EXPECT_FALSE(packed.Succeeded());
    // The failure names the upload file and the system's reason for the failed write.
    EXPECT_EQ(packed.Failure.message(), "Could not write the upload file " +
                                            parloFileHelper::GetUploadTempFilePath() +
                                            ": No space left on device");
    // No path is returned and no partly written upload file remains, so there is nothing for the
    // caller to send.
    EXPECT_TRUE(packed.UploadFilePath.empty());
    EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetUploadTempFilePath()));
}

// ---- Applying -----------------------------------------------------------------------------------

TEST_F(FileHelperTest, ApplyingReplacesFilesCompletelyAndMakesMissingFolders)
{
    // The old text is longer than the new one, so a leftover tail would show if the file were
    // overwritten in place instead of replaced.
    engine.Project.Write("Content/Localization/Game/en/Game.archive", "an old and much longer archive text");
    engine.Project.Write("Content/Localization/Game/Game.manifest", "manifest stays");
    const std::vector<uint8_t> archive =
        MakeRawArchive({{"Game/en/Game.archive", "new en"}, {"Game/de/Game.archive", "neu de"}});
    const std::string workFile = parloFileHelper::GetProcessedArchivePath();
    // The work file holds the archive with every byte shifted by +67, the form
    // ApplyTranslatedArchive reads.
    ASSERT_TRUE(parlo::Files::SaveBytes(workFile, Shifted(archive, 67)));

    const FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(workFile);
    EXPECT_TRUE(applied.Succeeded()) << applied.Failure.ToString();
    // Extracted lists the written members in archive order.
    EXPECT_EQ(applied.Extracted, (std::vector<std::string>{"Game/en/Game.archive", "Game/de/Game.archive"}));
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/en/Game.archive"), "new en");
    // The de folder did not exist beforehand and is made during the apply.
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/de/Game.archive"), "neu de");
    // Files the archive does not name are left alone.
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/Game.manifest"), "manifest stays");
    // Applying rewrites the work file with the unshifted bytes; the failed-write case below shows
    // this rewrite happens before any member is written.
    EXPECT_EQ(ReadFileBytes(workFile), archive) << "the work file holds the plain archive afterwards";
}

TEST_F(FileHelperTest, ArchivesOfTheLibrarysWriterApplyToo)
{
    // What the service sends is made by a ZIP writer with deflated members.
    ZipHandle* writer = ZipCreateArchive(nullptr, 1 << 16, ZipLocation::Memory, nullptr);
    // A null writer would make the rest of the test meaningless, so the test stops here.
    ASSERT_NE(writer, nullptr);
    // A 3000-byte run of one letter, written through the library's own writer rather than
    // MakeRawArchive.
    const std::string text(3000, 'x');
    ASSERT_EQ(
        ZipAddFromMemory(writer, u"Game/ja/Game.archive", text.data(), static_cast<uint32_t>(text.size())),
        ZipOk);
    void* block = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(ZipGetArchiveBytes(writer, &block, &length), ZipOk);
    // The bytes are copied into a vector before ZipClose, and block is not used after the close.
    const std::vector<uint8_t> archive(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
    ZipClose(writer);

    const std::string workFile = parloFileHelper::GetProcessedArchivePath();
    ASSERT_TRUE(parlo::Files::SaveBytes(workFile, Shifted(archive, 67)));
    const FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(workFile);
    EXPECT_TRUE(applied.Succeeded()) << applied.Failure.ToString();
    // The member is extracted in full, all 3000 bytes, from the writer's archive.
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/ja/Game.archive"), text);
}

TEST_F(FileHelperTest, ADamagedMemberRefusesTheWholeArchiveBeforeAnythingIsWritten)
{
    engine.Project.Write("Content/Localization/Game/en/Game.archive", "old en");
    engine.Project.Write("Content/Localization/Game/de/Game.archive", "old de");
    // The good member comes first: it is not written either.
    const std::vector<uint8_t> archive = MakeRawArchive(
        {{"Game/de/Game.archive", "new de"}, {"Game/en/Game.archive", "damaged en", /*wrongCrc=*/true}});
    const std::string workFile = parloFileHelper::GetProcessedArchivePath();
    ASSERT_TRUE(parlo::Files::SaveBytes(workFile, Shifted(archive, 67)));

    const FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(workFile);

    EXPECT_FALSE(applied.Succeeded());
    // The message names the damaged member after a fixed prefix; only that prefix and the name are
    // checked.
    EXPECT_NE(applied.Failure.message().find("The returned archive is damaged: Game/en/Game.archive: "),
              std::string::npos)
        << applied.Failure.ToString();
    EXPECT_TRUE(applied.Extracted.empty());
    // Neither file changes, including de, whose new data was intact.
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/en/Game.archive"), "old en");
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/de/Game.archive"), "old de");
}

TEST_F(FileHelperTest, MembersThatMayNotBeWrittenAreRefusedAndTheOthersApplied)
{
    engine.Project.Write("Content/Localization/parlo_bak.zip", "the backup");
    // Project.Write returns the full path; the file is made read-only through its permissions.
    const std::string locked = engine.Project.Write("Content/Localization/Game/fr/Game.archive", "old fr");
    // Only read bits remain, so the owner cannot write the file.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // The backup's name and the upload work file's name, the latter in other letter case, are
    // refused, as is the read-only fr archive; only de is written.
    const std::vector<uint8_t> archive = MakeRawArchive({{"parlo_bak.zip", "replaced backup"},
                                                     {"PARLO_upload_tmp.bin", "a work file"},
                                                     {"Game/fr/Game.archive", "new fr"},
                                                     {"Game/de/Game.archive", "new de"}});
    const std::string workFile = parloFileHelper::GetProcessedArchivePath();
    ASSERT_TRUE(parlo::Files::SaveBytes(workFile, Shifted(archive, 67)));

    const FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(workFile);

    // Refused members do not make the whole apply fail: Failure stays ok, and each refused member
    // is listed in Failed with its reason.
    EXPECT_TRUE(applied.Failure.ok()) << applied.Failure.ToString();
    EXPECT_EQ(applied.Extracted, (std::vector<std::string>{"Game/de/Game.archive"}));
    std::vector<std::pair<std::string, std::string>> refused;
    for (const FparloApplyFailure& failure : applied.Failed)
    {
        refused.emplace_back(failure.Member, failure.Message);
    }
    // A name matching the backup or a work file is refused even when its letter case differs, as
    // the upper-case upload name shows.
    EXPECT_EQ(refused,
              (std::vector<std::pair<std::string, std::string>>{
                  {"parlo_bak.zip", "its name is that of the backup archive or a work file of the run"},
                  {"PARLO_upload_tmp.bin", "its name is that of the backup archive or a work file of the run"},
                  {"Game/fr/Game.archive", "the file is read-only (not checked out?)"}}));
    EXPECT_EQ(engine.Project.Read("Content/Localization/parlo_bak.zip"), "the backup");
    // The upload work file is not made from the archive's member of the same name.
    EXPECT_FALSE(parlo::Files::Exists(parloFileHelper::GetUploadTempFilePath()));
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/fr/Game.archive"), "old fr");
#ifdef _WIN32
    // Windows keeps only the read-only attribute, which stays.
    EXPECT_EQ(std::filesystem::status(locked).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
#else
    // The permission bits are exactly as set, so the helper neither wrote the file nor made it
    // writable.
    EXPECT_EQ(std::filesystem::status(locked).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
#endif
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/de/Game.archive"), "new de");
}

TEST_F(FileHelperTest, ApplyingStoppedBecauseTheEditorClosesWritesNothing)
{
    engine.Project.Write("Content/Localization/Game/de/Game.archive", "old de");
    const std::vector<uint8_t> archive = MakeRawArchive({{"Game/de/Game.archive", "new de"}});
    const std::string workFile = parloFileHelper::GetProcessedArchivePath();
    ASSERT_TRUE(parlo::Files::SaveBytes(workFile, Shifted(archive, 67)));
    // The exit request is made before the apply, so the apply is cut off before writing anything.
    parlo::RequestEngineExit();

    const FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(workFile);

    // An interruption is reported through bInterrupted, separately from Failure.
    EXPECT_TRUE(applied.bInterrupted);
    EXPECT_TRUE(applied.Extracted.empty());
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/de/Game.archive"), "old de");
}

TEST_F(FileHelperTest, MembersCannotLandOutsideTheLocalizationFolder)
{
    engine.Project.Write("Config/DefaultGame.ini", "[Original]\n");
    // The names are a relative climb out of the folder, an absolute path, and a climb that starts
    // inside a target folder.
    const std::vector<uint8_t> archive = MakeRawArchive({{"../../Config/DefaultGame.ini", "overwritten"},
                                                     {"/tmp/parlo_escape_test.txt", "escaped"},
                                                     {"Game/../../../escape.txt", "escaped"}});
    const std::string workFile = parloFileHelper::GetProcessedArchivePath();
    ASSERT_TRUE(parlo::Files::SaveBytes(workFile, Shifted(archive, 67)));
    // Removes any file left in /tmp from an earlier test run, so the existence check below only
    // sees what this apply writes.
    std::filesystem::remove("/tmp/parlo_escape_test.txt");

    const FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(workFile);
    EXPECT_EQ(engine.Project.Read("Config/DefaultGame.ini"), "[Original]\n");
    EXPECT_FALSE(std::filesystem::exists("/tmp/parlo_escape_test.txt"));
    EXPECT_FALSE(std::filesystem::exists(engine.Project.File("escape.txt")));
    EXPECT_FALSE(std::filesystem::exists(engine.Project.File("Content/escape.txt")));
    // Nor are they written inside it under the shortened names the reader makes of them.
    EXPECT_TRUE(applied.Failure.ok()) << applied.Failure.ToString();
    EXPECT_TRUE(applied.Extracted.empty());
    std::vector<std::string> refused;
    for (const FparloApplyFailure& failure : applied.Failed)
    {
        refused.push_back(failure.Member);
        // Every one of the three names gets the same reason.
        EXPECT_EQ(failure.Message, "its name points outside the localization folder");
    }
    EXPECT_EQ(refused, (std::vector<std::string>{"../../Config/DefaultGame.ini", "/tmp/parlo_escape_test.txt",
                                                 "Game/../../../escape.txt"}));
    const std::string folder = parloFileHelper::GetLocalizationFolder();
    // Nothing is written under the names the reader shortens these paths to inside the
    // localization folder.
    EXPECT_FALSE(std::filesystem::exists(folder + "/Config/DefaultGame.ini"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/tmp/parlo_escape_test.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/escape.txt"));
}

TEST_F(FileHelperTest, AMissingOrEmptyOrForeignWorkFileChangesNothing)
{
    engine.Project.Write("Content/Localization/Game/en/Game.archive", "old en");
    const std::string workFile = parloFileHelper::GetProcessedArchivePath();

    FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(workFile);
    // The reason is the one the system gives for a missing file (its own words on each platform).
    const parlo::Status missing = engine.FileSystem.ReadFile(workFile).status();
    ASSERT_TRUE(missing.IsNotFound()) << missing.ToString();
    EXPECT_EQ(applied.Failure, parlo::Status::NotFound("Could not read the returned archive " + workFile + ": " +
                                                       std::string(parlo::FailureReason(missing))));
    // Reading a missing work file does not create it.
    EXPECT_FALSE(parlo::Files::Exists(workFile)) << "a missing work file is not made";

    // Both an empty work file and one that is not a ZIP fail the apply, and neither changes a
    // project file.
    for (const std::string& content : {std::string(), std::string("this is not a zip archive at all")})
    {
        engine.Project.Write("Content/Localization/parlo_tmp_processed.bin", content);
        applied = parloFileHelper::ApplyTranslatedArchive(workFile);
        EXPECT_FALSE(applied.Failure.ok()) << content;
        EXPECT_TRUE(applied.Extracted.empty());
        EXPECT_EQ(engine.Project.Read("Content/Localization/Game/en/Game.archive"), "old en");
    }
}

TEST_F(FileHelperTest, AWorkFileThatCannotBeReadOrRewrittenChangesNothing)
{
    engine.Project.Write("Content/Localization/Game/de/Game.archive", "old de");
    const std::vector<uint8_t> archive = MakeRawArchive({{"Game/de/Game.archive", "new de"}});
    const std::string workFile = parloFileHelper::GetProcessedArchivePath();
    ASSERT_TRUE(parlo::Files::SaveBytes(workFile, Shifted(archive, 67)));
    // One failure is injected per case: reading the work file, or rewriting it with the unshifted
    // bytes.
    const struct
    {
        parlo::FileOp Op;
        int Error;
        std::string Message;
    } cases[] = {
        {parlo::FileOp::Read, EIO,
         "Could not read the returned archive " + workFile + ": Input/output error"},
        {parlo::FileOp::Write, ENOSPC,
         "Could not write the returned archive " + workFile + ": No space left on device"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Message);
        engine.FileSystem.ClearFailures();
        // ClearFailures first, so the read failure from the first case does not stay active during
        // the second.
        engine.FileSystem.FailWhen(c.Op, "parlo_tmp_processed.bin", c.Error);
        const FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(workFile);
        EXPECT_EQ(applied.Failure.message(), c.Message);
        EXPECT_TRUE(applied.Extracted.empty());
        // The project file is untouched in both cases, so the work file is read and rewritten
        // before any member is written.
        EXPECT_EQ(engine.Project.Read("Content/Localization/Game/de/Game.archive"), "old de");
        // After a failure the work file still holds the shifted bytes it started with.
        EXPECT_EQ(ReadFileBytes(workFile), Shifted(archive, 67));
    }
}

TEST_F(FileHelperTest, AnArchiveWithoutMembersChangesNothingButTheWorkFile)
{
    // A ZIP with no members: applying succeeds, writes nothing and still rewrites the work file
    // unshifted.
    const std::vector<uint8_t> archive = MakeRawArchive({});
    const std::string workFile = parloFileHelper::GetProcessedArchivePath();
    ASSERT_TRUE(parlo::Files::SaveBytes(workFile, Shifted(archive, 67)));
    const FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(workFile);
    EXPECT_TRUE(applied.Succeeded()) << applied.Failure.ToString();
    EXPECT_TRUE(applied.Extracted.empty());
    EXPECT_EQ(ReadFileBytes(workFile), archive);
}

// ---- Applying with the check of the translations -----------------------------------------------

// An archive in the engine's form with the entries (key, source, translation) in namespace Hud.
std::string ArchiveText(const std::vector<std::array<std::string, 3>>& entries)
{
    // Builds the text through the localization library, so the test and the helper share the same
    // archive format.
    parlo::loc::Archive archive;
    // All entries go into one namespace, Hud, under the archive's root.
    parlo::loc::ArchiveNamespace& hud = parlo::loc::FindOrAddNamespace(archive.root, "Hud");
    for (const auto& [key, source, translation] : entries)
    {
        // emplace_back returns a reference to the new entry, which is then filled in place.
        parlo::loc::ArchiveEntry& entry = hud.children.emplace_back();
        entry.key = key;
        entry.source.text = source;
        entry.translation.text = translation;
    }
    return parlo::loc::ArchiveToText(archive);
}

std::string Utf16File(const std::string& text)
{
    // The UTF-16LE bytes with their byte order mark, held in a std::string so that Project.Write
    // can take them.
    const std::vector<uint8_t> bytes = parlo::EncodeUtf16LeWithBom(text);
    return std::string(bytes.begin(), bytes.end());
}

class CheckedApplyTest : public FileHelperTest
{
protected:
    // Game has three cultures with native index 0, so en is native; de and fr are the cultures
    // whose translations are checked.
    CheckedApplyTest()
    {
        // en is the native culture; de and fr are translated.
        engine.Localization.AddTarget(MakeTarget("Game", {"en", "de", "fr"}, 0));
        // The project's de archive has a valid Ammo translation and an empty Health translation.
        engine.Project.Write(
            "Content/Localization/Game/de/Game.archive",
            Utf16File(ArchiveText(
                {{"Ammo", "Ammo: {Current}/{Max}", "Munition: {Current}/{Max}"}, {"Health", "Health", ""}})));
        // fr and en hold plain text, so these tests check only whether those files are replaced.
        engine.Project.Write("Content/Localization/Game/fr/Game.archive", "old fr");
        engine.Project.Write("Content/Localization/Game/en/Game.archive", "old en");
        // The service returns a good and a broken German translation, a French archive that is no
        // archive, a native archive whose "translation" breaks an argument, and a manifest.
        const std::vector<uint8_t> archive =
            MakeRawArchive({{"Game/Game.manifest", "returned manifest"},
                        {"Game/en/Game.archive", ArchiveText({{"Ammo", "Ammo: {Current}/{Max}", "Ammo"}})},
                        {"Game/de/Game.archive", kReturnedDe},
                        {"Game/fr/Game.archive", "{not an archive"}});
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(
            parlo::Files::SaveBytes(parloFileHelper::GetProcessedArchivePath(), Shifted(archive, 67)));
    }

    // Writes the setting into the project's saved Engine.ini for this platform. Tests that never
    // call this run with the check on, as the first one shows.
    void SetCheckTranslations(bool on)
    {
        // The file is written whole, so each call replaces any earlier value of the setting.
        engine.Project.Write(
            std::string("Saved/Config/") + parlo::Paths::PlatformConfigName() + "/Engine.ini",
            std::string("[/Script/parlo.parloSetting]\nCheckTranslations=") + (on ? "True" : "False") + "\n");
    }

    // Default member initializers run before the constructor body, so this value is ready when the
    // constructor builds the returned archive. Its Ammo translation drops {Max} and must be
    // rejected; Health gains a translation.
    const std::string kReturnedDe = Utf16File(ArchiveText(
        {{"Ammo", "Ammo: {Current}/{Max}", "Munition: {Current}"}, {"Health", "Health", "Gesundheit"}}));
};

TEST_F(CheckedApplyTest, ATranslationThatFailsItsCheckKeepsThePreviousOneAndTheRestIsApplied)
{
    const FparloApplyResult applied =
        parloFileHelper::ApplyTranslatedArchive(parloFileHelper::GetProcessedArchivePath());

    EXPECT_TRUE(applied.Failure.ok()) << applied.Failure.ToString();
    // The de archive counts as extracted even though one of its entries was rejected; fr is the
    // only failed member.
    EXPECT_EQ(applied.Extracted, (std::vector<std::string>{"Game/Game.manifest", "Game/en/Game.archive",
                                                           "Game/de/Game.archive"}));
    ASSERT_EQ(applied.Failed.size(), 1u);
    EXPECT_EQ(applied.Failed[0].Member, "Game/fr/Game.archive");
    // fr's data is not an archive, so it is refused as a whole and keeps its previous file.
    EXPECT_NE(applied.Failed[0].Message.find(
                  "its translations cannot be checked: it is not an archive that can be read"),
              std::string::npos)
        << applied.Failed[0].Message;
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/fr/Game.archive"), "old fr");

    // German: the good translation is applied, the broken one keeps the project's, in the engine's form.
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/de/Game.archive"),
              Utf16File(ArchiveText({{"Ammo", "Ammo: {Current}/{Max}", "Munition: {Current}/{Max}"},
                                     {"Health", "Health", "Gesundheit"}})));
    // Only de is listed: en is the native culture and is not checked, and fr could not be read.
    ASSERT_EQ(applied.Cultures.size(), 1u);
    const FparloCultureChanges& de = applied.Cultures[0];
    EXPECT_EQ(de.Target, "Game");
    EXPECT_EQ(de.Culture, "de");
    EXPECT_EQ(de.Member, "Game/de/Game.archive");
    ASSERT_EQ(de.Rejected.size(), 1u);
    EXPECT_EQ(de.Rejected[0].Key, "Ammo");
    EXPECT_EQ(de.Rejected[0].Namespace, "Hud");
    EXPECT_EQ(de.Rejected[0].Reason, "the argument {Max} is missing");
    ASSERT_EQ(de.Translated.size(), 1u);
    EXPECT_EQ(de.Translated[0].Key, "Health");
    // Counts the rejected entries across all cultures; here only de's Ammo.
    EXPECT_EQ(applied.RejectedCount(), 1u);

    // Neither the native culture's archive nor the manifest is checked: both are as returned.
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/en/Game.archive"),
              ArchiveText({{"Ammo", "Ammo: {Current}/{Max}", "Ammo"}}));
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/Game.manifest"), "returned manifest");
}

TEST_F(CheckedApplyTest, WithTheCheckOffEveryMemberIsWrittenAsReturned)
{
    SetCheckTranslations(false);
    const FparloApplyResult applied =
        parloFileHelper::ApplyTranslatedArchive(parloFileHelper::GetProcessedArchivePath());

    EXPECT_TRUE(applied.Succeeded()) << applied.Failure.ToString();
    // With the check off, the broken de translation is written byte for byte as returned.
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/de/Game.archive"), kReturnedDe);
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/fr/Game.archive"), "{not an archive");
    EXPECT_EQ(applied.RejectedCount(), 0u);
    // The changes are still listed for the archives that can be read.
    ASSERT_EQ(applied.Cultures.size(), 1u);
    // Ammo's translation differs from the project's and Health goes from empty to translated,
    // which gives one entry in each list.
    EXPECT_EQ(applied.Cultures[0].Changed.size(), 1u);
    EXPECT_EQ(applied.Cultures[0].Translated.size(), 1u);
}

TEST_F(CheckedApplyTest, AnArchiveWhoseTranslationsAllFitIsWrittenAsReturned)
{
    SetCheckTranslations(true);
    // Both translations keep every argument, so nothing is rejected.
    const std::string fitting = ArchiveText(
        {{"Ammo", "Ammo: {Current}/{Max}", "Munition: {Current}/{Max}"}, {"Health", "Health", "Gesundheit"}});
    // As the service may send it: UTF-8, not the engine's UTF-16.
    ASSERT_TRUE(parlo::Files::SaveBytes(parloFileHelper::GetProcessedArchivePath(),
                                        Shifted(MakeRawArchive({{"Game/de/Game.archive", fitting}}), 67)));

    const FparloApplyResult applied =
        parloFileHelper::ApplyTranslatedArchive(parloFileHelper::GetProcessedArchivePath());

    EXPECT_TRUE(applied.Succeeded()) << applied.Failure.ToString();
    // Written as returned, in UTF-8; an archive with no rejected entries is not converted to
    // UTF-16.
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/de/Game.archive"), fitting);
    ASSERT_EQ(applied.Cultures.size(), 1u);
    // Ammo matches the project's translation and so is counted as unchanged.
    EXPECT_EQ(applied.Cultures[0].Unchanged.size(), 1u);
    EXPECT_EQ(applied.Cultures[0].Translated.size(), 1u);
}

// ---- Manifest keys ------------------------------------------------------------------------------

struct ManifestCase
{
    const char* name;
    const char* json;
    std::vector<std::string> keys;
};

TEST_F(FileHelperTest, ManifestKeysAreListedInDocumentOrder)
{
    // Each case gives manifest text and the keys expected from it. Only the Key of each top-level
    // Children[].Keys[] entry is read, and field names match regardless of case. Elements that are
    // not objects are skipped, duplicates are kept, and a key record with no Key gives "". Text
    // that is not JSON, or not valid UTF-8, gives nothing.
    const ManifestCase cases[] = {
        {"two entries",
         R"({"Children":[{"Keys":[{"Key":"K1"},{"Key":"K2"}]},{"Keys":[{"Key":"K3"}]}]})",
         {"K1", "K2", "K3"}},
        {"not JSON", "FormatVersion = 1", {}},
        {"root not an object", R"([{"Keys":[{"Key":"K1"}]}])", {}},
        {"no Children", R"({"FormatVersion":1})", {}},
        {"entry without Keys", R"({"Children":[{"Source":{"Text":"a"}},{"Keys":[{"Key":"K"}]}]})", {"K"}},
        {"key record without Key", R"({"Children":[{"Keys":[{"Path":"/Game/X"},{"Key":"B"}]}]})", {"", "B"}},
        {"elements that are not objects", R"({"Children":[7,"x",{"Keys":[null,{"Key":"A"},[1]]}]})", {"A"}},
        {"a key used twice", R"({"Children":[{"Keys":[{"Key":"K"}]},{"Keys":[{"Key":"K"}]}]})", {"K", "K"}},
        {"field names without regard to case, as the engine reads them",
         R"({"children":[{"KEYS":[{"key":"K1"}]}]})", {"K1"}},
        {"bytes that are not UTF-8: not JSON", "{\"Children\":[{\"Keys\":[{\"Key\":\"Gr\xFC\"}]}]}", {}},
        {"nested namespaces are not read",
         R"({"Children":[{"Keys":[{"Key":"Top"}]}],"Subnamespaces":[{"Children":[{"Keys":[{"Key":"Deep"}]}]}]})",
         {"Top"}},
    };
    // Called before any manifest is written, so a missing file gives an empty list rather than a
    // failure.
    EXPECT_TRUE(parloFileHelper::ReadManifestKeys().empty()) << "no manifest file";
    for (const ManifestCase& c : cases)
    {
        // Every case overwrites the same manifest path, so each one is read on its own.
        engine.Project.Write("Content/Localization/Game/Game.manifest", c.json);
        EXPECT_EQ(parloFileHelper::ReadManifestKeys(), c.keys) << c.name;
        // A second call gives the same result, so nothing read by the first call carries into the
        // next.
        EXPECT_EQ(parloFileHelper::ReadManifestKeys(), c.keys) << c.name << " (second call)";
    }
}

TEST_F(FileHelperTest, ManifestKeysAreReadFromUtf16Manifests)
{
    // A manifest with CRLF, tabs and non-ASCII text in both the source and the key, saved as
    // UTF-16LE with a byte order mark.
    const std::string manifest =
        "{\r\n\t\"FormatVersion\": 1,\r\n\t\"Namespace\": \"\",\r\n\t\"Children\": [\r\n"
        "\t\t{\r\n\t\t\t\"Source\": { \"Text\": \"Zur\xC3\xBC\x63k\" },\r\n"
        "\t\t\t\"Keys\": [ { \"Key\": \"Back\xE2\x86\x90\", \"Path\": \"/Game/UI\" } ]\r\n"
        "\t\t}\r\n\t]\r\n}";
    const std::string path = engine.Project.File("Content/Localization/Game/Game.manifest");
    ASSERT_TRUE(parlo::Files::SaveBytes(path, parlo::EncodeUtf16LeWithBom(manifest)));
    // The key comes back as the same UTF-8 bytes it was written with.
    EXPECT_EQ(parloFileHelper::ReadManifestKeys(), (std::vector<std::string>{"Back\xE2\x86\x90"}));
}

TEST_F(FileHelperTest, ManifestKeysOfARealEngineManifest)
{
    const std::string fixtures = parlo::testing::FixturesDir();
    // The test is skipped, not failed, when the fixtures folder cannot be found.
    if (fixtures.empty())
    {
        GTEST_SKIP() << "the shared fixtures folder is not there";
    }
    const std::string source = fixtures + "/ue426-lostconnection/Content/Localization/Game/Game.manifest";
    const std::optional<std::vector<uint8_t>> bytes = parlo::Files::LoadBytes(source);
    ASSERT_TRUE(bytes.has_value()) << source;
    ASSERT_TRUE(
        parlo::Files::SaveBytes(engine.Project.File("Content/Localization/Game/Game.manifest"), *bytes));
    // The game keeps all its texts in namespaces, which are not read: nothing is listed.
    EXPECT_TRUE(parloFileHelper::ReadManifestKeys().empty());

    // The same engine-written file with one entry at the top level, saved as the engine saves it.
    std::string text = parlo::DecodeTextFile(*bytes);
    // The top-level Namespace line is the place to insert; the Children array is inserted right
    // after it.
    const std::string anchor = "\t\"Namespace\": \"\",\r\n";
    const size_t at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + anchor.size(),
                "\t\"Children\": [ { \"Source\": { \"Text\": \"Quit\" }, "
                "\"Keys\": [ { \"Key\": \"QuitButton\", \"Path\": \"/Game/UI\" } ] } ],\r\n");
    ASSERT_TRUE(parlo::Files::SaveBytes(engine.Project.File("Content/Localization/Game/Game.manifest"),
                                        parlo::EncodeUtf16LeWithBom(text)));
    // Only the inserted top-level key is listed; the nested ones are still not read.
    EXPECT_EQ(parloFileHelper::ReadManifestKeys(), (std::vector<std::string>{"QuitButton"}));
}

} // namespace
