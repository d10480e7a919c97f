/*
 * Builds, once, a fixed list of game UI texts for tests: the standalone texts in their order,
 * followed by every template expanded with every object name. Build does the expansion and
 * GameUiTexts keeps its result in a function-local static, so the list is made on the first call
 * and every later call returns the same vector.
 */
#include "Programs/parlo-service/Testing/TestStrings.h"

namespace parlo::service::testing
{
namespace
{

// Texts with one "%s" where a game object's name goes; each is used with every name below.
const char* const kTemplates[] = {
    "Press {0} to pick up the %s.",
    "You found a %s!",
    "<Bold>%s</> added to your inventory.",
    "Equip the %s?",
    "The %s is broken.\r\nRepair it at a blacksmith.",
    "{PlayerName} dropped the %s.",
    "You have {Count} {Count}|plural(one=%s,other=%ss).",
    "Sell the %s for {Price} gold?",
    "<Warning>Your %s is about to break!</>",
    "Upgrade the %s to level {Level}?\nThis costs {Cost} &amp; {Gems} gems.",
    "  %s  ",
    "Requires: %s\t(x{Amount})",
    "The %s deals {Damage} damage to {TargetName}.",
    "<img id=\"Icon_%s\"/> %s",
    "Craft a %s: {0}/{1} materials",
    "{Gender}|gender(He,She) picked up the %s.",
    "Do you really want to discard the %s?\r\n<Small>This cannot be undone.</>",
    "%s &#169; 2021",
    "`{%s`}",
    "[%s] Quest item",
};

// Order matters: Build puts the texts of one template together, name by name in this order, so
// with 20 templates and 12 names the generated part holds 240 texts.
const char* const kNames[] = {"sword", "shield", "health potion", "map",  "lantern", "golden key",
                              "bow",   "helmet", "fishing rod",   "rope", "amulet",  "torch"};

// Copied unchanged and first, ahead of the generated texts, so the index of a standalone text is
// its position here.
const char* const kStandalone[] = {
    "New Game",
    "Continue",
    "Load Game",
    "Settings",
    "Quit to Desktop",
    "Are you sure you want to quit?",
    "Back",
    "Apply",
    "Cancel",
    "OK",
    "Audio",
    "Master Volume",
    "Music Volume",
    "Subtitles",
    "Language",
    "Invert Y Axis",
    "Mouse Sensitivity",
    "Loading...",
    "Saving - do not turn off your console.",
    "Level {0}",
    "{0}/{1}",
    "{0}%",
    "{Minutes}:{Seconds}",
    "Score: {Score}",
    "High Score: {HighScore}",
    "Welcome back, {PlayerName}!",
    "Player {PlayerIndex} has joined the game.",
    "{PlayerName} has left the game.",
    "Waiting for {Count} more {Count}|plural(one=player,other=players)...",
    "{Count}|plural(one=One enemy remains,other={Count} enemies remain)",
    "You earned {XP} experience points.",
    "<Title>Chapter {Chapter}</>\r\n<Subtitle>{ChapterName}</>",
    "<Bold>Tip:</> Hold <Key>{Key}</> to sprint.",
    "Press <Input id=\"Jump\"/> to jump.",
    "Connection lost.\r\nReturning to the main menu in {Seconds} seconds.",
    "Tom &amp; Jerry's Diner",
    "Temperature: {Degrees}&#176;C",
    "Use &lt;Tab&gt; to open the map.",
    "Line one\nLine two\nLine three",
    "\r\n",
    "{0}",
    "<Bold>{0}</>",
    "Objective updated: {ObjectiveName}",
    "Mission failed. Try again?",
    "Achievement unlocked: <Gold>{AchievementName}</>",
    "Your party is full ({Current}/{Max}).",
    "Not enough gold! You need {Missing} more.",
    "Day {Day} - {TimeOfDay}",
    "Autosave complete.",
    "The door is locked.",
    "A storm is coming...",
    "Talk to {NPCName} in {TownName}.",
    "Deliver {Count} {Count}|plural(one=letter,other=letters) to the mayor.",
    "Reward: {Gold} gold and <Item>{ItemName}</>",
    "Graphics Quality: {Quality}",
    "Resolution: {Width} x {Height}",
    "V-Sync",
    "Field of View: {FOV}&#176;",
    "Difficulty: <Red>Hard</>",
    "Restart from last checkpoint?",
    "Press any key to continue",
    "Hold {Button} to skip",
    "Version {Major}.{Minor}.{Patch}",
    "Copyright &#169; {Year} Example Studio. All rights reserved.",
    "Ping: {Ping} ms",
    "Kills: {Kills}\tDeaths: {Deaths}\tAssists: {Assists}",
    "{Attacker} eliminated {Victim} with {Weapon}",
    "Round {Round} of {Rounds}",
    "Team <Blue>Blue</> wins!",
    "Team <Red>Red</> wins!",
    "Draw!",
    "Vote to kick {PlayerName}? ({Yes}/{Needed})",
    "Server browser",
    "Refresh",
    "Join",
    "Host a game",
    "Private match",
    "Invite friends",
    "Chat",
    "Type a message...",
    "{Sender}: {Message}",
    "Inventory full",
    "Drop",
    "Use",
    "Examine",
    "Stack of {Count}",
    "{Count}|plural(one=# arrow,other=# arrows)",
    "Weight: {Weight} kg",
    "Durability {Current}/{Max}",
    "Learn the spell <Spell>{SpellName}</>?\r\nIt costs {Mana} mana.",
    "Cooldown: {Seconds}s",
    "Critical hit!",
    "Blocked!",
    "Missed!",
    "Level up! You are now level {Level}.",
    "New skill point available.",
    "The bridge has collapsed.\r\n\r\nFind another way across.",
    "<Italic>\"Help me...\"</>",
    "Don't forget to feed the cat.",
    "It's dangerous to go alone! Take this.",
    "Open the chest? [E]",
    "50% off at the merchant today",
    "Wanted: {Name} - Reward {Bounty} gold",
    "Sleep until morning? (Time passes: {Hours} h)",
    "Fast travel to {Location}?",
    "Unknown location",
    "You cannot fast travel while enemies are nearby.",
    "Tutorial: use ~ to open the console.",
    "Health",
    "Stamina",
    "Mana",
    "Armor",
    "Strength",
    "Agility",
    "Intelligence",
    "Luck",
};

// Replaces every "%s" in a template, not only the first, so a template with two markers gets the
// name twice; e.g. "You have {Count} {Count}|plural(one=%s,other=%ss)." with "map" ends in
// "one=map,other=maps).". Any other '%' is copied as it is.
std::vector<std::string> Build()
{
    std::vector<std::string> texts(std::begin(kStandalone), std::end(kStandalone));
    // Template-major order: template index t and name index n land at position (number of
    // standalone texts) + t * 12 + n.
    for (const char* pattern : kTemplates)
    {
        for (const char* name : kNames)
        {
            std::string text;
            for (const char* p = pattern; *p != '\0'; ++p)
            {
                // A '%' last in the template is copied like any other character, because p[1] is
                // then the terminating '\0', which is not 's'.
                if (p[0] == '%' && p[1] == 's')
                {
                    text += name;
                    // Steps over the 's' so that the loop's own increment moves past the whole
                    // marker.
                    ++p;
                }
                else
                {
                    text += *p;
                }
            }
            texts.push_back(text);
        }
    }
    return texts;
}

} // namespace

// The function-local static is initialised on the first call only; C++ makes concurrent first
// callers wait for that single initialisation, and the returned reference stays valid until the
// program ends.
const std::vector<std::string>& GameUiTexts()
{
    static const std::vector<std::string> texts = Build();
    return texts;
}

} // namespace parlo::service::testing
