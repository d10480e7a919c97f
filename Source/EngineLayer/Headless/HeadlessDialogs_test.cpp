/*
 * Tests HeadlessDialogs against two temporary files that stand for the keyboard and the screen.
 * The fixture writes the typed text into the input file and rewinds it before the dialogs are
 * built, so reads start at the beginning. The Output helper flushes and rewinds the output file,
 * then returns everything written so far. The tests cover OK messages, Yes/No questions with and
 * without a terminal, progress in plain and bar form, and the Output Log tab.
 */
#include "EngineLayer/Headless/HeadlessDialogs.h"

#include "EngineLayer/Testing/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace parlo
{
namespace
{

// Dialogs on temporary files: `input` is what the user types.
class HeadlessDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        in_ = std::tmpfile();
        out_ = std::tmpfile();
    }
    void TearDown() override
    {
        std::fclose(in_);
        std::fclose(out_);
    }

    // The same flag turns on both asking and bar drawing, as ForTerminal does.
    HeadlessDialogs Make(bool terminal, MessageAnswer standing, const std::string& typed = {})
    {
        // The typed text must be in the file and rewound before the dialogs read it, since reading
        // starts at the current file position.
        std::fputs(typed.c_str(), in_);
        std::rewind(in_);
        HeadlessDialogOptions options;
        options.bAskOnTerminal = terminal;
        options.bProgressBars = terminal;
        options.StandingAnswer = standing;
        options.LogFilePath = "/p/Saved/Logs/parlo.log";
        options.Input = in_;
        options.Output = out_;
        return HeadlessDialogs(options);
    }

    std::string Output()
    {
        std::fflush(out_);
        // Rewinding makes each call return all output from the start, not just what came since the
        // last call.
        std::rewind(out_);
        std::string text;
        for (int c; (c = std::fgetc(out_)) != EOF;)
        {
            text += static_cast<char>(c);
        }
        return text;
    }

    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
};

TEST_F(HeadlessDialogsTest, OkMessageIsPrintedAndLogged)
{
    testing::ScopedLogCapture log;
    HeadlessDialogs dialogs = Make(false, MessageAnswer::No);
    EXPECT_EQ(dialogs.ShowMessage(MessageType::Ok, "Translation is running!"), MessageAnswer::Ok);
    EXPECT_EQ(Output(), "Translation is running!\n");
    EXPECT_TRUE(log->Contains("Translation is running!"));
}

TEST_F(HeadlessDialogsTest, YesNoWithoutATerminalTakesTheStandingAnswer)
{
    for (MessageAnswer standing : {MessageAnswer::No, MessageAnswer::Yes})
    {
        testing::ScopedLogCapture log;
        // The standing answer is returned even though "y" is typed, because nothing is read
        // without a terminal.
        HeadlessDialogs dialogs = Make(false, standing, "y\n"); // typed input is not read
        EXPECT_EQ(dialogs.ShowMessage(MessageType::YesNo, "Open the page?"), standing);
        EXPECT_TRUE(log->Contains(standing == MessageAnswer::Yes ? "-> Yes" : "-> No")) << log->Text();
    }
    EXPECT_NE(Output().find("Open the page?"), std::string::npos);
}

TEST_F(HeadlessDialogsTest, YesNoOnATerminalReadsTheAnswer)
{
    struct Case
    {
        const char* typed;
        MessageAnswer answer;
    };
    // Replies are trimmed and lowercased, so "YES" and " n " count. Both an empty line and input
    // that ends at once give No, even though the standing answer is Yes. "maybe" is followed by a
    // second prompt when more input comes, and gives No at end of input.
    const Case cases[] = {
        {"y\n", MessageAnswer::Yes},  {"YES\n", MessageAnswer::Yes}, {" n \n", MessageAnswer::No},
        {"\n", MessageAnswer::No},    {"", MessageAnswer::No},       {"maybe\nyes\n", MessageAnswer::Yes},
        {"maybe", MessageAnswer::No},
    };
    for (const Case& c : cases)
    {
        TearDown(); // fresh input and output files for each case
        SetUp();
        HeadlessDialogs dialogs = Make(true, MessageAnswer::Yes, c.typed);
        EXPECT_EQ(dialogs.ShowMessage(MessageType::YesNo, "Update now?"), c.answer) << c.typed;
    }
}

const LocText kTranslating{"parloHelper", "Translating", "Translating..."};

TEST_F(HeadlessDialogsTest, ProgressWithoutATerminalIsPlainLines)
{
    HeadlessDialogs dialogs = Make(false, MessageAnswer::No);
    {
        std::shared_ptr<IProgressDialog> progress = dialogs.OpenProgress(100, kTranslating);
        progress->EnterProgressFrame(10);
        progress->EnterProgressFrame(30);
        progress->EnterProgressFrame(0); // nothing changed: no new line
        progress->EnterProgressFrame(60, "Done");
    }
    // The dialog opens at 0%, reaches 10% and then 40% as steps add up, and ends at 100% with the
    // new text. The plain form writes nothing when the dialog is destroyed.
    EXPECT_EQ(Output(), "Translating... 0%\nTranslating... 10%\nTranslating... 40%\nDone 100%\n");
}

TEST_F(HeadlessDialogsTest, ProgressOnATerminalRedrawsOneBar)
{
    HeadlessDialogs dialogs = Make(true, MessageAnswer::No);
    {
        // A total of 3 with one step of 1 is 33.3%, which shows as 33%.
        std::shared_ptr<IProgressDialog> progress = dialogs.OpenProgress(3, LocText{"parloHelper", "GatherText", "GatherText..."});
        progress->EnterProgressFrame(1);
    }
    const std::string text = Output();
    EXPECT_EQ(text.front(), '\r');
    EXPECT_NE(text.find(" 33% GatherText..."), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n'); // closing the dialog ends the bar's line
    // The only newline is the one the destructor writes to end the bar's line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(HeadlessDialogsTest, ProgressIsRoundedAsTheRunLogsIt)
{
    // The run logs "Translation progress changes:38" for 37.6; the bar says the same.
    const std::pair<float, const char*> cases[] = {{37.6f, "38%"}, {0.6f, "1%"}, {99.6f, "100%"}, {12.5f, "12%"}};
    // Each case starts from freshly opened files, so every Output() holds only that case's two
    // lines.
    for (const auto& [amount, shown] : cases)
    {
        SetUp();
        HeadlessDialogs dialogs = Make(false, MessageAnswer::No);
        {
            std::shared_ptr<IProgressDialog> progress = dialogs.OpenProgress(100, kTranslating);
            progress->EnterProgressFrame(amount);
        }
        // The first line is the 0% draw from opening the dialog; the second is the rounded step.
        EXPECT_EQ(Output(), std::string("Translating... 0%\nTranslating... ") + shown + "\n") << amount;
    }
}

TEST_F(HeadlessDialogsTest, MessageShownUnderAnOpenBarStartsOnItsOwnLine)
{
    HeadlessDialogs dialogs = Make(true, MessageAnswer::No);
    std::shared_ptr<IProgressDialog> progress = dialogs.OpenProgress(100, kTranslating);
    // At 50% the bar's line is still open, so ShowMessage must end it before printing.
    progress->EnterProgressFrame(50);
    dialogs.ShowMessage(MessageType::Ok, "Service says hello");
    progress.reset(); // the bar's line was ended already: no empty line
    const std::string text = Output();
    EXPECT_NE(text.find("Translating...\nService says hello\n"), std::string::npos) << text;
    // The last 20 characters are the message's line with the newline before it. No extra empty
    // line comes after it when the dialog is destroyed.
    EXPECT_EQ(text.substr(text.size() - 20), "\nService says hello\n");
}

TEST_F(HeadlessDialogsTest, OutputLogTabPrintsWhereTheLogIs)
{
    HeadlessDialogs dialogs = Make(false, MessageAnswer::No);
    dialogs.InvokeTab("OutputLog");
    EXPECT_EQ(Output(), "Output log: /p/Saved/Logs/parlo.log\n");
}

} // namespace
} // namespace parlo
