/*
 * Plans and runs a machine-translation job over uploaded localization files. PlanJob first reads
 * the files without a culture as manifests, one per target. It then parses each culture archive,
 * skips the native culture, adds entries the manifest has but the archive lacks, and totals the
 * texts and characters still to translate. RunJob translates each culture's distinct source texts
 * in batches and advances the caller's JobProgress as it goes. It then builds a summary and zips
 * the archives marked changed, so it needs the translators and entries that PlanJob set up.
 */
#include "Programs/parlo-service/LocalizationJob.h"

#include "EngineLayer/Core/TextEncoding.h"
#include "LocalizationTools/Data/LocJson.h"
#include "LocalizationTools/Data/Manifest.h"
#include "Programs/parlo-service/FormTranslation.h"
#include "ZipArchive/Zip.h"

#include <algorithm>
#include <cctype>

namespace parlo::service
{
namespace
{

// The number of distinct source texts sent to the translator per call; doneTexts advances once per
// batch.
constexpr size_t kBatchSize = 32;

bool NeedsTranslation(const loc::ArchiveEntry& entry, bool translateAll)
{
    // With translateAll false, an entry whose translation is already "Hola" is skipped; an entry
    // with empty source text is never sent.
    return !entry.source.text.empty() && (translateAll || entry.translation.text.empty());
}

int64_t CountChars(std::string_view utf8)
{
    // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "café" is 5 bytes, but
    // the second byte of é is skipped, giving 4.
    return std::count_if(utf8.begin(), utf8.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

bool SameCulture(std::string_view a, std::string_view b)
{
    // This is an ASCII case-insensitive match, so "en-US" equals "en-us"; strings of different
    // length fail before any character is compared.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// Adds the manifest's entries that the archive lacks, untranslated, as the gather step would.
bool AddMissingEntries(const loc::Manifest& manifest, loc::Archive& archive)
{
    bool added = false;
    loc::ForEachEntry(
        manifest.root,
        [&](const std::string& ns, const loc::ManifestEntry& entry)
        {
            for (const loc::ManifestKey& key : entry.keys)
            {
                // Keys already in the archive keep their existing translation untouched.
                if (loc::FindArchiveEntry(archive, ns, key.key) == nullptr)
                {
                    // The new entry copies the manifest source and has an empty translation, so
                    // NeedsTranslation selects it later.
                    loc::FindOrAddNamespace(archive.root, ns).children.push_back({entry.source, {}, key.key});
                    added = true;
                }
            }
        });
    return added;
}

// The returned pointers point into work.archive, so nothing may add or remove entries while they
// are in use.
std::vector<loc::ArchiveEntry*> PendingEntries(CultureWork& work, bool translateAll)
{
    std::vector<loc::ArchiveEntry*> pending;
    loc::ForEachEntryMutable(work.archive.root,
                             [&](const std::string&, loc::ArchiveEntry& entry)
                             {
                                 if (NeedsTranslation(entry, translateAll))
                                 {
                                     pending.push_back(&entry);
                                 }
                             });
    return pending;
}

// Sorting then unique removes duplicates, so a text shared by many entries is translated only
// once.
std::vector<std::string> DistinctSources(const std::vector<loc::ArchiveEntry*>& entries)
{
    std::vector<std::string> texts;
    for (const loc::ArchiveEntry* entry : entries)
    {
        texts.push_back(entry->source.text);
    }
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

struct CultureOutcome
{
    size_t translated = 0; // entries
    size_t refused = 0;    // entries left untranslated because protected text did not survive
    std::string error;     // the backend failed as a whole
};

CultureOutcome TranslateCulture(CultureWork& work, bool translateAll, JobProgress& progress)
{
    CultureOutcome outcome;
    const std::vector<loc::ArchiveEntry*> pending = PendingEntries(work, translateAll);
    const std::vector<std::string> sources = DistinctSources(pending);
    // Maps each source text to its translation; a nullopt value means the translator refused that
    // text.
    std::map<std::string, std::optional<std::string>> translations;
    for (size_t start = 0; start < sources.size(); start += kBatchSize)
    {
        const std::vector<std::string> batch(sources.begin() + start,
                                             sources.begin() + std::min(sources.size(), start + kBatchSize));
        // After the first backend error, later batches are not sent, but they still count in
        // doneTexts, so progress reaches totalTexts.
        if (outcome.error.empty())
        {
            BatchTranslation result = TranslateWithForms(*work.translator, batch);
            outcome.error = result.error;
            // Only as many texts as the result returns are stored; batch texts beyond that stay
            // out of the map and count as missing.
            for (size_t i = 0; i < result.texts.size(); ++i)
            {
                translations[batch[i]] = std::move(result.texts[i]);
            }
        }
        progress.doneTexts += batch.size();
    }
    for (loc::ArchiveEntry* entry : pending)
    {
        const int64_t chars = CountChars(entry->source.text);
        progress.doneChars += chars;
        const auto found = translations.find(entry->source.text);
        if (found == translations.end() || !found->second)
        {
            // A missing translation counts as refused only when the backend did not fail;
            // otherwise the error line in the summary covers it.
            outcome.refused += outcome.error.empty() ? 1 : 0;
            continue;
        }
        // An identical retranslation does not set changed, so unchanged archives are not packed.
        if (entry->translation.text != *found->second)
        {
            entry->translation.text = *found->second;
            work.changed = true;
        }
        ++outcome.translated;
        progress.translatedChars += chars;
    }
    return outcome;
}

// pendingCount is taken before translation, because translating empties the pending set when
// translateAll is false.
std::string SummaryLine(const CultureWork& work, size_t pendingCount, const CultureOutcome& outcome)
{
    std::string line = work.target + "/" + work.culture + ": ";
    if (pendingCount == 0)
    {
        return line + "nothing to translate";
    }
    line += std::to_string(outcome.translated) + (outcome.translated == 1 ? " entry" : " entries") +
            " translated by " + work.translator->Name();
    if (outcome.refused > 0)
    {
        line += ", " + std::to_string(outcome.refused) +
                " left untranslated (their format arguments or tags did not survive translation)";
    }
    if (!outcome.error.empty())
    {
        line += "; " + outcome.error;
    }
    return line;
}

std::optional<std::vector<uint8_t>> PackChangedArchives(const std::vector<CultureWork>& cultures,
                                                        std::string& error)
{
    std::vector<std::pair<std::u16string, std::vector<uint8_t>>> members;
    // Starts at 64 KiB and adds, for each member, its bytes, twice its UTF-16 name length and 256;
    // a 10000-byte member named "de.archive" (10 characters) adds 10276.
    uint64_t capacity = 64 * 1024;
    for (const CultureWork& work : cultures)
    {
        if (work.changed)
        {
            members.emplace_back(Utf8ToUtf16(work.memberName),
                                 loc::EncodeLocJsonFile(loc::ArchiveToText(work.archive)));
            capacity += members.back().second.size() + members.back().first.size() * 2 + 256;
        }
    }
    // ZipCreateArchive takes a 32-bit capacity, so larger estimates are rejected here.
    if (capacity >= UINT32_MAX)
    {
        error = "the translated archives are too large to return";
        return std::nullopt;
    }
    ZipHandle* writer =
        ZipCreateArchive(nullptr, static_cast<uint32_t>(capacity), ZipLocation::Memory, nullptr);
    if (writer == nullptr)
    {
        error = "cannot make the returned archive";
        return std::nullopt;
    }
    ZipResult result = ZipOk;
    for (const auto& [name, bytes] : members)
    {
        // After the first failed add, the remaining members are skipped and that first result is
        // the one reported.
        if (result == ZipOk)
        {
            result =
                ZipAddFromMemory(writer, name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
    }
    void* block = nullptr;
    uint32_t length = 0;
    if (result == ZipOk)
    {
        result = ZipGetArchiveBytes(writer, &block, &length);
    }
    std::vector<uint8_t> archive;
    if (result == ZipOk)
    {
        // The bytes are copied into the vector before ZipCloseWriter is called.
        archive.assign(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + length);
    }
    // Every path that created the writer reaches this close, whether it succeeded or failed.
    ZipCloseWriter(writer);
    if (result != ZipOk)
    {
        char message[256];
        ZipDescribeResult(result, message, sizeof message);
        error = std::string("cannot make the returned archive: ") + message;
        return std::nullopt;
    }
    return archive;
}

} // namespace

std::optional<JobPlan> PlanJob(const std::vector<UploadedFile>& files,
                               const std::map<std::string, std::string>& nativeCultures, bool translateAll,
                               TranslatorCatalog& catalog, std::string& error)
{
    std::map<std::string, loc::Manifest> manifests;
    // Manifests are collected in a separate first pass so each archive finds its manifest whatever
    // the upload order.
    for (const UploadedFile& file : files)
    {
        if (!file.culture.empty())
        {
            continue;
        }
        Result<loc::Manifest> manifest = loc::ParseManifestText(DecodeTextFile(file.bytes));
        if (!manifest)
        {
            error = file.name + " is not a valid manifest: " + manifest.status().message();
            return std::nullopt;
        }
        // A second manifest for the same target rejects the whole upload.
        if (!manifests.emplace(file.target, std::move(*manifest)).second)
        {
            error = "The upload holds more than one manifest for target " + file.target + ".";
            return std::nullopt;
        }
    }

    JobPlan plan;
    plan.translateAll = translateAll;
    for (const UploadedFile& file : files)
    {
        if (file.culture.empty())
        {
            continue;
        }
        const auto native = nativeCultures.find(file.target);
        // A target missing from the NativeLang map, or mapped to an empty name, fails the whole
        // job.
        if (native == nativeCultures.end() || native->second.empty())
        {
            error = "The NativeLang header names no native culture for target " + file.target + ".";
            return std::nullopt;
        }
        CultureWork work;
        Result<loc::Archive> archive = loc::ParseArchiveText(DecodeTextFile(file.bytes));
        if (!archive)
        {
            error = file.name + " is not a valid archive: " + archive.status().message();
            return std::nullopt;
        }
        work.archive = std::move(*archive);
        // The archive is parsed before this check, so a malformed native-culture archive still
        // rejects the upload.
        if (SameCulture(file.culture, native->second))
        {
            continue; // the native culture is the source; it is never translated
        }
        work.memberName = file.name;
        work.target = file.target;
        work.culture = file.culture;
        // For returns a reference that is kept as a pointer, so the catalog must outlive the plan.
        work.translator = &catalog.For(native->second, file.culture);
        if (const auto manifest = manifests.find(file.target); manifest != manifests.end())
        {
            // Added entries mark the archive changed, so it is returned even if nothing later gets
            // translated.
            work.changed = AddMissingEntries(manifest->second, work.archive);
        }
        plan.cultures.push_back(std::move(work));
    }
    // The totals use the same pending and distinct-text rules as TranslateCulture, so the progress
    // counters end exactly at these totals. A text shared by two cultures counts once in each.
    for (CultureWork& work : plan.cultures)
    {
        const std::vector<loc::ArchiveEntry*> pending = PendingEntries(work, translateAll);
        plan.totalTexts += DistinctSources(pending).size();
        for (const loc::ArchiveEntry* entry : pending)
        {
            plan.totalChars += CountChars(entry->source.text);
        }
    }
    return plan;
}

JobResult RunJob(JobPlan& plan, JobProgress& progress)
{
    JobResult result;
    size_t translatedEntries = 0;
    std::string lines;
    for (CultureWork& work : plan.cultures)
    {
        // This count is taken before TranslateCulture fills in the translations.
        const size_t pendingCount = PendingEntries(work, plan.translateAll).size();
        const CultureOutcome outcome = TranslateCulture(work, plan.translateAll, progress);
        translatedEntries += outcome.translated;
        lines += "\n" + SummaryLine(work, pendingCount, outcome);
    }
    result.summary = "Translated " + std::to_string(translatedEntries) +
                     (translatedEntries == 1 ? " entry" : " entries") + " in " +
                     std::to_string(plan.cultures.size()) +
                     (plan.cultures.size() == 1 ? " culture." : " cultures.") + lines;
    // If packing fails, returnedArchive stays empty and result.error holds the reason, but the
    // summary is still returned.
    if (auto archive = PackChangedArchives(plan.cultures, result.error))
    {
        result.returnedArchive = std::move(*archive);
    }
    return result;
}

} // namespace parlo::service
