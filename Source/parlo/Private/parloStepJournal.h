#pragma once

// What one step of a run changes in the project, kept so that a step that is stopped half-way (the
// editor is closing) can be undone: before the step may change a file, the journal keeps the file as
// it is; Restore puts every kept file back and removes the files the step made; a journal that is
// destroyed without Restore forgets what it kept (the step went through).
//
// The kept files live in a work folder under the project's Saved/ folder and are removed with the
// journal. Main thread.

#include <string>
#include <vector>

class FparloStepJournal
{
public:
    // How a kept file is held: a copy, or a second link to the same file, which costs nothing and is
    // enough when the step replaces files (writes a new file and renames it over the old one) rather
    // than rewriting them in place.
    enum class EKeep
    {
        Copy,
        Link,
    };

    explicit FparloStepJournal(std::string stepName, EKeep keep = EKeep::Copy);
    ~FparloStepJournal();
    FparloStepJournal(const FparloStepJournal&) = delete;
    FparloStepJournal& operator=(const FparloStepJournal&) = delete;

    // Keeps `path` as it is now (also that it does not exist yet). Keeping a path twice keeps its
    // first state. False when the file exists but could not be kept (logged).
    bool Keep(const std::string& path);
    // Keeps every file below `folder`; a file that appears there later is removed by Restore.
    void KeepFolder(const std::string& folder);

    // Puts every kept file back as it was and removes the files the step made. Returns the paths that
    // could not be put back (logged), normally none.
    std::vector<std::string> Restore();

private:
    struct Kept
    {
        std::string Path;
        std::string KeptAs; // empty: the file did not exist
    };
    struct KeptFolder
    {
        std::string Path;
        std::vector<std::string> Files; // the files below it when it was kept
    };

    // The journal's own folder, made on first use.
    const std::string& WorkFolder();

    std::string StepName;
    EKeep KeepMode;
    std::string WorkPath;
    std::vector<Kept> KeptFiles;
    std::vector<KeptFolder> KeptFolders;
};
