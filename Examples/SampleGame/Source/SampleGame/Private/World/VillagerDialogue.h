// Copyright Example Studio. All Rights Reserved.

#pragma once

#include "CoreMinimal.h"

// The localized texts of AVillager, by key.
class AVillager
{
public:
	void BuildTexts();

	TMap<FString, FText> Texts;
};
