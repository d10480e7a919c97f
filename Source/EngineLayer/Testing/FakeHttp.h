#pragma once

// HTTP that records every request and completes it only when the test says so (or from replies the
// test queued beforehand). Completions are posted to the main-thread queue, as the real module
// delivers them, so the test sees them when it pumps that queue. Thread-safe.

#include "EngineLayer/Core/Tasks.h"
#include "EngineLayer/Http/Http.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace parlo::testing
{

struct RecordedHttpRequest
{
    HttpRequest Request;
    std::thread::id Thread; // the thread that called Process
    bool bCompleted = false;

    // The value of the first header of that name (exact case), or "" when absent.
    std::string Header(const std::string& name) const;
    std::string BodyText() const { return std::string(Request.Body.begin(), Request.Body.end()); }
};

class FakeHttp : public IHttp
{
public:
    explicit FakeHttp(IMainThreadQueue& mainThread) : mainThread_(mainThread) {}

    // Any thread. Records the request; completes it at once (posted) when a reply is queued or the
    // failure switch is on, else leaves it pending.
    void Process(HttpRequest request, std::function<void(HttpReply)> onComplete) override;

    // Replies for the next requests, in order, delivered as soon as each request is made.
    void QueueReply(int statusCode, std::string body);
    // Failure switch: while on, every new request completes with status 0 and this error text.
    void SetFailAll(bool fail, std::string errorText = "Could not connect to server");

    // Completes the oldest pending request with this reply (posted to the main queue); false when
    // none is pending.
    bool CompleteNext(int statusCode, std::string body);
    // Completes it as a transport failure: status 0, the error text as body, not succeeded.
    bool FailNext(std::string errorText = "Could not connect to server");

    // Waits (real time) until at least `count` requests have been made in all.
    bool WaitForRequests(size_t count, double timeoutSeconds = 10.0);

    std::vector<RecordedHttpRequest> Requests() const;
    size_t RequestCount() const;
    size_t PendingCount() const;

private:
    struct Pending
    {
        size_t index = 0;
        std::function<void(HttpReply)> onComplete;
    };
    void Deliver(size_t index, std::function<void(HttpReply)> onComplete, HttpReply reply);

    IMainThreadQueue& mainThread_;
    mutable std::mutex mutex_;
    std::condition_variable requested_;
    std::vector<RecordedHttpRequest> requests_;
    std::deque<Pending> pending_;
    std::deque<HttpReply> queued_;
    bool failAll_ = false;
    std::string failText_;
};

} // namespace parlo::testing
