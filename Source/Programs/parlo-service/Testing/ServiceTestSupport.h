#pragma once

// Test helpers: a service running in-process on 127.0.0.1 (any free port), uploads made the way the
// plugin makes them, and the plugin's side of the status polling.

#include "Programs/parlo-service/HttpServer.h"
#include "Programs/parlo-service/TranslationService.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace parlo::service::testing
{

class RunningService
{
public:
    explicit RunningService(ServiceOptions options);
    ~RunningService();

    httplib::Client Client() const;
    uint16_t Port() const { return server_->Port(); }
    std::vector<std::string> LogLines();

private:
    std::unique_ptr<TranslationService> service_;
    std::unique_ptr<HttpServer> server_;
    std::thread thread_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

// A ZIP archive of `files` (name -> content), encrypted with `password` when it is not empty.
std::vector<uint8_t> MakeZip(const std::vector<std::pair<std::string, std::string>>& files,
                             const std::string& password);

// Adds `shift` to every byte.
std::string Shifted(const std::vector<uint8_t>& bytes, int shift);

// The files of an unencrypted ZIP archive, by name; nothing when it does not open.
std::optional<std::map<std::string, std::string>> ReadZip(const std::vector<uint8_t>& archive);

// The fourteen headers the plugin sends, for a project whose targets have these native cultures.
httplib::Headers PluginHeaders(const std::map<std::string, std::string>& nativeCultures, int rnd,
                               bool translateAll = false, const std::string& apiKey = "",
                               int translatorType = 0);

// The status request body as the plugin writes the task record it got from the upload reply.
std::string StatusBody(const nlohmann::json& content);

// Posts and parses the JSON envelope; a failed request fails the test.
nlohmann::json PostJson(httplib::Client& client, const std::string& path, const httplib::Headers& headers,
                        const std::string& body);

// Polls the task of `uploadReply` until it carries file_b64 (checking that progress never falls),
// and returns the last reply.
nlohmann::json PollToCompletion(httplib::Client& client, const nlohmann::json& uploadReply,
                                const httplib::Headers& headers);

// The decoded returned archive of a completed status reply: Base64, minus 67, unzipped.
std::map<std::string, std::string> ReturnedFiles(const nlohmann::json& statusReply);

} // namespace parlo::service::testing
