#pragma once

// The editor's registries that a plugin module fills at start-up and empties at shut-down: loaded
// modules, plugins, settings pages, command sets with their command lists, tool menus, style sets.
// Headless and in-process: the host lists what is registered ("parlo menus", "parlo settings") and
// tests check that a shut-down leaves nothing behind. Main thread only.

#include "EngineLayer/Core/Status.h"
#include "EngineLayer/Core/Text.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlo
{

// ---- Settings pages ---------------------------------------------------------------------------

// One editable property of a settings object, as the settings page lists it.
struct SettingsProperty
{
    std::string Name;
    std::string Category;
    std::string Description;               // empty when none
    std::string Type;                      // "string", "bool", "int32", or the enum's name
    std::vector<std::string> EnumChoices;  // display names, by value, for enum properties
    bool bSecret = false;                  // shown masked, never printed
};

// A settings object the page edits: its property list and the values in the engine's text form.
class ISettingsObject
{
public:
    virtual ~ISettingsObject() = default;
    virtual std::vector<SettingsProperty> Properties() const = 0;
    virtual std::string GetValueText(const std::string& property) const = 0;
    // Sets and saves a value given in text form. InvalidArgument when the property does not exist or
    // the text is not a value of its type; the failure to save (the file's kind and the system's
    // reason) when it cannot be saved.
    virtual Status SetValueText(const std::string& property, const std::string& value) = 0;
};

struct SettingsSection
{
    std::string Container;  // "Project"
    std::string Category;   // "Plugins"
    std::string Section;    // "HandyLocalizationSetting"
    LocText DisplayName;
    LocText Description;
    ISettingsObject* Object = nullptr;
};

class SettingsRegistry
{
public:
    void RegisterSettings(SettingsSection section);
    void UnregisterSettings(const std::string& container, const std::string& category, const std::string& section);
    const std::vector<SettingsSection>& Sections() const { return sections_; }
    const SettingsSection* Find(const std::string& container, const std::string& category,
                                const std::string& section) const;

private:
    std::vector<SettingsSection> sections_;
};

// ---- Styles -------------------------------------------------------------------------------------

struct ImageBrush
{
    std::string ImagePath; // full path of the image file
    float Width = 0;
    float Height = 0;
    float Tint[4] = {1, 1, 1, 1};
    bool bTiled = false;
    bool bFullColor = true;
};

class StyleSet
{
public:
    explicit StyleSet(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    void SetContentRoot(std::string root) { contentRoot_ = std::move(root); }
    const std::string& ContentRoot() const { return contentRoot_; }
    // Joins the content root and `relativePath` with one '/' and appends `extension`.
    std::string RootToContentDir(const std::string& relativePath, const std::string& extension) const;
    void SetBrush(const std::string& name, ImageBrush brush) { brushes_[name] = std::move(brush); }
    const ImageBrush* GetBrush(const std::string& name) const;

private:
    std::string name_;
    std::string contentRoot_;
    std::map<std::string, ImageBrush> brushes_;
};

class StyleRegistry
{
public:
    void Register(std::shared_ptr<StyleSet> style);
    void Unregister(const StyleSet& style);
    std::shared_ptr<StyleSet> Find(const std::string& name) const;
    std::vector<std::string> Names() const;

private:
    std::vector<std::shared_ptr<StyleSet>> styles_;
};

// ---- Commands -----------------------------------------------------------------------------------

enum class UserInterfaceActionType
{
    Button,
    ToggleButton,
    RadioButton,
    Check,
};

struct UICommandInfo
{
    std::string Context; // binding context name, "parlo"
    std::string Name;    // "PluginAction"
    LocText Label;
    LocText Tooltip;
    UserInterfaceActionType Type = UserInterfaceActionType::Button;
    std::string IconStyleSet; // style set name
    std::string IconBrush;    // brush name: context + "." + command name
};

struct BindingContext
{
    std::string Name;
    LocText Description;
    std::string Parent;   // empty: none
    std::string StyleSet;
    std::vector<std::shared_ptr<UICommandInfo>> Commands;
};

// The input binding manager: which command sets are registered.
class BindingManager
{
public:
    // Adds the context; false when one of that name is registered already.
    bool AddContext(BindingContext context);
    void RemoveContext(const std::string& name);
    const BindingContext* FindContext(const std::string& name) const;
    std::vector<std::string> ContextNames() const;

private:
    std::vector<BindingContext> contexts_;
};

// Maps commands to the actions that run them.
class UICommandList
{
public:
    void MapAction(const std::shared_ptr<UICommandInfo>& command, std::function<void()> execute);
    // Runs the action mapped to the command; false when none is mapped.
    bool ExecuteAction(const UICommandInfo& command) const;
    bool IsActionMapped(const UICommandInfo& command) const;

private:
    std::vector<std::pair<std::shared_ptr<UICommandInfo>, std::function<void()>>> actions_;
};

// ---- Tool menus ---------------------------------------------------------------------------------

enum class MenuEntryKind
{
    MenuEntry,
    ToolBarButton,
};

struct ToolMenuEntry
{
    MenuEntryKind Kind = MenuEntryKind::MenuEntry;
    std::shared_ptr<UICommandInfo> Command; // label, tooltip and icon come from it
    std::shared_ptr<UICommandList> CommandList;
    const void* Owner = nullptr;
};

struct ToolMenuSection
{
    std::string Name;
    std::vector<ToolMenuEntry> Entries;

    void AddMenuEntryWithCommandList(std::shared_ptr<UICommandInfo> command, std::shared_ptr<UICommandList> list);
    ToolMenuEntry& AddEntry(ToolMenuEntry entry);
};

struct ToolMenu
{
    std::string Name;
    std::vector<ToolMenuSection> Sections;

    ToolMenuSection& FindOrAddSection(const std::string& name);
};

// A tool-bar button entry made from a command (label, tooltip and icon from the command).
ToolMenuEntry InitToolBarButton(std::shared_ptr<UICommandInfo> command);

class ToolMenus
{
public:
    // Start-up callbacks run once the menu system is ready: at once when it is ready already, else
    // when the host calls SetReady. Each keeps its owner so that it can be unregistered.
    void RegisterStartupCallback(const void* owner, std::function<void()> callback);
    void UnRegisterStartupCallback(const void* owner);
    void SetReady();
    bool IsReady() const { return ready_; }

    // Menus extended while an owner is pushed record it on every entry they add.
    ToolMenu& ExtendMenu(const std::string& menuName);
    void PushOwner(const void* owner);
    void PopOwner();
    const void* CurrentOwner() const;

    // Removes every entry whose owner is `owner`.
    void UnregisterOwner(const void* owner);

    const std::vector<ToolMenu>& Menus() const { return menus_; }
    size_t PendingStartupCallbacks() const { return startup_.size(); }

private:
    bool ready_ = false;
    std::vector<std::pair<const void*, std::function<void()>>> startup_;
    std::vector<ToolMenu> menus_;
    std::vector<const void*> owners_;
};

// ---- Modules and plugins ------------------------------------------------------------------------

class ModuleManager
{
public:
    bool IsModuleLoaded(const std::string& name) const;
    void SetModuleLoaded(const std::string& name, bool loaded);

private:
    std::vector<std::string> loaded_;
};

class PluginManager
{
public:
    void AddPlugin(const std::string& name, const std::string& baseDir);
    // The plugin's base folder, or nothing when no plugin of that name is known.
    std::optional<std::string> FindPluginBaseDir(const std::string& name) const;

private:
    std::map<std::string, std::string> plugins_;
};

// All registries of one editor session. The Slate fields stand in for the UI framework's
// application object: whether it runs and how often its renderer reloaded textures.
class EditorRegistries
{
public:
    ModuleManager Modules;
    PluginManager Plugins;
    SettingsRegistry Settings;
    StyleRegistry Styles;
    BindingManager Bindings;
    ToolMenus Menus;
    bool bSlateInitialized = false;
    int TextureReloads = 0;
};

} // namespace parlo
