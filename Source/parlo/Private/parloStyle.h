#pragma once

// The plugin's style set "parloStyle": one image brush, the command's icon, loaded from the
// plugin's Resources folder. A static holder, as the editor's style sets are: Initialize makes and
// registers it once, Shutdown unregisters and releases it. Main thread only.

#include "EngineLayer/Editor/EditorRegistries.h"

#include <memory>
#include <string>

class FparloStyle
{
public:
    // Creates the style set and registers it with the style registry; does nothing when it exists.
    static void Initialize();
    // Unregisters the style set and releases it.
    static void Shutdown();
    // Makes the UI renderer reload its textures, only when the UI application runs.
    static void ReloadTextures();
    // "parloStyle".
    static const std::string& GetStyleSetName();
    // The style set, or null before Initialize and after Shutdown.
    static std::shared_ptr<parlo::StyleSet> Get();

private:
    static std::shared_ptr<parlo::StyleSet> Create();
    static std::shared_ptr<parlo::StyleSet> StyleInstance;
};
