/*
 * Test support that runs the translation service over HTTP in-process and plays the plugin's part
 * against it. RunningService owns the service, the server bound to a free loopback port, and the
 * thread serving it. The helpers build plugin-style uploads, rewrite a reply's task record into a
 * status body, and poll until the returned archive is present. They then undo its Base64 and byte
 * shift to read the files. Failures are reported through gtest and answered with empty results, so
 * a test goes on and fails rather than crashing.
 */
#include "Programs/parlo-service/Testing/ServiceTestSupport.h"

#include "EngineLayer/Core/Base64.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "ZipArchive/Zip.h"

#include <gtest/gtest.h>

#include <chrono>

namespace parlo::service::testing
{

RunningService::RunningService(ServiceOptions options)
{
    // Any host and port in options are overridden, so tests listen only on the loopback interface.
    options.host = "127.0.0.1";
    options.port = 0;
    service_ = std::make_unique<TranslationService>(options);
    // The log callback runs on the server's thread, hence the mutex around log_.
    server_ = std::make_unique<HttpServer>(*service_,
                                           [this](const std::string& line)
                                           {
                                               std::lock_guard lock(logMutex_);
                                               log_.push_back(line);
                                           });
    std::string error;
    // On a bind failure the serving thread is never started, which is why the destructor checks
    // joinable.
    if (!server_->Bind("127.0.0.1", 0, error))
    {
        ADD_FAILURE() << error;
        return;
    }
    thread_ = std::thread([this] { server_->Serve(); });
}

RunningService::~RunningService()
{
    server_->Stop();
    if (thread_.joinable())
    {
        thread_.join();
    }
}

httplib::Client RunningService::Client() const
{
    httplib::Client client("127.0.0.1", server_->Port());
    // Sixty seconds allows for a slow request to the service before the client gives up.
    client.set_read_timeout(std::chrono::seconds(60));
    return client;
}

// Returns a copy taken under the lock, since the server thread may still be appending.
std::vector<std::string> RunningService::LogLines()
{
    std::lock_guard lock(logMutex_);
    return log_;
}

std::vector<uint8_t> MakeZip(const std::vector<std::pair<std::string, std::string>>& files,
                             const std::string& password)
{
    // A capacity estimate for the in-memory archive. For one 10-byte file named "a.txt" it is 4096
    // + 10 + 10 + 256 = 4372 bytes.
    size_t capacity = 4096;
    for (const auto& [name, content] : files)
    {
        capacity += content.size() + name.size() * 2 + 256;
    }
    ZipHandle* writer = ZipCreateArchive(nullptr, static_cast<uint32_t>(capacity), ZipLocation::Memory,
                                         password.empty() ? nullptr : password.c_str());
    EXPECT_NE(writer, nullptr);
    for (const auto& [name, content] : files)
    {
        // Names are passed as UTF-16.
        EXPECT_EQ(ZipAddFromMemory(writer, Utf8ToUtf16(name).c_str(), content.data(),
                                   static_cast<uint32_t>(content.size())),
                  ZipOk)
            << name;
    }
    void* block = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(ZipGetArchiveBytes(writer, &block, &length), ZipOk);
    // The bytes are copied out while the writer is still open.
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
    ZipCloseWriter(writer);
    return bytes;
}

std::string Shifted(const std::vector<uint8_t>& bytes, int shift)
{
    std::string out(bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The sum wraps modulo 256, so a shift of -67 undoes the service's +67: a byte of 11
        // becomes 200.
        out[i] = static_cast<char>(static_cast<uint8_t>(bytes[i] + shift));
    }
    return out;
}

std::optional<std::map<std::string, std::string>> ReadZip(const std::vector<uint8_t>& archive)
{
    ZipHandle* reader =
        ZipOpenArchive(archive.data(), static_cast<uint32_t>(archive.size()), ZipLocation::Memory, nullptr);
    if (reader == nullptr)
    {
        return std::nullopt;
    }
    std::map<std::string, std::string> files;
    ZipEntryInfo info{};
    // Entry index -1 is queried first, and the index it reports is used as the number of entries.
    ZipGetEntry(reader, -1, &info);
    const int32_t count = info.index;
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(ZipGetEntry(reader, i, &info), ZipOk);
        // The buffer is at least one byte, so an empty entry still gets a writable buffer.
        std::string content(std::max<uint32_t>(info.uncompressedSize, 1), '\0');
        ZipResult result =
            ZipExtractToMemory(reader, i, content.data(), static_cast<uint32_t>(content.size()));
        char scratch = 0;
        // Any data beyond the reported size is drained one byte at a time into scratch and
        // discarded. The content is then cut back to the reported size.
        while (result == ZipMore)
        {
            result = ZipExtractToMemory(reader, i, &scratch, 1);
        }
        EXPECT_EQ(result, ZipOk);
        content.resize(info.uncompressedSize);
        // Names are stored as UTF-8, and a repeated name keeps the last entry.
        files[Utf16ToUtf8(info.name)] = content;
    }
    ZipClose(reader);
    return files;
}

httplib::Headers PluginHeaders(const std::map<std::string, std::string>& nativeCultures, int rnd,
                               bool translateAll, const std::string& apiKey, int translatorType)
{
    // The plugin writes the map pretty-printed with CRLF and tabs before encoding it.
    std::string nativeLang = "{";
    bool first = true;
    for (const auto& [target, culture] : nativeCultures)
    {
        nativeLang += std::string(first ? "" : ",") + "\r\n\t\"" + target + "\": \"" + culture + "\"";
        first = false;
    }
    nativeLang += nativeCultures.empty() ? "}" : "\r\n}";
    // Header values are plain text, except the project path and the native-culture map, which are
    // Base64-encoded.
    return {
        {"User-Agent", "ue parlo"},
        {"Content-Type", "application/json; charset=UTF-8"},
        {"Accepts", "application/json; charset=UTF-8"},
        {"Authorization", apiKey},
        {"TranslateAll", translateAll ? "true" : "false"},
        {"ProjectFilePath", Base64Encode(std::string_view("/home/dev/SampleGame/SampleGame.uproject"))},
        {"ProjectID", "5D3C2B1A4E6F47A8B9C0D1E2F3A4B5C6"},
        {"NativeLang", Base64Encode(std::string_view(nativeLang))},
        {"Version", "1.3"},
        {"Rnd", std::to_string(rnd)},
        {"TranslatorType", std::to_string(translatorType)},
        {"ENGINE_MAJOR_VERSION", "4"},
        {"ENGINE_MINOR_VERSION", "26"},
        {"ENGINE_PATCH_VERSION", "2"},
    };
}

std::string StatusBody(const nlohmann::json& content)
{
    nlohmann::ordered_json record;
    // Each key is renamed with a lowercase first letter, as the plugin writes them. at throws when
    // the reply lacks any of them.
    record["taskidList"] = content.at("TaskidList");
    record["charCount"] = content.at("CharCount");
    record["userId"] = content.at("UserID");
    record["completedCharCount"] = content.at("CompletedCharCount");
    record["usedCharCount"] = content.at("UsedCharCount");
    record["userTransLimit_LastCharCount"] = content.at("UserTransLimit_LastCharCount");
    record["file_b64"] = content.at("file_b64");
    record["result_errormsg"] = content.at("result_errormsg");
    record["result_msg"] = content.at("result_msg");
    record["completionProgress"] = content.at("CompletionProgress");
    // The output is indented with one tab per level.
    return record.dump(1, '\t');
}

nlohmann::json PostJson(httplib::Client& client, const std::string& path, const httplib::Headers& headers,
                        const std::string& body)
{
    const auto result = client.Post(path, headers, body, "application/json; charset=UTF-8");
    if (!result)
    {
        ADD_FAILURE() << "no reply to " << path << ": " << httplib::to_string(result.error());
        // Returning an empty object keeps callers' value and index lookups working after a failed
        // request.
        return nlohmann::json::object();
    }
    EXPECT_EQ(result->status, 200) << path;
    const nlohmann::json json = nlohmann::json::parse(result->body, nullptr, false);
    EXPECT_TRUE(json.is_object()) << result->body;
    return json.is_object() ? json : nlohmann::json::object();
}

nlohmann::json PollToCompletion(httplib::Client& client, const nlohmann::json& uploadReply,
                                const httplib::Headers& headers)
{
    // The body is built once from the upload reply and sent unchanged on every poll.
    const std::string body = StatusBody(uploadReply.at("Content"));
    double lastProgress = 0.0;
    // 6000 attempts 20 ms apart give a task about two minutes, plus request time.
    for (int attempt = 0; attempt < 6000; ++attempt)
    {
        const nlohmann::json reply = PostJson(client, "/api/ueparlo/status", headers, body);
        // 1 is the Ok status, and any other status ends polling with that reply.
        if (reply.value("Status", 0) != 1)
        {
            ADD_FAILURE() << "status reply: " << reply.dump();
            return reply;
        }
        // A missing progress reads as -1, which fails the check that progress never falls on the
        // first poll.
        const double progress = reply["Content"].value("CompletionProgress", -1.0);
        EXPECT_GE(progress, lastProgress);
        lastProgress = progress;
        // Completion is judged by a non-empty archive, and at that point progress must be exactly
        // 100.
        if (!reply["Content"].value("file_b64", std::string()).empty())
        {
            EXPECT_EQ(progress, 100.0);
            return reply;
        }
        EXPECT_LT(progress, 100.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the task did not complete";
    return nlohmann::json::object();
}

std::map<std::string, std::string> ReturnedFiles(const nlohmann::json& statusReply)
{
    const auto decoded = Base64Decode(statusReply["Content"].value("file_b64", std::string()));
    if (!decoded)
    {
        ADD_FAILURE() << "file_b64 is not Base64";
        return {};
    }
    // Subtracting 67 reverses the shift the service adds to every byte.
    const std::string plain = Shifted(*decoded, -67);
    const auto files = ReadZip(std::vector<uint8_t>(plain.begin(), plain.end()));
    if (!files)
    {
        ADD_FAILURE() << "the returned archive is not a ZIP archive shifted by 67";
        return {};
    }
    return *files;
}

} // namespace parlo::service::testing
