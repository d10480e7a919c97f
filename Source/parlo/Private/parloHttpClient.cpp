/*
 * Builds and sends the service's POST requests and hands their replies back to the owner.
 * PostString funnels into PostContent, which fills a parlo::HttpRequest with the caller's URL and
 * body and the headers from BuildHeaders, then gives it to HttpModule. The completion holds only a
 * weak reference to self_. When the reply arrives, OnRequestComplete stores it in LastResponse and
 * runs OnResponse. Headers are rebuilt for every request, so settings, targets and the project ID
 * are read again each time.
 */
#include "parloHttpClient.h"

#include "EngineLayer/Core/Base64.h"
#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Json/JsonValue.h"
#include "parloFileHelper.h"
#include "parloSetting.h"

namespace
{

// The protocol version of this plugin and the engine version it is built for, as the service
// expects them.
constexpr const char* kProtocolVersion = "1.3";
constexpr const char* kEngineMajorVersion = "4";
constexpr const char* kEngineMinorVersion = "26";
constexpr const char* kEnginePatchVersion = "2";

// The project's identity: ProjectID of Config/DefaultGame.ini, read on its own (not merged with any
// other file); empty when the file or the key is missing.
std::string ReadProjectId()
{
    const std::string path = parlo::Engine().Paths.ProjectConfigDir() + "DefaultGame.ini";
    const parlo::Result<std::vector<uint8_t>> bytes = parlo::Engine().FileSystem->ReadFile(path);
    // A failed read gives an empty ID rather than an error, and the ProjectID header is then sent
    // empty.
    if (!bytes)
    {
        return std::string();
    }
    return parlo::ConfigFile::FromBytes(*bytes)
        .GetString("/Script/EngineSettings.GeneralProjectSettings", "ProjectID")
        .value_or(std::string());
}

} // namespace

parloHttpClient::parloHttpClient()
    : HttpModule(parlo::Engine().Http), self_(std::make_shared<parloHttpClient*>(this))
{
}

parloHttpClient::~parloHttpClient() = default;

std::string parloHttpClient::BuildNativeLangValue()
{
    parlo::Json::JsonObject nativeCultures;
    for (const auto& [target, culture] : parloFileHelper::GetTargetNativeCultures())
    {
        nativeCultures.Set(target, culture);
    }
    // With targets Game and Menus whose native culture is en, the text before Base64 is {CR LF TAB
    // "Game": "en", CR LF TAB "Menus": "en" CR LF}. With no targets it is {CR LF}.
    return parlo::Base64Encode(parlo::Json::WriteJson(nativeCultures, parlo::Json::JsonLayout::Pretty));
}

std::vector<std::pair<std::string, std::string>> parloHttpClient::BuildHeaders(int32_t Rnd)
{
    const std::string nativeLang = BuildNativeLangValue();
    const std::string projectId = ReadProjectId();
    const std::string projectFilePath =
        parlo::Base64Encode(parlo::Paths::ConvertRelativePathToFull(parlo::Engine().Paths.ProjectFilePath));
    // Read on each call, so a setting saved between two requests shows up in the later one.
    const UparloSetting setting = UparloSetting::GetDefault();

    return {
        {"User-Agent", "ue parlo"},
        {"Content-Type", "application/json; charset=UTF-8"},
        {"Accepts", "application/json; charset=UTF-8"},
        {"Authorization", setting.API_KEY},
        {"TranslateAll", setting.TranslateAll ? "true" : "false"},
        {"ProjectFilePath", projectFilePath},
        {"ProjectID", projectId},
        {"NativeLang", nativeLang},
        {"Version", kProtocolVersion},
        {"Rnd", std::to_string(Rnd)},
        {"TranslatorType", std::to_string(static_cast<int32_t>(setting.TranslatorProvider))},
        {"ENGINE_MAJOR_VERSION", kEngineMajorVersion},
        {"ENGINE_MINOR_VERSION", kEngineMinorVersion},
        {"ENGINE_PATCH_VERSION", kEnginePatchVersion},
    };
}

void parloHttpClient::PostContent(std::string URL, std::vector<uint8_t> Body, int32_t Rnd)
{
    parlo::HttpRequest request;
    request.Url = std::move(URL);
    request.Verb = "POST";
    request.Headers = BuildHeaders(Rnd);
    request.Body = std::move(Body);
    // Copied at posting time, so changing bSendOnce affects only requests posted afterwards.
    request.bSendOnce = bSendOnce;

    std::weak_ptr<parloHttpClient*> client = self_;
    HttpModule->Process(std::move(request),
                        [client](parlo::HttpReply reply)
                        {
                            // Fails once the client is destroyed, so a late reply is dropped
                            // without touching freed memory.
                            if (const std::shared_ptr<parloHttpClient*> alive = client.lock())
                            {
                                (*alive)->OnRequestComplete(std::move(reply));
                            }
                        });
}

void parloHttpClient::PostString(std::string URL, std::string Body)
{
    PostContent(std::move(URL), std::vector<uint8_t>(Body.begin(), Body.end()), 0);
}

void parloHttpClient::OnRequestComplete(parlo::HttpReply reply)
{
    auto response = std::make_unique<FHttp_Response>();
    response->StatusCode = reply.StatusCode;
    response->Content = std::move(reply.Body);
    // Replacing it frees the previous reply, so a handler must take what it needs before the next
    // reply is delivered.
    LastResponse = std::move(response);
    OnResponse.ExecuteIfBound();
}
