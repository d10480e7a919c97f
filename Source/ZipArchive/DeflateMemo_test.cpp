// The memo of the last deflated member on its own: what it finds, what it keeps and when it lets go.

#include "ZipArchive/DeflateMemo.h"

#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace parlo::zip
{
namespace
{

using testing::Bytes;

// Storing twice keeps only the second entry. A lookup misses on any change of case, length or
// content, including empty input.
TEST(DeflateMemo, FindsOnlyTheExactPlainBytesOfTheLastStore)
{
    DeflateMemo memo;
    DeflateMemo::Use use(memo);
    memo.Store(Bytes("first member"), Bytes("first output"));
    memo.Store(Bytes("plain member"), Bytes("compressed"));

    const std::vector<uint8_t> same = Bytes("plain member");
    const auto found = memo.Find(same.data(), same.size());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->compressed, Bytes("compressed"));

    // Each string differs from the stored bytes in one way: the replaced entry, one changed
    // letter, one byte dropped or added, or nothing at all.
    for (const char* other :
         {"first member", "plain membeR", "Plain member", "plain membe", "plain member!", ""})
    {
        const std::vector<uint8_t> bytes = Bytes(other);
        EXPECT_EQ(memo.Find(bytes.data(), bytes.size()), nullptr) << '"' << other << '"';
    }
}

TEST(DeflateMemo, EntryFoundStaysValidWhenReplaced)
{
    DeflateMemo memo;
    DeflateMemo::Use use(memo);
    memo.Store(Bytes("a"), Bytes("A"));
    const std::vector<uint8_t> a = Bytes("a");
    const auto found = memo.Find(a.data(), a.size());
    ASSERT_NE(found, nullptr);
    // `found` keeps its entry alive across the replacing Store, while new lookups for the old
    // bytes miss.
    memo.Store(Bytes("b"), Bytes("B"));
    EXPECT_EQ(found->compressed, Bytes("A"));
    EXPECT_EQ(memo.Find(a.data(), a.size()), nullptr);
}

TEST(DeflateMemo, KeepsNothingWithoutUsersAndDropsTheEntryWhenTheLastUserEnds)
{
    DeflateMemo memo;
    const std::vector<uint8_t> plain = Bytes("plain");
    // A Store with no registered Use is ignored.
    memo.Store(plain, Bytes("P"));
    EXPECT_EQ(memo.Find(plain.data(), plain.size()), nullptr) << "stored with no user";

    std::optional<DeflateMemo::Use> first(std::in_place, memo);
    {
        DeflateMemo::Use second(memo);
        // This is stored while two users exist; the inner one ending leaves one user, so the entry
        // stays.
        memo.Store(plain, Bytes("P"));
    }
    EXPECT_NE(memo.Find(plain.data(), plain.size()), nullptr) << "one user is still registered";
    // Dropping the last user clears the entry.
    first.reset();
    EXPECT_EQ(memo.Find(plain.data(), plain.size()), nullptr);

    // Registering again does not bring back the dropped entry.
    DeflateMemo::Use again(memo);
    EXPECT_EQ(memo.Find(plain.data(), plain.size()), nullptr) << "a new user starts empty";
}

TEST(DeflateMemo, RefusesMembersLargerThanItsBound)
{
    DeflateMemo memo;
    DeflateMemo::Use use(memo);
    // Exactly kMaxPlainSize bytes is accepted; one byte more is ignored and leaves the earlier
    // entry in place.
    const std::vector<uint8_t> largest(DeflateMemo::kMaxPlainSize, 'x');
    memo.Store(largest, Bytes("L"));
    EXPECT_NE(memo.Find(largest.data(), largest.size()), nullptr);

    const std::vector<uint8_t> tooLarge(DeflateMemo::kMaxPlainSize + 1, 'x');
    memo.Store(tooLarge, Bytes("T"));
    EXPECT_EQ(memo.Find(tooLarge.data(), tooLarge.size()), nullptr);
    EXPECT_NE(memo.Find(largest.data(), largest.size()), nullptr) << "the entry before stays";
}

} // namespace
} // namespace parlo::zip
