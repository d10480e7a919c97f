/*
 * Starts the engine a parlo command runs in, in one of two ways, and tears it down in a fixed
 * order. StartProject builds a bare context from the project's paths and a disk file system held
 * in the engine, and installs it through a ScopedEngine. StartEditor instead keeps a HostEngine,
 * whose own context Context() returns whenever an editor is present. The plugin module can only be
 * started on the editor path. The destructor shuts the module down and releases it, detaches the
 * interrupts, and drops the editor before the installed project context.
 */
#include "Programs/parlo/CommandEngine.h"

#include "EngineLayer/Editor/EditorRegistries.h"
#include "Programs/parlo/HostInterrupts.h"
#include "parlo.h"

#include <cstdio>

namespace parlo::cli
{

std::unique_ptr<CommandEngine> CommandEngine::StartProject(const std::string& command,
                                                           const HostOptions& options, int& exitStatus)
{
    // A missing or unreadable project is a usage problem, so the message comes from the returned
    // status and the exit status is 2.
    Result<ProjectPaths> paths = FindProject(options.Project, "");
    if (!paths)
    {
        std::fprintf(stderr, "parlo %s: %s\n", command.c_str(), paths.status().message().c_str());
        exitStatus = 2;
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<CommandEngine> engine(new CommandEngine());
    engine->projectContext_.Paths = std::move(*paths);
    // The context keeps a pointer to a member of this engine; the engine lives on the heap and
    // cannot be copied, so the pointer stays valid for as long as the engine does.
    engine->projectContext_.FileSystem = &engine->projectFiles_;
    // Installed only after Paths and FileSystem are filled; the destructor resets it last, after
    // everything that might still use the context.
    engine->projectInstalled_ = std::make_unique<ScopedEngine>(engine->projectContext_);
    exitStatus = 0;
    return engine;
}

std::unique_ptr<CommandEngine> CommandEngine::StartEditor(const std::string& command,
                                                          const HostOptions& options, int& exitStatus,
                                                          HostInterrupts* interrupts)
{
    std::string error;
    HostError failure = HostError::None;
    std::unique_ptr<HostEngine> editor = HostEngine::Create(options, error, failure);
    if (!editor)
    {
        std::fprintf(stderr, "parlo %s: %s\n", command.c_str(), error.c_str());
        // A usage failure such as no project gives 2; any other failure, such as an uncreatable
        // log file, gives 1.
        exitStatus = failure == HostError::Usage ? 2 : 1;
        return nullptr;
    }
    std::unique_ptr<CommandEngine> engine(new CommandEngine());
    engine->editor_ = std::move(editor);
    if (interrupts != nullptr)
    {
        engine->interrupts_ = interrupts;
        // From here on the signals can reach this editor; the destructor ends the watch before the
        // editor is freed.
        interrupts->Watch(engine->editor_.get());
    }
    exitStatus = 0;
    return engine;
}

CommandEngine::~CommandEngine()
{
    // The module is shut down while the editor it was started in still exists, and is destroyed
    // before that editor.
    StopModule();
    module_.reset();
    // No reaction to a signal may reach the editor once it is gone.
    if (interrupts_ != nullptr)
    {
        interrupts_->Watch(nullptr);
    }
    editor_.reset();
    projectInstalled_.reset();
}

EngineContext& CommandEngine::Context()
{
    return editor_ ? editor_->Context() : projectContext_;
}

HostEngine& CommandEngine::Editor()
{
    // Dereferences without a check; after StartProject editor_ is null.
    return *editor_;
}

FparloModule& CommandEngine::StartModule()
{
    // Each call replaces module_, so it is called once per engine.
    module_ = InitializeModule();
    module_->StartupModule();
    bModuleRunning_ = true;
    // Runs after StartupModule, so the menu entries registered during startup are added when the
    // menus become ready.
    Editor().Context().Editor->Menus.SetReady();
    return *module_;
}

void CommandEngine::StopModule()
{
    // The flag makes StopModule a no-op before StartModule or after an earlier stop, which lets
    // the destructor call it unconditionally.
    if (bModuleRunning_)
    {
        module_->ShutdownModule();
        bModuleRunning_ = false;
    }
}

} // namespace parlo::cli
