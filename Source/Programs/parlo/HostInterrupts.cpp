#include "Programs/parlo/HostInterrupts.h"

#include "EngineLayer/Core/Engine.h"

#include <csignal>
#include <cstdio>
#include <utility>

namespace parlo::cli
{

HostInterrupts::HostInterrupts(std::string command, std::string forcedNote,
                               std::function<void(HostEngine&)> onFirst)
    : watcher_(
          [this, onFirst = std::move(onFirst)](int)
          {
              RequestEngineExit();
              if (HostEngine* engine = engine_.load())
              {
                  engine->SignalCommandlets(SIGTERM);
                  if (onFirst)
                  {
                      onFirst(*engine);
                  }
              }
          },
          [this]
          {
              if (HostEngine* engine = engine_.load())
              {
                  engine->SignalCommandlets(SIGKILL);
              }
          },
          [this, command = std::move(command), forcedNote = std::move(forcedNote)](int signal)
          {
              if (HostEngine* engine = engine_.load())
              {
                  engine->SignalCommandlets(SIGKILL);
              }
              std::fprintf(stderr, "\nparlo %s: %s again: stopped at once%s\n", command.c_str(), SignalName(signal),
                           forcedNote.c_str());
          })
{
}

} // namespace parlo::cli
