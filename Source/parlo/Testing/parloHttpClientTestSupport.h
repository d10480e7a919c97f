#pragma once

// Shared set-up for the request client's tests: a fake engine with the API key variable cleared for
// the test's length (so that the key comes from the settings), a way to save a setting, and an owner
// that records the replies its bound handler saw.

#include "parloHttpClient.h"
#include "parloSetting.h"

#include "EngineLayer/Testing/FakeEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace parlo::testing
{

// The owner a client's reply handler is bound to.
struct ReplyCounter
{
    parloHttpClient* client = nullptr;
    std::vector<int32_t> seen;
    void OnReply() { seen.push_back(client->LastResponse ? client->LastResponse->StatusCode : -1); }
    void OnOtherReply() { seen.push_back(-100); }
};

class HttpClientTest : public ::testing::Test
{
protected:
    HttpClientTest()
    {
        if (const char* old = std::getenv("PARLO_API_KEY"))
        {
            savedKey_ = old;
        }
#ifdef _WIN32
        _putenv_s("PARLO_API_KEY", ""); // an empty value removes the variable
#else
        unsetenv("PARLO_API_KEY");
#endif
    }
    ~HttpClientTest() override
    {
        if (savedKey_)
        {
#ifdef _WIN32
            _putenv_s("PARLO_API_KEY", savedKey_->c_str());
#else
            setenv("PARLO_API_KEY", savedKey_->c_str(), 1);
#endif
        }
    }

    void SaveSetting(const char* name, const char* value)
    {
        const parlo::Status saved = FparloSettingsPage().SetValueText(name, value);
        ASSERT_TRUE(saved.ok()) << saved.ToString();
    }

    std::optional<std::string> savedKey_;
    FakeEngine engine;
};

} // namespace parlo::testing
