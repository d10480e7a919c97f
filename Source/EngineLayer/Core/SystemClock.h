#pragma once

// The real clock: a monotonic "now" and a real sleep. Thread-safe.

#include "EngineLayer/Core/Tasks.h"

namespace parlo
{

class SystemClock : public IClock
{
public:
    // Seconds on the steady clock (unaffected by changes of the wall-clock time).
    double Now() override;
    // Blocks for `seconds`; 0 or less only yields the processor.
    void Sleep(double seconds) override;
};

} // namespace parlo
