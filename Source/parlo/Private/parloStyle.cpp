#include "parloStyle.h"

#include "parlo.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Log.h"

std::shared_ptr<parlo::StyleSet> FparloStyle::StyleInstance;

void FparloStyle::Initialize()
{
    if (!StyleInstance)
    {
        StyleInstance = Create();
        parlo::Engine().Editor->Styles.Register(StyleInstance);
    }
}

void FparloStyle::Shutdown()
{
    if (!StyleInstance)
    {
        return;
    }
    parlo::Engine().Editor->Styles.Unregister(*StyleInstance);
    // The registry has let go; anyone else still holding the style set would keep a dead icon.
    // The editor reports this without stopping the shut-down, and so do we.
    if (StyleInstance.use_count() != 1)
    {
        parlo::LogLine(LogParlo, parlo::LogVerbosity::Warning,
                       "Style set " + GetStyleSetName() + " is still referenced at shut-down");
    }
    StyleInstance.reset();
}

void FparloStyle::ReloadTextures()
{
    parlo::EditorRegistries& editor = *parlo::Engine().Editor;
    if (editor.bSlateInitialized)
    {
        ++editor.TextureReloads;
    }
}

const std::string& FparloStyle::GetStyleSetName()
{
    static const std::string name = "parloStyle";
    return name;
}

std::shared_ptr<parlo::StyleSet> FparloStyle::Get()
{
    return StyleInstance;
}

std::shared_ptr<parlo::StyleSet> FparloStyle::Create()
{
    auto style = std::make_shared<parlo::StyleSet>(GetStyleSetName());
    std::optional<std::string> baseDir = parlo::Engine().Editor->Plugins.FindPluginBaseDir("parlo");
    if (!baseDir)
    {
        // Without its folder the plugin still works; only the icon is missing.
        parlo::LogLine(LogParlo, parlo::LogVerbosity::Warning,
                       "Plugin parlo not found: its icon cannot be loaded");
    }
    style->SetContentRoot(parlo::Paths::Combine(baseDir.value_or(""), "Resources"));

    parlo::ImageBrush icon;
    icon.ImagePath = style->RootToContentDir("ButtonIcon_40x", ".png");
    icon.Width = 40.0f;
    icon.Height = 40.0f;
    icon.bTiled = false;
    icon.bFullColor = true;
    style->SetBrush("parlo.PluginAction", icon);
    return style;
}
