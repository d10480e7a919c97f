// parlo translate --dry-run: what a run would send, without sending it or touching the project.

#include "Programs/parlo/TranslateDryRun.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Utf8Path.h"
#include "parloFileHelper.h"
#include "parloSetting.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace parlo::cli
{
namespace
{

namespace fs = std::filesystem;

// Exit status for every "would be refused" or "packing would fail" outcome; the only other
// failure, not getting a temporary folder, returns 1 instead.
constexpr int kRefused = 3;

// A temporary folder outside the project, removed with what it holds when the object goes.
class ScratchFolder
{
public:
    // An empty path means no folder was made; RunDryRun checks for that before it packs anything.
    ScratchFolder() : path_(Files::MakeTemporaryFolder("parlo-dry-run-")) {}
    ~ScratchFolder()
    {
        // With no folder made there is nothing to delete.
        if (!path_.empty())
        {
            Files::DeleteTree(path_);
        }
    }
    // Copying is disabled so that only one object owns the folder and deletes it once.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The check the button makes first: every Game target names its native culture.
std::string TargetWithoutNativeCulture()
{
    for (const LocalizationTargetSettings& target : Engine().Localization->GetGameTargetSet())
    {
        // The index must fall inside SupportedCulturesStatistics: with two cultures, only 0 and 1
        // pass, while -1 or 2 names the target. The first target that fails is returned, and an
        // empty result means all of them passed.
        const int32_t index = target.NativeCultureIndex;
        if (index < 0 || index >= static_cast<int32_t>(target.SupportedCulturesStatistics.size()))
        {
            return target.Name;
        }
    }
    return std::string();
}

int Refuse(const std::string& message)
{
    // Returns kRefused, so callers can write return Refuse(...) and the printed status matches the
    // real one.
    std::fprintf(stderr, "parlo translate --dry-run: %s (exit status %d)\n", message.c_str(), kRefused);
    return kRefused;
}

} // namespace

int RunDryRun()
{
    // Read once. TranslateAll decides which entries SurveyCultures counts as to be sent, and
    // Auto_GatherText only adds a note to the output.
    const UparloSetting setting = UparloSetting::GetDefault();
    if (const std::string target = TargetWithoutNativeCulture(); !target.empty())
    {
        return Refuse("the run would be refused: the target " + target +
                      " has no native culture; set it in the editor's Localization Dashboard");
    }
    // Surveyed only after the native-culture check, in the same order a real run refuses in.
    const std::vector<FparloCultureSurvey> cultures = parloFileHelper::SurveyCultures(setting.TranslateAll);
    if (cultures.empty())
    {
        return Refuse("the run would be refused: no Game target lists a culture (or a gather script lacks "
                      "its paths; see the log lines above)");
    }

    // Lives until the function returns, so the packed upload file still exists when its size is
    // read, and it is deleted on every return after this point.
    ScratchFolder scratch;
    if (scratch.Path().empty())
    {
        std::fprintf(stderr, "parlo translate --dry-run: could not make a temporary folder to pack into\n");
        return 1;
    }
    const FparloPackResult packed = parloFileHelper::PackInto(scratch.Path(), 0);
    if (!packed.Succeeded())
    {
        return Refuse("packing would fail: " + packed.Failure.message() +
                      (packed.Detail.empty() ? "" : ": " + packed.Detail));
    }
    std::error_code ec;
    // The error_code overload keeps an unreadable upload file from throwing.
    const uintmax_t uploadBytes = fs::file_size(Utf8Path(packed.UploadFilePath), ec);

    std::printf("Dry run: nothing was sent and no file of the project was changed.\n");
    if (setting.Auto_GatherText)
    {
        std::printf("A run would gather first (Auto_GatherText); these counts are the files as they are now.\n");
    }
    std::printf("%s\n", setting.TranslateAll
                            ? "TranslateAll is on: every entry of the translated cultures is sent for translation."
                            : "TranslateAll is off: the entries without a translation are sent for translation.");
    std::printf("\n%-16s %-10s %8s %12s %10s %12s\n", "target", "culture", "entries", "to translate", "words",
                "characters");
    int64_t entries = 0;
    int64_t words = 0;
    int64_t characters = 0;
    for (const FparloCultureSurvey& culture : cultures)
    {
        // A culture that could not be read is still printed as a row, with whatever counts the
        // survey gave it.
        if (!culture.Problem.empty())
        {
            std::fprintf(stderr, "parlo translate --dry-run: could not be read: %s\n", culture.Problem.c_str());
        }
        const std::string name = culture.Culture + (culture.bNative ? " (native)" : "");
        std::printf("%-16s %-10s %8d %12d %10lld %12lld\n", culture.Target.c_str(), name.c_str(), culture.Entries,
                    culture.ToTranslate, static_cast<long long>(culture.Words),
                    static_cast<long long>(culture.Characters));
        // Totals add ToTranslate rather than Entries: a culture with 61 entries, 7 of them
        // translated, adds 54.
        entries += culture.ToTranslate;
        words += culture.Words;
        characters += culture.Characters;
    }
    std::printf("\nIn all: %lld entries to translate, %lld words, %lld characters; the upload would be %llu bytes.\n",
                static_cast<long long>(entries), static_cast<long long>(words), static_cast<long long>(characters),
                static_cast<unsigned long long>(uploadBytes));
    // Returns 0 even when some culture reported a Problem above.
    return 0;
}

} // namespace parlo::cli
