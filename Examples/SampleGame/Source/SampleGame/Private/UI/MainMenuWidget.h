// Copyright Example Studio. All Rights Reserved.

#pragma once

#include "CoreMinimal.h"

// The localized texts of UMainMenuWidget, by key.
class UMainMenuWidget
{
public:
	void BuildTexts();

	TMap<FString, FText> Texts;
};
