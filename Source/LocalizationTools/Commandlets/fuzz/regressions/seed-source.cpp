// Seed input combining both macros, an editor-only block, escapes and a plural modifier.
#define LOCTEXT_NAMESPACE "Menu"
#if WITH_EDITOR
LOCTEXT("E", "editor")
#endif
FText T = LOCTEXT("Back", "Back {0}|plural(one=x,other=y)"); // LOCTEXT("no")
NSLOCTEXT("Hud", "Ammo", "Ammo: \u00FC \"x\"")
#undef LOCTEXT_NAMESPACE
