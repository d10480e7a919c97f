#pragma once

// Checks a translation the service returned against its source text before it is applied, so that a
// translation the engine would show wrongly (a format argument lost, a plural form misnamed, a
// rich-text tag left open, a line break or the white space at either end gone) never replaces what the
// project holds. Pure functions: no engine, no files.
//
// What is compared, outside the parentheses of argument modifiers (whose form texts are translated and
// may differ in number between languages):
//   - format arguments "{Name}", "{0}": the same names, each as often (names compare without regard
//     to ASCII case, as the engine looks them up);
//   - argument modifiers "|plural(...)", "|ordinal(...)", "|gender(...)", "|hpp(...)": the same
//     modifiers on the same arguments, each closed. Plural and ordinal forms must be named by plural
//     categories (zero, one, two, few, many, other) and keep "other" when the source has it; a
//     translation may use other categories than its source, because languages have different ones
//     (Japanese only "other", Russian also "few" and "many"). Gender takes 2 or 3 forms, hpp 2. The
//     form texts themselves are never compared;
//   - escapes with the backtick ("`{", "`}", "``"): the same escaped characters, each as often;
//   - rich-text tags "<Name attr=\"..\">...</>" and "<Name .../>": the same tag names, each as often,
//     and every tag closed when the source's are;
//   - line breaks ("\r\n", "\n" or "\r", each one) between the white space at either end: as many;
//   - the white space (spaces, tabs, line breaks) at the start and at the end: exactly the same.
//
// An empty translation (the entry is not translated) passes: there is nothing to check.
//
//   const FparloTranslationCheck check = CheckTranslation("Ammo: {Current}/{Max}", "Munition: {Current}");
//   check.Passed() == false; check.Reason == "the argument {Max} is missing"

#include "LocalizationTools/Data/Archive.h"

#include <string>
#include <string_view>
#include <vector>

struct FparloTranslationCheck
{
    // Why the translation may not be applied, in words ("the argument {0} is missing"); several
    // problems are joined with "; ". Empty when it may be applied.
    std::string Reason;

    bool Passed() const { return Reason.empty(); }
};

// Compares `translation` with `source` (both UTF-8) as described above.
FparloTranslationCheck CheckTranslation(std::string_view source, std::string_view translation);

// One entry of a returned culture archive, for the run's report: what the project held before the
// run, what the service returned and what the project holds now.
struct FparloEntryChange
{
    std::string Namespace; // the full namespace ("" for the root, nested ones joined with '.')
    std::string Key;
    std::string Source;
    std::string Before;   // the project's translation before the run; "" when it had none
    std::string After;    // the translation the project's archive holds now
    std::string Returned; // the service's translation (differs from After for kept and rejected entries)
    std::string Reason;   // rejected entries: why the check refused the service's translation
};

// What applying one returned culture archive did to its entries. Every entry of the returned archive
// is in exactly one list, in archive order.
struct FparloCultureChanges
{
    std::string Target;  // the localization target ("Game")
    std::string Culture; // the culture ("de")
    std::string Member;  // the archive's name in the returned archive ("Game/de/Game.archive")

    std::vector<FparloEntryChange> Translated; // had no translation, has the service's now
    std::vector<FparloEntryChange> Changed;    // had a translation, has the service's different one now
    std::vector<FparloEntryChange> Unchanged;  // the service returned what the project held
    std::vector<FparloEntryChange> Kept;       // the service returned none; the project's one is kept
    std::vector<FparloEntryChange> Rejected;   // failed the check; the project's one (or none) is kept
};

// Merges a returned culture archive with the project's archive of the same culture (`previous`; an
// empty archive when the project has none). An entry's previous translation is the one `previous`
// holds under the same namespace and key for the same source text.
//
// With `bCheck`, each returned translation is checked (CheckTranslation); one that fails is replaced
// in `returned` by the previous translation (or by none), and one that is empty where the project has
// a translation is replaced by that translation (Kept). Without `bCheck`, `returned` is left as it is
// and an entry whose translation was removed counts as Changed. Returns the entries in their lists;
// the caller fills in Target, Culture and Member.
FparloCultureChanges MergeReturnedArchive(const parlo::loc::Archive& previous, parlo::loc::Archive& returned,
                                          bool bCheck);
