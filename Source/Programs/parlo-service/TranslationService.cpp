/*
 * Turns the plugin's requests into reply envelopes: each public method validates headers and body
 * in a fixed order and returns an error reply at the first problem. Upload checks the key, size
 * and headers, decrypts the archive with a password built from the Rnd header, plans the job
 * against catalog_ and hands it to tasks_; Status looks the task up in tasks_ with the same key.
 * CheckUpdate needs no key.
 */
#include "Programs/parlo-service/TranslationService.h"

#include "EngineLayer/Core/Base64.h"
#include "Programs/parlo-service/UploadPackage.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace parlo::service
{
namespace
{

// Indexed by the TranslatorType header's value, 0 to 4; only non-zero entries appear in messages,
// since Auto is the one accepted.
constexpr const char* kProviderNames[] = {"Auto", "Microsoft", "Google", "DeepL", "AWS"};

// Returns a pointer into `headers`, valid while that map is unchanged; with a repeated header name
// one of its values is returned.
const std::string* FindHeader(const RequestHeaders& headers, const char* name)
{
    const auto found = headers.find(name);
    return found == headers.end() ? nullptr : &found->second;
}

std::string MissingHeader(const char* name)
{
    return std::string("The request has no \"") + name + "\" header.";
}

// True only when the whole text is one in-range int32: "7" and "-7" pass, while "+7", " 7", "7x"
// and "3000000000" fail because from_chars stops early or reports out of range.
bool ParseInt32(const std::string& text, int32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// The "NativeLang" header: Base64 of a JSON object mapping each target to its native culture.
std::optional<std::map<std::string, std::string>> DecodeNativeCultures(const std::string& header,
                                                                       std::string& error)
{
    const auto bytes = Base64Decode(header);
    if (!bytes)
    {
        error = "The \"NativeLang\" header is not Base64.";
        return std::nullopt;
    }
    // Parsing with exceptions off yields a discarded value for malformed JSON, checked below
    // instead of caught. E.g. {"Game": "en"} gives the map Game -> en; one non-string value
    // rejects the whole header.
    const nlohmann::json json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
    {
        error = "The \"NativeLang\" header is not a JSON object of targets and their native cultures.";
        return std::nullopt;
    }
    std::map<std::string, std::string> cultures;
    for (const auto& [target, culture] : json.items())
    {
        if (!culture.is_string())
        {
            error = "The \"NativeLang\" header gives no culture name for target " + target + ".";
            return std::nullopt;
        }
        cultures[target] = culture.get<std::string>();
    }
    return cultures;
}

} // namespace

// options_ is moved in first and then read by catalog_ and tasks_; this works only because the
// members are declared in that order.
TranslationService::TranslationService(ServiceOptions options)
    : options_(std::move(options)), catalog_(options_.apertiumModes), tasks_(options_.tasks)
{
}

std::optional<Reply> TranslationService::CheckKey(const RequestHeaders& headers, std::string& key,
                                                  int32_t& userId) const
{
    userId = 0;
    key.clear();
    // With no keys configured every request passes with user 0 and an empty key.
    if (options_.apiKeys.empty())
    {
        return std::nullopt;
    }
    const std::string* given = FindHeader(headers, "Authorization");
    if (given == nullptr || given->empty())
    {
        return ErrorReply("This service needs an API key: set API_KEY in the plugin's settings.");
    }
    for (size_t i = 0; i < options_.apiKeys.size(); ++i)
    {
        if (options_.apiKeys[i] == *given)
        {
            key = *given;
            // User numbers start at 1, so 0 stays for the keyless case; the first configured key
            // is user 1.
            userId = static_cast<int32_t>(i + 1);
            return std::nullopt;
        }
    }
    return ErrorReply("The API key is not valid for this service.");
}

Reply TranslationService::CheckUpdate(const RequestHeaders& headers)
{
    Reply reply;
    reply.status = ReplyStatus::Ok;
    // With no latest version configured the Version header is not even read.
    if (options_.latestVersion.empty())
    {
        return reply;
    }
    const std::string* version = FindHeader(headers, "Version");
    if (version == nullptr)
    {
        return ErrorReply(MissingHeader("Version"));
    }
    const std::optional<int> order = CompareVersions(*version, options_.latestVersion);
    if (!order)
    {
        return ErrorReply("The \"Version\" header is not a version number: " + *version);
    }
    // A negative order means the plugin's version sorts before the latest one; the update page
    // goes in resultErrorMsg for the plugin to open.
    if (*order < 0)
    {
        reply.status = ReplyStatus::UpdateAvailable;
        reply.msg = "Version " + options_.latestVersion + " of the plugin is available (you have " +
                    *version + "). Open the download page?";
        reply.content.resultErrorMsg = options_.updateUrl;
    }
    return reply;
}

Reply TranslationService::Upload(const RequestHeaders& headers, std::string_view body)
{
    std::string key;
    int32_t userId = 0;
    if (auto refused = CheckKey(headers, key, userId))
    {
        return *refused;
    }
    if (body.size() > options_.maxBody)
    {
        return BodyTooLarge();
    }
    // All four headers are checked for presence before any is parsed, which is what makes the
    // dereferences below valid.
    for (const char* required : {"Rnd", "NativeLang", "TranslateAll", "TranslatorType"})
    {
        if (FindHeader(headers, required) == nullptr)
        {
            return ErrorReply(MissingHeader(required));
        }
    }
    int32_t rnd = 0;
    if (!ParseInt32(*FindHeader(headers, "Rnd"), rnd))
    {
        return ErrorReply("The \"Rnd\" header is not a whole number.");
    }
    int32_t provider = 0;
    if (!ParseInt32(*FindHeader(headers, "TranslatorType"), provider) || provider < 0 || provider > 4)
    {
        return ErrorReply("The \"TranslatorType\" header is not a translator this service knows (0 to 4).");
    }
    if (provider != 0)
    {
        return ErrorReply(std::string("This service has no ") + kProviderNames[provider] +
                          " translator; set the translator to Auto in the plugin's settings.");
    }
    const std::string& translateAllHeader = *FindHeader(headers, "TranslateAll");
    if (translateAllHeader != "true" && translateAllHeader != "false")
    {
        return ErrorReply("The \"TranslateAll\" header must be true or false.");
    }
    std::string error;
    const auto nativeCultures = DecodeNativeCultures(*FindHeader(headers, "NativeLang"), error);
    if (!nativeCultures)
    {
        return ErrorReply(error);
    }

    // The decimal form of the parsed number, not the header text, builds the password: with Rnd
    // "007" the suffix is "7".
    const std::string password = options_.passwordPrefix + std::to_string(rnd);
    const auto files = OpenUpload(body, password, UploadLimits{}, error);
    if (!files)
    {
        return ErrorReply(error);
    }
    auto plan = PlanJob(*files, *nativeCultures, translateAllHeader == "true", catalog_, error);
    if (!plan)
    {
        return ErrorReply(error);
    }
    // Taken before the plan is moved into the task store.
    const size_t cultures = plan->cultures.size();
    auto record = tasks_.Add(std::move(*plan), userId, key, error);
    if (!record)
    {
        return ErrorReply(error);
    }
    Reply reply;
    reply.status = ReplyStatus::Ok;
    reply.msg = "Translating " + std::to_string(record->charCount) + " characters in " +
                std::to_string(cultures) + (cultures == 1 ? " culture." : " cultures.");
    reply.content = std::move(*record);
    return reply;
}

Reply TranslationService::Status(const RequestHeaders& headers, std::string_view body)
{
    std::string key;
    int32_t userId = 0;
    if (auto refused = CheckKey(headers, key, userId))
    {
        return *refused;
    }
    std::string error;
    const auto ids = ReadTaskIds(body, error);
    if (!ids)
    {
        return ErrorReply(error);
    }
    std::string failure;
    // Only the first listed task is answered, with the caller's key passed along to the store.
    auto record = tasks_.Query(ids->front(), key, failure);
    if (!record)
    {
        // The lifetime is truncated to whole seconds, e.g. 1500 ms is shown as 1.
        return ErrorReply(
            "Unknown task " + std::to_string(ids->front()) + " (finished tasks are kept for " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(options_.tasks.lifetime).count()) +
            " seconds after the last query, less once their result has been fetched and a new task needs "
            "the room).");
    }
    // A found task can still carry a failure; it is reported as an error rather than as progress.
    if (!failure.empty())
    {
        return ErrorReply("The translation failed: " + failure);
    }
    Reply reply;
    reply.status = ReplyStatus::Ok;
    reply.content = std::move(*record);
    return reply;
}

Reply TranslationService::BodyTooLarge() const
{
    return ErrorReply("The request body is larger than this service accepts (" +
                      std::to_string(options_.maxBody) + " bytes, see --max-body).");
}

} // namespace parlo::service
