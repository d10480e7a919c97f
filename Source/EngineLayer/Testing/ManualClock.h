#pragma once

// A clock whose time moves only when the test advances it. Sleep blocks the calling thread (a real
// block, so a background poller really waits) until the virtual time has reached its deadline.
// Thread-safe.
//
// Typical use with a poller on a background thread:
//     clock.WaitForSleepers(1);   // the poller is now inside Sleep
//     clock.Advance(1.0);         // it wakes and goes on
//     clock.WaitForSleepCalls(2); // ... and has called Sleep again

#include "EngineLayer/Core/Tasks.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace parlo::testing
{

class ManualClock : public IClock
{
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}

    double Now() override;
    // Blocks until Now() >= (Now() at the call) + seconds, or until ReleaseAll. Sleep(0) and negative
    // times return at once (the call is still counted).
    void Sleep(double seconds) override;

    // Moves virtual time forward and wakes the sleepers whose deadline has come.
    void Advance(double seconds);
    // Waits (real time, up to `timeoutSeconds`) until at least `count` threads are blocked in Sleep.
    bool WaitForSleepers(size_t count, double timeoutSeconds = 10.0);
    // Waits (real time) until Sleep has been called at least `count` times in all (zero-length sleeps
    // included); with WaitForSleepers this tells "asleep again" from "not yet woken".
    bool WaitForSleepCalls(size_t count, double timeoutSeconds = 10.0);
    size_t Sleepers() const;
    // Every Sleep call so far, with its argument, in call order.
    std::vector<double> SleepCalls() const;
    // From now on no Sleep blocks: sleepers wake at once and later calls return at once (for tearing
    // a test down while a background task may still be sleeping).
    void ReleaseAll();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    double now_;
    size_t sleepers_ = 0;
    bool released_ = false;
    std::vector<double> sleepCalls_;
};

} // namespace parlo::testing
