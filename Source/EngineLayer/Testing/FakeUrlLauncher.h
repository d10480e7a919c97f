#pragma once

// Records the web addresses it is asked to open; applies the same http(s)-only rule as the real
// launcher (refused addresses are recorded too, as refused).

#include "EngineLayer/Core/UrlLauncher.h"

#include <mutex>
#include <string>
#include <vector>

namespace parlo::testing
{

struct RecordedUrl
{
    std::string Url;
    bool bOpened = false; // false when refused (not a web address) or the failure switch was on
};

class FakeUrlLauncher : public IUrlLauncher
{
public:
    bool LaunchURL(const std::string& url) override;

    // Failure switch: web addresses are refused as if no browser could be started.
    void SetFail(bool fail);
    std::vector<RecordedUrl> Calls() const;
    std::vector<std::string> OpenedUrls() const;

private:
    mutable std::mutex mutex_;
    bool fail_ = false;
    std::vector<RecordedUrl> calls_;
};

} // namespace parlo::testing
