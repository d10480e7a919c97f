// Module start-up and shut-down: what the module registers with the editor, that shut-down leaves
// nothing behind, and that the button starts a run.

#include "parlo.h"
#include "parloCommands.h"
#include "parloHelper.h"
#include "parloSetting.h"
#include "parloStyle.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Testing/FakeEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace parlo::testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture for the module tests: each test gets a fresh fake engine, and TearDown clears the
// process-wide run state that a test may leave behind.
class ModuleTest : public ::testing::Test
{
protected:
    // Puts the editor into the state the module expects at start-up. The saved Host is what the
    // settings page later shows and where the button's first request goes.
    ModuleTest()
    {
        engine.Editor.Modules.SetModuleLoaded("Settings", true);
        // Registering the plugin at the repository root is what makes the style find its icon
        // under PARLO_REPO_ROOT/Resources.
        engine.Editor.Plugins.AddPlugin("parlo", PARLO_REPO_ROOT);
        // With the UI marked as running, start-up reloads textures once;
        // TexturesAreReloadedOnlyWhenTheUiRuns turns this off to check the other case.
        engine.Editor.bSlateInitialized = true;
        UparloSetting setting;
        setting.Host = "http://service.test";
        EXPECT_TRUE(setting.SaveConfig().ok());
    }

    // Ends a run that is still going before the engine shuts down. It then drops the global helper
    // and clears the running flag, so the next test does not start with this test's run.
    void TearDown() override
    {
        if (GTranslationHelper && !GTranslationHelper->HasEnded())
        {
            GTranslationHelper->EndRun(ERunEnd::Running);
        }
        engine.Shutdown();
        GTranslationHelper.reset();
        GTranslationRunning = false;
    }

    // Counts the menu entries in every menu and section whose Owner is this pointer. Start-up with
    // ready menus gives 2, and shut-down must bring the count back to 0.
    size_t EntriesOwnedBy(const void* owner) const
    {
        size_t count = 0;
        for (const ToolMenu& menu : engine.Editor.Menus.Menus())
        {
            for (const ToolMenuSection& section : menu.Sections)
            {
                for (const ToolMenuEntry& entry : section.Entries)
                {
                    count += entry.Owner == owner ? 1 : 0;
                }
            }
        }
        return count;
    }

    // Returns the first entry of the first section that matches both names. It returns null when
    // that section is missing or empty, as it is before the menu system is ready. The pointer
    // points into the fake's menu storage.
    const ToolMenuEntry* FindEntry(const std::string& menuName, const std::string& sectionName) const
    {
        for (const ToolMenu& menu : engine.Editor.Menus.Menus())
        {
            for (const ToolMenuSection& section : menu.Sections)
            {
                if (menu.Name == menuName && section.Name == sectionName && !section.Entries.empty())
                {
                    return &section.Entries.front();
                }
            }
        }
        return nullptr;
    }

    FakeEngine engine;
};

TEST_F(ModuleTest, StartupRegistersPageStyleCommandAndMenus)
{
    std::unique_ptr<FparloModule> module = InitializeModule();
    module->StartupModule();

    const SettingsSection* page =
        engine.Editor.Settings.Find("Project", "Plugins", "HandyLocalizationSetting");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->DisplayName.Text, "HandyLocalizationSetting");
    EXPECT_EQ(page->DisplayName.Namespace, "FparloModule");
    EXPECT_EQ(page->DisplayName.Key, "RuntimeSettingsName");
    EXPECT_EQ(page->Description.Text, "Configure Handy localization translation Setting");
    EXPECT_EQ(page->Description.Key, "RuntimeSettingsDescription");
    ASSERT_NE(page->Object, nullptr);
    EXPECT_EQ(page->Object->GetValueText("Host"), "http://service.test");

    const std::shared_ptr<StyleSet> style = engine.Editor.Styles.Find("parloStyle");
    ASSERT_TRUE(style);
    const ImageBrush* icon = style->GetBrush("parlo.PluginAction");
    ASSERT_NE(icon, nullptr);
    // The icon path is the plugin root set in the constructor plus the Resources file name. Its 40
    // by 40 size matches the image that ButtonIcon.IsA40By40Png checks.
    EXPECT_EQ(icon->ImagePath, std::string(PARLO_REPO_ROOT) + "/Resources/ButtonIcon_40x.png");
    EXPECT_EQ(icon->Width, 40.0f);
    EXPECT_EQ(icon->Height, 40.0f);
    // Exactly one reload, because the constructor marked the UI as initialized.
    EXPECT_EQ(engine.Editor.TextureReloads, 1);

    const BindingContext* context = engine.Editor.Bindings.FindContext("parlo");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Description.Text, "parlo Plugin");
    EXPECT_EQ(context->Description.Namespace, "Contexts");
    EXPECT_EQ(context->StyleSet, "parloStyle");
    ASSERT_EQ(context->Commands.size(), 1u);
    const UICommandInfo& command = *context->Commands[0];
    EXPECT_EQ(command.Name, "PluginAction");
    EXPECT_EQ(command.Label.Text, "Localization");
    EXPECT_EQ(command.Tooltip.Text, "Execute translation action");
    EXPECT_EQ(command.Tooltip.Key, "PluginAction_ToolTip");
    EXPECT_EQ(command.IconStyleSet, "parloStyle");
    EXPECT_EQ(command.IconBrush, "parlo.PluginAction");
    // The command must be bound in the module's own command list, because both menu entries
    // checked below carry that list to run it.
    EXPECT_TRUE(module->GetCommandList()->IsActionMapped(command));

    // The menus come only once the menu system is ready.
    EXPECT_EQ(FindEntry("LevelEditor.MainMenu.Window", "WindowLayout"), nullptr);
    // Marking the menus ready runs the callbacks queued at start-up; only after this do the
    // window-menu entry and the toolbar button exist.
    engine.Editor.Menus.SetReady();
    const ToolMenuEntry* windowEntry = FindEntry("LevelEditor.MainMenu.Window", "WindowLayout");
    const ToolMenuEntry* button = FindEntry("LevelEditor.LevelEditorToolBar", "Settings");
    ASSERT_NE(windowEntry, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(windowEntry->Kind, MenuEntryKind::MenuEntry);
    EXPECT_EQ(button->Kind, MenuEntryKind::ToolBarButton);
    // Both entries hold the one command registered in the context, compared by address.
    EXPECT_EQ(windowEntry->Command.get(), &command);
    EXPECT_EQ(button->Command.get(), &command);
    EXPECT_EQ(windowEntry->CommandList, module->GetCommandList());
    EXPECT_EQ(button->CommandList, module->GetCommandList());
    EXPECT_EQ(EntriesOwnedBy(module.get()), 2u);

    module->ShutdownModule();
}

TEST_F(ModuleTest, ShutdownLeavesNoRegistrationBehind)
{
    // Runs shut-down both after and before the menus become ready. In the second case the start-up
    // callback is still queued and must be removed, or it would add entries after shut-down. The
    // second pass reuses the engine after the first module's shut-down, so registration must work
    // again.
    for (bool menusReady : {true, false})
    {
        SCOPED_TRACE(menusReady);
        std::unique_ptr<FparloModule> module = InitializeModule();
        module->StartupModule();
        if (menusReady)
        {
            engine.Editor.Menus.SetReady();
        }
        module->ShutdownModule();

        EXPECT_TRUE(engine.Editor.Settings.Sections().empty());
        EXPECT_FALSE(engine.Editor.Styles.Find("parloStyle"));
        EXPECT_EQ(engine.Editor.Bindings.FindContext("parlo"), nullptr);
        EXPECT_EQ(EntriesOwnedBy(module.get()), 0u);
        EXPECT_EQ(engine.Editor.Menus.PendingStartupCallbacks(), 0u);
        // The style and the commands are process-wide singletons, so shut-down has to clear them
        // as well as the editor's registries.
        EXPECT_FALSE(FparloStyle::Get());
        EXPECT_FALSE(FparloCommands::IsRegistered());
    }
}

TEST_F(ModuleTest, WithoutTheSettingsModuleThereIsNoPageButAWorkingButton)
{
    // With the Settings module reported as not loaded, start-up skips the settings page but still
    // registers the commands and the menus.
    engine.Editor.Modules.SetModuleLoaded("Settings", false);
    std::unique_ptr<FparloModule> module = InitializeModule();
    module->StartupModule();
    engine.Editor.Menus.SetReady();

    EXPECT_TRUE(engine.Editor.Settings.Sections().empty());
    const ToolMenuEntry* button = FindEntry("LevelEditor.LevelEditorToolBar", "Settings");
    ASSERT_NE(button, nullptr);
    // Pressing the button starts a run: its first request is the update check.
    engine.Http.QueueReply(500, "down");
    // The reply was queued before pressing, so it answers the first request. RunUntilIdle then
    // works through the main-thread queue, so that the reply is handled before the checks.
    EXPECT_TRUE(button->CommandList->ExecuteAction(*button->Command));
    engine.MainThread.RunUntilIdle();
    // With the 500 reply, the update check is the only request once the queue is idle. Its status
    // code and body appear in the error dialog text.
    ASSERT_EQ(engine.Http.RequestCount(), 1u);
    EXPECT_EQ(engine.Http.Requests()[0].Request.Url, "http://service.test/api/ue/checkupdate");
    EXPECT_THAT(engine.Dialogs.MessageTexts(),
                ElementsAre("CheckUpdate error! StatusCode:500. Message:down"));
    EXPECT_THAT(engine.Log->Messages("parloHelperLog"), ElementsAre("Start Translate"));

    module->ShutdownModule();
    // After shut-down the button's entry is gone, the same check as in
    // ShutdownLeavesNoRegistrationBehind.
    EXPECT_EQ(EntriesOwnedBy(module.get()), 0u);
}

TEST_F(ModuleTest, StyleAndCommandsAreMadeOnce)
{
    // Initialize is called twice but must return the same style set and register its name once.
    // Register, likewise, must keep the same PluginAction and one context.
    FparloStyle::Initialize();
    const std::shared_ptr<StyleSet> first = FparloStyle::Get();
    FparloStyle::Initialize();
    EXPECT_EQ(FparloStyle::Get(), first);
    EXPECT_EQ(engine.Editor.Styles.Names(), std::vector<std::string>{"parloStyle"});
    FparloCommands::Register();
    const auto action = FparloCommands::Get().PluginAction;
    FparloCommands::Register();
    EXPECT_EQ(FparloCommands::Get().PluginAction, action);
    EXPECT_EQ(engine.Editor.Bindings.ContextNames(), std::vector<std::string>{"parlo"});
    // Unregister and Shutdown are called directly here, because no module was started to call
    // them.
    FparloCommands::Unregister();
    FparloStyle::Shutdown();
    EXPECT_TRUE(engine.Editor.Styles.Names().empty());
}

TEST_F(ModuleTest, TexturesAreReloadedOnlyWhenTheUiRuns)
{
    // The UI is marked as not running before start-up, so no texture reload may happen.
    engine.Editor.bSlateInitialized = false;
    FparloModule module;
    module.StartupModule();
    EXPECT_EQ(engine.Editor.TextureReloads, 0);
    module.ShutdownModule();
}

TEST(ButtonIcon, IsA40By40Png)
{
    const std::optional<std::vector<uint8_t>> png =
        Files::LoadBytes(PARLO_REPO_ROOT "/Resources/ButtonIcon_40x.png");
    ASSERT_TRUE(png);
    // At least 24 bytes are needed, because the height read at offset 20 takes bytes 20 to 23.
    ASSERT_GE(png->size(), 24u);
    const std::vector<uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
    // Reads four bytes starting at `at` as a big-endian number, the byte order PNG uses for its
    // sizes: bytes 00 00 00 28 give 0x28, that is 40.
    auto be32 = [&](size_t at)
    {
        return (uint32_t((*png)[at]) << 24) | (uint32_t((*png)[at + 1]) << 16) |
               (uint32_t((*png)[at + 2]) << 8) | uint32_t((*png)[at + 3]);
    };
    // After the 8-byte signature come the first chunk's 4-byte length and its 4-byte type at
    // offsets 12 to 15, which must be IHDR. Its width and height follow at offsets 16 and 20.
    EXPECT_EQ(std::string(png->begin() + 12, png->begin() + 16), "IHDR");
    EXPECT_EQ(be32(16), 40u);
    EXPECT_EQ(be32(20), 40u);
}

} // namespace
} // namespace parlo::testing
