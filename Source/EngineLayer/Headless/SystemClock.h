#pragma once

// The real clock: a monotonic "now" and a real sleep. Thread-safe.

#include "EngineLayer/Core/Tasks.h"

#include <condition_variable>
#include <mutex>

namespace parlo
{

class SystemClock : public IClock
{
public:
    // Seconds on the steady clock (unaffected by changes of the wall-clock time).
    double Now() override;
    // Blocks for `seconds`, or until ReleaseAll; 0 or less only yields the processor.
    void Sleep(double seconds) override;

    // From now on no Sleep blocks: sleepers wake at once and later calls return at once. A host calls
    // it when its work has ended, so that a background task asleep between two steps of that work
    // does not hold up the exit.
    void ReleaseAll();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool bReleased_ = false;
};

} // namespace parlo
