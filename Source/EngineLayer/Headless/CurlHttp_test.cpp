#include "EngineLayer/Headless/CurlHttp.h"

#include "EngineLayer/Testing/CapturingLogSink.h"
#include "EngineLayer/Testing/FakeMainThreadQueue.h"
#include "EngineLayer/Testing/HttpTestRequests.h"
#include "EngineLayer/Testing/OneReplyPerConnectionServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace parlo
{
namespace
{

// A one-connection HTTP server on 127.0.0.1 that keeps the request exactly as it arrived (header
// order and body bytes), then either answers or stalls until it is destroyed.
class RawServer
{
public:
    enum class Mode
    {
        Reply,
        Stall,
    };

    explicit RawServer(Mode mode, std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
        : mode_(mode), reply_(std::move(reply))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        EXPECT_EQ(::pipe(stop_), 0);
        thread_ = std::thread([this] { Serve(); });
    }

    ~RawServer()
    {
        const char byte = 0;
        EXPECT_EQ(::write(stop_[1], &byte, 1), 1);
        thread_.join();
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    std::string Url(const std::string& path = "/api/ueparlo/upload") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // The request head (request line and header lines) and the body, once received.
    std::string Head() const { return done_ ? head_ : std::string(); }
    std::string Body() const { return done_ ? body_ : std::string(); }

private:
    // Waits for `fd` or for the stop signal; true when `fd` is ready.
    bool WaitFor(int fd)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        return ::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0;
    }

    void Serve()
    {
        if (!WaitFor(listener_))
        {
            return;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::string data;
        size_t headEnd = std::string::npos;
        size_t contentLength = 0;
        char buffer[4096];
        while (WaitFor(client))
        {
            const ssize_t got = ::read(client, buffer, sizeof(buffer));
            if (got <= 0)
            {
                break;
            }
            data.append(buffer, static_cast<size_t>(got));
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos)
            {
                head_ = data.substr(0, headEnd + 2);
                const size_t at = head_.find("\r\nContent-Length: ");
                contentLength = at == std::string::npos ? 0 : std::stoul(head_.substr(at + 18));
            }
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength)
            {
                body_ = data.substr(headEnd + 4, contentLength);
                done_ = true;
                break;
            }
        }
        if (done_ && mode_ == Mode::Reply)
        {
            EXPECT_EQ(::write(client, reply_.data(), reply_.size()), static_cast<ssize_t>(reply_.size()));
        }
        else
        {
            WaitFor(stop_[0]); // stall: hold the connection open until the test ends
        }
        ::close(client);
    }

    Mode mode_;
    std::string reply_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::string head_;
    std::string body_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The header lines of a request head, without the request line.
std::vector<std::string> HeaderLines(const std::string& head)
{
    std::vector<std::string> lines;
    size_t start = head.find("\r\n") + 2;
    for (size_t end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2)
    {
        lines.push_back(head.substr(start, end - start));
    }
    return lines;
}

// Sends one request and pumps the main queue until it completes.
HttpReply Send(HttpRequest request, CurlHttpOptions options = {})
{
    testing::FakeMainThreadQueue mainThread;
    std::optional<HttpReply> reply;
    int calls = 0;
    {
        CurlHttp http(mainThread, options);
        http.Process(std::move(request),
                     [&](const HttpReply& r)
                     {
                         reply = r;
                         ++calls;
                     });
        EXPECT_TRUE(mainThread.PumpUntil([&] { return reply.has_value(); }, 60.0));
    }
    mainThread.RunUntilIdle();
    EXPECT_EQ(calls, 1);
    return reply.value_or(HttpReply{-1, "no completion", false});
}

TEST(CurlHttpTest, ServerReceivesTheHeadersInOrderAndTheBodyByteExact)
{
    RawServer server(RawServer::Mode::Reply, "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n{\"Status\":1}\n");
    const HttpRequest request = testing::PluginUploadRequest(server.Url());

    const HttpReply reply = Send(request);
    EXPECT_EQ(reply.StatusCode, 200);
    EXPECT_TRUE(reply.bSucceeded);
    EXPECT_EQ(reply.Body, "{\"Status\":1}\n");

    EXPECT_EQ(server.Head().substr(0, server.Head().find("\r\n")), "POST /api/ueparlo/upload HTTP/1.1");
    std::vector<std::string> ours;
    for (const std::string& line : HeaderLines(server.Head()))
    {
        // Host and Content-Length are the transport's own; nothing else may be added.
        if (line.rfind("Host: ", 0) != 0 && line.rfind("Content-Length: ", 0) != 0)
        {
            ours.push_back(line);
        }
    }
    EXPECT_EQ(ours, testing::PluginUploadHeaderLines());
    EXPECT_NE(server.Head().find("\r\nContent-Length: 100256\r\n"), std::string::npos);
    EXPECT_EQ(server.Body(), std::string(request.Body.begin(), request.Body.end()));
}

TEST(CurlHttpTest, EmptyBodyIsSentAsAnEmptyPostAndErrorStatusesAreReplies)
{
    RawServer server(RawServer::Mode::Reply,
                     "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops");
    HttpRequest request;
    request.Url = server.Url("/api/ue/checkupdate");
    const HttpReply reply = Send(request);
    EXPECT_EQ(reply.StatusCode, 500);
    EXPECT_TRUE(reply.bSucceeded);
    EXPECT_EQ(reply.Body, "oops");
    EXPECT_NE(server.Head().find("\r\nContent-Length: 0\r\n"), std::string::npos) << server.Head();
    EXPECT_EQ(server.Body(), "");
    // Nothing was asked for, so nothing but the transport's own headers is sent.
    for (const std::string& line : HeaderLines(server.Head()))
    {
        EXPECT_TRUE(line.rfind("Host: ", 0) == 0 || line.rfind("Content-Length: ", 0) == 0) << line;
    }
}

TEST(CurlHttpTest, RefusedConnectionCompletesWithStatusZeroAndTheErrorText)
{
    // A port that was free a moment ago and has no listener now.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);

    HttpRequest request;
    request.Url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/api/ue/checkupdate";
    const HttpReply reply = Send(request);
    EXPECT_EQ(reply.StatusCode, 0);
    EXPECT_FALSE(reply.bSucceeded);
    EXPECT_FALSE(reply.Body.empty());
}

TEST(CurlHttpTest, StalledServerTimesOutWithStatusZeroAfterTheStallTime)
{
    RawServer server(RawServer::Mode::Stall);
    HttpRequest request;
    request.Url = server.Url("/api/ueparlo/status");
    request.Body = {'{', '}'};
    CurlHttpOptions options;
    options.StallTimeoutSeconds = 2;
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = Send(request, options);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.StatusCode, 0);
    EXPECT_FALSE(reply.bSucceeded);
    EXPECT_EQ(reply.Body, "Timed out: nothing was sent or received for 2 seconds");
    EXPECT_EQ(server.Body(), "{}"); // the request did arrive; only the reply never came
    // Never before the time-out. How soon after it is a figure to read, not an assertion (a limit on
    // the average speed, as libcurl's low-speed limit is, ended it only about 2 seconds later).
    EXPECT_GE(elapsed.count(), 2.0);
    std::printf("a request stalled for a 2-second time-out ended after %.3f s\n", elapsed.count());
    RecordProperty("StalledSeconds", std::to_string(elapsed.count()));
}

// Sends requests one after another through one transport, so that they may share kept-alive
// connections, and pumps the main queue until each completes.
class SequentialClient
{
public:
    HttpReply Send(const std::string& url, bool sendOnce)
    {
        HttpRequest request;
        request.Url = url;
        request.Body = {'{', '}'};
        request.bSendOnce = sendOnce;
        std::optional<HttpReply> reply;
        http_.Process(std::move(request), [&](HttpReply r) { reply = std::move(r); });
        EXPECT_TRUE(mainThread_.PumpUntil([&] { return reply.has_value(); }, 60.0));
        return reply.value_or(HttpReply{-1, "no completion", false});
    }

private:
    testing::FakeMainThreadQueue mainThread_;
    CurlHttp http_{mainThread_};
};

TEST(CurlHttpTest, ARequestMarkedSendOnceIsNotSentAgainWhenAKeptConnectionDrops)
{
    // Answers the first request of each connection and drops the connection at the next.
    testing::OneReplyPerConnectionServer server([](const std::string&, const std::string&)
                                                { return std::string("{\"Status\":1}"); });
    SequentialClient client;

    // The first request leaves a kept-alive connection behind.
    EXPECT_EQ(client.Send(server.Url() + "/api/ue/checkupdate", false).StatusCode, 200);
    // The upload does not go on it: it reaches the service once, and is answered.
    const HttpReply upload = client.Send(server.Url() + "/api/ueparlo/upload", true);
    EXPECT_EQ(upload.StatusCode, 200) << upload.Body;
    EXPECT_EQ(server.Received("/api/ueparlo/upload"), 1);

    // A status poll may reuse the kept connection; the server drops it at the poll, and the
    // transport sends the poll again on a new connection. This is the re-send the upload is spared
    // (without it the count above proves nothing); for a poll it is harmless.
    const HttpReply poll = client.Send(server.Url() + "/api/ueparlo/status", false);
    EXPECT_EQ(poll.StatusCode, 200) << poll.Body;
    EXPECT_EQ(server.Received("/api/ueparlo/status"), 2);
    EXPECT_EQ(server.Dropped(), 1);
}

TEST(CurlHttpTest, AddressesOtherThanHttpAreNotFetched)
{
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"})
    {
        SCOPED_TRACE(url);
        HttpRequest request;
        request.Url = url;
        const HttpReply reply = Send(request);
        EXPECT_EQ(reply.StatusCode, 0);
        EXPECT_FALSE(reply.Body.empty());
    }
}

TEST(CurlHttpTest, HeaderThatWouldSplitTheRequestIsNotSentAndItsValueNotLogged)
{
    testing::ScopedLogCapture log;
    HttpRequest request;
    request.Url = "http://127.0.0.1:9/never";
    request.Headers = {{"Authorization", "secret\r\nX-Injected: 1"}};
    const HttpReply reply = Send(request);
    EXPECT_EQ(reply.StatusCode, 0);
    EXPECT_NE(reply.Body.find("Authorization"), std::string::npos);
    EXPECT_EQ(reply.Body.find("secret"), std::string::npos);
    EXPECT_TRUE(log->Contains("Authorization"));
    EXPECT_FALSE(log->Contains("secret"));
}

TEST(CurlHttpTest, HeaderValuesAreNeverLogged)
{
    const LogVerbosity before = LogHttp.Verbosity();
    LogHttp.SetVerbosity(LogVerbosity::VeryVerbose);
    testing::ScopedLogCapture log;
    RawServer server(RawServer::Mode::Reply);
    HttpRequest request;
    request.Url = server.Url();
    request.Headers = {{"Authorization", "key-that-must-stay-secret"}};
    const HttpReply reply = Send(request);
    LogHttp.SetVerbosity(before);
    EXPECT_EQ(reply.StatusCode, 200);
    EXPECT_TRUE(log->Contains(server.Url())) << log->Text(); // the request itself was logged
    EXPECT_FALSE(log->Contains("key-that-must-stay-secret")) << log->Text();
}

} // namespace
} // namespace parlo
