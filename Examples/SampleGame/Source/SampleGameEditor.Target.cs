// Copyright Example Studio. All Rights Reserved.

using UnrealBuildTool;

public class SampleGameEditorTarget : TargetRules
{
	public SampleGameEditorTarget(TargetInfo Target) : base(Target)
	{
		Type = TargetType.Editor;
		DefaultBuildSettings = BuildSettingsVersion.V2;
		ExtraModuleNames.Add("SampleGame");
	}
}
