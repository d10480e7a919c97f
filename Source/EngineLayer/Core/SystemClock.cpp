/*
 * Implements IClock with std::chrono::steady_clock, as seconds in a double, and std::this_thread.
 */
#include "EngineLayer/Core/SystemClock.h"

#include <chrono>
#include <thread>

namespace parlo
{

double SystemClock::Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SystemClock::Sleep(double seconds)
{
    // A zero or negative duration yields the processor instead of sleeping.
    if (seconds <= 0)
    {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace parlo
