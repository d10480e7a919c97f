/*
 * Puts an httplib server in front of TranslationService: each of the three POST routes hands the
 * request to one service method and sends the Reply back as a JSON body with HTTP 200, whatever
 * the reply's own status. A pre-routing hook resets a thread-local note and starts its clock,
 * SendReply fills it in, and the logger reads it back to add the envelope status, task and message
 * to its one line per request. Oversized bodies, unknown routes and handler exceptions also get a
 * JSON reply through SendReply. Bind must succeed before Serve, which blocks until Stop.
 */
#include "Programs/parlo-service/HttpServer.h"

#include <chrono>
#include <ctime>

namespace parlo::service
{
namespace
{

constexpr const char* kJsonType = "application/json; charset=UTF-8";

// What the handler of the current request decided, for its log line. Each request is served on
// one thread from start to end, so a per-thread note is enough.
struct RequestNote
{
    std::chrono::steady_clock::time_point start;
    // -1 marks that SendReply never ran for this request, and LogRequest then leaves the Status
    // field out.
    int envelopeStatus = -1;
    std::string msg;
    // 0 means no task, and LogRequest then leaves it out.
    int32_t task = 0;
};
// The pre-routing handler resets it for each request; without that, a request that never reaches
// SendReply would log the previous request's note from the same thread.
thread_local RequestNote currentNote;

void SendReply(httplib::Response& response, const Reply& reply)
{
    currentNote.envelopeStatus = static_cast<int>(reply.status);
    currentNote.msg = reply.msg;
    // Only the first task id is logged; an empty list logs as no task.
    currentNote.task = reply.content.taskIds.empty() ? 0 : reply.content.taskIds.front();
    // Refusals go out as HTTP 200 too, with the outcome in the JSON status; callers that need
    // another HTTP code set it after this call.
    response.status = 200;
    response.set_content(ReplyToJson(reply), kJsonType);
}

// Log lines hold only printable text: outside input cannot start a line of its own.
std::string Printable(std::string_view text)
{
    std::string out;
    for (const char c : text)
    {
        // Bytes below 0x20 and DEL become ?, so a CR or LF in a path cannot split the log line;
        // bytes from 0x80 up pass unchanged, which keeps UTF-8 text.
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    }
    return out;
}

std::string UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills a local tm instead of shared storage, which matters because lines are logged
    // from several threads at once.
    gmtime_r(&now, &utc);
    char text[32];
    // The timestamp is 20 characters plus the terminator, well inside the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

HttpServer::HttpServer(TranslationService& service, std::function<void(const std::string&)> log)
    : service_(service), log_(std::move(log))
{
    // httplib refuses a body above maxBody with 413, which the error handler turns into the
    // service's BodyTooLarge reply.
    server_.set_payload_max_length(service_.Options().maxBody);
    server_.set_pre_routing_handler(
        [](const httplib::Request&, httplib::Response&)
        {
            currentNote = RequestNote();
            currentNote.start = std::chrono::steady_clock::now();
            // Unhandled lets routing go on to the matched handler.
            return httplib::Server::HandlerResponse::Unhandled;
        });
    Route("/api/ue/checkupdate", [](TranslationService& handler, const httplib::Request& request)
          { return handler.CheckUpdate(request.headers); });
    Route("/api/ueparlo/upload", [](TranslationService& handler, const httplib::Request& request)
          { return handler.Upload(request.headers, request.body); });
    Route("/api/ueparlo/status", [](TranslationService& handler, const httplib::Request& request)
          { return handler.Status(request.headers, request.body); });
    const httplib::Server::HandlerWithResponse onError =
        [this](const httplib::Request& request, httplib::Response& response)
    {
        if (response.status == 413)
        {
            // This path keeps SendReply's 200, so the client reads the refusal from the JSON
            // status.
            SendReply(response, service_.BodyTooLarge());
            return httplib::Server::HandlerResponse::Handled;
        }
        // Saved because SendReply sets 200; restoring it keeps the 404 on the wire for a GET to an
        // upload path while the body is still a JSON error.
        const int status = response.status;
        SendReply(response,
                  ErrorReply("Unknown request " + Printable(request.method) + " " + Printable(request.path) +
                             " (this service answers POST /api/ue/checkupdate, /api/ueparlo/upload and "
                             "/api/ueparlo/status)."));
        response.status = status;
        return httplib::Server::HandlerResponse::Handled;
    };
    server_.set_error_handler(onError);
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr)
        {
            // The exception itself is dropped: the client gets a generic message and HTTP 500, and
            // the note still records the reply for the log.
            SendReply(response, ErrorReply("The service could not handle this request."));
            response.status = 500;
        });
    server_.set_logger([this](const httplib::Request& request, const httplib::Response& response)
                       { LogRequest(request, response); });
}

// handle is a plain function pointer, so a route cannot capture state; the service reaches it as
// an argument from service_.
void HttpServer::Route(const char* path, Reply (*handle)(TranslationService&, const httplib::Request&))
{
    server_.Post(path, [this, handle](const httplib::Request& request, httplib::Response& response)
                 { SendReply(response, handle(service_, request)); });
}

void HttpServer::LogRequest(const httplib::Request& request, const httplib::Response& response)
{
    // Time since the pre-routing hook stamped the note on this same thread.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - currentNote.start);
    // Request headers are not part of the line, and every request field is passed through
    // Printable.
    std::string line = UtcNow() + " " + Printable(request.remote_addr) + " " + Printable(request.method) +
                       " " + Printable(request.path) + " " + std::to_string(response.status) +
                       " in=" + std::to_string(request.body.size()) +
                       "B out=" + std::to_string(response.body.size()) + "B " +
                       std::to_string(elapsed.count()) + "ms";
    if (currentNote.envelopeStatus >= 0)
    {
        line += " Status=" + std::to_string(currentNote.envelopeStatus);
    }
    if (currentNote.task != 0)
    {
        line += " task=" + std::to_string(currentNote.task);
    }
    if (!currentNote.msg.empty())
    {
        line += " \"" + Printable(currentNote.msg) + "\"";
    }
    log_(line);
}

bool HttpServer::Bind(const std::string& host, uint16_t port, std::string& error)
{
    if (port == 0)
    {
        // bind_to_any_port gives the chosen port, or a value of 0 or less on failure; the real
        // port is kept so Port() can report it.
        const int bound = server_.bind_to_any_port(host);
        if (bound <= 0)
        {
            error = "cannot listen on " + host + " (any port)";
            return false;
        }
        port_ = static_cast<uint16_t>(bound);
        return true;
    }
    if (!server_.bind_to_port(host, port))
    {
        error = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    port_ = port;
    return true;
}

bool HttpServer::Serve()
{
    // Blocks serving requests until Stop and relies on a Bind that has already succeeded.
    return server_.listen_after_bind();
}

void HttpServer::Stop()
{
    server_.stop();
}

} // namespace parlo::service
