#pragma once

// The request client: one per service endpoint. It builds each POST request (the URL the caller
// gives, fourteen headers that describe the project, the plugin and the settings, and the caller's
// body), hands it to the engine's HTTP module, and when the reply arrives keeps it as LastResponse
// and runs the handler its owner bound to OnResponse.
//
// Requests may be sent from any thread (the status poller sends from a background thread); replies
// arrive on the main thread only, so LastResponse and the handler are touched there only. The
// client does not keep one request at a time: its callers do. A reply that arrives after the client
// was destroyed is dropped.

#include "EngineLayer/Http/Http.h"
#include "parloModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A single-cast delegate without parameters or result, bound to an owner object and one of its
// member functions. Binding again replaces the previous binding.
class FparloResponseDelegate
{
public:
    // Binds `handler` of `owner`; a null owner or handler leaves the delegate unbound.
    template <typename Owner> void BindRaw(Owner* owner, void (Owner::*handler)())
    {
        if (owner == nullptr || handler == nullptr)
        {
            Unbind();
            return;
        }
        owner_ = owner;
        call_ = [owner, handler] { (owner->*handler)(); };
    }

    void Unbind()
    {
        owner_ = nullptr;
        call_ = nullptr;
    }

    bool IsBound() const { return static_cast<bool>(call_); }
    const void* GetOwner() const { return owner_; }

    // Runs the handler when one is bound; returns whether it ran.
    bool ExecuteIfBound() const
    {
        if (!call_)
        {
            return false;
        }
        call_();
        return true;
    }

private:
    const void* owner_ = nullptr;
    std::function<void()> call_;
};

class parloHttpClient
{
public:
    // Takes the engine's HTTP module from the engine context.
    parloHttpClient();
    ~parloHttpClient();
    parloHttpClient(const parloHttpClient&) = delete;
    parloHttpClient& operator=(const parloHttpClient&) = delete;

    // Sends one POST to `URL` with the fourteen headers (see BuildHeaders) and `Body` as it is.
    // Returns at once; the reply comes later through OnResponse. `Rnd` is the run's random number
    // that completes the upload archive's password (0 for requests without an archive).
    void PostContent(std::string URL, std::vector<uint8_t> Body, int32_t Rnd);

    // PostContent with the UTF-8 bytes of `Body` and Rnd 0.
    void PostString(std::string URL, std::string Body);

    // Keeps `reply` as LastResponse (replacing the previous one) and runs OnResponse. Every reply
    // counts, also status 0 (no reply from the service: refused, timed out, TLS failure).
    void OnRequestComplete(parlo::HttpReply reply);

    // The headers of a request, in the order they are sent, with the settings, the project's Game
    // targets and its identity read now. The value of "Authorization" is the API key: never log it.
    static std::vector<std::pair<std::string, std::string>> BuildHeaders(int32_t Rnd);

    // The NativeLang header value: Base64 of the JSON object (target name -> native culture name, in
    // target order) in the engine's pretty print (CR LF line ends, one tab per level).
    static std::string BuildNativeLangValue();

    // The owner's reply handler; unbound when the client is made.
    FparloResponseDelegate OnResponse;
    // The latest reply; null until the first one arrives.
    std::unique_ptr<FHttp_Response> LastResponse;
    // The engine's HTTP module, taken when the client is made.
    parlo::IHttp* HttpModule;
    // Every request of this client is sent at most once (parlo::HttpRequest::bSendOnce): the
    // transport never sends it again by itself. Off when the client is made; the run turns it on
    // for the upload, whose every copy would start a task the user pays for.
    bool bSendOnce = false;

private:
    // Lets a completion that outlives the client see that it is gone.
    std::shared_ptr<parloHttpClient*> self_;
};
