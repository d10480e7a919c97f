#pragma once

// Shared set-up for the tests of the translation run: a fake engine with a project that has one
// Game target ("Game", cultures en and de, with its gather script and files), settings written to
// the project's configuration, scripted replies, and a driver that pumps the main thread and steps
// the clock until the run has ended.

#include "parlo.h"
#include "parloFileHelper.h"
#include "parloHelper.h"
#include "parloSetting.h"

#include "EngineLayer/Testing/FakeEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace parlo::testing
{

inline constexpr const char* kTestHost = "http://service.test";
inline constexpr const char* kAcceptedUpload =
    R"({"Status":1,"Msg":"accepted","Content":{"TaskidList":[7,8],"CharCount":120,"UserID":5,"CompletedCharCount":0,)"
    R"("UsedCharCount":9,"UserTransLimit_LastCharCount":1000,"result_msg":"queued","CompletionProgress":0}})";

// A status reply with this progress (and the translated archive when `fileB64` is not empty).
std::string StatusReply(double progress, const std::string& fileB64 = "", const std::string& resultMsg = "");
// A service envelope with only Status, Msg and (optionally) the web address of a question.
std::string Envelope(int status, const std::string& msg, const std::string& address = "");
// The returned archive as the service sends it: a ZIP archive of these members (name, content),
// each byte increased by 67, in Base64.
std::string ReturnedArchiveB64(const std::vector<std::pair<std::string, std::string>>& members);
// The path part of a recorded request's URL after the test host.
std::string PathOf(const RecordedHttpRequest& request);

class RunTest : public ::testing::Test
{
protected:
    RunTest();
    void TearDown() override;

    // Writes the settings (starting from the defaults): Host is kTestHost, the automatic steps are
    // off unless a test switches them on.
    void WriteSettings(const std::function<void(UparloSetting&)>& change = {});
    // The Game target's gather script with these CommonSettings lines.
    void WriteGatherScript(const std::string& commonSettings);
    std::string LocalizationFile(const std::string& relative) const;

    void Press();
    // Pumps the main thread and steps the clock by one second whenever the poller sleeps with
    // nothing else to do, until the run has ended (or `maxSteps` clock steps have passed).
    void DriveUntilEnded(int maxSteps = 200);
    // Pumps until the request count reaches `count` (real-time guard of a few seconds).
    void PumpUntilRequests(size_t count);
    // Waits until the poller is inside its `count`-th clock sleep.
    void WaitForSleep(size_t count);
    std::vector<std::string> RequestPaths() const;
    std::vector<std::string> HelperLog();
    parloHelper& Run() { return *GTranslationHelper; }

    FakeEngine engine;
    FparloModule module;
};

} // namespace parlo::testing
