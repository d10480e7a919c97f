#pragma once

// An in-memory Game target set. Thread-safe: the poller reads it on a background thread.

#include "EngineLayer/Localization/LocalizationTargets.h"

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace parlo::testing
{

// A target with these cultures, in order, and this native culture index (-1: none set).
LocalizationTargetSettings MakeTarget(const std::string& name, const std::vector<std::string>& cultures,
                                      int32_t nativeCultureIndex = 0);

class FakeLocalizationSettings : public ILocalizationSettings
{
public:
    std::vector<LocalizationTargetSettings> GetGameTargetSet() override;
    bool IsMemberOfEngineTargetSet(const LocalizationTargetSettings& target) override;

    void SetTargets(std::vector<LocalizationTargetSettings> targets);
    void AddTarget(LocalizationTargetSettings target);
    // Targets of these names answer true to IsMemberOfEngineTargetSet.
    void SetEngineTargetNames(std::set<std::string> names);
    size_t GetGameTargetSetCalls() const;

private:
    mutable std::mutex mutex_;
    std::vector<LocalizationTargetSettings> targets_;
    std::set<std::string> engineNames_;
    size_t calls_ = 0;
};

} // namespace parlo::testing
