// The shared set-up of the translation-run tests (see parloRunTestSupport.h).

#include "parloRunTestSupport.h"

#include "EngineLayer/Core/Base64.h"
#include "EngineLayer/Core/Files.h"
#include "ZipArchive/Zip.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace parlo::testing
{

// Builds a successful status reply by joining strings. The progress is printed with %.17g so that
// the double reads back unchanged: 0.5 becomes 0.5 and 0.1 becomes 0.10000000000000001. fileB64
// and resultMsg are inserted as given.
std::string StatusReply(double progress, const std::string& fileB64, const std::string& resultMsg)
{
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", progress);
    return std::string(R"({"Status":1,"Msg":"","Content":{"CompletionProgress":)") + number +
           R"(,"file_b64":")" + fileB64 + R"(","result_msg":")" + resultMsg + R"("}})";
}

// The address goes into Content.result_errormsg; with the default empty address that field is an
// empty string.
std::string Envelope(int status, const std::string& msg, const std::string& address)
{
    return R"({"Status":)" + std::to_string(status) + R"(,"Msg":")" + msg +
           R"(","Content":{"result_errormsg":")" + address + R"("}})";
}

std::string ReturnedArchiveB64(const std::vector<std::pair<std::string, std::string>>& members)
{
    ZipHandle* zip = ZipCreateArchive(nullptr, 1 << 20, ZipLocation::Memory, nullptr);
    EXPECT_NE(zip, nullptr);
    for (const auto& [name, content] : members)
    {
        // Each name is widened one byte per character into the UTF-16 form that the writer takes.
        const std::u16string wideName(name.begin(), name.end());
        EXPECT_EQ(
            ZipAddFromMemory(zip, wideName.c_str(), content.data(), static_cast<uint32_t>(content.size())),
            ZipOk);
    }
    void* block = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(ZipGetArchiveBytes(zip, &block, &length), ZipOk);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
    // The bytes are copied out of block before ZipCloseWriter is called, and block is not used
    // after that.
    ZipCloseWriter(zip);
    for (uint8_t& b : bytes)
    {
        // Each byte is raised by 67 and wraps modulo 256 through the uint8_t cast: 0x50 becomes
        // 0x93, and 240 becomes 51.
        b = static_cast<uint8_t>(b + 67);
    }
    return Base64Encode(bytes);
}

std::string PathOf(const RecordedHttpRequest& request)
{
    const std::string& url = request.Request.Url;
    return url.rfind(kTestHost, 0) == 0 ? url.substr(std::strlen(kTestHost)) : url;
}

RunTest::RunTest()
{
    // The target is added first, because WriteGatherScript looks up the gather path from the first
    // game target.
    engine.Localization.AddTarget(MakeTarget("Game", {"en", "de"}));
    WriteSettings();
    WriteGatherScript("SourcePath=Content/Localization/Game\nDestinationPath=Content/Localization/Game\n"
                      "ManifestName=Game.manifest\nArchiveName=Game.archive\n");
    engine.Project.Write("Content/Localization/Game/Game.manifest", "{\"FormatVersion\": 1}");
    engine.Project.Write("Content/Localization/Game/en/Game.archive", "{\"FormatVersion\": 2, \"en\": 1}");
    engine.Project.Write("Content/Localization/Game/de/Game.archive", "{\"FormatVersion\": 2, \"de\": 0}");
}

void RunTest::TearDown()
{
    // A run that a test left active is ended so that its poller returns before the fakes go away.
    if (GTranslationHelper && !GTranslationHelper->HasEnded())
    {
        GTranslationHelper->EndRun(ERunEnd::Running);
    }
    engine.Shutdown();
    GTranslationHelper.reset();
    GTranslationRunning = false;
    // The host override is cleared, so one that a test set does not carry over into the next test.
    SetHostOverride(std::nullopt);
}

// Starts from the defaults, then sets the fixed test values, then applies the caller's change, so
// a test can override any of them, Host included. A failed save fails the test and returns from
// this function only.
void RunTest::WriteSettings(const std::function<void(UparloSetting&)>& change)
{
    UparloSetting setting;
    setting.Host = kTestHost;
    setting.AutoCheckUpdate = false;
    setting.Auto_GatherText = false;
    setting.Auto_CompileText = false;
    setting.Auto_GenerateWordCountReport = false;
    if (change)
    {
        change(setting);
    }
    const parlo::Status saved = setting.SaveConfig();
    ASSERT_TRUE(saved.ok()) << saved.ToString();
}

void RunTest::WriteGatherScript(const std::string& commonSettings)
{
    // The script is written where the file helper places the first game target's gather config,
    // with a [CommonSettings] header added in front.
    const std::string path =
        parloFileHelper::GetGatherConfigPath(engine.Localization.GetGameTargetSet().front());
    ASSERT_TRUE(Files::SaveText(path, "[CommonSettings]\n" + commonSettings));
}

std::string RunTest::LocalizationFile(const std::string& relative) const
{
    return engine.Project.Read("Content/Localization/" + relative);
}

void RunTest::Press()
{
    module.StartTranslationClicked();
}

void RunTest::DriveUntilEnded(int maxSteps)
{
    int steps = 0;
    // Remembers the sleep count at the last step. The clock then moves once per new sleep and not
    // again while the same sleep has not yet returned.
    size_t sleepCallsAtLastStep = 0;
    // A wall-clock guard of 20 seconds, separate from the fake clock that Advance moves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        engine.MainThread.RunUntilIdle();
        if (!GTranslationHelper || GTranslationHelper->HasEnded())
        {
            return;
        }
        // Replies are posted before the poller goes back to sleep, so a poller inside a sleep it
        // has not been woken from yet, with an empty queue, means that only time can move the run
        // on.
        const size_t sleepCalls = engine.Clock.SleepCalls().size();
        if (engine.Clock.Sleepers() > 0 && engine.MainThread.Pending() == 0 &&
            sleepCalls != sleepCallsAtLastStep)
        {
            if (++steps > maxSteps)
            {
                // After maxSteps clock steps the function returns without failing, so the run may
                // still be active for the test to inspect.
                return;
            }
            sleepCallsAtLastStep = sleepCalls;
            engine.Clock.Advance(1.0);
        }
        else
        {
            // Otherwise it waits briefly for work to be posted to the main thread, then checks
            // again.
            engine.MainThread.WaitForWork(0.01);
        }
    }
    // Reached only when the wall-clock deadline passes before the run ends.
    ADD_FAILURE() << "the run did not end in time";
}

void RunTest::PumpUntilRequests(size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops as soon as the count is reached, so a count of 0 returns at once; a timeout is
    // reported by the ASSERT that follows.
    while (engine.Http.RequestCount() < count && std::chrono::steady_clock::now() < deadline)
    {
        engine.MainThread.RunUntilIdle();
        engine.Http.WaitForRequests(count, 0.01);
    }
    ASSERT_GE(engine.Http.RequestCount(), count);
}

std::vector<std::string> RunTest::RequestPaths() const
{
    std::vector<std::string> paths;
    for (const RecordedHttpRequest& request : engine.Http.Requests())
    {
        paths.push_back(PathOf(request));
    }
    return paths;
}

std::vector<std::string> RunTest::HelperLog()
{
    return engine.Log->Messages("parloHelperLog");
}

void RunTest::WaitForSleep(size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Needs both conditions: the count-th sleep must be recorded and a sleeper must be inside a
    // sleep now, so a sleep that has already returned does not count. It polls with real 1 ms
    // sleeps and does not pump the main thread.
    while (!(engine.Clock.SleepCalls().size() >= count && engine.Clock.Sleepers() >= 1))
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the poller never reached sleep " << count;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace parlo::testing
