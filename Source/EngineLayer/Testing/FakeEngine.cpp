/*
 * The constructor points each context entry at the matching member and installs the context.
 * Teardown stops running work before uninstalling the context.
 */
#include "EngineLayer/Testing/FakeEngine.h"

namespace parlo::testing
{

FakeEngine::FakeEngine(std::string projectName) : Project(std::move(projectName))
{
    Context.Paths = Project.Paths();
    Context.MainThread = &MainThread;
    Context.Tasks = &Tasks;
    Context.Clock = &Clock;
    Context.Dialogs = &Dialogs;
    Context.Urls = &Urls;
    Context.Http = &Http;
    Context.FileSystem = &FileSystem;
    Context.Localization = &Localization;
    Context.Commandlets = &Commandlets;
    Context.Editor = &Editor;
    installed_ = std::make_unique<ScopedEngine>(Context);
    // An exit requested by an earlier test does not carry over.
    ResetEngineExitRequest();
}

FakeEngine::~FakeEngine()
{
    Shutdown();
    installed_.reset();
    ResetEngineExitRequest();
}

void FakeEngine::Shutdown()
{
    // Sleepers are released first, since a background task blocked in a clock sleep could not
    // finish and JoinAll would wait on it.
    Clock.ReleaseAll();
    Tasks.JoinAll();
}

} // namespace parlo::testing
