#pragma once

// Asynchronous HTTP requests. A request is handed over complete (URL, verb, headers in order, body
// bytes); its completion is delivered later, on the main thread, through the main-thread queue.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace parlo
{

struct HttpRequest
{
    std::string Url;
    std::string Verb = "POST";
    std::vector<std::pair<std::string, std::string>> Headers; // sent in this order
    std::vector<uint8_t> Body;
    // Sent at most once. A transport may otherwise send a request again by itself when a kept-alive
    // connection it reused was closed before any reply came (the peer may well have received and
    // acted on it). Set it for requests whose repetition costs the user (an upload that starts a
    // paid task); such a request goes on a connection of its own, and a connection closed without
    // a reply completes it with status 0.
    bool bSendOnce = false;
};

struct HttpReply
{
    // The HTTP status code, or 0 when no reply arrived (refused, timed out, TLS failure).
    int StatusCode = 0;
    // The reply body as text; with StatusCode 0, the transport's error text.
    std::string Body;
    // True when a complete HTTP reply was received (whatever its status code).
    bool bSucceeded = false;
};

// Sends requests. Process may be called from any thread and returns at once; `onComplete` is
// called exactly once, on the main thread, never inline, and is handed the reply (moved, not copied).
// TLS peers are verified; a connection that cannot be made within the connect time-out, or a
// request that sends and receives nothing for the stall time-out, completes with StatusCode 0.
class IHttp
{
public:
    virtual ~IHttp() = default;
    virtual void Process(HttpRequest request, std::function<void(HttpReply)> onComplete) = 0;
};

} // namespace parlo
