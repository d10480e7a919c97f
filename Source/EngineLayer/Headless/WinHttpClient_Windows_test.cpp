#include "EngineLayer/Headless/WinHttpClient.h"

#include "EngineLayer/Testing/CapturingLogSink.h"
#include "EngineLayer/Testing/FakeMainThreadQueue.h"
#include "EngineLayer/Testing/HttpTestRequests.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace parlo
{
namespace
{

// Winsock, started once for the whole test program.
void StartWinsock()
{
    static const bool started = []
    {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    ASSERT_TRUE(started);
}

// Whether the program runs under Wine rather than on Windows.
bool RunsUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A socket listening on 127.0.0.1, on a port the system picks.
SOCKET ListenOnLoopback(int& port)
{
    StartWinsock();
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener, 8), 0);
    int length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// One request as it arrived: the connection it came on (numbered from 0 in the order accepted), the
// request line and header lines exactly as sent, and the body bytes.
struct ReceivedRequest
{
    int Connection = 0;
    std::string Head;
    std::string Body;

    std::string RequestLine() const { return Head.substr(0, Head.find("\r\n")); }
    std::string Path() const
    {
        const std::string line = RequestLine();
        const size_t start = line.find(' ') + 1;
        return line.substr(start, line.find(' ', start) - start);
    }
    // The header lines, without the request line.
    std::vector<std::string> HeaderLines() const
    {
        std::vector<std::string> lines;
        size_t start = Head.find("\r\n") + 2;
        for (size_t end; (end = Head.find("\r\n", start)) != std::string::npos; start = end + 2)
        {
            lines.push_back(Head.substr(start, end - start));
        }
        return lines;
    }
};

// What the server does with a request.
struct Answer
{
    enum class Kind
    {
        Reply, // sends Bytes and keeps the connection for the next request
        Close, // closes the connection without a reply
        Stall, // sends nothing and holds the connection until the server stops
        Slow,  // sends Bytes in Pieces pieces, GapMilliseconds apart
    };
    Kind What = Kind::Reply;
    std::string Bytes;
    int Pieces = 1;
    int GapMilliseconds = 0;
};

Answer Reply(int status, const std::string& reason, const std::string& body, const std::string& headers = {})
{
    return {Answer::Kind::Reply, "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers +
                                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

Answer Only(Answer::Kind what)
{
    Answer answer;
    answer.What = what;
    return answer;
}

// An HTTP server on 127.0.0.1 for the length of a test, on Winsock. Each connection is served on a
// thread of its own; each request on it is kept as it arrived and answered as the script says.
// Bytes that are not an HTTP request (a TLS handshake) are kept as they are and answered with a
// plain-text reply, which a TLS client must refuse.
class ScriptedServer
{
public:
    using Script = std::function<Answer(const ReceivedRequest&)>;

    explicit ScriptedServer(Script script) : script_(std::move(script))
    {
        listener_ = ListenOnLoopback(port_);
        acceptor_ = std::thread([this] { Accept(); });
    }

    ~ScriptedServer()
    {
        stopping_ = true;
        acceptor_.join();
        for (std::thread& connection : connections_)
        {
            connection.join();
        }
        ::closesocket(listener_);
    }

    std::string Url(const std::string& path = "/api/ueparlo/upload") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Port() const { return port_; }

    std::vector<ReceivedRequest> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t Received(const std::string& path) const
    {
        size_t count = 0;
        for (const ReceivedRequest& request : Requests())
        {
            count += request.Path() == path ? 1 : 0;
        }
        return count;
    }
    // The bytes of connections that did not speak HTTP.
    std::string Foreign() const
    {
        std::lock_guard lock(mutex_);
        return foreign_;
    }
    // Waits (real time) until `count` requests arrived.
    bool WaitForRequests(size_t count, double seconds = 30.0) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (Requests().size() < count)
        {
            if (std::chrono::steady_clock::now() > until)
            {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    // Waits up to 50 ms for `socket` to be readable.
    static bool Readable(SOCKET socket)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket, &set);
        timeval wait{0, 50000};
        return ::select(0, &set, nullptr, nullptr, &wait) > 0;
    }

    // Sleeps, waking early when the server stops; false then.
    bool Pause(int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!stopping_ && std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !stopping_;
    }

    void Accept()
    {
        int number = 0;
        while (!stopping_)
        {
            if (!Readable(listener_))
            {
                continue;
            }
            const SOCKET client = ::accept(listener_, nullptr, nullptr);
            if (client != INVALID_SOCKET)
            {
                connections_.emplace_back([this, client, number] { Serve(client, number); });
                ++number;
            }
        }
    }

    void Serve(SOCKET client, int number)
    {
        std::string data;
        char buffer[16384];
        bool open = true;
        while (open && !stopping_)
        {
            if (!Readable(client))
            {
                continue;
            }
            const int got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
            {
                break;
            }
            data.append(buffer, static_cast<size_t>(got));
            if (!data.empty() && (data[0] < 'A' || data[0] > 'Z'))
            {
                {
                    std::lock_guard lock(mutex_);
                    foreign_ += data;
                }
                const std::string plain = Reply(200, "OK", "ok").Bytes;
                ::send(client, plain.data(), static_cast<int>(plain.size()), 0);
                break;
            }
            // Every complete request in what arrived so far.
            for (size_t headEnd; open && (headEnd = data.find("\r\n\r\n")) != std::string::npos;)
            {
                ReceivedRequest request;
                request.Connection = number;
                request.Head = data.substr(0, headEnd + 2);
                const size_t at = request.Head.find("\r\nContent-Length: ");
                const size_t length = at == std::string::npos ? 0 : std::stoul(request.Head.substr(at + 18));
                if (data.size() < headEnd + 4 + length)
                {
                    break;
                }
                request.Body = data.substr(headEnd + 4, length);
                data.erase(0, headEnd + 4 + length);
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                }
                open = Act(client, script_(request));
            }
        }
        ::closesocket(client);
    }

    // Carries out an answer; false when the connection is to be closed.
    bool Act(SOCKET client, const Answer& answer)
    {
        switch (answer.What)
        {
        case Answer::Kind::Reply:
            ::send(client, answer.Bytes.data(), static_cast<int>(answer.Bytes.size()), 0);
            return true;
        case Answer::Kind::Close:
            return false;
        case Answer::Kind::Stall:
            while (Pause(50))
            {
            }
            return false;
        case Answer::Kind::Slow:
        {
            const size_t piece = (answer.Bytes.size() + answer.Pieces - 1) / answer.Pieces;
            for (size_t sent = 0; sent < answer.Bytes.size(); sent += piece)
            {
                if (sent > 0 && !Pause(answer.GapMilliseconds))
                {
                    return false;
                }
                const size_t size = std::min(piece, answer.Bytes.size() - sent);
                ::send(client, answer.Bytes.data() + sent, static_cast<int>(size), 0);
            }
            return true;
        }
        }
        return false;
    }

    Script script_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::string foreign_;
    std::vector<std::thread> connections_; // only the acceptor adds, only the destructor joins
    std::thread acceptor_;
};

// Connections straight to 127.0.0.1, whatever proxy the system names.
WinHttpClientOptions LoopbackOptions()
{
    WinHttpClientOptions options;
    options.bUseSystemProxy = false;
    options.ConnectTimeoutSeconds = 10.0;
    options.StallTimeoutSeconds = 30;
    return options;
}

// Sends requests through one client and pumps the main queue until each completes.
class Client
{
public:
    explicit Client(WinHttpClientOptions options = LoopbackOptions()) : http_(mainThread_, options) {}

    HttpReply Send(HttpRequest request)
    {
        std::optional<HttpReply> reply;
        int calls = 0;
        http_.Process(std::move(request),
                      [&](HttpReply r)
                      {
                          reply = std::move(r);
                          ++calls;
                      });
        EXPECT_FALSE(reply.has_value()) << "completed inline";
        EXPECT_TRUE(mainThread_.PumpUntil([&] { return reply.has_value(); }, 60.0));
        mainThread_.RunUntilIdle();
        EXPECT_EQ(calls, 1);
        return reply.value_or(HttpReply{-1, "no completion", false});
    }

    HttpReply Post(const std::string& url, bool sendOnce = false)
    {
        HttpRequest request;
        request.Url = url;
        request.Body = {'{', '}'};
        request.bSendOnce = sendOnce;
        return Send(std::move(request));
    }

private:
    testing::FakeMainThreadQueue mainThread_;
    WinHttpClient http_;
};

HttpReply SendOne(HttpRequest request, WinHttpClientOptions options = LoopbackOptions())
{
    Client client(options);
    return client.Send(std::move(request));
}

std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ')
    {
        text.pop_back();
    }
    return text;
}

bool IsTransportHeader(const std::string& line)
{
    for (const char* name : {"Host: ", "Content-Length: ", "Connection: "})
    {
        if (line.rfind(name, 0) == 0)
        {
            return true;
        }
    }
    return false;
}

TEST(WinHttpClientTest, ServerReceivesTheHeadersInOrderAndTheBodyByteExact)
{
    ScriptedServer server([](const ReceivedRequest&) { return Reply(200, "OK", "{\"Status\":1}\n"); });
    const HttpRequest request = testing::PluginUploadRequest(server.Url());

    const HttpReply reply = SendOne(request);
    EXPECT_EQ(reply.StatusCode, 200);
    EXPECT_TRUE(reply.bSucceeded);
    EXPECT_EQ(reply.Body, "{\"Status\":1}\n");

    const std::vector<ReceivedRequest> received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].RequestLine(), "POST /api/ueparlo/upload HTTP/1.1");
    std::vector<std::string> ours;
    std::vector<std::string> transport;
    for (const std::string& line : received[0].HeaderLines())
    {
        // A header with an empty value may come with the space after the colon; that is the same header.
        (IsTransportHeader(line) ? transport : ours).push_back(TrimRight(line));
    }
    EXPECT_EQ(ours, testing::PluginUploadHeaderLines());
    // WinHTTP's own: the host, the length and how the connection is kept; each once.
    std::string seen;
    for (const std::string& line : transport)
    {
        seen += "  " + line + "\n";
    }
    std::printf("headers WinHTTP added:\n%s", seen.c_str());
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port());
    EXPECT_EQ(std::count(transport.begin(), transport.end(), host), 1) << seen;
    EXPECT_EQ(std::count(transport.begin(), transport.end(), "Content-Length: 100256"), 1) << seen;
    const auto connection =
        std::count_if(transport.begin(), transport.end(),
                      [](const std::string& line) { return line.rfind("Connection: ", 0) == 0; });
    EXPECT_LE(connection, 1) << seen;
    EXPECT_EQ(transport.size(), 2u + connection) << seen;
    EXPECT_EQ(received[0].Body, std::string(request.Body.begin(), request.Body.end()));
}

TEST(WinHttpClientTest, EmptyBodyGetAndNoCookieOfWinHttpsOwn)
{
    ScriptedServer server([](const ReceivedRequest&)
                          { return Reply(200, "OK", "fine", "Set-Cookie: session=abc; Path=/\r\n"); });
    Client client;
    HttpRequest empty;
    empty.Url = server.Url("/api/ue/checkupdate");
    EXPECT_EQ(client.Send(empty).StatusCode, 200);
    HttpRequest get;
    get.Verb = "GET";
    get.Url = server.Url("/api/ueparlo/status?id=7&x=%20");
    const HttpReply reply = client.Send(get);
    EXPECT_EQ(reply.StatusCode, 200);
    EXPECT_EQ(reply.Body, "fine");

    const std::vector<ReceivedRequest> received = server.Requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].RequestLine(), "POST /api/ue/checkupdate HTTP/1.1");
    EXPECT_NE(received[0].Head.find("\r\nContent-Length: 0\r\n"), std::string::npos) << received[0].Head;
    EXPECT_EQ(received[0].Body, "");
    EXPECT_EQ(received[1].RequestLine(), "GET /api/ueparlo/status?id=7&x=%20 HTTP/1.1");
    // Nothing was asked for, so nothing but the transport's own headers is sent: no cookie kept
    // from the first reply, no Accept, no User-Agent.
    for (const ReceivedRequest& request : received)
    {
        for (const std::string& line : request.HeaderLines())
        {
            EXPECT_TRUE(IsTransportHeader(line)) << line;
        }
    }
}

TEST(WinHttpClientTest, EveryStatusIsAReplyAndARedirectIsNotFollowed)
{
    struct Case
    {
        Answer Given;
        int Status;
        std::string Body;
    };
    const Case cases[] = {
        {Reply(200, "OK", "{\"Status\":1}"), 200, "{\"Status\":1}"},
        {Reply(500, "Internal Server Error", "oops"), 500, "oops"},
        {Reply(404, "Not Found", ""), 404, ""},
        {Reply(302, "Found", "moved", "Location: /elsewhere\r\n"), 302, "moved"},
        {Reply(301, "Moved Permanently", "moved", "Location: http://127.0.0.1:9/x\r\n"), 301, "moved"},
        {Reply(307, "Temporary Redirect", "again", "Location: /elsewhere\r\n"), 307, "again"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Given.Bytes);
        ScriptedServer server(
            [&](const ReceivedRequest& request)
            { return request.Path() == "/elsewhere" ? Reply(200, "OK", "followed") : c.Given; });
        HttpRequest request;
        request.Url = server.Url();
        request.Body = {'{', '}'};
        const HttpReply reply = SendOne(request);
        EXPECT_EQ(reply.StatusCode, c.Status);
        EXPECT_TRUE(reply.bSucceeded);
        EXPECT_EQ(reply.Body, c.Body);
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Received("/elsewhere"), 0u);
    }
}

TEST(WinHttpClientTest, RefusedConnectionCompletesWithStatusZeroAndTheSystemsText)
{
    // A port that was free a moment ago and has no listener now.
    int port = 0;
    ::closesocket(ListenOnLoopback(port));
    HttpRequest request;
    request.Url = "http://127.0.0.1:" + std::to_string(port) + "/api/ue/checkupdate";
    const HttpReply reply = SendOne(request);
    EXPECT_EQ(reply.StatusCode, 0);
    EXPECT_FALSE(reply.bSucceeded);
    const size_t code = reply.Body.find(" (error 12029)");
    EXPECT_NE(code, std::string::npos) << reply.Body;
    EXPECT_GT(code, 0u) << "no text before the code: " << reply.Body;
    std::printf("refused: %s\n", reply.Body.c_str());
}

TEST(WinHttpClientTest, StalledServerTimesOutWithStatusZero)
{
    ScriptedServer server([](const ReceivedRequest&) { return Only(Answer::Kind::Stall); });
    HttpRequest request;
    request.Url = server.Url("/api/ueparlo/status");
    request.Body = {'{', '}'};
    WinHttpClientOptions options = LoopbackOptions();
    options.StallTimeoutSeconds = 2;
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = SendOne(request, options);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.StatusCode, 0);
    EXPECT_FALSE(reply.bSucceeded);
    // WinHTTP's time-out code on Windows; Wine's WinHTTP reports the socket's (WSAETIMEDOUT).
    const bool bTimeoutCode = reply.Body.find("(error 12002)") != std::string::npos ||
                              (RunsUnderWine() && reply.Body.find("(error 10060)") != std::string::npos);
    EXPECT_TRUE(bTimeoutCode) << reply.Body;
    EXPECT_NE(reply.Body.find(": nothing was sent or received for 2 seconds"), std::string::npos)
        << reply.Body;
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Body, "{}"); // the request did arrive; only the reply never came
    std::printf("a request stalled for a 2-second time-out ended after %.3f s: %s\n", elapsed.count(),
                reply.Body.c_str());
    RecordProperty("StalledSeconds", std::to_string(elapsed.count()));
}

TEST(WinHttpClientTest, ASlowReplyThatKeepsComingIsNotCutOff)
{
    // 3 seconds in all, never 2 seconds without a byte: the stall time-out does not end it.
    const std::string body(6000, 'x');
    ScriptedServer server(
        [&](const ReceivedRequest&)
        {
            Answer answer = Reply(200, "OK", body);
            answer.What = Answer::Kind::Slow;
            answer.Pieces = 7;
            answer.GapMilliseconds = 500;
            return answer;
        });
    HttpRequest request;
    request.Url = server.Url("/api/ueparlo/status");
    WinHttpClientOptions options = LoopbackOptions();
    options.StallTimeoutSeconds = 2;
    const HttpReply reply = SendOne(request, options);
    EXPECT_EQ(reply.StatusCode, 200) << reply.Body;
    EXPECT_EQ(reply.Body, body);
}

TEST(WinHttpClientTest, ARequestMarkedSendOnceIsNotSentAgainWhenItsConnectionClosesWithoutAReply)
{
    ScriptedServer server([](const ReceivedRequest&) { return Only(Answer::Kind::Close); });
    Client client;
    const HttpReply upload = client.Post(server.Url("/api/ueparlo/upload"), true);
    EXPECT_EQ(upload.StatusCode, 0) << upload.Body;
    EXPECT_FALSE(upload.bSucceeded);
    EXPECT_FALSE(upload.Body.empty());
    std::printf("closed without a reply: %s\n", upload.Body.c_str());
    EXPECT_EQ(server.Received("/api/ueparlo/upload"), 1u);
}

TEST(WinHttpClientTest, ARequestMarkedSendOnceTakesNoKeptConnectionAndKeepsNone)
{
    // Answers every request but the upload, whose connection it closes at once: on a connection that
    // was reused, that is the moment a transport would send the request again.
    ScriptedServer server(
        [](const ReceivedRequest& request)
        {
            return request.Path() == "/api/ueparlo/upload" ? Only(Answer::Kind::Close)
                                                           : Reply(200, "OK", "{\"Status\":1}");
        });
    Client client;
    // The first request leaves a kept connection behind.
    EXPECT_EQ(client.Post(server.Url("/api/ue/checkupdate")).StatusCode, 200);

    const HttpReply upload = client.Post(server.Url("/api/ueparlo/upload"), true);
    EXPECT_EQ(upload.StatusCode, 0) << upload.Body;
    EXPECT_EQ(server.Received("/api/ueparlo/upload"), 1u);
    const std::vector<ReceivedRequest> received = server.Requests();
    ASSERT_EQ(received.size(), 2u);
    const ReceivedRequest& sent = received[1];
    EXPECT_EQ(sent.Head.find("Connection: Keep-Alive"), std::string::npos) << sent.Head;
    // WinHTTP keeps connections per session, and the upload has a session of its own. Wine's WinHTTP
    // keeps one pool for the whole process, so there the upload takes the kept connection; it does
    // not send it again when that connection closes either, as the count above shows.
    if (RunsUnderWine())
    {
        std::printf("under Wine the upload went on connection %d (the kept one is 0)\n", sent.Connection);
    }
    else
    {
        EXPECT_NE(sent.Connection, 0);
    }
}

TEST(WinHttpClientTest, CompletionRunsOnTheMainThreadNeverInline)
{
    ScriptedServer server([](const ReceivedRequest&) { return Reply(200, "OK", "ok"); });
    testing::FakeMainThreadQueue mainThread;
    WinHttpClient http(mainThread, LoopbackOptions());
    const std::thread::id mainId = std::this_thread::get_id();

    struct Outcome
    {
        int Calls = 0;
        std::thread::id Thread;
        int Status = -1;
    };
    Outcome sent;
    Outcome refused;
    Outcome fromWorker;
    const auto record = [](Outcome& outcome)
    {
        return [&outcome](HttpReply reply)
        {
            ++outcome.Calls;
            outcome.Thread = std::this_thread::get_id();
            outcome.Status = reply.StatusCode;
        };
    };
    HttpRequest request;
    request.Url = server.Url();
    http.Process(request, record(sent));
    HttpRequest bad = request;
    bad.Headers = {{"Authorization", "a\nb"}};
    http.Process(bad, record(refused)); // refused before anything is sent, still not inline
    EXPECT_EQ(sent.Calls, 0);
    EXPECT_EQ(refused.Calls, 0);
    std::thread([&] { http.Process(request, record(fromWorker)); }).join();

    EXPECT_TRUE(mainThread.PumpUntil(
        [&] { return sent.Calls > 0 && refused.Calls > 0 && fromWorker.Calls > 0; }, 60.0));
    mainThread.RunUntilIdle();
    for (const Outcome* outcome : {&sent, &refused, &fromWorker})
    {
        EXPECT_EQ(outcome->Calls, 1);
        EXPECT_EQ(outcome->Thread, mainId);
    }
    EXPECT_EQ(sent.Status, 200);
    EXPECT_EQ(refused.Status, 0);
    EXPECT_EQ(fromWorker.Status, 200);
}

TEST(WinHttpClientTest, DestroyingTheClientCompletesRequestsInFlightAsCancelled)
{
    testing::FakeMainThreadQueue mainThread;
    std::optional<HttpReply> reply;
    int calls = 0;
    {
        ScriptedServer server([](const ReceivedRequest&) { return Only(Answer::Kind::Stall); });
        {
            WinHttpClient http(mainThread, LoopbackOptions()); // a 30-second stall time-out
            HttpRequest request;
            request.Url = server.Url("/api/ueparlo/status");
            http.Process(request,
                         [&](HttpReply r)
                         {
                             reply = std::move(r);
                             ++calls;
                         });
            ASSERT_TRUE(server.WaitForRequests(1));
            EXPECT_EQ(mainThread.Pending(), 0u);
        }
        // Posted by the destructor, run only when the queue is pumped.
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(mainThread.Pending(), 1u);
        mainThread.RunUntilIdle();
        ASSERT_EQ(calls, 1);
        EXPECT_EQ(reply->StatusCode, 0);
        EXPECT_FALSE(reply->bSucceeded);
        EXPECT_NE(reply->Body.find("cancelled"), std::string::npos) << reply->Body;
    }
    // The server is gone, so the abandoned request's own thread has its failure now; it posts nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(mainThread.Pending(), 0u);
    EXPECT_EQ(mainThread.TotalPosted(), 1u);
}

TEST(WinHttpClientTest, AddressesOtherThanHttpAreNotFetched)
{
    for (const char* url : {"file:///C:/windows/win.ini", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
                            "http://127.0.0.1:9/a b", "http://127.0.0.1:9/a\r\nX-Injected: 1", "http://", ""})
    {
        SCOPED_TRACE(url);
        HttpRequest request;
        request.Url = url;
        const HttpReply reply = SendOne(request);
        EXPECT_EQ(reply.StatusCode, 0);
        EXPECT_FALSE(reply.bSucceeded);
        EXPECT_NE(reply.Body.find("not sent"), std::string::npos) << reply.Body;
    }
}

TEST(WinHttpClientTest, RequestThatCannotBeSentAsGivenIsRefusedWithoutItsValueShown)
{
    struct Case
    {
        std::string Verb;
        std::pair<std::string, std::string> Header;
        std::string Named; // what the error names
    };
    const Case cases[] = {
        {"POST", {"Authorization", "secret\r\nX-Injected: 1"}, "the header Authorization"},
        {"POST", {"Authorization", "secret\nX"}, "the header Authorization"},
        {"POST", {"Authorization", std::string("secret\0X", 8)}, "the header Authorization"},
        {"POST", {"Authorization", "secret\xC3\xA9"}, "the header Authorization"}, // not ASCII
        {"POST", {"Bad Name", "secret"}, "the header (invalid name)"},
        {"POST", {"", "secret"}, "the header (invalid name)"},
        {"POST /x HTTP/1.1\r\nA:", {"Authorization", "secret"}, "its verb"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Named);
        testing::ScopedLogCapture log;
        HttpRequest request;
        request.Verb = c.Verb;
        request.Url = "http://127.0.0.1:9/never";
        request.Headers = {c.Header};
        const HttpReply reply = SendOne(request);
        EXPECT_EQ(reply.StatusCode, 0);
        EXPECT_NE(reply.Body.find(c.Named), std::string::npos) << reply.Body;
        EXPECT_EQ(reply.Body.find("secret"), std::string::npos) << reply.Body;
        EXPECT_FALSE(log->Contains("secret")) << log->Text();
    }
}

TEST(WinHttpClientTest, HeaderValuesAreNeverLogged)
{
    const LogVerbosity before = LogHttp.Verbosity();
    LogHttp.SetVerbosity(LogVerbosity::VeryVerbose);
    testing::ScopedLogCapture log;
    ScriptedServer server([](const ReceivedRequest&) { return Reply(200, "OK", "ok"); });
    HttpRequest request;
    request.Url = server.Url();
    request.Headers = {{"Authorization", "key-that-must-stay-secret"}};
    const HttpReply reply = SendOne(request);
    LogHttp.SetVerbosity(before);
    EXPECT_EQ(reply.StatusCode, 200);
    EXPECT_TRUE(log->Contains(server.Url())) << log->Text(); // the request itself was logged
    EXPECT_FALSE(log->Contains("key-that-must-stay-secret")) << log->Text();
}

TEST(WinHttpClientTest, HttpsToAPlainServerFailsAndNeverFallsBackToPlainText)
{
    ScriptedServer server([](const ReceivedRequest&) { return Reply(200, "OK", "plain"); });
    HttpRequest request;
    request.Url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/api/ueparlo/upload";
    request.Headers = {{"Authorization", "key-that-must-stay-secret"}};
    request.Body = {'{', '}'};
    const HttpReply reply = SendOne(request);
    EXPECT_EQ(reply.StatusCode, 0);
    EXPECT_FALSE(reply.bSucceeded);
    EXPECT_FALSE(reply.Body.empty());
    EXPECT_EQ(reply.Body.find("plain"), std::string::npos) << reply.Body;
    // No request in plain text reached the server, and the key was not in what did.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(server.Foreign().find("key-that-must-stay-secret"), std::string::npos);
    std::printf("https to a plain server: %s (%zu bytes of handshake arrived)\n", reply.Body.c_str(),
                server.Foreign().size());
}

TEST(WinHttpClientTest, NothingInTheAdapterTurnsCertificateChecksOff)
{
    // WinHTTP checks the server's certificate and name unless told otherwise through its security
    // flags option; the adapter never sets that option, nor any flag that ignores a fault.
    std::ifstream file(std::string(PARLO_REPO_ROOT) + "/Source/EngineLayer/Headless/WinHttpClientWindows.cpp",
                       std::ios::binary);
    ASSERT_TRUE(file.is_open());
    const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_NE(source.find("WinHttpSendRequest"), std::string::npos); // the right file
    for (const char* off : {"SECURITY_FLAG_IGNORE", "WINHTTP_OPTION_SECURITY_FLAGS", "SECURITY_FLAGS"})
    {
        EXPECT_EQ(source.find(off), std::string::npos) << off;
    }
}

} // namespace
} // namespace parlo
