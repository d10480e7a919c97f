#pragma once

// The last deflated member's plain bytes and compressed output, shared by every writer of the process.
//
// It exists because a caller that writes the same files into two archives (an encrypted one and a
// plain one, say) would otherwise compress every file twice: when a writer's member has exactly the
// bytes of the member deflated last, by this writer or another, the writer sends the remembered output
// instead of deflating again. Level-8 raw Deflate of the same bytes always gives the same output, so
// the archives are the same with or without the memo.
//
// It holds one member of at most kMaxPlainSize bytes, and only while a writer is alive: when the last
// registered user ends, the entry is dropped, so nothing stays held after the archives are written.
// Every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace parlo::zip
{

class DeflateMemo
{
public:
    // Members larger than this are streamed through the deflater and never remembered.
    static constexpr size_t kMaxPlainSize = 16 * 1024 * 1024;

    struct Entry
    {
        std::vector<uint8_t> plain;
        std::vector<uint8_t> compressed;
    };

    // The memo that the writers of the process share.
    static DeflateMemo& Shared();

    DeflateMemo() = default;
    DeflateMemo(const DeflateMemo&) = delete;
    DeflateMemo& operator=(const DeflateMemo&) = delete;

    // Registers a user (a writer) for its lifetime; the entry is dropped when the last one ends.
    class Use
    {
    public:
        explicit Use(DeflateMemo& memo);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        DeflateMemo& memo_;
    };

    // The entry whose plain bytes equal `plain` byte for byte, or null. The entry stays valid for as
    // long as the caller holds it, even when a later Store replaces it.
    std::shared_ptr<const Entry> Find(const uint8_t* plain, size_t size) const;

    // Remembers `compressed` as the Deflate output of `plain`, replacing the entry held before.
    // Ignored for a member larger than kMaxPlainSize and while no user is registered.
    void Store(std::vector<uint8_t> plain, std::vector<uint8_t> compressed);

private:
    mutable std::mutex mutex_;
    unsigned users_ = 0;
    std::shared_ptr<const Entry> entry_;
};

} // namespace parlo::zip
