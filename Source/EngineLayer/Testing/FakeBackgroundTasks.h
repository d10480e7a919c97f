#pragma once

// Background tasks for tests: the headless adapter itself, since real threads are what the poller
// tests need, and it can already count and join what it started.

#include "EngineLayer/Core/ThreadTasks.h"

namespace parlo::testing
{

using FakeBackgroundTasks = parlo::ThreadTasks;

} // namespace parlo::testing
