/*
 * Carries the editor's message boxes, Yes/No questions, progress dialogs and tab requests over to
 * a terminal or plain output stream. HeadlessDialogs works from its options. Each time it prints
 * anything, it first ends a progress bar line that is still open. It does this through a flag it
 * shares with every TerminalProgress it opens, so a line is ended only once, whichever side ends
 * it. A TerminalProgress redraws a single bar line in place on a terminal, or writes one line per
 * change otherwise. It mirrors its changes into the LogDialogs category.
 */
#include "EngineLayer/Headless/HeadlessDialogs.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Headless/TerminalInput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace parlo
{
namespace
{

LogCategory LogDialogs("LogDialogs", LogVerbosity::Log);

// Any value outside the three cases reads as "No".
const char* AnswerName(MessageAnswer answer)
{
    switch (answer)
    {
    case MessageAnswer::Ok:
        return "OK";
    case MessageAnswer::Yes:
        return "Yes";
    case MessageAnswer::No:
        return "No";
    }
    return "No";
}

// Besides trimming whitespace at both ends, this lowercases the result, so " YES \n" becomes
// "yes".
std::string Trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    {
        text.pop_back();
    }
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
    {
        ++start;
    }
    text.erase(0, start);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A progress dialog that writes to `out`. `done_` accumulates the amounts it is given and is shown
// as a percentage of `total_`.
class TerminalProgress : public IProgressDialog
{
public:
    TerminalProgress(std::FILE* out, bool bar, std::shared_ptr<bool> lineOpen, float total,
                     std::string message)
        : out_(out), bar_(bar), lineOpen_(std::move(lineOpen)), total_(total), message_(std::move(message))
    {
        // The opening message is logged once here. Show skips logging it again while the progress
        // is still at 0%.
        LogF(LogDialogs, LogVerbosity::Log, "Progress: %s", message_.c_str());
        Show(message_);
    }

    ~TerminalProgress() override
    {
        // Only a bar leaves its line open; plain mode ends every line itself. The shared flag is
        // false when the owner has already ended this line.
        if (bar_ && *lineOpen_)
        {
            std::fputc('\n', out_);
            std::fflush(out_);
            *lineOpen_ = false;
        }
    }

    void EnterProgressFrame(float amount, const std::string& text) override
    {
        done_ += amount;
        // An empty text falls back to the dialog's opening message.
        Show(text.empty() ? message_ : text);
    }

private:
    int Percent() const
    {
        // A zero or negative total always reads as 0%, which also avoids dividing by zero.
        if (total_ <= 0)
        {
            return 0;
        }
        // Rounded as the run's log line writes the progress ("%.0f": 37.6 shows as 38), so that the
        // bar and the log never disagree.
        char text[32];
        // The ratio is clamped to 0..100 before formatting, so overshooting amounts still show
        // 100%. Half-way values follow printf's rounding: the tests expect 12.5 to show as 12 and
        // 37.6 as 38.
        std::snprintf(text, sizeof text, "%.0f", std::clamp(100.0 * done_ / total_, 0.0, 100.0));
        return std::atoi(text);
    }

    void Show(const std::string& text)
    {
        const int percent = Percent();
        // Nothing is printed or logged when neither the percentage nor the text changed since the
        // last draw. This is why a zero-amount step adds no line.
        if (drawn_ && percent == lastPercent_ && text == lastText_)
        {
            return;
        }
        lastPercent_ = percent;
        lastText_ = text;
        if (bar_)
        {
            constexpr int kWidth = 30;
            // Integer division into 30 cells: 33% fills 33*30/100 = 9 '#' and leaves 21 '.'.
            const int filled = percent * kWidth / 100;
            // "\r" returns to the start of the line and the ANSI "\033[K" erases what was there,
            // so each draw overwrites the one before it.
            std::fprintf(
                out_, "\r\033[K[%s%s] %3d%% %s", std::string(static_cast<size_t>(filled), '#').c_str(),
                std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), percent, text.c_str());
            *lineOpen_ = true;
        }
        else
        {
            std::fprintf(out_, "%s %d%%\n", text.c_str(), percent);
        }
        std::fflush(out_);
        drawn_ = true;
        // Skips the log line that would repeat the constructor's "Progress: <message>" at 0%.
        if (percent != 0 || text != message_)
        {
            LogF(LogDialogs, LogVerbosity::Log, "Progress: %s %d%%", text.c_str(), percent);
        }
    }

    std::FILE* out_;
    bool bar_;
    // Owned jointly with HeadlessDialogs and every other open dialog. Whoever ends the bar's line
    // clears it, so the line is never ended twice.
    std::shared_ptr<bool> lineOpen_;
    float total_;
    std::string message_;
    double done_ = 0;
    bool drawn_ = false;
    int lastPercent_ = -1;
    std::string lastText_;
};

} // namespace

HeadlessDialogOptions HeadlessDialogOptions::ForTerminal(MessageAnswer standingAnswer,
                                                         std::string logFilePath)
{
    HeadlessDialogOptions options;
    // One check decides both whether questions are asked and whether bars are drawn.
    const bool terminal = InputAndErrorAreTerminals();
    options.bAskOnTerminal = terminal;
    options.bProgressBars = terminal;
    options.StandingAnswer = standingAnswer;
    options.LogFilePath = std::move(logFilePath);
    return options;
}

void HeadlessDialogs::EndBarLine()
{
    // Only a bar that is still drawn gets its newline here. The cleared flag then tells the
    // progress dialog's destructor to add nothing.
    if (*barLineOpen_)
    {
        std::fputc('\n', options_.Output);
        *barLineOpen_ = false;
    }
}

MessageAnswer HeadlessDialogs::ShowMessage(MessageType type, const std::string& text)
{
    EndBarLine();
    // An OK message needs no answer, so it never reads input or uses the standing answer.
    if (type == MessageType::Ok)
    {
        std::fprintf(options_.Output, "%s\n", text.c_str());
        std::fflush(options_.Output);
        LogF(LogDialogs, LogVerbosity::Log, "Message: %s", text.c_str());
        return MessageAnswer::Ok;
    }
    const MessageAnswer answer = options_.bAskOnTerminal ? AskOnTerminal(text) : options_.StandingAnswer;
    // Without a terminal, the output still shows the question and which answer was taken, so an
    // unattended run can be followed.
    if (!options_.bAskOnTerminal)
    {
        std::fprintf(options_.Output, "%s\n(answered %s without asking: %s)\n", text.c_str(),
                     AnswerName(answer),
                     answer == MessageAnswer::Yes ? "--yes was given" : "give --yes to answer Yes");
        std::fflush(options_.Output);
    }
    LogF(LogDialogs, LogVerbosity::Log, "Question: %s -> %s", text.c_str(), AnswerName(answer));
    return answer;
}

MessageAnswer HeadlessDialogs::AskOnTerminal(const std::string& text)
{
    // The question text is printed once, and only the "[y/N] " prompt repeats when an answer is
    // not understood.
    std::fprintf(options_.Output, "%s\n", text.c_str());
    for (;;)
    {
        std::fprintf(options_.Output, "[y/N] ");
        std::fflush(options_.Output);
        // An editor that is asked to close while a question waits answers it No.
        if (!WaitForInput(options_.Input))
        {
            std::fputc('\n', options_.Output);
            return MessageAnswer::No;
        }
        std::string line;
        int c;
        // Reads one line a character at a time and stops at '\n' or end of input. The newline is
        // not kept, and `c` records which of the two ended the line.
        while ((c = std::fgetc(options_.Input)) != EOF && c != '\n')
        {
            line += static_cast<char>(c);
        }
        const std::string reply = Trimmed(line);
        if (reply == "y" || reply == "yes")
        {
            return MessageAnswer::Yes;
        }
        // An empty reply counts as No, matching the capital N in the prompt. The standing answer
        // is not consulted while asking on a terminal.
        if (reply == "n" || reply == "no" || reply.empty())
        {
            // At end of input the user typed no newline, so one is written to end the prompt line.
            if (c == EOF)
            {
                std::fputc('\n', options_.Output);
            }
            return MessageAnswer::No;
        }
        // An unrecognized reply at end of input cannot be asked again, so it is taken as No. For
        // example, "maybe" with nothing after it gives No, while "maybe\nyes\n" asks again and
        // gives Yes.
        if (c == EOF)
        {
            return MessageAnswer::No;
        }
        std::fprintf(options_.Output, "Please answer y or n.\n");
    }
}

std::shared_ptr<IProgressDialog> HeadlessDialogs::OpenProgress(float totalWork, const LocText& defaultMessage)
{
    // The terminal shows the source text: the headless editor has no other language.
    EndBarLine();
    return std::make_shared<TerminalProgress>(options_.Output, options_.bProgressBars, barLineOpen_,
                                              totalWork, defaultMessage.Text);
}

void HeadlessDialogs::InvokeTab(const std::string& tabId)
{
    EndBarLine();
    // "OutputLog" is the only tab handled here; any other id is only logged.
    if (tabId == "OutputLog")
    {
        if (options_.LogFilePath.empty())
        {
            std::fprintf(options_.Output, "Output log: not written to a file in this session\n");
        }
        else
        {
            std::fprintf(options_.Output, "Output log: %s\n", options_.LogFilePath.c_str());
        }
        std::fflush(options_.Output);
        return;
    }
    LogF(LogDialogs, LogVerbosity::Log, "The tab '%s' has no headless counterpart", tabId.c_str());
}

} // namespace parlo
