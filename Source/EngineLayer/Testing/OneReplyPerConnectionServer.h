#pragma once

// An HTTP/1.1 server on 127.0.0.1, on raw sockets, that answers only the first request of each
// connection and keeps the connection open afterwards; a later request on that connection is read
// whole and then the connection is closed without a reply, as by a service whose keep-alive ran
// out the moment the request arrived. A client that reuses kept-alive connections meets exactly
// the case in which it might send a request again by itself. The server counts every request it
// read, by path, so a test can tell how often a request reached it. Serves on its own thread until
// destroyed; the counts may be read from any thread.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace parlo::testing
{

class OneReplyPerConnectionServer
{
public:
    // The body of the 200 reply (sent as JSON) to a request for `path` with `body`. Called on the
    // server's thread.
    using Responder = std::function<std::string(const std::string& path, const std::string& body)>;

    explicit OneReplyPerConnectionServer(Responder responder);
    ~OneReplyPerConnectionServer();
    OneReplyPerConnectionServer(const OneReplyPerConnectionServer&) = delete;
    OneReplyPerConnectionServer& operator=(const OneReplyPerConnectionServer&) = delete;

    // "http://127.0.0.1:<port>", without a trailing slash.
    std::string Url() const;
    // How many requests for `path` arrived whole, answered or not.
    int Received(const std::string& path) const;
    // How many connections were closed without a reply to a request read on them.
    int Dropped() const;

private:
    void Serve();

    Responder responder_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, int> received_;
    int dropped_ = 0;
    std::thread thread_;
};

} // namespace parlo::testing
