/*
 * Shows no real dialog. Every message box and progress dialog is appended to a State shared by
 * pointer with the progress objects handed out, and message boxes are answered from a queue. A
 * progress object writes its frames into State by index, and sets its closed flag there when
 * destroyed, so a test sees a dialog close once the last pointer to it is dropped. One mutex in
 * State guards every record.
 */
#include "EngineLayer/Testing/FakeDialogs.h"

#include <deque>

namespace parlo::testing
{

// FakeDialogs and every RecordingProgress own this jointly, so a progress dialog kept past the
// FakeDialogs still writes into live records.
struct FakeDialogs::State
{
    std::mutex mutex;
    std::deque<MessageAnswer> answers;
    MessageAnswer defaultAnswer = MessageAnswer::No;
    std::function<void(const RecordedMessage&)> onMessage;
    std::vector<RecordedMessage> messages;
    std::vector<RecordedProgress> progress;
    std::vector<std::string> tabs;
};

namespace
{

class RecordingProgress : public IProgressDialog
{
public:
    RecordingProgress(std::shared_ptr<FakeDialogs::State> state, size_t index)
        : state_(std::move(state)), index_(index)
    {
    }

    ~RecordingProgress() override
    {
        std::lock_guard lock(state_->mutex);
        // index_ stays valid because progress records are only appended, never removed or
        // reordered.
        state_->progress[index_].bClosed = true;
    }

    void EnterProgressFrame(float amount, const std::string& text) override
    {
        std::lock_guard lock(state_->mutex);
        state_->progress[index_].Frames.push_back({amount, text});
    }

private:
    std::shared_ptr<FakeDialogs::State> state_;
    size_t index_;
};

} // namespace

FakeDialogs::FakeDialogs() : state_(std::make_shared<State>()) {}

MessageAnswer FakeDialogs::ShowMessage(MessageType type, const std::string& text)
{
    RecordedMessage message;
    std::function<void(const RecordedMessage&)> onMessage;
    {
        std::lock_guard lock(state_->mutex);
        message.Type = type;
        message.Text = text;
        message.Thread = std::this_thread::get_id();
        // Ok boxes are answered Ok without taking a queued answer, so queued answers go only to
        // boxes that ask a question. When the queue is empty, the default answer is given, which
        // is No unless changed.
        if (type == MessageType::Ok)
        {
            message.Answer = MessageAnswer::Ok;
        }
        else if (!state_->answers.empty())
        {
            message.Answer = state_->answers.front();
            state_->answers.pop_front();
        }
        else
        {
            message.Answer = state_->defaultAnswer;
        }
        state_->messages.push_back(message);
        onMessage = state_->onMessage;
    }
    // The callback runs after the lock is released, so it may queue answers or read records
    // without deadlocking.
    if (onMessage)
    {
        onMessage(message);
    }
    return message.Answer;
}

std::shared_ptr<IProgressDialog> FakeDialogs::OpenProgress(float totalWork, const LocText& defaultMessage)
{
    std::lock_guard lock(state_->mutex);
    RecordedProgress progress;
    progress.TotalWork = totalWork;
    progress.DefaultMessage = defaultMessage.Text;
    progress.MessageNamespace = defaultMessage.Namespace;
    progress.MessageKey = defaultMessage.Key;
    progress.Thread = std::this_thread::get_id();
    state_->progress.push_back(std::move(progress));
    // The index of the record just appended ties the returned object to that record.
    return std::make_shared<RecordingProgress>(state_, state_->progress.size() - 1);
}

void FakeDialogs::InvokeTab(const std::string& tabId)
{
    std::lock_guard lock(state_->mutex);
    state_->tabs.push_back(tabId);
}

void FakeDialogs::QueueAnswer(MessageAnswer answer)
{
    std::lock_guard lock(state_->mutex);
    state_->answers.push_back(answer);
}

void FakeDialogs::SetDefaultAnswer(MessageAnswer answer)
{
    std::lock_guard lock(state_->mutex);
    state_->defaultAnswer = answer;
}

void FakeDialogs::SetOnMessage(std::function<void(const RecordedMessage&)> onMessage)
{
    std::lock_guard lock(state_->mutex);
    state_->onMessage = std::move(onMessage);
}

std::vector<RecordedMessage> FakeDialogs::Messages() const
{
    std::lock_guard lock(state_->mutex);
    return state_->messages;
}

std::vector<std::string> FakeDialogs::MessageTexts() const
{
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> texts;
    for (const RecordedMessage& message : state_->messages)
    {
        texts.push_back(message.Text);
    }
    return texts;
}

std::vector<RecordedProgress> FakeDialogs::ProgressDialogs() const
{
    std::lock_guard lock(state_->mutex);
    return state_->progress;
}

size_t FakeDialogs::OpenProgressCount() const
{
    std::lock_guard lock(state_->mutex);
    size_t open = 0;
    for (const RecordedProgress& progress : state_->progress)
    {
        // A dialog counts as open until its RecordingProgress object is destroyed.
        open += progress.bClosed ? 0 : 1;
    }
    return open;
}

std::vector<std::string> FakeDialogs::InvokedTabs() const
{
    std::lock_guard lock(state_->mutex);
    return state_->tabs;
}

} // namespace parlo::testing
