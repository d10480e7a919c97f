#include "LocalizationTools/Commandlets/fuzz/TextFuzzBody.h"

#include "EngineLayer/Core/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace parlo::loc
{
namespace
{

// Every saved input (seeds and past findings) still passes the fuzz body's checks.
TEST(ProjectTextFuzz, RegressionsReplay)
{
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PARLO_TEXT_REGRESSIONS))
    {
        const std::optional<std::vector<uint8_t>> bytes = Files::LoadBytes(entry.path().string());
        ASSERT_TRUE(bytes.has_value()) << entry.path();
        EXPECT_EQ(FuzzProjectText(bytes->data(), bytes->size()), "") << entry.path();
        ++replayed;
    }
    EXPECT_GE(replayed, 4u);
}

} // namespace
} // namespace parlo::loc
