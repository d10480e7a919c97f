#pragma once

// The service's settings and the command line that sets them.

#include "Programs/parlo-service/TaskStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parlo::service
{

// The plugin's default for its UploadPasswordPrefix setting; both sides must use the same value.
inline constexpr const char* kDefaultPasswordPrefix = "parlo.upload.v1.key";

struct ServiceOptions
{
    std::string host = "127.0.0.1";
    uint16_t port = 0;                // 0: any free port
    std::vector<std::string> apiKeys; // empty: no key needed
    std::string passwordPrefix = kDefaultPasswordPrefix;
    std::string latestVersion; // empty: never offer an update
    std::string updateUrl;
    uint64_t maxBody = 256ull << 20;
    TaskLimits tasks;
    std::filesystem::path apertiumModes = "/usr/share/apertium/modes"; // empty: no Apertium
};

struct CommandLineOutcome
{
    std::optional<ServiceOptions> options; // set when the service should start
    std::string message;                   // help text (exit 0) or the error (exit 2)
    int exitCode = 0;
};

std::string ServiceUsage();

// Reads the arguments after the program name. "--keys FILE" reads the file now: one key per line,
// blank lines and lines starting with '#' ignored, surrounding white space trimmed.
CommandLineOutcome ParseServiceCommandLine(const std::vector<std::string>& arguments);

// "1.3" < "1.10": dotted whole numbers compared field by field, missing fields as 0. Nothing when
// either side is not such a version.
std::optional<int> CompareVersions(const std::string& a, const std::string& b);

} // namespace parlo::service
