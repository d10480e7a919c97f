#pragma once

// IHttp on libcurl. One worker thread drives every transfer through a curl multi handle and posts
// each completion to the main-thread queue. Headers are sent in the order given and exactly as
// given: curl adds only Host and Content-Length, and no "Expect: 100-continue", "Accept" or
// "Content-Type" header of its own. Only http:// and https:// addresses are fetched; TLS peers and host
// names are verified against the system's certificate authorities; redirects are not followed.
// Header values are never logged (they carry the API key). libcurl sends a request again when a
// reused kept-alive connection closes before any reply; a request marked bSendOnce is therefore
// sent on a fresh connection that is not kept afterwards, which libcurl never retries. Status 0
// on time-out: the worker watches each transfer's last byte sent or received itself, since
// libcurl's low-speed limit averages over a window and ends a stalled transfer only seconds later.

#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/Tasks.h"
#include "EngineLayer/Http/Http.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace parlo
{

// Failures at Warning; each request and reply (verb, address, sizes) at Verbose.
extern LogCategory LogHttp;

struct CurlHttpOptions
{
    // A connection not made within this time fails (status 0).
    double ConnectTimeoutSeconds = 15.0;
    // A request that sends and receives no byte for this long fails (status 0), measured from its
    // start or its last byte either way and enforced to a few milliseconds. Whole seconds, at least
    // 1. Long by default: the reply that completes a translation carries the whole archive, and a
    // slow service must not cost the user a finished task.
    long StallTimeoutSeconds = 300;
    // Certificate authorities to trust instead of the system's (a PEM file); empty for the system's.
    std::string CaBundlePath;
};

class CurlHttp : public IHttp
{
public:
    explicit CurlHttp(IMainThreadQueue& mainThread, CurlHttpOptions options = {});
    // Stops the worker. Requests still in flight are abandoned and complete with status 0
    // ("cancelled"), posted to the main queue like any other completion.
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    // Any thread. A request whose header names or values hold a line break or NUL (which would
    // split the request) is not sent: it completes with status 0 and an error naming the header.
    void Process(HttpRequest request, std::function<void(HttpReply)> onComplete) override;

private:
    struct Transfer;
    void Run();
    void Complete(std::unique_ptr<Transfer> transfer, HttpReply reply);

    IMainThreadQueue& mainThread_;
    CurlHttpOptions options_;
    void* multi_ = nullptr; // CURLM*
    std::mutex mutex_;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace parlo
