/*
 * Keeps the installed engine context and the exit flag in two process-wide atomics. Engine() reads
 * the context with acquire order, so fields filled before installing are visible on any thread.
 * ScopedEngine swaps a context in and puts the previous one back when destroyed, so nested guards
 * must be destroyed in reverse order.
 */
#include "EngineLayer/Core/Engine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace parlo
{
namespace
{

std::atomic<EngineContext*> gInstalled{nullptr};
std::atomic<bool> gExitRequested{false};

} // namespace

EngineContext& Engine()
{
    EngineContext* context = gInstalled.load(std::memory_order_acquire);
    if (context == nullptr)
    {
        std::fputs("parlo: the engine layer was used before an engine context was installed\n", stderr);
        std::abort();
    }
    return *context;
}

bool HasEngine()
{
    return gInstalled.load(std::memory_order_acquire) != nullptr;
}

bool IsEngineExitRequested()
{
    return gExitRequested.load(std::memory_order_acquire);
}

void RequestEngineExit()
{
    gExitRequested.store(true, std::memory_order_release);
}

void ResetEngineExitRequest()
{
    gExitRequested.store(false, std::memory_order_release);
}

// The exchange installs the new context and keeps the old one in a single atomic step; null when
// none was installed.
ScopedEngine::ScopedEngine(EngineContext& context)
    : previous_(gInstalled.exchange(&context, std::memory_order_acq_rel))
{
}

ScopedEngine::~ScopedEngine()
{
    gInstalled.store(previous_, std::memory_order_release);
}

} // namespace parlo
