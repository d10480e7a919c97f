// Copyright Example Studio. All Rights Reserved.

#pragma once

#include "CoreMinimal.h"

// The localized texts of UMultiplayerMenu, by key.
class UMultiplayerMenu
{
public:
	void BuildTexts();

	TMap<FString, FText> Texts;
};
