// HTTPS peers are verified: a server whose certificate no trusted authority signed, or whose
// certificate names another host, gets no request through (status 0); trusting its certificate
// explicitly lets the same request succeed. The certificate is made by the openssl program for
// each run and served on 127.0.0.1.

#include <httplib.h> // the system library is built with TLS support

#include "EngineLayer/Headless/PosixProcessLauncher.h"
#include "EngineLayer/Headless/CurlHttp.h"
#include "EngineLayer/Testing/FakeMainThreadQueue.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace parlo
{
namespace
{

// Makes a self-signed certificate for the address 127.0.0.1; false when openssl is not there.
bool MakeCertificate(const testing::TempDir& dir, std::string& error)
{
    PosixProcessLauncher launcher;
    Result<std::unique_ptr<IProcess>> started = launcher.Start(
        "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", dir.File("key.pem"), "-out", dir.File("cert.pem"), "-days", "2", "-subj",
                    "/CN=parlo-test", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!started)
    {
        error = started.status().message();
        return false;
    }
    IProcess* process = started->get();
    while (process->IsRunning() || !process->ReadPipe(1.0).empty())
    {
        error += process->ReadPipe(1.0);
    }
    return process->GetReturnCode() == 0;
}

class TlsServer
{
public:
    TlsServer(const std::string& cert, const std::string& key) : server_(cert.c_str(), key.c_str())
    {
        server_.Post("/api/ue/checkupdate", [](const httplib::Request&, httplib::Response& response)
                     { response.set_content("secure", "text/plain"); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound and listening already: connections wait in the backlog until the loop accepts them.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~TlsServer()
    {
        server_.stop();
        thread_.join();
    }
    bool Valid() const { return port_ > 0 && server_.is_valid(); }
    std::string Url(const std::string& host) const
    {
        return "https://" + host + ":" + std::to_string(port_) + "/api/ue/checkupdate";
    }

private:
    httplib::SSLServer server_;
    int port_ = -1;
    std::thread thread_;
};

HttpReply Send(const std::string& url, const std::string& caBundle)
{
    testing::FakeMainThreadQueue mainThread;
    std::optional<HttpReply> reply;
    CurlHttpOptions options;
    options.CaBundlePath = caBundle;
    {
        CurlHttp http(mainThread, options);
        http.Process(HttpRequest{url, "POST", {}, {}}, [&](const HttpReply& r) { reply = r; });
        EXPECT_TRUE(mainThread.PumpUntil([&] { return reply.has_value(); }, 60.0));
    }
    return reply.value_or(HttpReply{-1, "no completion", false});
}

TEST(CurlHttpTlsTest, PeersAreVerified)
{
    testing::TempDir dir;
    std::string error;
    if (!MakeCertificate(dir, error))
    {
        GTEST_SKIP() << "no certificate could be made with openssl: " << error;
    }
    TlsServer server(dir.File("cert.pem"), dir.File("key.pem"));
    ASSERT_TRUE(server.Valid());

    const HttpReply untrusted = Send(server.Url("127.0.0.1"), "");
    EXPECT_EQ(untrusted.StatusCode, 0);
    EXPECT_FALSE(untrusted.bSucceeded);
    EXPECT_FALSE(untrusted.Body.empty());

    const HttpReply trusted = Send(server.Url("127.0.0.1"), dir.File("cert.pem"));
    EXPECT_EQ(trusted.StatusCode, 200) << trusted.Body;
    EXPECT_EQ(trusted.Body, "secure");

    // Signed by a trusted authority but issued for another name: refused as well.
    const HttpReply otherName = Send(server.Url("localhost"), dir.File("cert.pem"));
    EXPECT_EQ(otherName.StatusCode, 0);
    EXPECT_FALSE(otherName.Body.empty());
}

} // namespace
} // namespace parlo
