/*
 * Records every request with its thread. It answers a request at once from SetFailAll or a queued
 * reply, or else holds it as pending until CompleteNext or FailNext. Either way the reply reaches
 * onComplete only through a task posted to the fake main-thread queue, so a test must run that
 * queue to see the callback.
 */
#include "EngineLayer/Testing/FakeHttp.h"

#include <chrono>

namespace parlo::testing
{

std::string RecordedHttpRequest::Header(const std::string& name) const
{
    // Header names are compared exactly, case included. The first match wins, and a missing header
    // gives an empty string.
    for (const auto& [key, value] : Request.Headers)
    {
        if (key == name)
        {
            return value;
        }
    }
    return {};
}

void FakeHttp::Process(HttpRequest request, std::function<void(HttpReply)> onComplete)
{
    std::unique_lock lock(mutex_);
    const size_t index = requests_.size();
    requests_.push_back({std::move(request), std::this_thread::get_id(), false});
    std::optional<HttpReply> reply;
    if (failAll_)
    {
        // Failing everything takes priority over queued replies, which stay queued. The reply has
        // status 0 and carries the error text in its body.
        reply = HttpReply{0, failText_, false};
    }
    else if (!queued_.empty())
    {
        reply = std::move(queued_.front());
        queued_.pop_front();
    }
    if (!reply)
    {
        pending_.push_back({index, std::move(onComplete)});
    }
    // The lock is released before notifying waiters and delivering, since Deliver locks the mutex
    // again.
    lock.unlock();
    requested_.notify_all();
    if (reply)
    {
        Deliver(index, std::move(onComplete), std::move(*reply));
    }
}

void FakeHttp::Deliver(size_t index, std::function<void(HttpReply)> onComplete, HttpReply reply)
{
    {
        std::lock_guard lock(mutex_);
        // bCompleted marks that a reply was handed over, even before the posted callback has run.
        requests_[index].bCompleted = true;
    }
    mainThread_.Post([onComplete = std::move(onComplete), reply = std::move(reply)]() mutable
                     { onComplete(std::move(reply)); });
}

void FakeHttp::QueueReply(int statusCode, std::string body)
{
    std::lock_guard lock(mutex_);
    // A status of 0 marks the reply as failed, while any other status, 404 included, sets the
    // third field true.
    queued_.push_back(HttpReply{statusCode, std::move(body), statusCode != 0});
}

void FakeHttp::SetFailAll(bool fail, std::string errorText)
{
    std::lock_guard lock(mutex_);
    failAll_ = fail;
    failText_ = std::move(errorText);
}

bool FakeHttp::CompleteNext(int statusCode, std::string body)
{
    Pending next;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty())
        {
            return false;
        }
        next = std::move(pending_.front());
        pending_.pop_front();
    }
    Deliver(next.index, std::move(next.onComplete), HttpReply{statusCode, std::move(body), statusCode != 0});
    return true;
}

bool FakeHttp::FailNext(std::string errorText)
{
    Pending next;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty())
        {
            return false;
        }
        next = std::move(pending_.front());
        pending_.pop_front();
    }
    Deliver(next.index, std::move(next.onComplete), HttpReply{0, std::move(errorText), false});
    return true;
}

bool FakeHttp::WaitForRequests(size_t count, double timeoutSeconds)
{
    std::unique_lock lock(mutex_);
    // Returns false when the timeout passes with fewer than count requests recorded. The count
    // includes requests already answered.
    return requested_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                               [&] { return requests_.size() >= count; });
}

std::vector<RecordedHttpRequest> FakeHttp::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t FakeHttp::RequestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

size_t FakeHttp::PendingCount() const
{
    std::lock_guard lock(mutex_);
    return pending_.size();
}

} // namespace parlo::testing
