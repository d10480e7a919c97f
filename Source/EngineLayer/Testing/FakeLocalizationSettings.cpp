/*
 * Keeps an in-memory list of Game targets and a set of engine target names behind one mutex, so a
 * background poller and the test can use them at the same time. The test fills it with SetTargets,
 * AddTarget and SetEngineTargetNames, and the poller reads it through GetGameTargetSet, whose
 * calls are counted.
 */
#include "EngineLayer/Testing/FakeLocalizationSettings.h"

namespace parlo::testing
{

LocalizationTargetSettings MakeTarget(const std::string& name, const std::vector<std::string>& cultures,
                                      int32_t nativeCultureIndex)
{
    LocalizationTargetSettings target;
    target.Name = name;
    target.NativeCultureIndex = nativeCultureIndex;
    for (const std::string& culture : cultures)
    {
        // Each culture gets a statistics entry with a count of 0, in the order given.
        target.SupportedCulturesStatistics.push_back({culture, 0});
    }
    return target;
}

std::vector<LocalizationTargetSettings> FakeLocalizationSettings::GetGameTargetSet()
{
    std::lock_guard lock(mutex_);
    // Counted under the lock so GetGameTargetSetCalls can tell how many reads happened; the vector
    // is returned by value.
    ++calls_;
    return targets_;
}

bool FakeLocalizationSettings::IsMemberOfEngineTargetSet(const LocalizationTargetSettings& target)
{
    std::lock_guard lock(mutex_);
    // Membership goes by name alone; the rest of the target is ignored.
    return engineNames_.count(target.Name) != 0;
}

void FakeLocalizationSettings::SetTargets(std::vector<LocalizationTargetSettings> targets)
{
    std::lock_guard lock(mutex_);
    targets_ = std::move(targets);
}

void FakeLocalizationSettings::AddTarget(LocalizationTargetSettings target)
{
    std::lock_guard lock(mutex_);
    targets_.push_back(std::move(target));
}

void FakeLocalizationSettings::SetEngineTargetNames(std::set<std::string> names)
{
    std::lock_guard lock(mutex_);
    engineNames_ = std::move(names);
}

size_t FakeLocalizationSettings::GetGameTargetSetCalls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace parlo::testing
