// Copyright Example Studio. All Rights Reserved.

#include "MainMenuWidget.h"

#define LOCTEXT_NAMESPACE "MainMenu"

// Fills Texts with LOCTEXT entries in the MainMenu namespace, each map key matching its
// localization key, so a lookup key is also what translators see.
void UMainMenuWidget::BuildTexts()
{
	Texts.Add(TEXT("NewGame"), LOCTEXT("NewGame", "New Game"));
	Texts.Add(TEXT("Continue"), LOCTEXT("Continue", "Continue"));
	Texts.Add(TEXT("LoadGame"), LOCTEXT("LoadGame", "Load Game"));
	Texts.Add(TEXT("Settings"), LOCTEXT("Settings", "Settings"));
	Texts.Add(TEXT("Credits"), LOCTEXT("Credits", "Credits"));
	Texts.Add(TEXT("QuitToDesktop"), LOCTEXT("QuitToDesktop", "Quit to Desktop"));
	// The embedded \r\n puts a hard line break inside the source text, so translations carry it as
	// well.
	Texts.Add(TEXT("QuitConfirm"), LOCTEXT("QuitConfirm", "Are you sure you want to quit?\r\nUnsaved progress will be lost."));
	Texts.Add(TEXT("WelcomeBack"), LOCTEXT("WelcomeBack", "Welcome back, {PlayerName}!"));
	// Each version part is its own argument: Major 1, Minor 4 and Patch 2 give "Version 1.4.2".
	Texts.Add(TEXT("VersionLabel"), LOCTEXT("VersionLabel", "Version {Major}.{Minor}.{Patch}"));
	Texts.Add(TEXT("Copyright"), LOCTEXT("Copyright", "Copyright &#169; {Year} Example Studio. All rights reserved."));
	Texts.Add(TEXT("PressAnyKey"), LOCTEXT("PressAnyKey", "Press any key to continue"));
}

#undef LOCTEXT_NAMESPACE
