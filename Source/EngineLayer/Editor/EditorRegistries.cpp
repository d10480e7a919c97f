/*
 * Provides plain in-memory registries standing in for the editor's: settings sections, style sets,
 * binding contexts and command lists, tool menus, and loaded modules and plugins. Each keeps its
 * items in a container and finds them by exact, case-sensitive comparison. Registering an existing
 * key replaces the item for settings sections, style sets, command actions and plugins, but is
 * refused for binding contexts. Menu entries record an owner, taken from a thread-local owner
 * scope when none is given, so that UnregisterOwner can remove one owner's entries together.
 */
#include "EngineLayer/Editor/EditorRegistries.h"

#include <algorithm>

namespace parlo
{

// ---- Settings pages -----------------------------------------------------------------------------

void SettingsRegistry::RegisterSettings(SettingsSection section)
{
    // Registering a section again replaces it, as the editor's settings module does.
    UnregisterSettings(section.Container, section.Category, section.Section);
    // The replacement is appended, so it moves to the end of the list.
    sections_.push_back(std::move(section));
}

void SettingsRegistry::UnregisterSettings(const std::string& container, const std::string& category,
                                          const std::string& section)
{
    // All three keys must match for a section to be removed.
    std::erase_if(sections_, [&](const SettingsSection& s)
                  { return s.Container == container && s.Category == category && s.Section == section; });
}

const SettingsSection* SettingsRegistry::Find(const std::string& container, const std::string& category,
                                              const std::string& section) const
{
    for (const SettingsSection& s : sections_)
    {
        if (s.Container == container && s.Category == category && s.Section == section)
        {
            // The pointer points into the vector; a later register or unregister can invalidate
            // it.
            return &s;
        }
    }
    return nullptr;
}

// ---- Styles -------------------------------------------------------------------------------------

std::string StyleSet::RootToContentDir(const std::string& relativePath, const std::string& extension) const
{
    // Joins with exactly one '/'. For example, root "Res/", "/Icons/Logo" and ".png" give
    // "Res/Icons/Logo.png". When either part is empty, no slash is added.
    std::string path = contentRoot_;
    std::string_view relative = relativePath;
    while (!path.empty() && path.back() == '/')
    {
        path.pop_back();
    }
    while (!relative.empty() && relative.front() == '/')
    {
        relative.remove_prefix(1);
    }
    if (!path.empty() && !relative.empty())
    {
        path += '/';
    }
    path += relative;
    path += extension;
    return path;
}

const ImageBrush* StyleSet::GetBrush(const std::string& name) const
{
    auto it = brushes_.find(name);
    return it == brushes_.end() ? nullptr : &it->second;
}

void StyleRegistry::Register(std::shared_ptr<StyleSet> style)
{
    // A null style is ignored.
    if (!style)
    {
        return;
    }
    // One style set per name: a second registration of the same name replaces the first.
    std::erase_if(styles_, [&](const std::shared_ptr<StyleSet>& s) { return s->Name() == style->Name(); });
    // The new set goes at the end of the list.
    styles_.push_back(std::move(style));
}

void StyleRegistry::Unregister(const StyleSet& style)
{
    // Matches by object identity, so a different set with the same name stays registered.
    std::erase_if(styles_, [&](const std::shared_ptr<StyleSet>& s) { return s.get() == &style; });
}

std::shared_ptr<StyleSet> StyleRegistry::Find(const std::string& name) const
{
    for (const std::shared_ptr<StyleSet>& style : styles_)
    {
        if (style->Name() == name)
        {
            return style;
        }
    }
    return nullptr;
}

std::vector<std::string> StyleRegistry::Names() const
{
    std::vector<std::string> names;
    for (const std::shared_ptr<StyleSet>& style : styles_)
    {
        names.push_back(style->Name());
    }
    return names;
}

// ---- Commands -----------------------------------------------------------------------------------

bool BindingManager::AddContext(BindingContext context)
{
    // A duplicate name is refused and the existing context is kept unchanged.
    if (FindContext(context.Name) != nullptr)
    {
        return false;
    }
    contexts_.push_back(std::move(context));
    return true;
}

void BindingManager::RemoveContext(const std::string& name)
{
    std::erase_if(contexts_, [&](const BindingContext& c) { return c.Name == name; });
}

const BindingContext* BindingManager::FindContext(const std::string& name) const
{
    for (const BindingContext& context : contexts_)
    {
        if (context.Name == name)
        {
            return &context;
        }
    }
    return nullptr;
}

std::vector<std::string> BindingManager::ContextNames() const
{
    std::vector<std::string> names;
    for (const BindingContext& context : contexts_)
    {
        names.push_back(context.Name);
    }
    return names;
}

namespace
{

bool SameCommand(const UICommandInfo& a, const UICommandInfo& b)
{
    // Two distinct info objects with the same context and name count as the same command.
    return &a == &b || (a.Context == b.Context && a.Name == b.Name);
}

} // namespace

void UICommandList::MapAction(const std::shared_ptr<UICommandInfo>& command, std::function<void()> execute)
{
    if (!command)
    {
        return;
    }
    // Mapping a command again replaces its action.
    std::erase_if(actions_, [&](const auto& entry) { return SameCommand(*entry.first, *command); });
    actions_.emplace_back(command, std::move(execute));
}

bool UICommandList::ExecuteAction(const UICommandInfo& command) const
{
    for (const auto& [info, execute] : actions_)
    {
        // Because MapAction keeps one entry per command, a command mapped to an empty function is
        // reported as mapped by IsActionMapped but is never executed here.
        if (SameCommand(*info, command) && execute)
        {
            execute();
            return true;
        }
    }
    return false;
}

bool UICommandList::IsActionMapped(const UICommandInfo& command) const
{
    return std::any_of(actions_.begin(), actions_.end(),
                       [&](const auto& entry) { return SameCommand(*entry.first, command); });
}

// ---- Tool menus ---------------------------------------------------------------------------------

void ToolMenuSection::AddMenuEntryWithCommandList(std::shared_ptr<UICommandInfo> command,
                                                  std::shared_ptr<UICommandList> list)
{
    ToolMenuEntry entry;
    entry.Kind = MenuEntryKind::MenuEntry;
    entry.Command = std::move(command);
    entry.CommandList = std::move(list);
    // Goes through AddEntry so that the scoped owner is recorded.
    AddEntry(std::move(entry));
}

namespace
{

// The owner pushed last on any ToolMenus of this thread (menus are main-thread only), recorded on
// entries added while it is pushed, as the editor's owner scope does.
thread_local const void* gScopedOwner = nullptr;

} // namespace

ToolMenuEntry& ToolMenuSection::AddEntry(ToolMenuEntry entry)
{
    // An owner set explicitly on the entry wins over the scope.
    if (entry.Owner == nullptr)
    {
        entry.Owner = gScopedOwner;
    }
    Entries.push_back(std::move(entry));
    // The returned reference is invalidated by later additions to this section.
    return Entries.back();
}

ToolMenuSection& ToolMenu::FindOrAddSection(const std::string& name)
{
    for (ToolMenuSection& section : Sections)
    {
        if (section.Name == name)
        {
            return section;
        }
    }
    // New sections go at the end. The reference is invalidated by later additions.
    Sections.push_back(ToolMenuSection{name, {}});
    return Sections.back();
}

ToolMenuEntry InitToolBarButton(std::shared_ptr<UICommandInfo> command)
{
    ToolMenuEntry entry;
    entry.Kind = MenuEntryKind::ToolBarButton;
    entry.Command = std::move(command);
    return entry;
}

void ToolMenus::RegisterStartupCallback(const void* owner, std::function<void()> callback)
{
    // Once menus are ready, the callback runs now and is not stored, so UnRegisterStartupCallback
    // cannot cancel it.
    if (ready_)
    {
        callback();
        return;
    }
    startup_.emplace_back(owner, std::move(callback));
}

void ToolMenus::UnRegisterStartupCallback(const void* owner)
{
    std::erase_if(startup_, [&](const auto& entry) { return entry.first == owner; });
}

void ToolMenus::SetReady()
{
    // A second call does nothing.
    if (ready_)
    {
        return;
    }
    // Set before the callbacks run, so any callback registered during the loop runs immediately
    // instead of being queued.
    ready_ = true;
    // A callback may register or unregister others; take the list first so that it stays valid.
    std::vector<std::pair<const void*, std::function<void()>>> callbacks;
    callbacks.swap(startup_);
    for (auto& entry : callbacks)
    {
        entry.second();
    }
}

ToolMenu& ToolMenus::ExtendMenu(const std::string& menuName)
{
    for (ToolMenu& menu : menus_)
    {
        if (menu.Name == menuName)
        {
            return menu;
        }
    }
    menus_.push_back(ToolMenu{menuName, {}});
    return menus_.back();
}

void ToolMenus::PushOwner(const void* owner)
{
    owners_.push_back(owner);
    // gScopedOwner is shared by every ToolMenus object on this thread, while owners_ belongs to
    // this object alone.
    gScopedOwner = owner;
}

void ToolMenus::PopOwner()
{
    if (!owners_.empty())
    {
        owners_.pop_back();
    }
    // Falls back to this object's previous owner, or null when its stack is empty. An unbalanced
    // pop does nothing to the stack.
    gScopedOwner = CurrentOwner();
}

const void* ToolMenus::CurrentOwner() const
{
    return owners_.empty() ? nullptr : owners_.back();
}

void ToolMenus::UnregisterOwner(const void* owner)
{
    // Sections and menus that this owner's entries alone filled go too; others stay as they were.
    for (ToolMenu& menu : menus_)
    {
        bool removedFromMenu = false;
        // A section goes only if this removal emptied it; sections that were already empty stay.
        std::erase_if(menu.Sections,
                      [&](ToolMenuSection& section)
                      {
                          const size_t removed = std::erase_if(section.Entries, [&](const ToolMenuEntry& e)
                                                               { return e.Owner == owner; });
                          removedFromMenu = removedFromMenu || removed > 0;
                          return removed > 0 && section.Entries.empty();
                      });
        // A menu that had no sections before is kept as it is.
        if (removedFromMenu && menu.Sections.empty())
        {
            menu.Name.clear(); // marks the menu for removal below
        }
    }
    std::erase_if(menus_, [](const ToolMenu& m) { return m.Name.empty(); });
}

// ---- Modules and plugins ------------------------------------------------------------------------

bool ModuleManager::IsModuleLoaded(const std::string& name) const
{
    return std::find(loaded_.begin(), loaded_.end(), name) != loaded_.end();
}

void ModuleManager::SetModuleLoaded(const std::string& name, bool loaded)
{
    const bool isLoaded = IsModuleLoaded(name);
    if (loaded && !isLoaded)
    {
        // A name is never listed twice.
        loaded_.push_back(name);
    }
    else if (!loaded && isLoaded)
    {
        std::erase(loaded_, name);
    }
}

void PluginManager::AddPlugin(const std::string& name, const std::string& baseDir)
{
    // Adding a known name again replaces its base directory.
    plugins_[name] = baseDir;
}

std::optional<std::string> PluginManager::FindPluginBaseDir(const std::string& name) const
{
    auto it = plugins_.find(name);
    if (it == plugins_.end())
    {
        return std::nullopt;
    }
    return it->second;
}

} // namespace parlo
