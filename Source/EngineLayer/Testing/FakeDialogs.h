#pragma once

// Dialogs that record what they were asked to show and answer Yes/No boxes from a script.
// Thread-safe (the records may be read from the test thread while work runs elsewhere), though the
// port itself is main-thread only; each record notes the thread it was made on.

#include "EngineLayer/Core/Dialogs.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace parlo::testing
{

struct RecordedMessage
{
    MessageType Type = MessageType::Ok;
    std::string Text;
    MessageAnswer Answer = MessageAnswer::Ok;
    std::thread::id Thread;
};

struct RecordedFrame
{
    float Amount = 0;
    std::string Text;
};

struct RecordedProgress
{
    float TotalWork = 0;
    std::string DefaultMessage;    // the text shown
    std::string MessageNamespace; // and where a translation of it is looked up
    std::string MessageKey;
    std::vector<RecordedFrame> Frames;
    bool bClosed = false; // the dialog object has been destroyed
    std::thread::id Thread;
};

class FakeDialogs : public IDialogs
{
public:
    FakeDialogs();

    MessageAnswer ShowMessage(MessageType type, const std::string& text) override;
    std::shared_ptr<IProgressDialog> OpenProgress(float totalWork, const LocText& defaultMessage) override;
    void InvokeTab(const std::string& tabId) override;

    // Answers for the next Yes/No boxes, in order; once they run out, `defaultAnswer` is given.
    void QueueAnswer(MessageAnswer answer);
    void SetDefaultAnswer(MessageAnswer answer);
    // Called (on the dialog's thread, outside the lock) after each message is recorded.
    void SetOnMessage(std::function<void(const RecordedMessage&)> onMessage);

    std::vector<RecordedMessage> Messages() const;
    std::vector<std::string> MessageTexts() const;
    std::vector<RecordedProgress> ProgressDialogs() const; // in opening order
    size_t OpenProgressCount() const;                      // dialogs not yet closed
    std::vector<std::string> InvokedTabs() const;

    // The records, shared with the open progress dialogs, which may outlive this object.
    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace parlo::testing
