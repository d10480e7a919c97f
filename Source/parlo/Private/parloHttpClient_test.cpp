/*
 * Exercises parloHttpClient against the HttpClientTest fixture's engine. Its HTTP module records
 * each request and completes or fails it on demand. Its main thread runs delivered replies only
 * when RunUntilIdle is called. The tests check the exact header list and body, and that settings
 * are read for each request. They also check how bSendOnce is carried into requests and how
 * replies reach the bound handler. Finally they check that a destroyed client drops a late reply
 * and that the API key never reaches the log.
 */
#include "parloHttpClient.h"

#include "EngineLayer/Core/Base64.h"
#include "parloHttpClientTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using parlo::testing::HttpClientTest;
using parlo::testing::MakeTarget;
using parlo::testing::ReplyCounter;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A decode failure is reported as a test failure and yields an empty string, so the comparison
// that follows fails as well.
std::string DecodeBase64Text(const std::string& text)
{
    const std::optional<std::vector<uint8_t>> bytes = parlo::Base64Decode(text);
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST_F(HttpClientTest, UploadSendsTheFourteenHeadersInOrderAndTheBodyUnchanged)
{
    engine.Localization.AddTarget(MakeTarget("Game", {"en", "de", "ru"}, 0));
    // Both targets end up with en as their native culture, as the expected NativeLang text shows,
    // listed in the order they were added.
    engine.Localization.AddTarget(MakeTarget("Menus", {"fr", "en"}, 1));
    engine.Project.Write("Config/DefaultGame.ini", "[/Script/EngineSettings.GeneralProjectSettings]\r\n"
                                                   "ProjectID=D0B3A5E64A1B2C3D4E5F60718293A4B5\r\n"
                                                   "ProjectName=Sample\r\n");
    SaveSetting("API_KEY", "sub-key-42");
    SaveSetting("TranslateAll", "True");
    // DeepL is value 3 of ETranslatorType, hence TranslatorType "3" below; the saved "True" is
    // sent as lower-case "true".
    SaveSetting("TranslatorProvider", "DeepL");

    parloHttpClient client;
    // Bytes such as 0x00 and 0xFF check that the body is passed through as raw bytes, not treated
    // as text.
    const std::vector<uint8_t> body = {0x00, 0x21, 0xFF, 0x7F, 0x0A};
    client.PostContent("https://service.example/api/ueparlo/upload", body, 31337);

    ASSERT_EQ(engine.Http.RequestCount(), 1u);
    const parlo::HttpRequest request = engine.Http.Requests()[0].Request;
    EXPECT_EQ(request.Url, "https://service.example/api/ueparlo/upload");
    EXPECT_EQ(request.Verb, "POST");
    EXPECT_EQ(request.Body, body);

    const std::string nativeLang =
        parlo::Base64Encode(std::string("{\r\n\t\"Game\": \"en\",\r\n\t\"Menus\": \"en\"\r\n}"));
    // ProjectFilePath carries the full path of the project file, Base64-encoded.
    const std::string projectFile = parlo::Base64Encode(engine.Project.File("SampleGame.uproject"));
    const Headers expected = {
        {"User-Agent", "ue parlo"},
        {"Content-Type", "application/json; charset=UTF-8"},
        {"Accepts", "application/json; charset=UTF-8"},
        {"Authorization", "sub-key-42"},
        {"TranslateAll", "true"},
        {"ProjectFilePath", projectFile},
        {"ProjectID", "D0B3A5E64A1B2C3D4E5F60718293A4B5"},
        {"NativeLang", nativeLang},
        {"Version", "1.3"},
        {"Rnd", "31337"},
        {"TranslatorType", "3"},
        {"ENGINE_MAJOR_VERSION", "4"},
        {"ENGINE_MINOR_VERSION", "26"},
        {"ENGINE_PATCH_VERSION", "2"},
    };
    EXPECT_EQ(request.Headers, expected);
    EXPECT_EQ(DecodeBase64Text(engine.Http.Requests()[0].Header("NativeLang")),
              "{\r\n\t\"Game\": \"en\",\r\n\t\"Menus\": \"en\"\r\n}");
}

TEST_F(HttpClientTest, ABareProjectSendsEmptyIdentityAndAnEmptyObjectOfNativeCultures)
{
    parloHttpClient client;
    // With no targets, no DefaultGame.ini and no saved settings, all fourteen headers are still
    // sent, with empty or default values.
    client.PostString("/api/ue/checkupdate", "");

    ASSERT_EQ(engine.Http.RequestCount(), 1u);
    const parlo::testing::RecordedHttpRequest sent = engine.Http.Requests()[0];
    EXPECT_EQ(sent.Request.Url, "/api/ue/checkupdate");
    EXPECT_TRUE(sent.Request.Body.empty());
    EXPECT_EQ(sent.Request.Headers.size(), 14u);
    EXPECT_EQ(sent.Header("Authorization"), "");
    EXPECT_EQ(sent.Header("TranslateAll"), "false");
    EXPECT_EQ(sent.Header("ProjectID"), "");
    EXPECT_EQ(sent.Header("Rnd"), "0");
    EXPECT_EQ(sent.Header("TranslatorType"), "0");
    // No targets give the empty pretty-printed object {CR LF}, not an empty string.
    EXPECT_EQ(DecodeBase64Text(sent.Header("NativeLang")), "{\r\n}");
}

TEST_F(HttpClientTest, StatusBodyIsSentAsUtf8AndSettingsAreReadForEveryRequest)
{
    parloHttpClient client;
    // This request is posted before the settings are saved, so it carries the defaults while the
    // later ones carry the new values.
    client.PostString("/api/ueparlo/status", "{\"text\": \"\xC3\xBC\"}");
    SaveSetting("TranslateAll", "True");
    // AWS is value 4 of ETranslatorType.
    SaveSetting("TranslatorProvider", "AWS");
    SaveSetting("API_KEY", "changed-key");
    client.PostString("/api/ueparlo/status", "{}");
    // A negative Rnd is sent with its sign.
    client.PostContent("/u", {}, -17);

    ASSERT_EQ(engine.Http.RequestCount(), 3u);
    const auto requests = engine.Http.Requests();
    EXPECT_EQ(requests[0].BodyText(), "{\"text\": \"\xC3\xBC\"}");
    EXPECT_EQ(requests[0].Header("TranslateAll"), "false");
    EXPECT_EQ(requests[0].Header("TranslatorType"), "0");
    EXPECT_EQ(requests[0].Header("Authorization"), "");
    EXPECT_EQ(requests[1].Header("TranslateAll"), "true");
    EXPECT_EQ(requests[1].Header("TranslatorType"), "4");
    EXPECT_EQ(requests[1].Header("Authorization"), "changed-key");
    EXPECT_EQ(requests[2].Header("Rnd"), "-17");
    for (const auto& sent : requests)
    {
        EXPECT_FALSE(sent.Request.bSendOnce); // unless the owner asks for it
    }
    // Only requests posted after this line carry the flag, because it is copied into each request
    // when posted.
    client.bSendOnce = true;
    client.PostContent("/u", {}, 5);
    EXPECT_TRUE(engine.Http.Requests()[3].Request.bSendOnce);
}

TEST_F(HttpClientTest, RepliesAreKeptAndHandedToTheBoundHandlerOnTheMainThread)
{
    parloHttpClient client;
    ReplyCounter owner{&client, {}};
    client.PostString("/a", "");
    // Binding after posting is enough, because the handler is looked up only when the reply is run
    // on the main thread.
    client.OnResponse.BindRaw(&owner, &ReplyCounter::OnReply);
    EXPECT_EQ(client.OnResponse.GetOwner(), &owner);
    EXPECT_EQ(client.LastResponse, nullptr);

    ASSERT_TRUE(engine.Http.CompleteNext(200, "{\"Status\":1}"));
    // CompleteNext only queues the reply; nothing reaches the client until the main thread runs.
    EXPECT_TRUE(owner.seen.empty()) << "delivered before the main thread ran";
    engine.MainThread.RunUntilIdle();
    ASSERT_EQ(owner.seen, (std::vector<int32_t>{200}));
    EXPECT_EQ(client.LastResponse->Content, "{\"Status\":1}");

    // A second reply replaces the first; a transport failure comes through as status 0.
    client.PostString("/a", "");
    // A transport failure arrives as status 0 with the error text as Content.
    ASSERT_TRUE(engine.Http.FailNext("Connection refused"));
    engine.MainThread.RunUntilIdle();
    EXPECT_EQ(owner.seen, (std::vector<int32_t>{200, 0}));
    EXPECT_EQ(client.LastResponse->StatusCode, 0);
    EXPECT_EQ(client.LastResponse->Content, "Connection refused");

    // Binding again replaces the handler.
    client.OnResponse.BindRaw(&owner, &ReplyCounter::OnOtherReply);
    client.PostString("/a", "");
    ASSERT_TRUE(engine.Http.CompleteNext(500, "oops"));
    engine.MainThread.RunUntilIdle();
    // The third entry is not the status 500, so OnOtherReply recorded it: the second binding
    // replaced OnReply instead of adding to it.
    EXPECT_EQ(owner.seen, (std::vector<int32_t>{200, 0, -100}));
    EXPECT_EQ(client.LastResponse->StatusCode, 500);
}

TEST_F(HttpClientTest, AnUnboundClientKeepsTheReplyAndADestroyedClientDropsIt)
{
    ReplyCounter owner;
    {
        parloHttpClient client;
        owner.client = &client;
        // A null owner leaves the delegate unbound, yet the next reply is still stored in
        // LastResponse.
        client.OnResponse.BindRaw<ReplyCounter>(nullptr, &ReplyCounter::OnReply);
        EXPECT_FALSE(client.OnResponse.IsBound());
        client.PostString("/a", "");
        ASSERT_TRUE(engine.Http.CompleteNext(200, "kept"));
        engine.MainThread.RunUntilIdle();
        ASSERT_NE(client.LastResponse, nullptr);
        EXPECT_EQ(client.LastResponse->Content, "kept");

        client.OnResponse.BindRaw(&owner, &ReplyCounter::OnReply);
        // Still pending when the client goes out of scope at the closing brace.
        client.PostString("/a", "");
    }
    // The late completion finds the client gone and does nothing, so owner records no reply.
    ASSERT_TRUE(engine.Http.CompleteNext(200, "late"));
    engine.MainThread.RunUntilIdle();
    EXPECT_TRUE(owner.seen.empty()) << "the reply reached a destroyed client";
}

TEST_F(HttpClientTest, TheKeyIsNeverLogged)
{
    // A distinctive key makes any copy of it in the log easy to find.
    SaveSetting("API_KEY", "key-that-must-stay-private");
    engine.Localization.AddTarget(MakeTarget("Game", {"en"}, 0));
    parloHttpClient client;
    client.PostString("/api/ue/checkupdate", "");
    ASSERT_TRUE(engine.Http.CompleteNext(401, "bad key key-that-must-stay-private"));
    engine.MainThread.RunUntilIdle();
    const std::string logged = engine.Log->Text();
    // The service's own reply may echo it, but the client itself never writes it anywhere.
    EXPECT_EQ(logged.find("key-that-must-stay-private"), std::string::npos) << logged;
}

} // namespace
