#pragma once

// One of each fake, wired into an engine context and installed for the object's lifetime: the
// usual start of a test of plugin code.
//
//     parlo::testing::FakeEngine engine;          // temporary project "SampleGame", installed
//     engine.Localization.AddTarget(MakeTarget("Game", {"en", "de"}));
//     engine.Http.QueueReply(200, R"({"Status":1})");
//     engine.FileSystem.FailWhen(FileOp::Write, "de/Game.archive", EACCES);
//     ... call plugin code ...
//     engine.MainThread.RunUntilIdle();
//
// Destruction releases the clock's sleepers and joins the background tasks before anything else
// goes away, so a poller still running at the end of a test cannot outlive the fakes it uses.

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Editor/EditorRegistries.h"
#include "EngineLayer/Testing/CapturingLogSink.h"
#include "EngineLayer/Testing/FakeBackgroundTasks.h"
#include "EngineLayer/Testing/FakeCommandletLauncher.h"
#include "EngineLayer/Testing/FakeDialogs.h"
#include "EngineLayer/Testing/FakeHttp.h"
#include "EngineLayer/Testing/FakeLocalizationSettings.h"
#include "EngineLayer/Testing/FakeMainThreadQueue.h"
#include "EngineLayer/Testing/FakeUrlLauncher.h"
#include "EngineLayer/Testing/ManualClock.h"
#include "EngineLayer/Testing/RecordingFileSystem.h"
#include "EngineLayer/Testing/TempDir.h"

#include <memory>
#include <string>

namespace parlo::testing
{

class FakeEngine
{
public:
    explicit FakeEngine(std::string projectName = "SampleGame");
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    TempProject Project;
    ScopedLogCapture Log;
    FakeMainThreadQueue MainThread;
    FakeBackgroundTasks Tasks;
    ManualClock Clock;
    FakeDialogs Dialogs;
    FakeUrlLauncher Urls;
    FakeHttp Http{MainThread};
    RecordingFileSystem FileSystem; // the real disk, recorded, with failure switches
    FakeLocalizationSettings Localization;
    FakeCommandletLauncher Commandlets;
    EditorRegistries Editor;
    // Points at the members above; a test may swap an entry (e.g. a real adapter) before using it.
    EngineContext Context;

    // Stops what may still run: releases sleepers and joins background tasks. Called by the
    // destructor; safe to call earlier and more than once.
    void Shutdown();

private:
    std::unique_ptr<ScopedEngine> installed_;
};

} // namespace parlo::testing
