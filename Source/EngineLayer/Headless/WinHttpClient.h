#pragma once

// IHttp on WinHTTP (Windows only). Each request runs on a thread of its own through WinHTTP's
// synchronous calls, and its completion is posted to the main-thread queue, exactly once and never
// inline. Headers are sent in the order given and exactly as given: WinHTTP adds Host,
// Content-Length and a Connection header, and no Accept, Content-Type, User-Agent, Cookie or
// Accept-Encoding header of its own (cookie handling, automatic authentication and redirects are
// turned off). Only http:// and https:// addresses are fetched; TLS peers are verified against the
// system's certificate store (no certificate check is ever turned off, and there is no bundle of
// our own to trust instead). Header values are never logged (they carry the API key).
//
// WinHTTP sends a request again when a kept-alive connection it reused closes before any reply. A
// request marked bSendOnce therefore goes through a WinHTTP session of its own, so that no earlier
// connection can be reused, with keep-alive off: a connection closed without a reply completes it
// with status 0. The connect time-out is WinHTTP's (name resolution and connection); the stall
// time-out is its send and receive time-outs, which end a call that moves no byte for that long.
// A request that gets no reply completes with status 0 and the system's text for WinHTTP's error
// code, the code in brackets ("... (error 12029)").

#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/Tasks.h"
#include "EngineLayer/Http/Http.h"

#include <functional>
#include <memory>

namespace parlo
{

// Failures at Warning; each request and reply (verb, address, sizes) at Verbose.
extern LogCategory LogHttp;

struct WinHttpClientOptions
{
    // A connection not made within this time fails (status 0).
    double ConnectTimeoutSeconds = 15.0;
    // A request that sends or receives no byte for this long fails (status 0): each send and
    // receive call is given this long. Whole seconds, at least 1. Long by default: the reply that
    // completes a translation carries the whole archive, and a slow service must not cost the user
    // a finished task.
    long StallTimeoutSeconds = 300;
    // The system's proxy settings; off, every connection is made directly (tests on 127.0.0.1).
    bool bUseSystemProxy = true;
};

class WinHttpClient : public IHttp
{
public:
    explicit WinHttpClient(IMainThreadQueue& mainThread, WinHttpClientOptions options = {});
    // Requests still in flight are abandoned: each completes with status 0 ("cancelled"), posted
    // to the main queue like any other completion before the destructor returns. Their threads are
    // not waited for (WinHTTP may not end a blocked call before its time-out); they end by
    // themselves within the time-outs, and touch neither the queue nor the completions again.
    ~WinHttpClient() override;
    WinHttpClient(const WinHttpClient&) = delete;
    WinHttpClient& operator=(const WinHttpClient&) = delete;

    // Any thread. A request that cannot be sent as given completes with status 0 and an error that
    // names what is at fault: a verb or header name that is not a token, a header value with a line
    // break, NUL or a byte outside ASCII (WinHTTP converts header text itself, and would change
    // such bytes), an address that is not http:// or https:// or that holds a space, a control
    // character or a byte outside ASCII (WinHTTP would put it into the request line).
    void Process(HttpRequest request, std::function<void(HttpReply)> onComplete) override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace parlo
