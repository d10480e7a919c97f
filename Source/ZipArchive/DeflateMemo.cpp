#include "ZipArchive/DeflateMemo.h"

#include <cstring>

namespace parlo::zip
{

DeflateMemo& DeflateMemo::Shared()
{
    static DeflateMemo memo;
    return memo;
}

DeflateMemo::Use::Use(DeflateMemo& memo) : memo_(memo)
{
    std::lock_guard<std::mutex> lock(memo_.mutex_);
    ++memo_.users_;
}

DeflateMemo::Use::~Use()
{
    std::shared_ptr<const Entry> dropped; // released after the lock, outside other users' way
    std::lock_guard<std::mutex> lock(memo_.mutex_);
    if (--memo_.users_ == 0)
    {
        dropped = std::move(memo_.entry_);
    }
}

std::shared_ptr<const DeflateMemo::Entry> DeflateMemo::Find(const uint8_t* plain, size_t size) const
{
    std::shared_ptr<const Entry> entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entry = entry_;
    }
    // Compared outside the lock: the entry is never changed once stored.
    if (entry == nullptr || entry->plain.size() != size ||
        (size != 0 && std::memcmp(entry->plain.data(), plain, size) != 0))
    {
        return nullptr;
    }
    return entry;
}

void DeflateMemo::Store(std::vector<uint8_t> plain, std::vector<uint8_t> compressed)
{
    if (plain.size() > kMaxPlainSize)
    {
        return;
    }
    auto entry = std::make_shared<const Entry>(Entry{std::move(plain), std::move(compressed)});
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_ != 0)
    {
        entry_.swap(entry); // the old entry goes when `entry` does, after the lock
    }
}

} // namespace parlo::zip
