// The module's request client over the real libcurl adapter: what arrives at a server on 127.0.0.1.

#include "parloHttpClient.h"

#include "EngineLayer/Headless/CurlHttp.h"
#include "parloHttpClientTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using parlo::testing::MakeTarget;
using parlo::testing::HttpClientTest;
using parlo::testing::ReplyCounter;

// Accepts one connection on 127.0.0.1, keeps the request exactly as it arrived, answers 200 with a
// JSON body. Reads time out after a few seconds so that a broken client cannot hang the test.
class OneRequestServer
{
public:
    // The address has port 0, so the kernel picks a free loopback port, which getsockname reads
    // back. The serving thread starts only after listen, so a client that connects right away is
    // queued.
    OneRequestServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // Shutting down the listener makes a pending accept4 return when no client came, so the join
    // cannot hang; the listener is closed only after the thread is done.
    ~OneRequestServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/ueparlo/upload"; }
    // Request line and header lines, each ended by CR LF; then the body.
    const std::string& Head() const { return head_; }
    const std::string& Body() const { return body_; }

private:
    // Reads until the head and Content-Length bytes of body have arrived, the peer closes, or the
    // 5-second receive timeout makes read fail.
    void Serve()
    {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
        {
            return;
        }
        timeval timeout{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::string data;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        size_t contentLength = 0;
        for (ssize_t got; (got = ::read(client, buffer, sizeof(buffer))) > 0;)
        {
            data.append(buffer, static_cast<size_t>(got));
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos)
            {
                // head_ keeps the last header line's CR LF (headEnd + 2) but not the blank line;
                // the body starts at headEnd + 4.
                head_ = data.substr(0, headEnd + 2);
                const size_t at = head_.find("\r\nContent-Length: ");
                // 18 is the length of "\r\nContent-Length: ", so the substring starts at the
                // digits and stoul stops at the CR. Without that header the body is taken as
                // empty.
                contentLength = at == std::string::npos ? 0 : std::stoul(head_.substr(at + 18));
            }
            // Example: with headEnd 100 and a length of 4, at least 108 bytes must have arrived.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength)
            {
                body_ = data.substr(headEnd + 4, contentLength);
                break;
            }
        }
        // 12 is the byte length of {"Status":1}.
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n{\"Status\":1}";
        EXPECT_EQ(::write(client, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
        ::close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::string head_;
    std::string body_;
    std::thread thread_;
};

TEST_F(HttpClientTest, ALoopbackServerReceivesTheFourteenHeadersInOrder)
{
    engine.Localization.AddTarget(MakeTarget("Game", {"en", "de"}, 0));
    SaveSetting("API_KEY", "loopback-key");
    OneRequestServer server;
    parlo::CurlHttp http(engine.MainThread);
    // The client goes over the real network only while Context.Http points at the curl adapter;
    // the inner block destroys client and owner before it is pointed back.
    engine.Context.Http = &http;
    {
        parloHttpClient client;
        ReplyCounter owner{&client, {}};
        const std::vector<uint8_t> body = {'P', 'K', 0x00, 0xFF};
        // 99 comes back as the "Rnd: 99" header checked below.
        client.PostContent(server.Url(), body, 99);
        client.OnResponse.BindRaw(&owner, &ReplyCounter::OnReply);
        // Pumps the main thread until a status is recorded, failing if none arrives within the
        // 30.0 limit.
        ASSERT_TRUE(engine.MainThread.PumpUntil([&] { return !owner.seen.empty(); }, 30.0));
        EXPECT_EQ(owner.seen, (std::vector<int32_t>{200}));
        EXPECT_EQ(client.LastResponse->Content, "{\"Status\":1}");
        // Built with an explicit length because the body holds a zero byte, which would end a
        // plain C string.
        EXPECT_EQ(server.Body(), std::string("PK\0\xFF", 4));
    }
    engine.Context.Http = &engine.Http;

    // The header lines after the request line, without the two that the transport adds itself.
    std::vector<std::string> lines;
    const std::string& head = server.Head();
    // start begins after the request line's CR LF. Each pass takes one line, and because head_
    // ends with CR LF, the last header is taken too.
    for (size_t start = head.find("\r\n") + 2, end; (end = head.find("\r\n", start)) != std::string::npos;
         start = end + 2)
    {
        const std::string line = head.substr(start, end - start);
        // The transport adds Host and Content-Length, and BuildHeaders does not, so these two are
        // left out of the comparison.
        if (line.rfind("Host: ", 0) != 0 && line.rfind("Content-Length: ", 0) != 0)
        {
            lines.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (const auto& [name, value] : parloHttpClient::BuildHeaders(99))
    {
        // An empty value arrives as "Name:" (still sent, as the protocol wants every header).
        expected.push_back(name + ":" + (value.empty() ? "" : " " + value));
    }
    // Compared element by element, so order matters; head is printed on failure.
    EXPECT_EQ(lines, expected) << head;
    // Positions 0, 3 and 9 are fixed in BuildHeaders' order for the agent, the API key and the
    // random value.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "User-Agent: ue parlo");
    EXPECT_EQ(lines[3], "Authorization: loopback-key");
    EXPECT_EQ(lines[9], "Rnd: 99");
    EXPECT_EQ(head.rfind("POST /api/ueparlo/upload HTTP/1.1\r\n", 0), 0u) << head;
}

} // namespace
