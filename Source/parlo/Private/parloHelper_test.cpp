// The translation run driven through the fakes: scripted HTTP replies, answered dialogs and a
// stepped clock.

#include "parloRunTestSupport.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/TextEncoding.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>

namespace parlo::testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// ---- Every end of a run ------------------------------------------------------------------------

struct EndCase
{
    const char* Name;
    // Optional: an empty function (written {} in the table) is skipped at the call below, so a
    // case that needs only the defaults leaves it out.
    std::function<void(RunTest&, FakeEngine&)> Arrange; // settings, targets, scripts, answers
    // Queued on the fake HTTP service before the press, and consumed one per request in order. A
    // status of 0 with a text stands for a request that got no reply; the cases expect
    // ERunEnd::NoReply there.
    std::vector<std::pair<int, std::string>> Replies;   // for the requests, in order
    // Compared element by element, so an extra or missing dialog fails the case. An empty list
    // selects the separate check for the result that is no archive.
    std::vector<std::string> Messages;                  // every message dialog, in order
    // Compared exactly against RequestPaths(), so a request sent after the expected end fails the
    // case just as a missing one does.
    std::vector<std::string> Paths;                     // every request, in order
    ERunEnd End;
    // Defaults to empty, and only the cases whose question is answered Yes with a web address list
    // one. UploadQuestionNotWeb answers Yes to a file: address and still expects nothing opened.
    std::vector<std::string> OpenedUrls = {};
};

// Names the case in test output (the default would print the struct's raw bytes).
void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.Name;
}

class RunEnds : public RunTest, public ::testing::WithParamInterface<EndCase>
{
public:
    // Lets the table's arrange step reach the fixture's protected helpers.
    void Settings(const std::function<void(UparloSetting&)>& change) { WriteSettings(change); }
    // WriteGatherScript is protected in RunTest; this forwarder lets the free lambdas of the table
    // call it through a cast to RunEnds.
    void Gather(const std::string& common) { WriteGatherScript(common); }
};

// Status 1 is no update offer: the run goes straight on to the upload. Only status 4 asks a
// question, as the test of statuses 0, 1, 2, 3 and 5 shows.
const std::string kNoUpdate = R"({"Status":1,"Msg":"up to date"})";
// A culture archive without entries, as a returned member that is applied as it is.
const std::string kEmptyArchive = R"({"FormatVersion": 2, "Namespace": ""})";

// Built once when the suite is instantiated. Each entry is aggregate-initialized in field order
// (Name, Arrange, Replies, Messages, Paths, End, OpenedUrls), so a reordering of the struct
// silently shifts every case.
std::vector<EndCase> EndCases()
{
    // The cast is valid because the Arrange functions are only called with *this of a RunEnds test
    // (see the TEST_P below).
    auto withUpdateCheck = [](RunTest& t, FakeEngine&)
    { static_cast<RunEnds&>(t).Settings([](UparloSetting& s) { s.AutoCheckUpdate = true; }); };
    // One status query a second: the first reply at 100 % starts the limit, the query 300 seconds
    // later ends the run.
    const int queriesAt100 = static_cast<int>(parloHelper::kSecondsWithoutResult) + 1;
    // The accepted upload, then one reply at 100 per query and none with a result. One reply fewer
    // than queriesAt100 would leave the last query unanswered, and the run would not reach
    // NoResult.
    auto pollsAt100 = std::vector<std::pair<int, std::string>>{{200, kAcceptedUpload}};
    for (int i = 0; i < queriesAt100; ++i)
    {
        pollsAt100.emplace_back(200, StatusReply(100));
    }
    std::vector<std::string> pathsAt100{"/api/ueparlo/upload"};
    // Matches the replies: one upload, then queriesAt100 status queries. Had the run sent one
    // query more, it would fail the exact path comparison.
    pathsAt100.insert(pathsAt100.end(), queriesAt100, "/api/ueparlo/status");

    return {
        {"NoNativeCulture",
         [](RunTest&, FakeEngine& e)
         {
             // Game keeps the default third argument and the other two change it. The expected
             // message names only [Menus], and no request is sent, because the run stops before
             // the upload.
             e.Localization.SetTargets({MakeTarget("Game", {"en", "de"}), MakeTarget("Menus", {"en"}, 1),
                                        MakeTarget("Hud", {"en"}, -1)});
         },
         {},
         {"You must set the native language before you can start the translation, please specify the native "
          "language for [Menus] first, usually English."},
         {},
         ERunEnd::NoNativeCulture},
        {"CheckUpdateHttpError",
         withUpdateCheck,
         {{500, "boom"}},
         {"CheckUpdate error! StatusCode:500. Message:boom"},
         {"/api/ue/checkupdate"},
         ERunEnd::CheckUpdateFailed},
        {"CheckUpdateNoReply",
         withUpdateCheck,
         {{0, "Connection refused"}},
         {"CheckUpdate error! StatusCode:0. Message:Connection refused"},
         {"/api/ue/checkupdate"},
         ERunEnd::NoReply},
        {"UpdateAccepted",
         [](RunTest& t, FakeEngine& e)
         {
             static_cast<RunEnds&>(t).Settings([](UparloSetting& s) { s.AutoCheckUpdate = true; });
             // Queued before the press. The update offer's dialog consumes this Yes, and the run
             // then ends with the offered address opened instead of going on to the upload.
             e.Dialogs.QueueAnswer(MessageAnswer::Yes);
         },
         {{200, Envelope(4, "Version 1.4 is out. Update now?", "https://service.test/update")}},
         {"Version 1.4 is out. Update now?"},
         {"/api/ue/checkupdate"},
         ERunEnd::UpdateAccepted,
         {"https://service.test/update"}},
        {"NoCultures",
         [](RunTest&, FakeEngine& e) { e.Localization.SetTargets({}); },
         {},
         {"No language information found, please run the [GatherText] command first!"},
         {},
         ERunEnd::NoCultures},
        {"MissingGatherKey",
         [](RunTest& t, FakeEngine&) {
             // The common section has SourcePath and ManifestName but no DestinationPath. Packing
             // reports that key and the run ends before any request is sent.
             static_cast<RunEnds&>(t).Gather(
                 "SourcePath=Content/Localization/Game\nManifestName=Game.manifest\n");
         },
         {},
         {"No destination path specified."},
         {},
         ERunEnd::PackingFailed},
        {"UploadHttpError",
         {},
         {{503, "busy"}},
         {"Upload error! StatusCode:503. Message:busy"},
         {"/api/ueparlo/upload"},
         ERunEnd::UploadFailed},
        {"UploadNoReply",
         {},
         {{0, "Operation timed out"}},
         {"Upload error! StatusCode:0. Message:Operation timed out"},
         {"/api/ueparlo/upload"},
         ERunEnd::NoReply},
        {"UploadStatus0",
         {},
         {{200, Envelope(0, "quota exceeded")}},
         {"Upload process error:quota exceeded"},
         {"/api/ueparlo/upload"},
         ERunEnd::UploadRejected},
        {"UploadQuestionYes",
         [](RunTest&, FakeEngine& e) { e.Dialogs.QueueAnswer(MessageAnswer::Yes); },
         {{200, Envelope(2, "Out of characters. Buy more?", "https://service.test/buy")}},
         {"Out of characters. Buy more?"},
         {"/api/ueparlo/upload"},
         ERunEnd::ServiceQuestion,
         {"https://service.test/buy"}},
        {"UploadQuestionNotWeb",
         [](RunTest&, FakeEngine& e) { e.Dialogs.QueueAnswer(MessageAnswer::Yes); },
         {{200, Envelope(3, "Log in?", "file:///etc/passwd")}},
         {"Log in?"},
         {"/api/ueparlo/upload"},
         ERunEnd::ServiceQuestion},
        {"StatusHttpError",
         {},
         {{200, kAcceptedUpload}, {500, "oops"}},
         {"Translation error StatusCode:500. Message:oops"},
         {"/api/ueparlo/upload", "/api/ueparlo/status"},
         ERunEnd::StatusFailed},
        {"StatusNoReply",
         {},
         {{200, kAcceptedUpload}, {0, "Connection reset by peer"}},
         {"Translation error StatusCode:0. Message:Connection reset by peer"},
         {"/api/ueparlo/upload", "/api/ueparlo/status"},
         ERunEnd::NoReply},
        {"StatusStatus0",
         {},
         {{200, kAcceptedUpload}, {200, StatusReply(10)}, {200, Envelope(0, "engine failed")}},
         {"Translation error:engine failed"},
         {"/api/ueparlo/upload", "/api/ueparlo/status", "/api/ueparlo/status"},
         ERunEnd::TranslationFailed},
        {"StatusQuestionNo",
         [](RunTest&, FakeEngine& e) { e.Dialogs.QueueAnswer(MessageAnswer::No); },
         {{200, kAcceptedUpload}, {200, Envelope(3, "Plan expired. Renew?", "https://service.test/renew")}},
         {"Plan expired. Renew?"},
         {"/api/ueparlo/upload", "/api/ueparlo/status"},
         ERunEnd::ServiceQuestion},
        {"ResultNotBase64",
         {},
         {{200, kAcceptedUpload}, {200, StatusReply(100, "%%not*base64%%", "done")}},
         {"Translation error: the translated files sent by the service are not valid Base64 text. No file of "
          "the "
          "project was changed."},
         {"/api/ueparlo/upload", "/api/ueparlo/status"},
         ERunEnd::ResultInvalid},
        {"ResultNotAnArchive",
         {},
         {{200, kAcceptedUpload}, {200, StatusReply(100, "aGVsbG8gd29ybGQ=", "done")}},
         {},
         {"/api/ueparlo/upload", "/api/ueparlo/status"},
         ERunEnd::ResultInvalid},
        {"ProgressWithoutResult",
         {},
         pollsAt100,
         {"No translated files received: the service has reported the translation as complete for 5 minutes "
          "without sending them. No file of the project was changed. Please try again later."},
         pathsAt100,
         ERunEnd::NoResult},
    };
}

// Every case runs the same steps: arrange, queue replies, press, drive to the end. It then checks
// the end reason, the dialogs, the requests, the opened addresses and that the project files are
// unchanged.
TEST_P(RunEnds, ShowsItsMessageAndEndsTheRun)
{
    const EndCase& c = GetParam();
    if (c.Arrange)
    {
        // Runs before the replies are queued and before the press, so settings and gather scripts
        // are on disk when the run reads them.
        c.Arrange(*this, engine);
    }
    for (const auto& [status, body] : c.Replies)
    {
        engine.Http.QueueReply(status, body);
    }
    // Snapshot taken before the press, so the later comparison proves the run left the manifest as
    // it found it, whatever the fixture put there.
    const std::string manifestBefore = LocalizationFile("Game/Game.manifest");

    Press();
    // The budget must cover the longest case, ProgressWithoutResult, which needs
    // kSecondsWithoutResult + 1 status queries (301 with the 300 seconds named above).
    DriveUntilEnded(400);

    // The global still holds the ended run, so its end reason can be read after the run is over.
    ASSERT_TRUE(GTranslationHelper);
    EXPECT_TRUE(Run().HasEnded());
    EXPECT_EQ(Run().GetEndReason(), c.End) << ToString(Run().GetEndReason());
    // The global running flag is cleared at every end, which is what lets a later press start a
    // fresh run.
    EXPECT_FALSE(GTranslationRunning);
    // Every progress dialog the run opened, including "Translating...", must be closed whatever
    // the end.
    EXPECT_EQ(engine.Dialogs.OpenProgressCount(), 0u);
    if (c.Messages.empty())
    {
        // A result that is no archive: one message naming the failure.
        ASSERT_EQ(engine.Dialogs.MessageTexts().size(), 1u);
        // ResultNotAnArchive: the reply is valid Base64 but not an archive. Only part of the
        // resulting text is fixed, so the check looks for this phrase in the single dialog.
        EXPECT_THAT(engine.Dialogs.MessageTexts()[0], HasSubstr("could not be applied"));
    }
    else
    {
        EXPECT_THAT(engine.Dialogs.MessageTexts(), ElementsAreArray(c.Messages));
    }
    EXPECT_THAT(RequestPaths(), ElementsAreArray(c.Paths));
    EXPECT_THAT(engine.Urls.OpenedUrls(), ElementsAreArray(c.OpenedUrls));
    // No end but success touches the project's localization files.
    EXPECT_EQ(LocalizationFile("Game/Game.manifest"), manifestBefore);
    // The starting content of the fixture's German archive; every end in this table must leave it
    // byte for byte.
    EXPECT_EQ(LocalizationFile("Game/de/Game.archive"), "{\"FormatVersion\": 2, \"de\": 0}");
    // The poller of the run (if any) returns once the run has ended.
    engine.Shutdown();
    // Shutdown lets a poller that is still sleeping return. Equal counts mean no task was left
    // running after the end.
    EXPECT_EQ(engine.Tasks.Started(), engine.Tasks.Finished());
}

// Uses the case name as the instance name. GoogleTest requires such names to be unique and made of
// letters, digits and underscores, which every Name in the table is.
INSTANTIATE_TEST_SUITE_P(EveryEnd, RunEnds, ::testing::ValuesIn(EndCases()),
                         [](const ::testing::TestParamInfo<EndCase>& test)
                         { return std::string(test.param.Name); });

TEST_F(RunTest, ProgressFallingBelowOneHundredStartsTheLimitWithoutAResultAnew)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    // 200 replies at 100 stay below the limit of queriesAt100, so the run must still be going when
    // the 90 arrives.
    for (int i = 0; i < 200; ++i)
    {
        engine.Http.QueueReply(200, StatusReply(100));
    }
    // A value below 100 clears the start of the limit; the next 100 starts it again from zero.
    engine.Http.QueueReply(200, StatusReply(90));
    const int queriesAt100 = static_cast<int>(parloHelper::kSecondsWithoutResult) + 1;
    // Five replies more than the new limit needs. Because the count below is exact, those five
    // must stay unused, which proves the run ended at the limit and not on an empty queue.
    for (int i = 0; i < queriesAt100 + 5; ++i)
    {
        engine.Http.QueueReply(200, StatusReply(100));
    }
    Press();
    // The run sends 1 + 200 + 1 + 301 requests (503 with the 300 seconds above), so the budget of
    // 400 used for the table would be too small.
    DriveUntilEnded(1000);

    EXPECT_EQ(Run().GetEndReason(), ERunEnd::NoResult);
    // 200 replies at 100, one at 90, then the full limit again.
    EXPECT_EQ(engine.Http.RequestCount(), 1u + 200u + 1u + static_cast<size_t>(queriesAt100));
}

TEST_F(RunTest, MissingGatherKeyUploadsNothingAndLogsTheKey)
{
    // DestinationPath is present here and SourcePath is missing, the reverse of the table case.
    // This checks that the dialog and the log name the missing key itself.
    WriteGatherScript("DestinationPath=x\nManifestName=Game.manifest\nArchiveName=Game.archive\n");
    Press();
    // Enough without the clock: packing fails on the main thread before any request or poller
    // exists.
    engine.MainThread.RunUntilIdle();
    EXPECT_THAT(engine.Dialogs.MessageTexts(), ElementsAre("No source path specified."));
    EXPECT_EQ(engine.Http.RequestCount(), 0u);
    EXPECT_FALSE(GTranslationRunning);
    EXPECT_TRUE(engine.Log->Contains("No source path specified."));
}

// ---- A whole run -------------------------------------------------------------------------------

TEST_F(RunTest, UnreadableUploadFileEndsTheRunWithoutSending)
{
    // Packing writes the upload file; the run then finds it gone when it reads it.
    engine.FileSystem.FailWhen(FileOp::Read, "parlo_upload_tmp.bin", ENOENT);
    Press();
    engine.MainThread.RunUntilIdle();
    EXPECT_EQ(engine.Http.RequestCount(), 0u);
    EXPECT_EQ(Run().GetEndReason(), ERunEnd::PackingFailed);
    ASSERT_EQ(engine.Dialogs.MessageTexts().size(), 1u);
    EXPECT_THAT(engine.Dialogs.MessageTexts()[0],
                HasSubstr("Upload error! The packed localization files could not be read from "));
    EXPECT_THAT(engine.Dialogs.MessageTexts()[0],
                HasSubstr("parlo_upload_tmp.bin: No such file or directory."));
    EXPECT_EQ(engine.Dialogs.OpenProgressCount(), 0u);
    EXPECT_FALSE(GTranslationRunning);
}

TEST_F(RunTest, ResultThatCannotBeSavedTouchesNothing)
{
    // The reply arrives and decodes, but saving it to the temp file fails with ENOSPC. The project
    // archive must stay as it was and nothing after the save may run.
    engine.FileSystem.FailWhen(FileOp::Write, "parlo_tmp_processed.bin", ENOSPC);
    // Compiling is switched on so that the empty list of commandlet calls below shows the run
    // stopped before that step, rather than that compiling was off.
    WriteSettings([](UparloSetting& s) { s.Auto_CompileText = true; });
    engine.Http.QueueReply(200, kAcceptedUpload);
    engine.Http.QueueReply(200,
                           StatusReply(100, ReturnedArchiveB64({{"Game/de/Game.archive", "new"}}), "done"));
    Press();
    DriveUntilEnded();

    EXPECT_EQ(Run().GetEndReason(), ERunEnd::ResultNotSaved);
    ASSERT_EQ(engine.Dialogs.MessageTexts().size(), 1u);
    EXPECT_THAT(engine.Dialogs.MessageTexts()[0], HasSubstr("could not be saved to "));
    EXPECT_THAT(
        engine.Dialogs.MessageTexts()[0],
        HasSubstr("parlo_tmp_processed.bin: No space left on device. No file of the project was changed."));
    EXPECT_EQ(LocalizationFile("Game/de/Game.archive"), "{\"FormatVersion\": 2, \"de\": 0}");
    EXPECT_TRUE(engine.Commandlets.Calls().empty()); // nothing to compile
    // No tab is invoked on this end; the completed run below invokes the OutputLog tab.
    EXPECT_TRUE(engine.Dialogs.InvokedTabs().empty());
}

TEST_F(RunTest, CompletedRunAppliesTheArchiveAndShowsTheServiceMessage)
{
    WriteSettings([](UparloSetting& s) { s.AutoCheckUpdate = true; });
    const std::string translated = "{\"FormatVersion\": 2, \"de\": \"uebersetzt\"}";
    // Replies are consumed in request order: update check, upload, then two status queries, the
    // second with the result.
    engine.Http.QueueReply(200, kNoUpdate);
    engine.Http.QueueReply(200, kAcceptedUpload);
    engine.Http.QueueReply(200, StatusReply(50));
    engine.Http.QueueReply(200, StatusReply(100, ReturnedArchiveB64({{"Game/de/Game.archive", translated}}),
                                            "Translated 120 characters."));

    Press();
    DriveUntilEnded();

    EXPECT_EQ(Run().GetEndReason(), ERunEnd::Completed);
    EXPECT_THAT(RequestPaths(), ElementsAre("/api/ue/checkupdate", "/api/ueparlo/upload",
                                            "/api/ueparlo/status", "/api/ueparlo/status"));
    EXPECT_THAT(engine.Dialogs.MessageTexts(), ElementsAre("Translated 120 characters."));
    EXPECT_THAT(engine.Dialogs.InvokedTabs(), ElementsAre("OutputLog"));
    EXPECT_EQ(LocalizationFile("Game/de/Game.archive"), translated);
    // The backup archive keeps the files as they were before the run.
    EXPECT_TRUE(Files::Exists(parloFileHelper::GetBackupArchivePath()));

    // Dialogs in order: update check, upload (full at once), translation; all closed at the end.
    const std::vector<RecordedProgress> dialogs = engine.Dialogs.ProgressDialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].DefaultMessage, "CheckUpdate...");
    // The update check's dialog gets no frames. The upload's dialog gets a single frame of 100,
    // the whole total at once.
    EXPECT_TRUE(dialogs[0].Frames.empty());
    EXPECT_EQ(dialogs[1].DefaultMessage, "Uploading...");
    ASSERT_EQ(dialogs[1].Frames.size(), 1u);
    EXPECT_EQ(dialogs[1].Frames[0].Amount, 100.0f);
    EXPECT_EQ(dialogs[2].DefaultMessage, "Translating...");
    for (const RecordedProgress& dialog : dialogs)
    {
        EXPECT_EQ(dialog.TotalWork, 100.0f);
        EXPECT_TRUE(dialog.bClosed);
        EXPECT_EQ(dialog.MessageNamespace, "parloHelper");
    }
    EXPECT_EQ(dialogs[0].MessageKey, "CheckUpdate");
    EXPECT_EQ(dialogs[1].MessageKey, "Uploading");
    EXPECT_EQ(dialogs[2].MessageKey, "Translating");

    // The run logs "Translation progress changes" once per reply (50, then 100), not once per
    // frame.
    EXPECT_THAT(HelperLog(), ElementsAre("Start Translate", "Native language:Game=en", "Start translation",
                                         "Upload completed", "Translation progress changes:50",
                                         "Translation progress changes:100"));
    // The upload carries the run's number, which completes the archive's password.
    const RecordedHttpRequest upload = engine.Http.Requests()[1];
    // The header is parsed as a decimal number; the test accepts any value from 0 to 32767.
    const int rnd = std::stoi(upload.Header("Rnd"));
    EXPECT_GE(rnd, 0);
    EXPECT_LE(rnd, 32767);
    EXPECT_FALSE(upload.Request.Body.empty());
    // The update check goes without a body; only the upload carries the packed files.
    EXPECT_TRUE(engine.Http.Requests()[0].Request.Body.empty());
    // The packed upload file is removed once the run has completed.
    EXPECT_FALSE(Files::Exists(parloFileHelper::GetUploadTempFilePath()));
    // Only the upload is sent at most once; the update check and the queries may be sent again.
    std::vector<bool> sendOnce;
    for (const RecordedHttpRequest& request : engine.Http.Requests())
    {
        sendOnce.push_back(request.Request.bSendOnce);
    }
    // Index 1 is the upload, the only request marked to be sent at most once.
    EXPECT_THAT(sendOnce, ElementsAre(false, true, false, false));
}

TEST_F(RunTest, FailedMembersAreNamedInTheLogAndTheFinalMessage)
{
    // That member cannot be written, the other one is.
    engine.FileSystem.FailWhen(FileOp::Write, "Game/fr/Game.archive", EACCES);
    engine.Http.QueueReply(200, kAcceptedUpload);
    engine.Http.QueueReply(200, StatusReply(100,
                                            ReturnedArchiveB64({{"Game/fr/Game.archive", "fr"},
                                                                {"Game/de/Game.archive", kEmptyArchive}}),
                                            "Done."));
    Press();
    DriveUntilEnded();

    EXPECT_EQ(Run().GetEndReason(), ERunEnd::CompletedWithFailures);
    ASSERT_EQ(engine.Dialogs.MessageTexts().size(), 1u);
    const std::string message = engine.Dialogs.MessageTexts()[0];
    EXPECT_THAT(message, HasSubstr("Done."));
    EXPECT_THAT(message, HasSubstr("Game/fr/Game.archive"));
    // The message lists only the members that failed; a member that was written is left out.
    EXPECT_THAT(message, ::testing::Not(HasSubstr("Game/de/Game.archive")));
    EXPECT_TRUE(engine.Log->Contains("Not updated: Game/fr/Game.archive"));
    // The log line adds the errno text in parentheses after the member path.
    EXPECT_TRUE(engine.Log->Contains("Not updated: Game/fr/Game.archive (Permission denied)"))
        << engine.Log->Text();
    EXPECT_EQ(LocalizationFile("Game/de/Game.archive"), kEmptyArchive);
}

TEST_F(RunTest, RejectedTranslationsAreNamedInTheLogAndCountedInTheFinalMessage)
{
    // "Ammo" drops the {Max} argument of its source, so it does not fit and is rejected. "Health"
    // has no arguments and is applied. That gives one rejected translation and one change with one
    // translated entry.
    const std::string returned =
        R"({"FormatVersion": 2, "Namespace": "", "Subnamespaces": [{"Namespace": "Hud", "Children": [)"
        R"({"Source": {"Text": "Ammo: {Current}/{Max}"}, "Translation": {"Text": "Munition: {Current}"}, "Key": "Ammo"},)"
        R"({"Source": {"Text": "Health"}, "Translation": {"Text": "Gesundheit"}, "Key": "Health"}]}]})";
    engine.Http.QueueReply(200, kAcceptedUpload);
    engine.Http.QueueReply(
        200, StatusReply(100, ReturnedArchiveB64({{"Game/de/Game.archive", returned}}), "Done."));
    Press();
    DriveUntilEnded();

    EXPECT_EQ(Run().GetEndReason(), ERunEnd::CompletedWithRejected);
    EXPECT_EQ(Run().GetRejectedCount(), 1u);
    ASSERT_EQ(Run().GetTranslationChanges().size(), 1u);
    EXPECT_EQ(Run().GetTranslationChanges()[0].Translated.size(), 1u);
    EXPECT_THAT(
        engine.Dialogs.MessageTexts(),
        ElementsAre("Done.\n\n1 translation was not applied because it does not fit its source text; the "
                    "project keeps what it had (CheckTranslations=False applies them all the same):\n"
                    "de, namespace \"Hud\", key \"Ammo\": the argument {Max} is missing"));
    EXPECT_TRUE(
        engine.Log->Contains("Translation not applied: namespace \"Hud\", key \"Ammo\", culture de (target "
                             "Game): the argument {Max} is missing; it stays untranslated"));
    // Written in the engine's form, UTF-16LE.
    const std::string written = LocalizationFile("Game/de/Game.archive");
    const std::string text = DecodeTextFile(std::vector<uint8_t>(written.begin(), written.end()));
    // The file starts with the UTF-16LE byte order mark FF FE, which DecodeTextFile uses to read
    // it back.
    EXPECT_EQ(written.substr(0, 2), "\xFF\xFE");
    EXPECT_THAT(text, HasSubstr("\"Gesundheit\""));
    // The rejected text is not written: the archive keeps what it had for "Ammo".
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Munition")));
}

TEST_F(RunTest, CompileTextRunsAfterApplyingAndBeforeTheFinalMessage)
{
    WriteSettings([](UparloSetting& s) { s.Auto_CompileText = true; });
    engine.Http.QueueReply(200, kAcceptedUpload);
    engine.Http.QueueReply(
        200, StatusReply(100, ReturnedArchiveB64({{"Game/de/Game.archive", kEmptyArchive}}), ""));
    // Any value but 0 works as a start. If the callback never ran, the 99 would fail the check
    // against 0 as well as the count of calls.
    size_t messagesWhenCompiling = 99;
    // Runs while the commandlet executes and records how many message dialogs exist at that
    // moment; 0 proves the final message comes after compiling.
    engine.Commandlets.SetOnExecute([&](const CommandletCall&)
                                    { messagesWhenCompiling = engine.Dialogs.MessageTexts().size(); });

    Press();
    DriveUntilEnded();

    ASSERT_EQ(engine.Commandlets.Calls().size(), 1u);
    // The compile script is named after the target, Game.
    EXPECT_THAT(engine.Commandlets.Calls()[0].ScriptPath, HasSubstr("Game_Compile.ini"));
    EXPECT_EQ(messagesWhenCompiling, 0u);
    // The final message is shown even when the service sent none.
    EXPECT_THAT(engine.Dialogs.MessageTexts(), ElementsAre(""));
    // That log line stays absent, so this run does not generate a word count report.
    EXPECT_FALSE(engine.Log->Contains("GenerateWordCountReport Start"));
}

TEST_F(RunTest, HostOverrideChangesTheUrlsWithoutWritingTheSetting)
{
    // Only the run's URLs change. The 503 ends the run at the upload, and the stored Host setting
    // keeps the test host.
    SetHostOverride("http://127.0.0.1:9");
    engine.Http.QueueReply(503, "no");
    Press();
    engine.MainThread.RunUntilIdle();
    ASSERT_EQ(engine.Http.RequestCount(), 1u);
    EXPECT_EQ(engine.Http.Requests()[0].Request.Url, "http://127.0.0.1:9/api/ueparlo/upload");
    EXPECT_EQ(UparloSetting::GetDefault().Host, kTestHost);
}

TEST_F(RunTest, EmptyHostSendsToTheBarePath)
{
    WriteSettings(
        [](UparloSetting& s)
        {
            // With Host empty, the path is used as the whole URL; the update check is on so that
            // it is the first and only request.
            s.Host = "";
            s.AutoCheckUpdate = true;
        });
    engine.Http.QueueReply(500, "");
    Press();
    engine.MainThread.RunUntilIdle();
    ASSERT_EQ(engine.Http.RequestCount(), 1u);
    EXPECT_EQ(engine.Http.Requests()[0].Request.Url, "/api/ue/checkupdate");
}

TEST_F(RunTest, UpdateCheckStatusOtherThanFourGoesOnWithoutAQuestion)
{
    // Each status runs a full press. The 503 then ends it at the upload, so each pass adds exactly
    // one message and no question.
    for (int status : {0, 1, 2, 3, 5})
    {
        SCOPED_TRACE(status);
        WriteSettings([](UparloSetting& s) { s.AutoCheckUpdate = true; });
        engine.Http.QueueReply(200, Envelope(status, "hello", "https://x.test"));
        engine.Http.QueueReply(503, "stop here");
        // Messages pile up across the passes, so each pass counts only what it added.
        const size_t before = engine.Dialogs.Messages().size();
        Press();
        engine.MainThread.RunUntilIdle();
        const std::vector<RecordedMessage> messages = engine.Dialogs.Messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back().Text, "Upload error! StatusCode:503. Message:stop here");
        EXPECT_FALSE(GTranslationRunning);
    }
    // Checked after all five passes: none of them opened the address in its reply.
    EXPECT_TRUE(engine.Urls.Calls().empty());
}

TEST_F(RunTest, UpdateOfferAnsweredNoGoesOn)
{
    WriteSettings([](UparloSetting& s) { s.AutoCheckUpdate = true; });
    // Consumed by the update offer; No lets the run go on to the upload, where the 503 stops it.
    engine.Dialogs.QueueAnswer(MessageAnswer::No);
    engine.Http.QueueReply(200, Envelope(4, "Update?", "https://x.test/u"));
    engine.Http.QueueReply(503, "stop here");
    Press();
    engine.MainThread.RunUntilIdle();
    EXPECT_THAT(RequestPaths(), ElementsAre("/api/ue/checkupdate", "/api/ueparlo/upload"));
    EXPECT_TRUE(engine.Urls.Calls().empty());
}

// ---- A second press ----------------------------------------------------------------------------

TEST_F(RunTest, SecondPressDuringARunChangesNothing)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    Press();
    // Only the upload has a reply queued. The first status query stays pending, which keeps the
    // run and its progress dialog open.
    PumpUntilRequests(2); // upload, first status query (left unanswered)
    const parloHelper* first = GTranslationHelper.get();

    Press();
    engine.MainThread.RunUntilIdle();

    EXPECT_THAT(engine.Dialogs.MessageTexts(), ElementsAre("Translation is running!"));
    // The second press shows "Translation is running!" and keeps the first run object; it starts
    // no run and sends no request.
    EXPECT_EQ(GTranslationHelper.get(), first);
    EXPECT_TRUE(GTranslationRunning);
    EXPECT_EQ(engine.Http.RequestCount(), 2u);
    EXPECT_EQ(engine.Dialogs.OpenProgressCount(), 1u); // "Translating..." still open
}

TEST_F(RunTest, PressAfterAnEndStartsAFreshRun)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    engine.Http.QueueReply(200, StatusReply(40));
    // Status 0 ends the run as TranslationFailed. The 40 from the reply before stays in Progress.
    engine.Http.QueueReply(200, Envelope(0, "failed"));
    Press();
    DriveUntilEnded();
    const std::shared_ptr<parloHelper> first = GTranslationHelper;
    EXPECT_EQ(first->Progress, 40.0);

    engine.Http.QueueReply(503, "busy");
    Press();
    engine.MainThread.RunUntilIdle();
    // A new run object with its progress values at zero, not the ended run reset. The old object
    // keeps its 40.
    EXPECT_NE(GTranslationHelper, first);
    EXPECT_EQ(GTranslationHelper->Progress, 0.0);
    EXPECT_EQ(GTranslationHelper->LastProgress, 0.0);
    EXPECT_EQ(GTranslationHelper->GetEndReason(), ERunEnd::UploadFailed);
}

TEST_F(RunTest, WithAutoCheckUpdateOffTheUploadLeavesBeforeThePressReturns)
{
    // Nothing is pumped after the press. With no update check, the upload request and its dialog
    // exist as soon as Press returns.
    Press();
    EXPECT_THAT(RequestPaths(), ElementsAre("/api/ueparlo/upload"));
    const std::vector<RecordedProgress> dialogs = engine.Dialogs.ProgressDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].DefaultMessage, "Uploading...");
}

// ---- The poller --------------------------------------------------------------------------------

TEST_F(RunTest, PollerSendsOneQueryPerSecondAndWaitsForEachReply)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    Press();
    // WaitForSleep's argument follows the poller's sleeps: one after the first query. The fake
    // clock has not moved, so the query left at time 0.
    PumpUntilRequests(2); // the first query leaves at once
    WaitForSleep(1);
    EXPECT_EQ(engine.Clock.Now(), 0.0);

    // An answer at once: the next query goes out one second later, not before.
    ASSERT_TRUE(engine.Http.CompleteNext(200, StatusReply(10)));
    engine.MainThread.RunUntilIdle();
    // An answer alone sends no query; the poller waits out its second first.
    EXPECT_EQ(engine.Http.RequestCount(), 2u);
    engine.Clock.Advance(1.0);
    PumpUntilRequests(3);
    WaitForSleep(2);

    // No answer for three seconds: no query meanwhile.
    for (size_t second = 0; second < 3; ++second)
    {
        engine.Clock.Advance(1.0);
        WaitForSleep(3 + second);
        engine.MainThread.RunUntilIdle();
        EXPECT_EQ(engine.Http.RequestCount(), 3u);
    }
    // The answer arrives between two steps; the next query leaves at the following step.
    ASSERT_TRUE(engine.Http.CompleteNext(200, StatusReply(20)));
    engine.MainThread.RunUntilIdle();
    EXPECT_EQ(engine.Http.RequestCount(), 3u);
    engine.Clock.Advance(1.0);
    PumpUntilRequests(4);
    // One step after the first answer, three without one, one after the second answer: 5 seconds
    // in all.
    EXPECT_EQ(engine.Clock.Now(), 5.0);

    // Each wait, with or without a pending reply, is one second.
    for (double seconds : engine.Clock.SleepCalls())
    {
        EXPECT_EQ(seconds, 1.0);
    }
    // The upload left from the main thread, every query from the poller's thread.
    const std::vector<RecordedHttpRequest> requests = engine.Http.Requests();
    // The upload is sent during Press on the test's thread. Every status query comes from the
    // poller's own thread.
    EXPECT_EQ(requests[0].Thread, std::this_thread::get_id());
    for (size_t i = 1; i < requests.size(); ++i)
    {
        EXPECT_NE(requests[i].Thread, std::this_thread::get_id());
    }
}

TEST_F(RunTest, StatusBodyIsTheSameInEveryQuery)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    for (double progress : {5.0, 30.0, 60.0, 90.0})
    {
        // Each reply changes progress and message. The test checks that the bodies sent stay the
        // same regardless.
        engine.Http.QueueReply(200, StatusReply(progress, "", "progress " + std::to_string(progress)));
    }
    engine.Http.QueueReply(200, Envelope(0, "stop"));
    Press();
    DriveUntilEnded();

    std::vector<std::string> bodies;
    for (const RecordedHttpRequest& request : engine.Http.Requests())
    {
        if (PathOf(request) == "/api/ueparlo/status")
        {
            bodies.push_back(request.BodyText());
        }
    }
    ASSERT_EQ(bodies.size(), 5u);
    // All five bodies equal the first, so none took a value from a status reply.
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), bodies.front()), 5);
    // The record of the upload reply, as the service sent it.
    EXPECT_THAT(bodies.front(), HasSubstr("\"taskidList\""));
    EXPECT_THAT(bodies.front(), HasSubstr("\"userId\": 5"));
    EXPECT_THAT(bodies.front(), HasSubstr("\"result_msg\": \"queued\""));
}

TEST_F(RunTest, ProgressFramesFollowThePercentage)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    engine.Http.QueueReply(200, StatusReply(10));
    engine.Http.QueueReply(200, StatusReply(40));
    engine.Http.QueueReply(200, StatusReply(40));
    engine.Http.QueueReply(
        200, StatusReply(100, ReturnedArchiveB64({{"Game/de/Game.archive", kEmptyArchive}}), "ok"));
    Press();
    DriveUntilEnded();

    EXPECT_EQ(Run().GetEndReason(), ERunEnd::Completed);
    const std::vector<RecordedProgress> dialogs = engine.Dialogs.ProgressDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    std::vector<float> frames;
    for (const RecordedFrame& frame : dialogs[1].Frames)
    {
        frames.push_back(frame.Amount);
    }
    // Frames are increments from the last value: 10, 40 - 10 = 30, 40 - 40 = 0 and 100 - 40 = 60.
    // The log below still names the absolute values.
    EXPECT_THAT(frames, ElementsAre(10.0f, 30.0f, 0.0f, 60.0f));
    std::vector<std::string> progressLines;
    for (const std::string& line : HelperLog())
    {
        // rfind with start 0 only matches at the start, so this tests for the prefix.
        if (line.rfind("Translation progress changes:", 0) == 0)
        {
            progressLines.push_back(line);
        }
    }
    EXPECT_THAT(progressLines,
                ElementsAre("Translation progress changes:10", "Translation progress changes:40",
                            "Translation progress changes:40", "Translation progress changes:100"));
}

TEST_F(RunTest, ProgressIsLoggedRoundedAndMayFall)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    for (double progress : {0.4, 37.6, 70.0, 60.0})
    {
        engine.Http.QueueReply(200, StatusReply(progress));
    }
    engine.Http.QueueReply(200, Envelope(0, "stop"));
    Press();
    DriveUntilEnded();

    // Logged as rounded whole numbers: 0.4 gives 0 and 37.6 gives 38.
    EXPECT_TRUE(engine.Log->Contains("Translation progress changes:0"));
    EXPECT_TRUE(engine.Log->Contains("Translation progress changes:38"));
    const std::vector<RecordedFrame> frames = engine.Dialogs.ProgressDialogs()[1].Frames;
    ASSERT_EQ(frames.size(), 4u);
    // The fourth frame is the increment 60 - 70 = -10. A falling value is passed on as a negative
    // step, not dropped.
    EXPECT_FLOAT_EQ(frames[3].Amount, -10.0f);
}

TEST_F(RunTest, PollerOfAnEndedRunStaysSilentWhenANewRunHasStarted)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    Press();
    PumpUntilRequests(2);
    // The first run's poller has sent its query and sleeps its second.
    WaitForSleep(1);
    // Ends the first run while its poller sleeps its first second.
    ASSERT_TRUE(engine.Http.CompleteNext(200, Envelope(0, "cancelled at the service")));
    engine.MainThread.RunUntilIdle();
    ASSERT_FALSE(GTranslationRunning);

    // A new run starts within the same second and waits for its upload reply.
    Press();
    ASSERT_TRUE(GTranslationRunning);
    // The first upload, the first run's query and the second run's upload. The last stays pending
    // because no reply was queued for it.
    ASSERT_EQ(engine.Http.RequestCount(), 3u);

    // The old poller wakes: it must see its own run's end, not the new run's running flag.
    engine.Clock.Advance(1.0);
    // After one step the old poller wakes and must return. Exactly one finished task means it
    // ended without sending a query for the new run.
    engine.Tasks.JoinAll();
    EXPECT_EQ(engine.Tasks.Finished(), 1u);
    engine.Clock.Advance(5.0);
    engine.MainThread.RunUntilIdle();
    // Five more seconds bring no request. The new run's poller has not started, since its upload
    // has no reply.
    EXPECT_EQ(engine.Http.RequestCount(), 3u);
    EXPECT_EQ(PathOf(engine.Http.Requests()[2]), "/api/ueparlo/upload");
}

TEST_F(RunTest, RunObjectOutlivesItsPoller)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    Press();
    PumpUntilRequests(2);
    WaitForSleep(1);
    // A weak pointer watches the run's lifetime without keeping it alive.
    std::weak_ptr<parloHelper> run = GTranslationHelper;
    ASSERT_TRUE(engine.Http.CompleteNext(200, Envelope(0, "stop")));
    engine.MainThread.RunUntilIdle();
    // The run has ended and nothing but its poller references it now.
    GTranslationHelper.reset();
    // The global is reset, yet the run lives on: the sleeping poller still holds it.
    EXPECT_FALSE(run.expired());
    engine.Clock.Advance(1.0);
    engine.Tasks.JoinAll();
    // Once the poller returns, its reference is released and the run object is destroyed.
    EXPECT_TRUE(run.expired());
}

TEST_F(RunTest, LateReplyOfAnEndedRunIsIgnored)
{
    engine.Http.QueueReply(200, kAcceptedUpload);
    Press();
    PumpUntilRequests(2);
    const std::shared_ptr<parloHelper> run = GTranslationHelper;
    // The run is ended from outside while its first query is still pending.
    run->EndRun(ERunEnd::Running);
    // A 500 on a running run would show a "Translation error" dialog, as in StatusHttpError. After
    // the end, the reply must be dropped without any dialog.
    ASSERT_TRUE(engine.Http.CompleteNext(500, "late"));
    engine.MainThread.RunUntilIdle();
    EXPECT_TRUE(engine.Dialogs.MessageTexts().empty());
}

} // namespace
} // namespace parlo::testing
