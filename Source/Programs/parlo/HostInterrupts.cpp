/*
 * Binds an InterruptWatcher's three reactions to whichever HostEngine is being watched at the
 * moment. The first signal requests the engine's exit, then asks the commandlets to end and runs
 * onFirst. The grace timeout kills the commandlets. A second signal kills them too and prints the
 * forced-stop line. Watch and every reaction take mutex_, so swapping or clearing the engine waits
 * for any reaction already in progress.
 */
#include "Programs/parlo/HostInterrupts.h"

#include "EngineLayer/Core/Engine.h"

#include <cstdio>
#include <utility>

namespace parlo::cli
{

HostInterrupts::HostInterrupts(std::string command, std::string forcedNote,
                               std::function<void(HostEngine&)> onFirst)
    : watcher_(
          [this, onFirst = std::move(onFirst)](int)
          {
              // This sits outside WithEngine, so the exit is requested even when no engine is
              // watched yet.
              RequestEngineExit();
              WithEngine(
                  [&onFirst](HostEngine& engine)
                  {
                      engine.StopCommandlets(HostEngine::Stop::Ask);
                      if (onFirst)
                      {
                          onFirst(engine);
                      }
                  });
          },
          [this] { WithEngine([](HostEngine& engine) { engine.StopCommandlets(HostEngine::Stop::Kill); }); },
          [this, command = std::move(command), forcedNote = std::move(forcedNote)](int signal)
          {
              WithEngine([](HostEngine& engine) { engine.StopCommandlets(HostEngine::Stop::Kill); });
              std::fprintf(stderr, "\nparlo %s: %s again: stopped at once%s\n", command.c_str(), SignalName(signal),
                           forcedNote.c_str());
          })
{
}

void HostInterrupts::Watch(HostEngine* engine)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    engine_ = engine;
}

void HostInterrupts::WithEngine(const std::function<void(HostEngine&)>& reaction)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (engine_ != nullptr)
    {
        reaction(*engine_);
    }
}

} // namespace parlo::cli
