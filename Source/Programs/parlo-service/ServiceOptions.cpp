/*
 * Parses the parlo-service command line into ServiceOptions, reading an API key file on the spot,
 * and compares dotted version strings. Arguments are read left to right. Each option either sets a
 * field after validation or stops with an error outcome carrying exit code 2; --help stops with
 * the usage text and exit code 0. The pairing of --latest-version with --update-url is checked
 * only after every argument has passed, so their order does not matter. Version parsing is shared
 * by that option's validation and CompareVersions.
 */
#include "Programs/parlo-service/ServiceOptions.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace parlo::service
{
namespace
{

std::string Trimmed(const std::string& text)
{
    // Whitespace here means space, tab, CR and LF only. A line made only of these trims to empty.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
    {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// Succeeds only when from_chars consumes the whole text. Trailing junk, a leading '+', spaces and
// out-of-range values all fail, e.g. 99999 into the 16-bit port. For unsigned Number types a
// leading '-' fails too.
template <typename Number> bool ParseWhole(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool ReadKeys(const std::string& path, std::vector<std::string>& keys, std::string& error)
{
    std::ifstream file(path);
    if (!file)
    {
        error = "cannot read the keys file " + path;
        return false;
    }
    std::string line;
    // Keys are appended to the vector passed in. Lines are trimmed before the '#' test, so an
    // indented comment line is skipped as well.
    while (std::getline(file, line))
    {
        const std::string key = Trimmed(line);
        if (!key.empty() && key[0] != '#')
        {
            keys.push_back(key);
        }
    }
    // A readable file holding only blank and comment lines also fails, as long as the vector
    // started empty.
    if (keys.empty())
    {
        error = "the keys file " + path + " holds no key";
        return false;
    }
    return true;
}

bool ParseListen(const std::string& text, ServiceOptions& options)
{
    // The last colon separates the port, so IPv6 hosts work: "[::1]:8080" gives host "[::1]",
    // stripped to "::1", and port 8080. An address with no colon, or with a leading one such as
    // ":8080", fails.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
    {
        return false;
    }
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    {
        host = host.substr(1, host.size() - 2);
    }
    // The port is parsed straight into options.port, and only when the host is non-empty. The host
    // is stored only after both checks pass.
    if (host.empty() || !ParseWhole(text.substr(colon + 1), options.port))
    {
        return false;
    }
    options.host = host;
    return true;
}

std::optional<std::vector<long>> VersionFields(const std::string& version)
{
    std::vector<long> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t dot = version.find('.', start);
        long field = 0;
        // Splits at each '.' and parses every field as a whole number, so "1.10" gives {1, 10}. An
        // empty field ("", "1..2", "1.") or a non-digit ("v2") gives nullopt. Parsing into long
        // accepts a leading '-', hence the separate check for negative fields.
        if (!ParseWhole(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start),
                        field) ||
            field < 0)
        {
            return std::nullopt;
        }
        fields.push_back(field);
        if (dot == std::string::npos)
        {
            return fields;
        }
        start = dot + 1;
    }
}

} // namespace

std::string ServiceUsage()
{
    return "usage: parlo-service [options]\n"
           "\n"
           "The stand-in translation service for the parlo plugin. It answers the plugin's update\n"
           "check, upload and status requests, translating with Apertium where a language pair is\n"
           "installed and with pseudo-localization otherwise. It prints the address it listens on.\n"
           "\n"
           "options:\n"
           "  --listen HOST:PORT       address to listen on (default 127.0.0.1:0; port 0 = any free port)\n"
           "  --keys FILE              accept only the API keys listed in FILE, one per line\n"
           "                           (default: no key needed)\n"
           "  --password-prefix TEXT   first part of the upload password, as the plugin's\n"
           "                           UploadPasswordPrefix setting (default " +
           std::string(kDefaultPasswordPrefix) +
           ")\n"
           "  --latest-version V       offer an update to plugins older than V (needs --update-url)\n"
           "  --update-url URL         the http(s) page the plugin opens for that update\n"
           "  --max-body BYTES         largest request body accepted (default 268435456)\n"
           "  --workers N              tasks translated at the same time (default 2)\n"
           "  --max-tasks N            tasks held in memory at once (default 32); when full, the oldest\n"
           "                           task whose result was fetched makes room for a new one\n"
           "  --task-lifetime SECONDS  how long a finished task is kept after the last query (default 3600)\n"
           "  --apertium-modes DIR     where Apertium's mode files are (default /usr/share/apertium/modes)\n"
           "  --no-apertium            pseudo-localize every culture\n"
           "  --help                   show this text\n";
}

CommandLineOutcome ParseServiceCommandLine(const std::vector<std::string>& arguments)
{
    ServiceOptions options;
    // Every error outcome has no options, exit code 2, and a hint pointing to --help.
    const auto fail = [](std::string message)
    {
        return CommandLineOutcome{std::nullopt,
                                  "parlo-service: " + message + "\n(see parlo-service --help)\n", 2};
    };
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& option = arguments[i];
        // --help wins over anything after it, but an invalid option before it has already returned
        // an error.
        if (option == "--help" || option == "-h")
        {
            return {std::nullopt, ServiceUsage(), 0};
        }
        if (option == "--no-apertium")
        {
            // Clearing the path turns Apertium off. A later --apertium-modes sets it again, since
            // the last occurrence of an option wins.
            options.apertiumModes.clear();
            continue;
        }
        // These options take the next argument. Any other argument is an error, reported as an
        // unknown option when it starts with '-' and as an unexpected argument otherwise.
        static const char* const kValued[] = {
            "--listen",   "--keys",    "--password-prefix", "--latest-version", "--update-url",
            "--max-body", "--workers", "--max-tasks",       "--task-lifetime",  "--apertium-modes"};
        if (std::find(std::begin(kValued), std::end(kValued), option) == std::end(kValued))
        {
            return fail((option.starts_with("-") ? "unknown option " : "unexpected argument ") + option);
        }
        if (i + 1 >= arguments.size())
        {
            return fail(option + " needs a value");
        }
        // The next argument is taken as the value even when it looks like an option.
        const std::string& value = arguments[++i];
        std::string error;
        if (option == "--listen")
        {
            if (!ParseListen(value, options))
            {
                return fail("--listen wants HOST:PORT, e.g. 127.0.0.1:8080, not " + value);
            }
        }
        else if (option == "--keys")
        {
            // Keys from every --keys given build up in apiKeys.
            if (!ReadKeys(value, options.apiKeys, error))
            {
                return fail(error);
            }
        }
        else if (option == "--password-prefix")
        {
            if (value.empty())
            {
                return fail("--password-prefix must not be empty");
            }
            options.passwordPrefix = value;
        }
        else if (option == "--latest-version")
        {
            if (!VersionFields(value))
            {
                return fail("--latest-version wants a version such as 1.4, not " + value);
            }
            options.latestVersion = value;
        }
        else if (option == "--update-url")
        {
            // Only the scheme at the start of the value is checked here.
            if (!value.starts_with("http://") && !value.starts_with("https://"))
            {
                return fail("--update-url must be an http:// or https:// address");
            }
            options.updateUrl = value;
        }
        else if (option == "--max-body")
        {
            // Zero parses as a number but is refused.
            if (!ParseWhole(value, options.maxBody) || options.maxBody == 0)
            {
                return fail("--max-body wants a positive number of bytes, not " + value);
            }
        }
        else if (option == "--workers" || option == "--max-tasks")
        {
            size_t number = 0;
            // Parsing into size_t rejects '-', so "-1" fails before the range check. Both options
            // share the 1..1024 range, and the conditional below picks which field receives the
            // number.
            if (!ParseWhole(value, number) || number == 0 || number > 1024)
            {
                return fail(option + " wants a number from 1 to 1024, not " + value);
            }
            (option == "--workers" ? options.tasks.workers : options.tasks.maxTasks) = number;
        }
        else if (option == "--task-lifetime")
        {
            long seconds = 0;
            if (!ParseWhole(value, seconds) || seconds <= 0)
            {
                return fail("--task-lifetime wants a positive number of seconds, not " + value);
            }
            options.tasks.lifetime = std::chrono::seconds(seconds);
        }
        else // --apertium-modes
        {
            options.apertiumModes = value;
        }
    }
    // Checked after the loop, so the two options may come in either order.
    if (!options.latestVersion.empty() && options.updateUrl.empty())
    {
        return fail("--latest-version needs --update-url (the page the plugin opens for the update)");
    }
    return {options, std::string(), 0};
}

std::optional<int> CompareVersions(const std::string& a, const std::string& b)
{
    auto left = VersionFields(a);
    auto right = VersionFields(b);
    if (!left || !right)
    {
        return std::nullopt;
    }
    // The shorter field list is padded with zeros, and the vectors are compared lexicographically.
    // "1.3" against "1.3.0" becomes {1,3,0} against {1,3,0}, which is equal. "2" against "1.99"
    // becomes {2,0} against {1,99}, which is greater.
    const size_t size = std::max(left->size(), right->size());
    left->resize(size, 0);
    right->resize(size, 0);
    return *left < *right ? -1 : (*left > *right ? 1 : 0);
}

} // namespace parlo::service
