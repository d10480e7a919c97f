#pragma once

// The editor's dialogs in a terminal. An OK message is printed on the output stream and logged; a
// Yes/No question is asked on the terminal when there is one, otherwise it is answered with the
// host's standing answer (--yes / --no, No by default) and the answer is printed; a progress dialog
// is a bar redrawn in place on a terminal and plain lines otherwise; the Output Log tab is the log
// file, whose path is printed. Main thread only.

#include "EngineLayer/Core/Dialogs.h"

#include <cstdio>
#include <memory>
#include <string>

namespace parlo
{

struct HeadlessDialogOptions
{
    // Ask Yes/No questions by reading the answer from `input` (a terminal).
    bool bAskOnTerminal = false;
    // Draw progress as a bar redrawn in place (the output is a terminal).
    bool bProgressBars = false;
    // The answer to Yes/No questions when not asking.
    MessageAnswer StandingAnswer = MessageAnswer::No;
    // Where the log file is, for the Output Log tab; empty when there is none.
    std::string LogFilePath;
    std::FILE* Input = stdin;
    std::FILE* Output = stderr;

    // Asks and draws bars when standard input and standard error are both terminals.
    static HeadlessDialogOptions ForTerminal(MessageAnswer standingAnswer, std::string logFilePath);
};

class HeadlessDialogs : public IDialogs
{
public:
    explicit HeadlessDialogs(HeadlessDialogOptions options)
        : options_(std::move(options)), barLineOpen_(std::make_shared<bool>(false))
    {
    }

    MessageAnswer ShowMessage(MessageType type, const std::string& text) override;
    std::shared_ptr<IProgressDialog> OpenProgress(float totalWork, const LocText& defaultMessage) override;
    void InvokeTab(const std::string& tabId) override;

private:
    MessageAnswer AskOnTerminal(const std::string& text);
    // Ends a progress bar's line before other text is printed below it.
    void EndBarLine();

    HeadlessDialogOptions options_;
    // Whether a progress bar is drawn on the current line (shared with the open progress dialogs).
    std::shared_ptr<bool> barLineOpen_;
};

} // namespace parlo
