#pragma once

// One upload's translation work: the culture archives of every target, the entries in them that
// need a translation, and the backend for each culture. Planning reads and checks everything up
// front (so the upload reply can say what is wrong, and how many characters there are to
// translate); running translates culture by culture and packs the archives it changed.

#include "LocalizationTools/Data/Archive.h"
#include "Programs/parlo-service/TranslatorCatalog.h"
#include "Programs/parlo-service/UploadPackage.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parlo::service
{

struct CultureWork
{
    std::string memberName; // name of the archive in the upload, and in the returned archive
    std::string target;
    std::string culture;
    loc::Archive archive;
    Translator* translator = nullptr;
    bool changed = false; // entries were added from the manifest
};

struct JobPlan
{
    std::vector<CultureWork> cultures;
    bool translateAll = false;
    size_t totalTexts = 0;  // distinct source texts to translate, summed over cultures
    int64_t totalChars = 0; // characters of every entry to translate
};

struct JobProgress
{
    std::atomic<size_t> doneTexts{0};
    std::atomic<int64_t> doneChars{0};
    std::atomic<int64_t> translatedChars{0};
};

struct JobResult
{
    std::vector<uint8_t> returnedArchive; // the plain ZIP archive of the changed archives
    std::string summary;                  // one line per culture
    std::string error;                    // set when the archive could not be made
};

// Plans the work. `nativeCultures` maps each target to its native culture (the "NativeLang"
// header); the native culture's archive is never changed. Entries of the manifest missing from a
// culture's archive are added to it, untranslated. Fails with a message for a manifest or archive
// that is not valid, or a target without a native culture.
std::optional<JobPlan> PlanJob(const std::vector<UploadedFile>& files,
                               const std::map<std::string, std::string>& nativeCultures, bool translateAll,
                               TranslatorCatalog& catalog, std::string& error);

// Translates, culture by culture, updating `progress` as batches finish.
JobResult RunJob(JobPlan& plan, JobProgress& progress);

} // namespace parlo::service
