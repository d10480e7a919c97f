/*
 * Runs HTTP requests on one worker thread through libcurl's multi interface and hands every reply
 * to the main thread. Process checks the headers, queues a Transfer under the mutex and wakes the
 * worker. The worker moves the queue into its own map, sets up one easy handle per transfer and
 * drives them, completing each one on success, failure or stall. Complete always posts the
 * callback through the main-thread queue, never calling it on the worker. The destructor sets the
 * stop flag, wakes the worker and joins it; the worker first cancels whatever is active or still
 * queued.
 */
#include "EngineLayer/Headless/CurlHttp.h"

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Http/HttpHeaderCheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace parlo
{

LogCategory LogHttp("LogHttp", LogVerbosity::Log);

namespace
{

using SteadyClock = std::chrono::steady_clock;

} // namespace

// Owns everything one request needs while in flight: the request, the callback, the easy handle
// with its header list (freed together in the destructor), the body received so far, libcurl's
// error text, and the activity record used for the stall check.
struct CurlHttp::Transfer
{
    HttpRequest Request;
    std::function<void(HttpReply)> OnComplete;
    CURL* Easy = nullptr;
    curl_slist* Headers = nullptr;
    std::string Received;
    // libcurl writes the failure text here through CURLOPT_ERRORBUFFER; if it stays empty, the
    // completion falls back to curl_easy_strerror.
    char Error[CURL_ERROR_SIZE] = {};
    // When a byte was last sent or received (the start, before the first), and the counts then.
    SteadyClock::time_point LastByte = SteadyClock::now();
    // These are the last totals the progress callback saw. libcurl can call that callback when no
    // new bytes have moved, so only a change in the totals counts as activity.
    curl_off_t Downloaded = 0;
    curl_off_t Uploaded = 0;

    void MarkByte() { LastByte = SteadyClock::now(); }

    // libcurl's callbacks, on the worker thread; each notes that bytes moved.
    static size_t OnBody(char* data, size_t size, size_t count, void* user)
    {
        auto* transfer = static_cast<Transfer*>(user);
        // size * count is the length of the chunk; returning that same length tells libcurl all of
        // it was taken, and any other value would abort the transfer.
        transfer->Received.append(data, size * count);
        transfer->MarkByte();
        return size * count;
    }

    static size_t OnHeader(char*, size_t size, size_t count, void* user)
    {
        // Header lines are not stored; they only count as activity, and returning the full length
        // keeps the transfer going.
        static_cast<Transfer*>(user)->MarkByte();
        return size * count;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto* transfer = static_cast<Transfer*>(user);
        if (downloaded != transfer->Downloaded || uploaded != transfer->Uploaded)
        {
            transfer->Downloaded = downloaded;
            transfer->Uploaded = uploaded;
            transfer->MarkByte();
        }
        // Returning 0 lets the transfer continue; a non-zero value would abort it.
        return 0;
    }

    ~Transfer()
    {
        // Easy is still null when the request failed in Process or curl_easy_init failed. Every
        // other path removes the handle from the multi handle before the Transfer is destroyed in
        // Complete.
        if (Easy != nullptr)
        {
            curl_easy_cleanup(Easy);
        }
        curl_slist_free_all(Headers);
    }
};

CurlHttp::CurlHttp(IMainThreadQueue& mainThread, CurlHttpOptions options)
    : mainThread_(mainThread), options_(std::move(options))
{
    // The static runs curl_global_init only once per process, on the first construction. A failure
    // is logged, not thrown, and it is never retried.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
    {
        LogF(LogHttp, LogVerbosity::Error, "libcurl could not be initialised: %s",
             curl_easy_strerror(initialised));
    }
    // The multi handle must exist before the worker starts, because Run reads it at once.
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { Run(); });
}

CurlHttp::~CurlHttp()
{
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the same mutex the worker reads it with. The wakeup breaks
        // curl_multi_poll so the worker sees the flag at once. The join comes before the multi
        // cleanup because the worker still removes handles while it cancels transfers.
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    worker_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlHttp::Process(HttpRequest request, std::function<void(HttpReply)> onComplete)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->Request = std::move(request);
    transfer->OnComplete = std::move(onComplete);
    // A header name that is not an HTTP token, or a value holding a line break or NUL, fails the
    // whole request before it is queued. The failed reply, with status 0, still arrives through
    // the main-thread queue.
    for (const auto& [name, value] : transfer->Request.Headers)
    {
        if (!IsHttpToken(name) || HoldsLineBreakOrNul(value))
        {
            // The name is safe to show once it passed IsHttpToken; the value never is.
            const std::string shown = IsHttpToken(name) ? name : std::string("(invalid name)");
            LogF(LogHttp, LogVerbosity::Warning, "%s %s not sent: the header %s cannot be sent as given",
                 transfer->Request.Verb.c_str(), transfer->Request.Url.c_str(), shown.c_str());
            Complete(std::move(transfer),
                     HttpReply{0,
                               "The request was not sent: the header " + shown + " cannot be sent as given",
                               false});
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // The transfer is queued under the lock, and the wakeup happens after the lock is
        // released, so the worker's poll returns and picks the transfer up.
        incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlHttp::Complete(std::unique_ptr<Transfer> transfer, HttpReply reply)
{
    // The callback is moved out first, then the Transfer is destroyed on the calling thread,
    // freeing its easy handle and header list. Only the callback and the reply travel to the main
    // thread.
    std::function<void(HttpReply)> onComplete = std::move(transfer->OnComplete);
    transfer.reset();
    // The reply is handed over, not copied: a translated result can be many megabytes.
    mainThread_.Post([onComplete = std::move(onComplete), reply = std::move(reply)]() mutable
                     { onComplete(std::move(reply)); });
}

void CurlHttp::Run()
{
    CURLM* multi = static_cast<CURLM*>(multi_);
    // The stall limit is clamped to at least one second, so an option of 0 or a negative value
    // gives 1 s.
    const std::chrono::seconds stallLimit(std::max(1L, options_.StallTimeoutSeconds));
    // Maps each easy handle to its transfer. Only the worker touches this map, so it needs no
    // lock.
    std::map<CURL*, std::unique_ptr<Transfer>> active;
    for (;;)
    {
        std::deque<std::unique_ptr<Transfer>> added;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
            {
                break;
            }
            // The swap takes every queued transfer at once and leaves incoming_ empty, so the lock
            // is held only briefly.
            added.swap(incoming_);
        }
        for (std::unique_ptr<Transfer>& transfer : added)
        {
            CURL* easy = curl_easy_init();
            if (easy == nullptr)
            {
                // If no easy handle can be made, only this transfer fails; the rest of the batch
                // goes on.
                Complete(std::move(transfer), HttpReply{0, "The HTTP transfer could not be set up", false});
                continue;
            }
            transfer->Easy = easy;
            const HttpRequest& request = transfer->Request;
            // These track whether the caller supplied Accept or Content-Type, so that curl's own
            // defaults are suppressed only when the caller gave none.
            bool hasAccept = false;
            bool hasContentType = false;
            for (const auto& [name, value] : request.Headers)
            {
                hasAccept = hasAccept || EqualsIgnoringCase(name, "Accept");
                hasContentType = hasContentType || EqualsIgnoringCase(name, "Content-Type");
                // "Name:" alone would tell curl to drop a header; "Name;" sends one with an empty value.
                const std::string line = value.empty() ? name + ";" : name + ": " + value;
                transfer->Headers = curl_slist_append(transfer->Headers, line.c_str());
            }
            // No "Expect: 100-continue" round trip, and no "Accept: */*" of curl's own.
            transfer->Headers = curl_slist_append(transfer->Headers, "Expect:");
            if (!hasAccept)
            {
                transfer->Headers = curl_slist_append(transfer->Headers, "Accept:");
            }
            // Nor the form content type curl gives a POST body that names none.
            if (!hasContentType)
            {
                transfer->Headers = curl_slist_append(transfer->Headers, "Content-Type:");
            }

            curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
            // Only http and https are allowed, and redirects are not followed, so a 3xx response
            // comes back as the reply itself.
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
            // This keeps libcurl from using signals, which libcurl requires when it is used from
            // threads other than the main one.
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            // Both the peer certificate and the host name are verified; CaBundlePath, when set,
            // replaces the default CA store.
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!options_.CaBundlePath.empty())
            {
                curl_easy_setopt(easy, CURLOPT_CAINFO, options_.CaBundlePath.c_str());
            }
            // The value is clamped to at least 1 ms, so zero never reaches libcurl, where it would
            // mean libcurl's default. For example, 2.5 s becomes 2500 ms, and 0 or less becomes 1
            // ms.
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(std::max(0.001, options_.ConnectTimeoutSeconds) * 1000.0));
            // The stall time-out is the worker's own (below): the callbacks note each byte.
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
            // The same Transfer pointer is the user data for all three callbacks. It stays valid
            // because `active` owns the Transfer until after its handle is removed.
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->Headers);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->Error);
            if (request.bSendOnce)
            {
                // libcurl re-sends a request only on a reused connection that closed before any
                // reply; on a fresh one it reports the failure instead.
                curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
                curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
            }
            if (request.Verb == "POST")
            {
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
            }
            else if (request.Verb == "GET")
            {
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            }
            else
            {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.Verb.c_str());
            }
            // Every verb except GET sends Body with an explicit size, so a body containing NUL
            // bytes is sent whole. libcurl does not copy POSTFIELDS, but the body lives in the
            // Transfer for the whole exchange. An empty body points at a static "" instead of
            // data().
            if (request.Verb != "GET")
            {
                static const char kEmpty[] = "";
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(request.Body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                                 request.Body.empty() ? kEmpty
                                                      : reinterpret_cast<const char*>(request.Body.data()));
            }
            LogF(LogHttp, LogVerbosity::Verbose, "%s %s (%zu bytes)", request.Verb.c_str(),
                 request.Url.c_str(), request.Body.size());
            transfer->MarkByte(); // the stall time is counted from here
            curl_multi_add_handle(multi, easy);
            // The map is keyed by easy handle so that libcurl's completion messages can find their
            // transfer.
            active.emplace(easy, std::move(transfer));
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        {
            // Only DONE messages end a transfer; any other kind is skipped.
            if (message->msg != CURLMSG_DONE)
            {
                continue;
            }
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            // The handle is detached before the lookup, so it leaves the multi handle even when no
            // transfer is found for it.
            curl_multi_remove_handle(multi, easy);
            auto it = active.find(easy);
            if (it == active.end())
            {
                continue;
            }
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            active.erase(it);
            HttpReply reply;
            // CURLE_OK means the exchange finished, whatever the HTTP status. A 404 or 500 still
            // counts as succeeded, with that code and body, so callers must read StatusCode.
            if (result == CURLE_OK)
            {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                reply.StatusCode = static_cast<int>(status);
                reply.Body = std::move(transfer->Received);
                reply.bSucceeded = true;
                LogF(LogHttp, LogVerbosity::Verbose, "%s %s: %d (%zu bytes)", transfer->Request.Verb.c_str(),
                     transfer->Request.Url.c_str(), reply.StatusCode, reply.Body.size());
            }
            else
            {
                // The error buffer's detailed text is preferred; the generic text for the code is
                // used only when libcurl left the buffer empty.
                reply.Body = transfer->Error[0] != '\0' ? transfer->Error : curl_easy_strerror(result);
                LogF(LogHttp, LogVerbosity::Warning, "%s %s failed: %s", transfer->Request.Verb.c_str(),
                     transfer->Request.Url.c_str(), reply.Body.c_str());
            }
            Complete(std::move(transfer), std::move(reply));
        }

        // End the transfers that moved no byte for the stall time-out, and wake up in time for
        // the next one that might.
        const auto now = SteadyClock::now();
        // The poll waits at most one second. The loop shortens the wait to the nearest stall
        // deadline, rounded up to whole milliseconds. For example, with a 30 s limit and the last
        // byte 29.4 s ago, the deadline is 600 ms away, so the wait becomes 600 ms.
        auto wait = std::chrono::milliseconds(1000);
        for (auto it = active.begin(); it != active.end();)
        {
            const auto due = it->second->LastByte + stallLimit;
            if (due > now)
            {
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(due - now));
                ++it;
                continue;
            }
            // A stalled handle is removed from the multi handle before its Transfer is completed
            // and destroyed.
            curl_multi_remove_handle(multi, it->first);
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            it = active.erase(it);
            HttpReply reply;
            reply.Body = "Timed out: nothing was sent or received for " + std::to_string(stallLimit.count()) +
                         " seconds";
            LogF(LogHttp, LogVerbosity::Warning, "%s %s failed: %s", transfer->Request.Verb.c_str(),
                 transfer->Request.Url.c_str(), reply.Body.c_str());
            Complete(std::move(transfer), std::move(reply));
        }
        // The poll returns early on socket activity or on curl_multi_wakeup from Process or the
        // destructor.
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }

    // After the stop flag is seen, each transfer still in progress is detached and answered with a
    // cancellation reply.
    for (auto& [easy, transfer] : active)
    {
        curl_multi_remove_handle(multi, easy);
        Complete(std::move(transfer),
                 HttpReply{0, "The request was cancelled: the HTTP module shut down", false});
    }
    std::deque<std::unique_ptr<Transfer>> unsent;
    {
        std::lock_guard lock(mutex_);
        // Transfers that were queued but never picked up are answered with the same cancellation
        // reply.
        unsent.swap(incoming_);
    }
    for (std::unique_ptr<Transfer>& transfer : unsent)
    {
        Complete(std::move(transfer),
                 HttpReply{0, "The request was cancelled: the HTTP module shut down", false});
    }
}

} // namespace parlo
