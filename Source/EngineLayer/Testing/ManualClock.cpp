/*
 * Keeps virtual time, the number of blocked sleepers and every sleep argument under one mutex,
 * with a single condition variable that each change notifies. Sleep blocks on it. Advance,
 * ReleaseAll and the WaitFor methods work by having each waiter recheck its own condition on every
 * notification.
 */
#include "EngineLayer/Testing/ManualClock.h"

#include <chrono>

namespace parlo::testing
{

double ManualClock::Now()
{
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::Sleep(double seconds)
{
    std::unique_lock lock(mutex_);
    // Recorded before the early return, so zero, negative and released sleeps also count as calls.
    sleepCalls_.push_back(seconds);
    if (seconds <= 0 || released_)
    {
        changed_.notify_all(); // WaitForSleepCalls watches the calls
        return;
    }
    // The deadline is fixed from the time at the call: sleeping 1.0 at 100 waits until Now reaches
    // 101, however Advance splits the steps.
    const double deadline = now_ + seconds;
    ++sleepers_;
    changed_.notify_all(); // WaitForSleepers watches the count
    // Every notification makes each sleeper recheck only its own deadline, so one Advance can wake
    // some sleepers and leave others blocked.
    changed_.wait(lock, [&] { return now_ >= deadline || released_; });
    --sleepers_;
    // Wakes WaitForSleepers callers and lets a test see the count drop.
    changed_.notify_all();
}

void ManualClock::Advance(double seconds)
{
    {
        std::lock_guard lock(mutex_);
        now_ += seconds;
    }
    changed_.notify_all();
}

bool ManualClock::WaitForSleepers(size_t count, double timeoutSeconds)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [&] { return sleepers_ >= count; });
}

bool ManualClock::WaitForSleepCalls(size_t count, double timeoutSeconds)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [&] { return sleepCalls_.size() >= count; });
}

size_t ManualClock::Sleepers() const
{
    std::lock_guard lock(mutex_);
    return sleepers_;
}

std::vector<double> ManualClock::SleepCalls() const
{
    std::lock_guard lock(mutex_);
    return sleepCalls_;
}

void ManualClock::ReleaseAll()
{
    {
        std::lock_guard lock(mutex_);
        // Nothing clears this flag, so every later Sleep returns at once.
        released_ = true;
    }
    changed_.notify_all();
}

} // namespace parlo::testing
