/*
 * Records each LaunchURL call with whether it was opened, under a mutex; OpenedUrls filters that
 * record down to the accepted addresses, in call order.
 */
#include "EngineLayer/Testing/FakeUrlLauncher.h"

namespace parlo::testing
{

bool FakeUrlLauncher::LaunchURL(const std::string& url)
{
    std::lock_guard lock(mutex_);
    // Refused when the failure switch is on or IsWebAddress rejects the text; either way the call
    // is recorded.
    const bool opened = !fail_ && IsWebAddress(url);
    calls_.push_back({url, opened});
    return opened;
}

void FakeUrlLauncher::SetFail(bool fail)
{
    std::lock_guard lock(mutex_);
    fail_ = fail;
}

std::vector<RecordedUrl> FakeUrlLauncher::Calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeUrlLauncher::OpenedUrls() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> urls;
    for (const RecordedUrl& call : calls_)
    {
        if (call.bOpened)
        {
            urls.push_back(call.Url);
        }
    }
    return urls;
}

} // namespace parlo::testing
