// Copyright Example Studio. All Rights Reserved.

#pragma once

#include "CoreMinimal.h"

// The localized texts of USettingsMenuWidget, by key.
class USettingsMenuWidget
{
public:
	void BuildTexts();

	TMap<FString, FText> Texts;
};
