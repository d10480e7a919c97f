// Copyright Example Studio. All Rights Reserved.

#include "SettingsMenuWidget.h"

#define LOCTEXT_NAMESPACE "Settings"

// Fills Texts with LOCTEXT entries in the Settings namespace. Map keys match localization keys,
// and adding a key that already exists replaces its value.
void USettingsMenuWidget::BuildTexts()
{
	Texts.Add(TEXT("Audio"), LOCTEXT("Audio", "Audio"));
	Texts.Add(TEXT("Graphics"), LOCTEXT("Graphics", "Graphics"));
	Texts.Add(TEXT("Controls"), LOCTEXT("Controls", "Controls"));
	Texts.Add(TEXT("MasterVolume"), LOCTEXT("MasterVolume", "Master Volume"));
	Texts.Add(TEXT("MusicVolume"), LOCTEXT("MusicVolume", "Music Volume"));
	Texts.Add(TEXT("Subtitles"), LOCTEXT("Subtitles", "Subtitles"));
	Texts.Add(TEXT("Language"), LOCTEXT("Language", "Language"));
	Texts.Add(TEXT("InvertY"), LOCTEXT("InvertY", "Invert Y Axis"));
	// The settings texts take their values as format arguments, so the number or name shown is
	// supplied when the text is formatted, not stored here.
	Texts.Add(TEXT("MouseSensitivity"), LOCTEXT("MouseSensitivity", "Mouse Sensitivity: {Value}"));
	// Width and Height are separate arguments, each formatted on its own.
	Texts.Add(TEXT("Resolution"), LOCTEXT("Resolution", "Resolution: {Width} x {Height}"));
	// <Highlight>...</> is rich-text markup kept inside the source string; it is shown as markup
	// only where the displaying widget interprets it.
	Texts.Add(TEXT("Quality"), LOCTEXT("Quality", "Graphics Quality: <Highlight>{Quality}</>"));
	Texts.Add(TEXT("FieldOfView"), LOCTEXT("FieldOfView", "Field of View: {FOV}&#176;"));
	Texts.Add(TEXT("ApplyChanges"), LOCTEXT("ApplyChanges", "Apply changes?"));
	// Combines a markup tag with an embedded \r\n, so the warning sits on its own line above the
	// explanation.
	Texts.Add(TEXT("RestartRequired"), LOCTEXT("RestartRequired", "<Warning>Restart required.</>\r\nSome changes take effect after the game restarts."));
	Texts.Add(TEXT("Back"), LOCTEXT("Back", "Back"));
	Texts.Add(TEXT("Apply"), LOCTEXT("Apply", "Apply"));
}

#undef LOCTEXT_NAMESPACE
