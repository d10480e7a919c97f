// Copyright Example Studio. All Rights Reserved.

#pragma once

#include "CoreMinimal.h"

// The localized texts of UInventoryWidget, by key.
class UInventoryWidget
{
public:
	void BuildTexts();

	TMap<FString, FText> Texts;
};
