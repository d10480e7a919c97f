#include "parloStepJournal.h"

#include "parlo.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Log.h"

#include <algorithm>
#include <atomic>

namespace
{

// Journals of one process never share a folder, also when one is made while another still exists.
std::string NewWorkFolderName(const std::string& stepName)
{
    static std::atomic<unsigned> counter{0};
    return stepName + "-" + std::to_string(parlo::Files::ProcessId()) + "-" + std::to_string(counter++);
}

} // namespace

FparloStepJournal::FparloStepJournal(std::string stepName, EKeep keep)
    : StepName(std::move(stepName)), KeepMode(keep)
{
}

FparloStepJournal::~FparloStepJournal()
{
    if (!WorkPath.empty())
    {
        parlo::Files::DeleteTree(WorkPath);
    }
}

const std::string& FparloStepJournal::WorkFolder()
{
    if (WorkPath.empty())
    {
        WorkPath = parlo::Engine().Paths.ProjectSavedDir() + "parlo/StepJournal-" + NewWorkFolderName(StepName);
    }
    return WorkPath;
}

bool FparloStepJournal::Keep(const std::string& path)
{
    const bool bKnown = std::any_of(KeptFiles.begin(), KeptFiles.end(), [&](const Kept& k) { return k.Path == path; });
    if (bKnown)
    {
        return true;
    }
    if (!parlo::Files::Exists(path))
    {
        KeptFiles.push_back({path, std::string()});
        return true;
    }
    const std::string keptAs = WorkFolder() + "/" + std::to_string(KeptFiles.size());
    // A link needs the same file system; where that fails, a copy does the same job.
    const bool bKept = parlo::Files::MakeDirectories(WorkFolder()) &&
                       ((KeepMode == EKeep::Link && parlo::Files::LinkFile(path, keptAs)) ||
                        parlo::Files::CopyFile(path, keptAs));
    if (!bKept)
    {
        parlo::LogF(LogParlo, parlo::LogVerbosity::Warning, "%s: %s could not be kept for undoing the step.",
                    StepName.c_str(), path.c_str());
        return false;
    }
    KeptFiles.push_back({path, keptAs});
    return true;
}

void FparloStepJournal::KeepFolder(const std::string& folder)
{
    KeptFolder kept{folder, parlo::Files::ListFiles(folder)};
    for (const std::string& file : kept.Files)
    {
        Keep(file);
    }
    KeptFolders.push_back(std::move(kept));
}

std::vector<std::string> FparloStepJournal::Restore()
{
    std::vector<std::string> failed;
    // Files the step made in a kept folder go first, then every kept file gets its old state back.
    for (const KeptFolder& folder : KeptFolders)
    {
        for (const std::string& file : parlo::Files::ListFiles(folder.Path))
        {
            const bool bWasThere = std::find(folder.Files.begin(), folder.Files.end(), file) != folder.Files.end();
            const bool bKept =
                std::any_of(KeptFiles.begin(), KeptFiles.end(), [&](const Kept& k) { return k.Path == file; });
            if (!bWasThere && !bKept && !parlo::Files::Delete(file))
            {
                failed.push_back(file);
            }
        }
    }
    for (const Kept& kept : KeptFiles)
    {
        const bool bRestored = kept.KeptAs.empty() ? parlo::Files::Delete(kept.Path)
                                                   : parlo::Files::MoveReplacing(kept.KeptAs, kept.Path);
        if (!bRestored)
        {
            failed.push_back(kept.Path);
        }
    }
    for (const std::string& path : failed)
    {
        parlo::LogF(LogParlo, parlo::LogVerbosity::Error, "%s: %s could not be put back as it was.",
                    StepName.c_str(), path.c_str());
    }
    KeptFiles.clear();
    KeptFolders.clear();
    return failed;
}
