#pragma once

// The HTTP side of the service: routes the plugin's three POST requests to TranslationService,
// answers everything else with a JSON error, and logs one line per request (never a key).

#include "Programs/parlo-service/TranslationService.h"

#include <httplib.h>

#include <functional>
#include <string>

namespace parlo::service
{

class HttpServer
{
public:
    // `log` receives one finished line per request; it may be called from several threads at once.
    HttpServer(TranslationService& service, std::function<void(const std::string&)> log);

    // Binds the address (port 0: any free port). False with the reason in `error`.
    bool Bind(const std::string& host, uint16_t port, std::string& error);
    uint16_t Port() const { return port_; }

    // Serves until Stop is called (from another thread or a signal-safe waker). Returns false when
    // serving could not start.
    bool Serve();
    void Stop();

private:
    void Route(const char* path, Reply (*handle)(TranslationService&, const httplib::Request&));
    void LogRequest(const httplib::Request& request, const httplib::Response& response);

    TranslationService& service_;
    std::function<void(const std::string&)> log_;
    httplib::Server server_;
    uint16_t port_ = 0;
};

} // namespace parlo::service
