// Copyright Example Studio. All Rights Reserved.

#include "MultiplayerMenu.h"

// Fills Texts with NSLOCTEXT entries in the Multiplayer namespace, each map key matching its
// localization key. TMap::Add replaces an existing value, so a second call still leaves one entry
// per key.
void UMultiplayerMenu::BuildTexts()
{
	Texts.Add(TEXT("HostGame"), NSLOCTEXT("Multiplayer", "HostGame", "Host a game"));
	Texts.Add(TEXT("JoinGame"), NSLOCTEXT("Multiplayer", "JoinGame", "Join a game"));
	Texts.Add(TEXT("PlayerJoined"), NSLOCTEXT("Multiplayer", "PlayerJoined", "{PlayerName} has joined the game."));
	Texts.Add(TEXT("PlayerLeft"), NSLOCTEXT("Multiplayer", "PlayerLeft", "{PlayerName} has left the game."));
	// {Count} appears twice: it fills in the number and also picks the plural form. Count 1 gives
	// "Waiting for 1 more player...", and Count 3 gives "Waiting for 3 more players...".
	Texts.Add(TEXT("WaitingForPlayers"), NSLOCTEXT("Multiplayer", "WaitingForPlayers", "Waiting for {Count} more {Count}|plural(one=player,other=players)..."));
	Texts.Add(TEXT("ConnectionLost"), NSLOCTEXT("Multiplayer", "ConnectionLost", "Connection lost.\r\nReturning to the main menu in {Seconds} seconds."));
	Texts.Add(TEXT("TeamWins"), NSLOCTEXT("Multiplayer", "TeamWins", "Team {TeamName} wins!"));
	Texts.Add(TEXT("Ping"), NSLOCTEXT("Multiplayer", "Ping", "Ping: {Ping} ms"));
	// The gender modifier picks his, her or their from the {Gender} argument.
	Texts.Add(TEXT("Removed"), NSLOCTEXT("Multiplayer", "Removed", "{HostName} removed you from {Gender}|gender(his,her,their) game."));
	Texts.Add(TEXT("ChatLine"), NSLOCTEXT("Multiplayer", "ChatLine", "{Sender}: {Message}"));
}
