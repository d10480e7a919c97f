// Copyright Example Studio. All Rights Reserved.

#pragma once

#include "CoreMinimal.h"

// The localized texts of UHudWidget, by key.
class UHudWidget
{
public:
	void BuildTexts();

	TMap<FString, FText> Texts;
};
