/*
 * Now reads steady_clock in seconds, and Sleep waits on a condition variable that ReleaseAll ends
 * for every sleeper.
 */
#include "EngineLayer/Headless/SystemClock.h"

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
    if (seconds <= 0)
    {
        std::this_thread::yield();
        return;
    }
    std::unique_lock lock(mutex_);
    // Because of the predicate, spurious wakeups keep sleeping and calls made after ReleaseAll
    // return at once.
    released_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return bReleased_; });
}

void SystemClock::ReleaseAll()
{
    {
        std::lock_guard lock(mutex_);
        bReleased_ = true;
    }
    released_.notify_all();
}

} // namespace parlo
