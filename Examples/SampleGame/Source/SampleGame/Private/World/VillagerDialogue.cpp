// Copyright Example Studio. All Rights Reserved.

#include "VillagerDialogue.h"

// Fills Texts with NSLOCTEXT entries in the Dialogue namespace. NSLOCTEXT names the namespace in
// each call, so no LOCTEXT_NAMESPACE define is needed.
void AVillager::BuildTexts()
{
	Texts.Add(TEXT("Greeting"), NSLOCTEXT("Dialogue", "Greeting", "Ah, a traveller! It's been a while since anyone came through here."));
	// Count 1 gives "wolf pelt" and Count 2 gives "wolf pelts".
	Texts.Add(TEXT("Quest"), NSLOCTEXT("Dialogue", "Quest", "Bring me {Count} wolf {Count}|plural(one=pelt,other=pelts) and I'll make it worth your while."));
	Texts.Add(TEXT("Thanks"), NSLOCTEXT("Dialogue", "Thanks", "Thank you, {PlayerName}. Take this &amp; go with care."));
	Texts.Add(TEXT("Farewell"), NSLOCTEXT("Dialogue", "Farewell", "Safe travels."));
}
