// Copyright Example Studio. All Rights Reserved.

#include "HudWidget.h"

#define LOCTEXT_NAMESPACE "Hud"

// Fills Texts with LOCTEXT entries in the Hud namespace defined above, each map key matching its
// localization key. The define must come before these lines, and the #undef after them keeps it
// from reaching other code.
void UHudWidget::BuildTexts()
{
	Texts.Add(TEXT("Health"), LOCTEXT("Health", "Health"));
	Texts.Add(TEXT("Ammo"), LOCTEXT("Ammo", "Ammo: {Current}/{Max}"));
	Texts.Add(TEXT("Score"), LOCTEXT("Score", "Score: {Score}"));
	Texts.Add(TEXT("ObjectiveUpdated"), LOCTEXT("ObjectiveUpdated", "Objective updated: {ObjectiveName}"));
	// The plural picks the whole sentence: Count 1 gives "One enemy remains", and Count 4 gives "4
	// enemies remain".
	Texts.Add(TEXT("EnemiesLeft"), LOCTEXT("EnemiesLeft", "{Count}|plural(one=One enemy remains,other={Count} enemies remain)"));
	Texts.Add(TEXT("LevelUp"), LOCTEXT("LevelUp", "Level up! You are now level {Level}."));
	Texts.Add(TEXT("Checkpoint"), LOCTEXT("Checkpoint", "Checkpoint reached"));
	Texts.Add(TEXT("TimeLeft"), LOCTEXT("TimeLeft", "Time left: {Minutes}:{Seconds}"));
	Texts.Add(TEXT("LowHealth"), LOCTEXT("LowHealth", "<Bold>Low health!</> Find a medkit."));
	Texts.Add(TEXT("Interact"), LOCTEXT("Interact", "Press <Input id=\"Interact\"/> to interact"));
}

#undef LOCTEXT_NAMESPACE
