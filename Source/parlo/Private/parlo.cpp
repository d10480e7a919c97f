/*
 * Defines the plugin's three log categories and the module's start-up and shut-down. StartupModule
 * registers the settings page when the Settings module is loaded, sets up the style and commands,
 * maps the plugin action to StartTranslationClicked, and asks the menu system to call
 * RegisterMenuEntries once it is ready. ShutdownModule undoes each of these. Menu entries are
 * added with the module as owner, so one UnregisterOwner call removes them.
 * StartTranslationClicked starts a new parloHelper run under StartLock unless GTranslationRunning
 * is set.
 */
#include "parlo.h"

#include "parloCommands.h"
#include "parloHelper.h"
#include "parloSetting.h"
#include "parloStyle.h"

#include "EngineLayer/Core/Dialogs.h"
#include "EngineLayer/Core/Engine.h"

parlo::LogCategory LogParlo("LogParlo", parlo::LogVerbosity::Log);
parlo::LogCategory parloHelperLog("parloHelperLog", parlo::LogVerbosity::Log);
parlo::LogCategory LogParloCommandlet("LogParloCommandlet", parlo::LogVerbosity::Log);

namespace
{

// ShutdownModule unregisters by the same container, category and section, so these three must stay
// identical for both calls.
constexpr const char* kSettingsContainer = "Project";
constexpr const char* kSettingsCategory = "Plugins";
constexpr const char* kSettingsSection = "HandyLocalizationSetting";

// What the settings page edits: the settings as stored in the project's configuration.
FparloSettingsPage GSettingsPage;

} // namespace

std::unique_ptr<FparloModule> InitializeModule()
{
    return std::make_unique<FparloModule>();
}

void FparloModule::StartupModule()
{
    parlo::EditorRegistries& editor = *parlo::Engine().Editor;

    // Skipped when Settings is not loaded; shut-down tests the same so that it unregisters only
    // what it could have registered.
    if (editor.Modules.IsModuleLoaded("Settings"))
    {
        parlo::SettingsSection section;
        section.Container = kSettingsContainer;
        section.Category = kSettingsCategory;
        section.Section = kSettingsSection;
        section.DisplayName = {"FparloModule", "RuntimeSettingsName", "HandyLocalizationSetting"};
        section.Description = {"FparloModule", "RuntimeSettingsDescription",
                               "Configure Handy localization translation Setting"};
        section.Object = &GSettingsPage;
        editor.Settings.RegisterSettings(std::move(section));
    }

    FparloStyle::Initialize();
    FparloStyle::ReloadTextures();

    FparloCommands::Register();

    // No can-execute condition: a press during a run is answered by the action itself.
    CommandList = std::make_shared<parlo::UICommandList>();
    // The lambda captures this, so the command list must not run the action after the module
    // object is gone.
    CommandList->MapAction(FparloCommands::Get().PluginAction, [this] { StartTranslationClicked(); });

    // RegisterMenuEntries runs later, when the menu system calls back, not during this call.
    editor.Menus.RegisterStartupCallback(this, [this] { RegisterMenuEntries(); });
}

void FparloModule::ShutdownModule()
{
    parlo::EditorRegistries& editor = *parlo::Engine().Editor;

    if (editor.Modules.IsModuleLoaded("Settings"))
    {
        editor.Settings.UnregisterSettings(kSettingsContainer, kSettingsCategory, kSettingsSection);
    }

    // The callback is removed first, so a late menu start-up cannot add entries after
    // UnregisterOwner has cleared them.
    editor.Menus.UnRegisterStartupCallback(this);
    editor.Menus.UnregisterOwner(this);

    FparloStyle::Shutdown();

    FparloCommands::Unregister();
}

void FparloModule::RegisterMenuEntries()
{
    parlo::ToolMenus& menus = parlo::Engine().Editor->Menus;
    // Everything added while this module is the owner is removed by UnregisterOwner at shut-down.
    menus.PushOwner(this);

    parlo::ToolMenu& windowMenu = menus.ExtendMenu("LevelEditor.MainMenu.Window");
    windowMenu.FindOrAddSection("WindowLayout")
        .AddMenuEntryWithCommandList(FparloCommands::Get().PluginAction, CommandList);

    parlo::ToolMenu& toolBar = menus.ExtendMenu("LevelEditor.LevelEditorToolBar");
    parlo::ToolMenuEntry& button =
        toolBar.FindOrAddSection("Settings")
            .AddEntry(parlo::InitToolBarButton(FparloCommands::Get().PluginAction));
    button.CommandList = CommandList;

    // Every PushOwner must be matched here, or entries added afterwards would be recorded under
    // this module.
    menus.PopOwner();
}

void FparloModule::StartTranslationClicked()
{
    std::lock_guard<std::mutex> lock(StartLock);
    // GTranslationRunning is tested and set only while StartLock is held; while it is set, a press
    // shows this message and starts nothing.
    if (GTranslationRunning)
    {
        parlo::Engine().Dialogs->ShowMessage(parlo::MessageType::Ok, "Translation is running!");
        return;
    }
    parlo::LogLine(parloHelperLog, parlo::LogVerbosity::Log, "Start Translate");
    // The previous run object is released here unless its poller still holds it.
    GTranslationHelper = std::make_shared<parloHelper>();
    // Set before Start, so if Start clears the flag itself, that clearing is not undone.
    GTranslationRunning = true;
    GTranslationHelper->Start();
}
