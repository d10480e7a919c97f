/*
 * Runs a loopback HTTP server on its own thread that answers only the first request on each
 * connection. Further requests on a kept-alive connection are counted as received and dropped, and
 * the connection is closed without a reply. The constructor binds a free port and starts Serve,
 * which polls a stop pipe, the listener and every open connection; the destructor writes to the
 * pipe and joins. Received and Dropped read counts under the mutex while Serve updates them.
 */
#include "EngineLayer/Testing/OneReplyPerConnectionServer.h"

#include "EngineLayer/Core/AsciiCase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace parlo::testing
{
namespace
{

struct Connection
{
    int Fd = -1;
    std::string Data; // received, not yet taken as a request
    int Answered = 0; // requests answered on this connection
};

struct Request
{
    std::string Path;
    std::string Body;
};

// Takes the first whole request off the front of `data`; nothing while it is incomplete.
std::optional<Request> TakeRequest(std::string& data)
{
    // Nothing is taken until the blank line that ends the head has arrived.
    const size_t headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos)
    {
        return std::nullopt;
    }
    // The head keeps the CRLF of its last header line, so the loop below, which starts after the
    // request line, sees every header.
    const std::string head = data.substr(0, headEnd + 2);
    size_t contentLength = 0;
    for (size_t start = head.find("\r\n") + 2, end; (end = head.find("\r\n", start)) != std::string::npos;
         start = end + 2)
    {
        const std::string line = head.substr(start, end - start);
        if (StartsWithIgnoringCase(line, "Content-Length:"))
        {
            // 15 is the length of "Content-Length:", and strtoul skips the spaces after it;
            // without the header the body length is 0.
            contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
        }
    }
    // Example: a head ending at 40 with Content-Length 3 needs 47 bytes before the request is
    // whole.
    if (data.size() < headEnd + 4 + contentLength)
    {
        return std::nullopt;
    }
    // The path is the text between the first two spaces of the request line, for example /api from
    // "POST /api HTTP/1.1".
    const size_t pathStart = head.find(' ') + 1;
    Request request{head.substr(pathStart, head.find(' ', pathStart) - pathStart),
                    data.substr(headEnd + 4, contentLength)};
    // Only this request's bytes are removed; a pipelined next request stays in data.
    data.erase(0, headEnd + 4 + contentLength);
    return request;
}

bool WriteAll(int fd, const std::string& bytes)
{
    for (size_t sent = 0; sent < bytes.size();)
    {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE; a partial send loops for the rest.
        const ssize_t wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
        {
            return false;
        }
        sent += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

OneReplyPerConnectionServer::OneReplyPerConnectionServer(Responder responder)
    : responder_(std::move(responder))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed address leaves port 0, so the system picks a free port, and getsockname reads it
    // back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Any setup failure ends the process, so a constructed server always has a listener, a stop
    // pipe and a port.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0)
    {
        std::perror("OneReplyPerConnectionServer");
        std::abort();
    }
    port_ = ntohs(address.sin_port);
    // Started last, once the listener and the pipe are set up, since Serve polls both.
    thread_ = std::thread([this] { Serve(); });
}

OneReplyPerConnectionServer::~OneReplyPerConnectionServer()
{
    const char byte = 0;
    // The byte wakes Serve's poll on the pipe's read end, which ends its loop.
    if (::write(stop_[1], &byte, 1) != 1)
    {
        std::abort(); // the thread could not be stopped
    }
    // Joined before the descriptors are closed, so Serve never polls a closed one.
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

std::string OneReplyPerConnectionServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

int OneReplyPerConnectionServer::Received(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = received_.find(path);
    return it == received_.end() ? 0 : it->second;
}

int OneReplyPerConnectionServer::Dropped() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

void OneReplyPerConnectionServer::Serve()
{
    std::vector<Connection> connections;
    for (;;)
    {
        // Slot 0 is the stop pipe, slot 1 the listener, and connection i is slot i + 2; the list
        // is rebuilt each round because connections come and go.
        std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Connection& connection : connections)
        {
            fds.push_back({connection.Fd, POLLIN, 0});
        }
        // A poll error or a stop byte ends serving; with no timeout the thread waits until
        // something happens.
        if (::poll(fds.data(), fds.size(), -1) < 0 || (fds[0].revents & POLLIN) != 0)
        {
            break;
        }
        if ((fds[1].revents & POLLIN) != 0)
        {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
            {
                connections.push_back({fd, {}, 0});
            }
        }
        // Connections made just now were not polled; they are handled on the next round.
        std::vector<Connection> open;
        for (size_t i = 0; i < connections.size(); ++i)
        {
            Connection& connection = connections[i];
            // A connection accepted this round lies past the end of fds, so it is kept without
            // being read.
            const bool polled = i + 2 < fds.size();
            bool keep = true;
            // Hang-ups and errors are read too, so recv returns 0 or -1 and the connection gets
            // closed.
            if (polled && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            {
                char buffer[65536];
                const ssize_t got = ::recv(connection.Fd, buffer, sizeof(buffer), 0);
                // 0 means the peer closed and a negative value an error; both close the
                // connection.
                keep = got > 0;
                if (keep)
                {
                    connection.Data.append(buffer, static_cast<size_t>(got));
                }
                // One recv may hold several requests, so requests are taken until the rest is
                // incomplete.
                while (keep)
                {
                    const std::optional<Request> request = TakeRequest(connection.Data);
                    if (!request)
                    {
                        break;
                    }
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        ++received_[request->Path];
                        // Counted even when it goes unanswered, so Received reports every request
                        // that arrived.
                        if (connection.Answered > 0)
                        {
                            ++dropped_;
                        }
                    }
                    if (connection.Answered > 0)
                    {
                        keep = false; // the kept-alive connection ran out: no reply
                        break;
                    }
                    // The responder runs on this server thread, and its text becomes the body of a
                    // 200 reply with an exact Content-Length.
                    const std::string body = responder_(request->Path, request->Body);
                    keep = WriteAll(connection.Fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                   "Content-Length: " +
                                                       std::to_string(body.size()) + "\r\n\r\n" + body);
                    // From here on, any further request on this connection is dropped.
                    ++connection.Answered;
                }
            }
            if (keep)
            {
                open.push_back(std::move(connection));
            }
            else
            {
                ::close(connection.Fd);
            }
        }
        // Only kept connections carry on; closed ones leave the poll list.
        connections = std::move(open);
    }
    // Connections still open at stop are closed here; the destructor closes the listener and the
    // pipe.
    for (const Connection& connection : connections)
    {
        ::close(connection.Fd);
    }
}

} // namespace parlo::testing
