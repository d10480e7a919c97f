/*
 * Unit tests for the editor registries. Each test builds one registry on its own, fills it the way
 * a plugin module would at start-up, checks the lookups, then empties it and checks that nothing
 * is left. Tool menus are tested for removal by owner and for when start-up callbacks run, and
 * bindings for refusing a duplicate name. Command lists are tested for running only mapped
 * actions; styles, settings, modules and plugins for register, find and remove.
 */
#include "EngineLayer/Editor/EditorRegistries.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

// Builds a command in the "parlo" context with the given name and a three-part LocText label;
// every other field keeps its default.
std::shared_ptr<UICommandInfo> MakeCommand(const std::string& name)
{
    auto command = std::make_shared<UICommandInfo>();
    command->Context = "parlo";
    command->Name = name;
    command->Label = {"Contexts", name, "Localization"};
    return command;
}

TEST(ToolMenusTest, UnregisterOwnerRemovesOnlyThatOwnersEntries)
{
    ToolMenus menus;
    // Owners are only compared by address, so two distinct local ints give two distinct owner
    // keys.
    int ownerA = 0;
    int ownerB = 0;
    auto command = MakeCommand("PluginAction");

    // Entries added between PushOwner and PopOwner record ownerA: a menu entry in the window menu
    // and a tool-bar button in the tool bar.
    menus.PushOwner(&ownerA);
    menus.ExtendMenu("LevelEditor.MainMenu.Window")
        .FindOrAddSection("WindowLayout")
        .AddMenuEntryWithCommandList(command, std::make_shared<UICommandList>());
    menus.ExtendMenu("LevelEditor.LevelEditorToolBar")
        .FindOrAddSection("Settings")
        .AddEntry(InitToolBarButton(command));
    menus.PopOwner();
    // ownerB adds to the same menu and section as ownerA, so that section holds one entry of each
    // owner, which removal by owner must tell apart.
    menus.PushOwner(&ownerB);
    menus.ExtendMenu("LevelEditor.MainMenu.Window")
        .FindOrAddSection("WindowLayout")
        .AddEntry(InitToolBarButton(command));
    menus.PopOwner();
    // With the owner stack empty again, there is no current owner, so later entries would record
    // none.
    EXPECT_EQ(menus.CurrentOwner(), nullptr);

    // Menus keep the order they were first extended in: index 0 is the window menu and index 1 is
    // the tool bar.
    const ToolMenuEntry& first = menus.Menus()[0].Sections[0].Entries[0];
    EXPECT_EQ(first.Owner, &ownerA);
    EXPECT_EQ(menus.Menus()[1].Sections[0].Entries[0].Kind, MenuEntryKind::ToolBarButton);

    // Removing A's entries also drops the tool-bar menu once it is left empty, while the window
    // menu keeps B's entry.
    menus.UnregisterOwner(&ownerA);
    ASSERT_EQ(menus.Menus().size(), 1u); // the toolbar held only A's entry
    ASSERT_EQ(menus.Menus()[0].Sections.size(), 1u);
    ASSERT_EQ(menus.Menus()[0].Sections[0].Entries.size(), 1u);
    EXPECT_EQ(menus.Menus()[0].Sections[0].Entries[0].Owner, &ownerB);

    menus.UnregisterOwner(&ownerB);
    EXPECT_TRUE(menus.Menus().empty());
}

TEST(ToolMenusTest, StartupCallbacksRunWhenReadyOrAtOnceWhenAlreadyReady)
{
    ToolMenus menus;
    int owner = 0;
    int other = 0;
    int runs = 0;
    int unregisteredRuns = 0;
    // Before SetReady, callbacks are only queued, so the counter stays at zero and two callbacks
    // are pending.
    menus.RegisterStartupCallback(&owner, [&] { ++runs; });
    menus.RegisterStartupCallback(&other, [&] { ++unregisteredRuns; });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(menus.PendingStartupCallbacks(), 2u);

    // Unregistering by owner drops other's callback before it can run, so SetReady runs only
    // owner's.
    menus.UnRegisterStartupCallback(&other);
    menus.SetReady();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(unregisteredRuns, 0);
    EXPECT_EQ(menus.PendingStartupCallbacks(), 0u);

    menus.SetReady(); // a second call runs nothing again
    EXPECT_EQ(runs, 1);

    // Once the menus are ready, a new callback runs at once and is not kept, so the pending count
    // stays at zero.
    menus.RegisterStartupCallback(&owner, [&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(menus.PendingStartupCallbacks(), 0u);
}

TEST(BindingManagerTest, SecondContextOfTheSameNameIsRefused)
{
    BindingManager bindings;
    BindingContext context;
    context.Name = "parlo";
    context.Commands.push_back(MakeCommand("PluginAction"));
    // A second AddContext under the same name returns false and leaves the first context, with its
    // one command, in place.
    EXPECT_TRUE(bindings.AddContext(context));
    BindingContext again;
    again.Name = "parlo";
    EXPECT_FALSE(bindings.AddContext(again));
    ASSERT_NE(bindings.FindContext("parlo"), nullptr);
    EXPECT_EQ(bindings.FindContext("parlo")->Commands.size(), 1u); // the first one stays

    // After removal the name is free again, so the context that was refused before can now be
    // added.
    bindings.RemoveContext("parlo");
    EXPECT_EQ(bindings.FindContext("parlo"), nullptr);
    EXPECT_TRUE(bindings.ContextNames().empty());
    EXPECT_TRUE(bindings.AddContext(again));
}

TEST(UICommandListTest, ExecutesTheMappedAction)
{
    UICommandList list;
    auto command = MakeCommand("PluginAction");
    auto unmapped = MakeCommand("Other");
    int runs = 0;
    // The unmapped command neither reports a mapping nor runs anything: ExecuteAction returns
    // false, and the counter records only the one mapped run.
    list.MapAction(command, [&] { ++runs; });
    EXPECT_TRUE(list.IsActionMapped(*command));
    EXPECT_FALSE(list.IsActionMapped(*unmapped));
    EXPECT_TRUE(list.ExecuteAction(*command));
    EXPECT_FALSE(list.ExecuteAction(*unmapped));
    EXPECT_EQ(runs, 1);
}

TEST(StyleRegistryTest, RegistersFindsAndUnregistersStyleSets)
{
    StyleRegistry registry;
    auto style = std::make_shared<StyleSet>("parloStyle");
    // The root already ends in '/', yet RootToContentDir still puts a single '/' between root and
    // path: "/plugins/parlo/Resources/" + "ButtonIcon_40x" + ".png".
    style->SetContentRoot("/plugins/parlo/Resources/");
    EXPECT_EQ(style->RootToContentDir("ButtonIcon_40x", ".png"),
              "/plugins/parlo/Resources/ButtonIcon_40x.png");
    ImageBrush brush;
    brush.ImagePath = style->RootToContentDir("ButtonIcon_40x", ".png");
    brush.Width = brush.Height = 40;
    // The brush name follows the context + "." + command name form that a command's IconBrush
    // uses.
    style->SetBrush("parlo.PluginAction", brush);

    registry.Register(style);
    // Find returns the very shared pointer that was registered, so the brush set through `style`
    // is seen through the registry.
    ASSERT_EQ(registry.Find("parloStyle"), style);
    ASSERT_NE(registry.Find("parloStyle")->GetBrush("parlo.PluginAction"), nullptr);
    EXPECT_EQ(registry.Find("parloStyle")->GetBrush("parlo.PluginAction")->Width, 40);
    EXPECT_EQ(style->GetBrush("missing"), nullptr);
    EXPECT_EQ(registry.Names(), std::vector<std::string>{"parloStyle"});

    // Unregister takes the style set itself, not its name.
    registry.Unregister(*style);
    EXPECT_EQ(registry.Find("parloStyle"), nullptr);
    EXPECT_TRUE(registry.Names().empty());
}

TEST(SettingsRegistryTest, RegisterAndUnregisterSections)
{
    SettingsRegistry settings;
    SettingsSection section;
    section.Container = "Project";
    section.Category = "Plugins";
    section.Section = "parloSetting";
    settings.RegisterSettings(section);
    // Registering the same container, category and section a second time replaces the first entry,
    // so only one section remains.
    settings.RegisterSettings(section); // again: replaced, not doubled
    EXPECT_EQ(settings.Sections().size(), 1u);
    EXPECT_NE(settings.Find("Project", "Plugins", "parloSetting"), nullptr);
    settings.UnregisterSettings("Project", "Plugins", "parloSetting");
    EXPECT_TRUE(settings.Sections().empty());
}

TEST(ModuleAndPluginManagerTest, TrackLoadedModulesAndPluginFolders)
{
    EditorRegistries editor;
    // Loaded state is set by module name; setting it to false makes the module report as not
    // loaded again.
    editor.Modules.SetModuleLoaded("parlo", true);
    EXPECT_TRUE(editor.Modules.IsModuleLoaded("parlo"));
    editor.Modules.SetModuleLoaded("parlo", false);
    EXPECT_FALSE(editor.Modules.IsModuleLoaded("parlo"));
    editor.Plugins.AddPlugin("parlo", "/plugins/parlo");
    EXPECT_EQ(editor.Plugins.FindPluginBaseDir("parlo"), "/plugins/parlo");
    // An unknown plugin name gives an empty optional, not an empty path.
    EXPECT_EQ(editor.Plugins.FindPluginBaseDir("other"), std::nullopt);
}

} // namespace
} // namespace parlo
