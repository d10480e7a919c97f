/*
 * Checks the command-line parser's defaults, every option on one line, the reasons given for
 * rejected command lines, and dotted version comparison.
 */
#include "Programs/parlo-service/ServiceOptions.h"

#include <gtest/gtest.h>

namespace parlo::service
{
namespace
{

TEST(ServiceOptions, DefaultsToLoopbackAnyPortAndThePluginsPasswordPrefix)
{
    // An empty argument list is valid and yields the defaults declared in ServiceOptions.
    const CommandLineOutcome outcome = ParseServiceCommandLine({});
    ASSERT_TRUE(outcome.options);
    EXPECT_EQ(outcome.options->host, "127.0.0.1");
    EXPECT_EQ(outcome.options->port, 0);
    EXPECT_EQ(outcome.options->passwordPrefix, "parlo.upload.v1.key");
    EXPECT_EQ(std::string(kDefaultPasswordPrefix).size(), 19u);
    EXPECT_EQ(outcome.options->maxBody, 256ull << 20);
    EXPECT_TRUE(outcome.options->apiKeys.empty());
}

TEST(ServiceOptions, ReadsEveryOption)
{
    // The bracketed IPv6 listen address checks that the brackets are stripped and the last colon
    // is used. --no-apertium comes last and clears the default modes path.
    const CommandLineOutcome outcome = ParseServiceCommandLine(
        {"--listen", "[::1]:8080", "--password-prefix", "other.prefix", "--latest-version", "1.4",
         "--update-url", "https://example.org/parlo", "--max-body", "1000", "--workers", "3", "--max-tasks",
         "7", "--task-lifetime", "60", "--no-apertium"});
    ASSERT_TRUE(outcome.options) << outcome.message;
    const ServiceOptions& options = *outcome.options;
    EXPECT_EQ(options.host, "::1");
    EXPECT_EQ(options.port, 8080);
    EXPECT_EQ(options.passwordPrefix, "other.prefix");
    EXPECT_EQ(options.latestVersion, "1.4");
    EXPECT_EQ(options.updateUrl, "https://example.org/parlo");
    EXPECT_EQ(options.maxBody, 1000u);
    EXPECT_EQ(options.tasks.workers, 3u);
    EXPECT_EQ(options.tasks.maxTasks, 7u);
    EXPECT_EQ(options.tasks.lifetime, std::chrono::seconds(60));
    EXPECT_TRUE(options.apertiumModes.empty());
}

TEST(ServiceOptions, RefusesBadCommandLinesWithAReason)
{
    // Each row pairs arguments with a fragment the error message must contain. Rows cover unknown
    // and stray arguments, a missing value, an address with no colon, a port above 65535, an
    // unreadable keys file, zero and negative numbers, the version and URL pairing, a malformed
    // version, a non-http scheme and an empty prefix.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"extra"}, "unexpected argument extra"},
        {{"--listen"}, "--listen needs a value"},
        {{"--listen", "8080"}, "HOST:PORT"},
        {{"--listen", "127.0.0.1:99999"}, "HOST:PORT"},
        {{"--keys", "/nonexistent/parlo-keys"}, "cannot read the keys file"},
        {{"--max-body", "0"}, "positive number of bytes"},
        {{"--workers", "-1"}, "from 1 to 1024"},
        {{"--latest-version", "1.4"}, "needs --update-url"},
        {{"--latest-version", "v2", "--update-url", "https://x.example"}, "a version such as"},
        {{"--update-url", "file:///etc/passwd"}, "http:// or https://"},
        {{"--password-prefix", ""}, "must not be empty"},
    };
    for (const auto& [arguments, message] : cases)
    {
        const CommandLineOutcome outcome = ParseServiceCommandLine(arguments);
        EXPECT_FALSE(outcome.options) << message;
        EXPECT_EQ(outcome.exitCode, 2) << message;
        // Matching a fragment rather than the whole message leaves room for the "parlo-service: "
        // prefix and the help hint the parser adds.
        EXPECT_NE(outcome.message.find(message), std::string::npos) << outcome.message;
    }
    // --help is not an error: it returns no options, exit code 0, and usage text that lists the
    // options.
    const CommandLineOutcome help = ParseServiceCommandLine({"--help"});
    EXPECT_FALSE(help.options);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.message.find("--password-prefix"), std::string::npos);
}

TEST(ServiceOptions, ComparesDottedVersions)
{
    // Fields compare as numbers, not as text, so 3 < 10, and missing fields count as 0. A
    // non-numeric or empty field on either side makes the result empty.
    EXPECT_EQ(CompareVersions("1.3", "1.10"), -1);
    EXPECT_EQ(CompareVersions("1.10", "1.3"), 1);
    EXPECT_EQ(CompareVersions("1.3", "1.3.0"), 0);
    EXPECT_EQ(CompareVersions("2", "1.99"), 1);
    EXPECT_FALSE(CompareVersions("1.x", "1.0"));
    EXPECT_FALSE(CompareVersions("", "1.0"));
    EXPECT_FALSE(CompareVersions("1..2", "1.0"));
}

} // namespace
} // namespace parlo::service
