#include "EngineLayer/Headless/WinHttpClient.h"

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Core/PlatformWindows.h"
#include "EngineLayer/Http/HttpHeaderCheck.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace parlo
{

LogCategory LogHttp("LogHttp", LogVerbosity::Log);

namespace
{

const char kCancelled[] = "The request was cancelled: the HTTP module shut down";

// WSAETIMEDOUT: what Wine's WinHTTP reports for a receive that timed out (Windows reports
// ERROR_WINHTTP_TIMEOUT).
constexpr DWORD kSocketTimedOut = 10060;

struct HandleCloser
{
    void operator()(void* handle) const { ::WinHttpCloseHandle(handle); }
};
// A WinHTTP handle (session, connection or request), closed when it goes.
using Handle = std::unique_ptr<void, HandleCloser>;

DWORD Milliseconds(double seconds)
{
    return static_cast<DWORD>(std::clamp(seconds * 1000.0, 1.0, static_cast<double>(INT_MAX)));
}

DWORD StallMilliseconds(const WinHttpClientOptions& options)
{
    return Milliseconds(static_cast<double>(std::max(1L, options.StallTimeoutSeconds)));
}

// Our words for WinHTTP's codes, used when neither winhttp.dll nor the system has a text for one
// (Wine's winhttp.dll carries no message table).
std::string OwnWords(DWORD code)
{
    switch (code)
    {
    case ERROR_WINHTTP_TIMEOUT:
    case kSocketTimedOut:
        return "The operation timed out";
    case ERROR_WINHTTP_INVALID_URL:
        return "The address is not valid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return "The address does not use a known protocol";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "The server's name could not be resolved";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
        return "The operation was cancelled";
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return "No connection could be made to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return "The connection to the server was reset or ended";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "The server's reply is not a valid HTTP reply";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return "The secure connection could not be made";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
        return "The server's certificate is not from a trusted authority";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        return "The server's certificate is for another name";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        return "The server's certificate has expired or is not yet valid";
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
        return "The server's certificate is not valid";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        return "The server's certificate was revoked";
    default:
        return windows::ErrorText(code);
    }
}

// What a failed TLS handshake found wrong with the server, from the flags WinHTTP reports.
std::string CertificateFaults(DWORD flags)
{
    static const std::pair<DWORD, const char*> kFaults[] = {
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "not issued by a trusted authority"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "issued for another name"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "expired or not yet valid"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "revoked"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "of unknown revocation state"},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "not valid"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "not meant for a server"},
        {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "not usable (secure channel error)"},
    };
    std::string faults;
    for (const auto& [flag, words] : kFaults)
    {
        if ((flags & flag) != 0)
        {
            faults += faults.empty() ? "the server's certificate is " : ", ";
            faults += words;
        }
    }
    return faults;
}

// How far a request got when it failed: a time-out before the request was sent may be the
// connection's; one after it is a stall.
enum class Stage
{
    Sending,
    Receiving,
};

// The reply body of a request that got no reply: the system's text for the code, the code itself,
// and what a time-out means here.
std::string TransportError(DWORD code, const WinHttpClientOptions& options, Stage stage = Stage::Sending,
                           DWORD certificateFlags = 0)
{
    std::string text = windows::MessageText(code, L"winhttp.dll").value_or(OwnWords(code));
    text += " (error " + std::to_string(code) + ")";
    if (code == ERROR_WINHTTP_TIMEOUT || code == kSocketTimedOut)
    {
        const long stall = std::max(1L, options.StallTimeoutSeconds);
        char limits[160];
        if (stage == Stage::Receiving)
        {
            std::snprintf(limits, sizeof(limits), ": nothing was sent or received for %ld seconds", stall);
        }
        else
        {
            std::snprintf(limits, sizeof(limits),
                          ": no connection within %g seconds, or nothing sent or received for %ld seconds",
                          options.ConnectTimeoutSeconds, stall);
        }
        text += limits;
    }
    if (const std::string faults = CertificateFaults(certificateFlags); !faults.empty())
    {
        text += ": " + faults;
    }
    return text;
}

// Where a request goes, taken apart from its address.
struct Target
{
    bool bSecure = false;
    std::wstring Host;
    INTERNET_PORT Port = 0;
    std::wstring Object; // path and query
};

// The target of an http:// or https:// address; an error text for any other.
std::optional<Target> TargetOf(const std::string& url, std::string& error)
{
    const bool bHttp = url.size() >= 7 && EqualsIgnoringCase(std::string_view(url).substr(0, 7), "http://");
    const bool bHttps = url.size() >= 8 && EqualsIgnoringCase(std::string_view(url).substr(0, 8), "https://");
    if (!bHttp && !bHttps)
    {
        error = "Only http:// and https:// addresses are fetched";
        return std::nullopt;
    }
    // WinHTTP would send spaces, line breaks or other bytes of the address into the request line.
    if (std::any_of(url.begin(), url.end(),
                    [](char c) {
                        return static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F;
                    }))
    {
        error = "The address holds a space, a control character or a byte outside ASCII";
        return std::nullopt;
    }
    const std::wstring wide = windows::Wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
    {
        error = TransportError(::GetLastError(), {});
        return std::nullopt;
    }
    if ((parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.lpszHostName == nullptr || parts.dwHostNameLength == 0)
    {
        error = "The address names no server";
        return std::nullopt;
    }
    Target target;
    target.bSecure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    target.Host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.Port = parts.nPort;
    if (parts.lpszUrlPath != nullptr)
    {
        target.Object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    }
    if (parts.lpszExtraInfo != nullptr)
    {
        target.Object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    }
    if (target.Object.empty() || target.Object[0] != L'/')
    {
        target.Object.insert(0, L"/");
    }
    return target;
}

// Why the request cannot be sent as given, or nothing when it can. Header values are never named.
std::optional<std::string> UnsendablePart(const HttpRequest& request)
{
    if (!IsHttpToken(request.Verb))
    {
        return "The request was not sent: its verb cannot be sent as given";
    }
    for (const auto& [name, value] : request.Headers)
    {
        const bool bAscii = std::all_of(value.begin(), value.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!IsHttpToken(name) || HoldsLineBreakOrNul(value) || !bAscii)
        {
            // The name is safe to show once it is a token; the value never is.
            const std::string shown = IsHttpToken(name) ? name : std::string("(invalid name)");
            return "The request was not sent: the header " + shown + " cannot be sent as given";
        }
    }
    if (request.Body.size() > MAXDWORD)
    {
        return "The request was not sent: its body is larger than 4 GiB";
    }
    return std::nullopt;
}

// A WinHTTP session with the time-outs and the redirect policy of every request.
Handle OpenSession(const WinHttpClientOptions& options)
{
    HINTERNET session = nullptr;
    if (options.bUseSystemProxy)
    {
        session = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
        if (session == nullptr) // before Windows 8.1: the proxy set for WinHTTP
        {
            session = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
        }
    }
    else
    {
        session = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (session == nullptr)
    {
        return nullptr;
    }
    Handle handle(session);
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!::WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy)))
    {
        return nullptr;
    }
    return handle;
}

// Gives a request the time-outs: name resolution and connection within the connect time-out;
// every send and receive (the reply's head included) within the stall time-out.
bool SetTimeouts(HINTERNET request, const WinHttpClientOptions& options)
{
    const auto connect = static_cast<int>(Milliseconds(options.ConnectTimeoutSeconds));
    const auto stall = static_cast<int>(StallMilliseconds(options));
    if (!::WinHttpSetTimeouts(request, connect, connect, stall, stall))
    {
        return false;
    }
    DWORD headWait = StallMilliseconds(options);
    // Not every WinHTTP knows this option; the receive time-out above covers the head there.
    ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headWait, sizeof(headWait));
    return true;
}

// Notes what a failed TLS handshake found wrong with the certificate (the context is a DWORD*).
void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD length)
{
    if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context != 0 && information != nullptr &&
        length >= sizeof(DWORD))
    {
        *reinterpret_cast<DWORD*>(context) |= *static_cast<const DWORD*>(information);
    }
}

} // namespace

struct WinHttpClient::Shared
{
    Shared(IMainThreadQueue& mainThread, WinHttpClientOptions options)
        : MainThread(mainThread), Options(std::move(options)), Session(OpenSession(Options)),
          SessionError(Session ? 0 : ::GetLastError())
    {
    }

    // Posts the completion of request `id` unless it was abandoned (its "cancelled" is posted
    // already). The queue is used only under the lock and only for a pending request, so never
    // after the client is gone.
    void Finish(uint64_t id, const HttpRequest& request, HttpReply reply)
    {
        std::lock_guard lock(Mutex);
        const auto it = Pending.find(id);
        if (it == Pending.end())
        {
            return;
        }
        std::function<void(HttpReply)> onComplete = std::move(it->second);
        Pending.erase(it);
        if (reply.bSucceeded)
        {
            LogF(LogHttp, LogVerbosity::Verbose, "%s %s: %d (%zu bytes)", request.Verb.c_str(),
                 request.Url.c_str(), reply.StatusCode, reply.Body.size());
        }
        else
        {
            LogF(LogHttp, LogVerbosity::Warning, "%s %s failed: %s", request.Verb.c_str(),
                 request.Url.c_str(), reply.Body.c_str());
        }
        Post(std::move(onComplete), std::move(reply));
    }

    bool IsAbandoned(uint64_t id)
    {
        std::lock_guard lock(Mutex);
        return Pending.find(id) == Pending.end();
    }

    // The reply is handed over, not copied: a translated result can be many megabytes.
    void Post(std::function<void(HttpReply)> onComplete, HttpReply reply)
    {
        MainThread.Post([onComplete = std::move(onComplete), reply = std::move(reply)]() mutable
                        { onComplete(std::move(reply)); });
    }

    IMainThreadQueue& MainThread;
    const WinHttpClientOptions Options;
    const Handle Session; // shared by the requests not marked bSendOnce
    const DWORD SessionError;
    std::mutex Mutex;
    uint64_t NextId = 0;
    std::map<uint64_t, std::function<void(HttpReply)>> Pending; // completions not yet posted
};

namespace
{

// Sends one request and reads its reply, on the request's own thread: through `sharedSession` (made
// with `sessionError`), or a session of its own when it is sent at most once. Stops between steps
// once `isAbandoned` (the result is then thrown away).
HttpReply Transfer(const HttpRequest& request, const Target& target, const WinHttpClientOptions& options,
                   HINTERNET sharedSession, DWORD sessionError, const std::function<bool()>& isAbandoned)
{
    const auto failure = [&](DWORD code, Stage stage = Stage::Sending, DWORD certificateFlags = 0) {
        return HttpReply{0, TransportError(code, options, stage, certificateFlags), false};
    };

    // A request sent at most once never shares a session, so no kept connection can carry it.
    Handle ownSession;
    HINTERNET session = sharedSession;
    if (request.bSendOnce)
    {
        ownSession = OpenSession(options);
        session = ownSession.get();
    }
    if (session == nullptr)
    {
        return failure(request.bSendOnce ? ::GetLastError() : sessionError);
    }
    const Handle connection(::WinHttpConnect(session, target.Host.c_str(), target.Port, 0));
    if (!connection)
    {
        return failure(::GetLastError());
    }
    const std::wstring verb = windows::Wide(request.Verb);
    const Handle handle(::WinHttpOpenRequest(connection.get(), verb.c_str(), target.Object.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             target.bSecure ? WINHTTP_FLAG_SECURE : 0));
    if (!handle)
    {
        return failure(::GetLastError());
    }
    HINTERNET http = handle.get();
    // No cookies of WinHTTP's own in later requests, no redirect followed, no request sent again to
    // answer an authentication challenge; and for a request sent once, no kept connection.
    DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
    if (request.bSendOnce)
    {
        disabled |= WINHTTP_DISABLE_KEEP_ALIVE;
    }
    if (!::WinHttpSetOption(http, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled)) ||
        !SetTimeouts(http, options))
    {
        return failure(::GetLastError());
    }
    DWORD certificateFlags = 0;
    ::WinHttpSetStatusCallback(http, &OnStatus, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

    for (const auto& [name, value] : request.Headers)
    {
        const std::wstring line = windows::Wide(value.empty() ? name + ":" : name + ": " + value);
        if (!::WinHttpAddRequestHeaders(http, line.c_str(), static_cast<DWORD>(line.size()),
                                        WINHTTP_ADDREQ_FLAG_ADD))
        {
            const DWORD code = ::GetLastError();
            return HttpReply{0,
                             "The request was not sent: the header " + name +
                                 " was refused: " + TransportError(code, options),
                             false};
        }
    }

    if (isAbandoned())
    {
        return {};
    }
    void* body = request.Body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<uint8_t*>(request.Body.data());
    const auto size = static_cast<DWORD>(request.Body.size());
    if (!::WinHttpSendRequest(http, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, size, size,
                              reinterpret_cast<DWORD_PTR>(&certificateFlags)))
    {
        return failure(::GetLastError(), Stage::Sending, certificateFlags);
    }
    if (isAbandoned())
    {
        return {};
    }
    if (!::WinHttpReceiveResponse(http, nullptr))
    {
        return failure(::GetLastError(), Stage::Receiving, certificateFlags);
    }

    DWORD status = 0;
    DWORD statusSize = sizeof(status);
    if (!::WinHttpQueryHeaders(http, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX))
    {
        return failure(::GetLastError(), Stage::Receiving);
    }
    HttpReply reply;
    reply.StatusCode = static_cast<int>(status);
    char buffer[64 * 1024];
    for (;;)
    {
        if (isAbandoned())
        {
            return {};
        }
        DWORD read = 0;
        if (!::WinHttpReadData(http, buffer, sizeof(buffer), &read))
        {
            return failure(::GetLastError(), Stage::Receiving);
        }
        if (read == 0)
        {
            break;
        }
        reply.Body.append(buffer, read);
    }
    reply.bSucceeded = true;
    return reply;
}

} // namespace

WinHttpClient::WinHttpClient(IMainThreadQueue& mainThread, WinHttpClientOptions options)
    : shared_(std::make_shared<Shared>(mainThread, std::move(options)))
{
    if (!shared_->Session)
    {
        LogF(LogHttp, LogVerbosity::Error, "WinHTTP could not be started: %s",
             TransportError(shared_->SessionError, shared_->Options).c_str());
    }
}

WinHttpClient::~WinHttpClient()
{
    std::lock_guard lock(shared_->Mutex);
    for (auto& [id, onComplete] : shared_->Pending)
    {
        shared_->Post(std::move(onComplete), HttpReply{0, kCancelled, false});
    }
    shared_->Pending.clear();
}

void WinHttpClient::Process(HttpRequest request, std::function<void(HttpReply)> onComplete)
{
    std::optional<std::string> refusal = UnsendablePart(request);
    std::optional<Target> target;
    if (!refusal)
    {
        std::string error;
        target = TargetOf(request.Url, error);
        if (!target)
        {
            refusal = "The request was not sent: " + error;
        }
    }
    if (refusal)
    {
        LogF(LogHttp, LogVerbosity::Warning, "%s %s: %s", request.Verb.c_str(), request.Url.c_str(),
             refusal->c_str());
        shared_->Post(std::move(onComplete), HttpReply{0, std::move(*refusal), false});
        return;
    }

    LogF(LogHttp, LogVerbosity::Verbose, "%s %s (%zu bytes)", request.Verb.c_str(), request.Url.c_str(),
         request.Body.size());
    uint64_t id = 0;
    {
        std::lock_guard lock(shared_->Mutex);
        id = shared_->NextId++;
        shared_->Pending.emplace(id, std::move(onComplete));
    }
    HttpRequest named; // for the log, should the thread not start
    named.Verb = request.Verb;
    named.Url = request.Url;
    // The thread owns what it uses (the request, the shared state), so that it may outlive the client.
    try
    {
        std::thread(
            [shared = shared_, id, request = std::move(request), target = std::move(*target)]
            {
                HttpReply reply = Transfer(request, target, shared->Options, shared->Session.get(),
                                           shared->SessionError, [&] { return shared->IsAbandoned(id); });
                shared->Finish(id, request, std::move(reply));
            })
            .detach();
    }
    catch (const std::system_error& error)
    {
        shared_->Finish(
            id, named,
            HttpReply{0, std::string("The request was not sent: no thread for it: ") + error.what(), false});
    }
}

} // namespace parlo
