// parlo-service: the stand-in translation service. See ServiceUsage() for the command line.

#include "Programs/parlo-service/HttpServer.h"
#include "Programs/parlo-service/ServiceOptions.h"
#include "Programs/parlo-service/TranslationService.h"

#include <csignal>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace
{

// Serializes whole lines written by the server's log callback and by the stopper thread, so lines
// never interleave.
std::mutex logMutex;

void LogLine(const std::string& line)
{
    std::lock_guard lock(logMutex);
    std::cerr << line << std::endl;
}

std::string JoinedOrNone(const std::vector<std::string>& items)
{
    if (items.empty())
    {
        return "none installed";
    }
    std::string out;
    for (const std::string& item : items)
    {
        // Puts a separator before every item except the first, so {"fr", "de"} gives "fr, de".
        out += (out.empty() ? "" : ", ") + item;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace parlo::service;
    const CommandLineOutcome parsed =
        ParseServiceCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // No options means help or a usage error; exit status 0 marks help, which goes to standard
    // output, and anything else goes to standard error.
    if (!parsed.options)
    {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message;
        return parsed.exitCode;
    }

    // Interrupts and termination are taken by one thread that stops the server in an orderly way;
    // every thread started from here on inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The signals are blocked before any thread is created, so no thread has them delivered
    // asynchronously and only the sigwait below picks them up.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a client that has already closed its connection then fails with an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    TranslationService service(*parsed.options);
    HttpServer server(service, LogLine);
    std::string error;
    if (!server.Bind(parsed.options->host, parsed.options->port, error))
    {
        std::cerr << "parlo-service: " << error << "\n";
        return 1;
    }
    const std::string& host = parsed.options->host;
    // A host holding ':' is an IPv6 literal and must be bracketed in a URL; "::1" is shown as
    // "[::1]".
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::cout << "parlo-service listening on http://" << shownHost << ":" << server.Port() << std::endl;
    // With Apertium configured this lists the modes the catalog found, or "none installed" if it
    // found none.
    LogLine((parsed.options->apertiumModes.empty()
                 ? std::string("Apertium off")
                 : "Apertium pairs: " + JoinedOrNone(service.Catalog().ApertiumModes())) +
            "; every other culture is pseudo-localized" +
            (parsed.options->apiKeys.empty()
                 ? "; no API key needed"
                 : "; " + std::to_string(parsed.options->apiKeys.size()) + " API keys"));

    // The lambda holds references to stopSignals and server, so it must be joined before main
    // returns.
    std::thread stopper(
        [&]
        {
            int signal = 0;
            // Blocks until SIGINT or SIGTERM is pending, which works because both are blocked in
            // every thread.
            sigwait(&stopSignals, &signal);
            LogLine(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
            server.Stop();
        });
    const bool served = server.Serve();
    if (!served)
    {
        std::cerr << "parlo-service: the server stopped unexpectedly\n";
        // The stopper is still waiting in sigwait; sending SIGTERM to that thread wakes it, so the
        // join below does not hang.
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    stopper.join();
    return served ? 0 : 1;
}
