// Copyright Example Studio. All Rights Reserved.

#include "Modules/ModuleManager.h"

IMPLEMENT_PRIMARY_GAME_MODULE(FDefaultGameModuleImpl, SampleGame, "SampleGame");
