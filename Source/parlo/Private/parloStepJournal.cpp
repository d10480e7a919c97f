#include "parloStepJournal.h"

#include "parlo.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Log.h"

#include <algorithm>
#include <atomic>
#include <random>

namespace
{

parlo::IFileSystem& Files()
{
    return *parlo::Engine().FileSystem;
}

// Journals never share a folder: not those of one process (a counter), also when one is made while
// another still exists, nor those of two processes (a number drawn once per process).
std::string NewWorkFolderName(const std::string& stepName)
{
    static const unsigned processNumber = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    return stepName + "-" + std::to_string(processNumber) + "-" + std::to_string(counter++);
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
        if (const parlo::Status removed = Files().RemoveTree(WorkPath); !removed.ok())
        {
            parlo::LogLine(LogParlo, parlo::LogVerbosity::Warning, removed.message());
        }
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
    parlo::IFileSystem& files = Files();
    if (!files.FileExists(path))
    {
        KeptFiles.push_back({path, std::string()});
        return true;
    }
    const std::string keptAs = WorkFolder() + "/" + std::to_string(KeptFiles.size());
    // A link needs the same file system; where that fails, a copy does the same job.
    parlo::Status kept = files.MakeFolders(WorkFolder());
    if (kept.ok() && !(KeepMode == EKeep::Link && files.LinkFile(path, keptAs).ok()))
    {
        kept = files.CopyFile(path, keptAs);
    }
    if (!kept.ok())
    {
        parlo::LogF(LogParlo, parlo::LogVerbosity::Warning,
                    "%s: %s could not be kept for undoing the step: %s.", StepName.c_str(), path.c_str(),
                    std::string(parlo::FailureReason(kept)).c_str());
        return false;
    }
    KeptFiles.push_back({path, keptAs});
    return true;
}

void FparloStepJournal::KeepFolder(const std::string& folder)
{
    parlo::Result<std::vector<std::string>> files = Files().ListFiles(folder);
    if (!files)
    {
        // Without the list, a file found there later cannot be told from one the step made: none is
        // removed then.
        parlo::LogF(LogParlo, parlo::LogVerbosity::Warning, "%s: %s; files the step makes there stay.",
                    StepName.c_str(), files.status().message().c_str());
        return;
    }
    KeptFolder kept{folder, std::move(*files)};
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
    parlo::IFileSystem& files = Files();
    for (const KeptFolder& folder : KeptFolders)
    {
        const parlo::Result<std::vector<std::string>> now = files.ListFiles(folder.Path);
        if (!now)
        {
            parlo::LogLine(LogParlo, parlo::LogVerbosity::Error, now.status().message());
            failed.push_back(folder.Path);
            continue;
        }
        for (const std::string& file : *now)
        {
            const bool bWasThere = std::find(folder.Files.begin(), folder.Files.end(), file) != folder.Files.end();
            const bool bKept =
                std::any_of(KeptFiles.begin(), KeptFiles.end(), [&](const Kept& k) { return k.Path == file; });
            if (!bWasThere && !bKept && !files.RemoveFile(file).ok())
            {
                failed.push_back(file);
            }
        }
    }
    for (const Kept& kept : KeptFiles)
    {
        const parlo::Status restored =
            kept.KeptAs.empty() ? files.RemoveFile(kept.Path) : files.Rename(kept.KeptAs, kept.Path);
        if (!restored.ok())
        {
            parlo::LogLine(LogParlo, parlo::LogVerbosity::Error, restored.message());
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
