// The platform's calendar conversions, which give members their DOS times: local wall time to a
// moment and back, in a time zone with daylight saving, across its changes and from several threads.

#include "ZipArchive/Platform/ZipPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace parlo::zip::platform
{
namespace
{

bool SameFields(const CalendarTime& a, const CalendarTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// Runs a test in the time zone of Berlin (daylight saving from the last Sunday of March to the last
// Sunday of October).
//   POSIX: the fixture sets TZ and restores the zone it found.
//   Windows: a program cannot change its own zone; it has the system's (under Wine: the one TZ names
//   when the program starts, which the windows test preset sets). In another zone the tests skip.
class ZipPlatformTime : public ::testing::Test
{
protected:
#if defined(_WIN32)
    void SetUp() override
    {
        CalendarTime winter{};
        CalendarTime summer{};
        const bool berlin = LocalCalendar(1704067200, &winter) && LocalCalendar(1718454610, &summer) &&
                            SameFields(winter, {2024, 1, 1, 1, 0, 0}) &&
                            SameFields(summer, {2024, 6, 15, 14, 30, 10});
        if (!berlin)
        {
            GTEST_SKIP() << "the system's time zone is not Berlin's; under Wine, run with TZ=Europe/Berlin "
                            "(the windows test preset does)";
        }
    }
#else
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
        {
            saved_ = tz;
            hadZone_ = true;
        }
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (hadZone_)
        {
            ::setenv("TZ", saved_.c_str(), 1);
        }
        else
        {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string saved_;
    bool hadZone_ = false;
#endif
};

// Wall times around both of a year's changes and at the ends of the DOS range, each with the moment
// it names in Berlin.
TEST_F(ZipPlatformTime, WallTimesNameTheirMoments)
{
    struct Row
    {
        CalendarTime fields;
        int64_t moment;
    };
    const Row table[] = {
        {{1980, 1, 1, 0, 0, 0}, 315529200},       {{1999, 12, 31, 23, 59, 58}, 946681198},
        {{2000, 2, 29, 12, 0, 0}, 951822000},     {{2024, 3, 31, 1, 59, 58}, 1711846798},
        {{2024, 3, 31, 3, 0, 0}, 1711846800},     {{2024, 6, 15, 12, 30, 10}, 1718447410},
        {{2024, 10, 27, 1, 59, 58}, 1729987198},  {{2024, 10, 27, 3, 0, 0}, 1729994400},
        {{2107, 12, 31, 23, 59, 58}, 4354815598},
    };
    for (const Row& row : table)
    {
        const CalendarTime& fields = row.fields;
        int64_t moment = 0;
        ASSERT_TRUE(LocalCalendarToUnix(fields, &moment)) << fields.year;
        EXPECT_EQ(moment, row.moment) << fields.year << "-" << fields.month << "-" << fields.day << " "
                                      << fields.hour << ":" << fields.minute;
#if !defined(_WIN32)
        // The C library agrees.
        tm parts{};
        parts.tm_year = fields.year - 1900;
        parts.tm_mon = fields.month - 1;
        parts.tm_mday = fields.day;
        parts.tm_hour = fields.hour;
        parts.tm_min = fields.minute;
        parts.tm_sec = fields.second;
        parts.tm_isdst = -1;
        EXPECT_EQ(moment, static_cast<int64_t>(std::mktime(&parts))) << fields.year;
#endif
    }
}

// Every two-second step through both of a year's changes reads back to itself; in the hour that
// happens twice in autumn, to a moment with the same wall time.
TEST_F(ZipPlatformTime, EveryMomentAroundTheChangesRoundTrips)
{
    for (const int64_t change :
         {int64_t{1711846800}, int64_t{1729990800}}) // 2024-03-31, 2024-10-27 01:00 UTC
    {
        for (int64_t moment = change - 3 * 3600; moment < change + 3 * 3600; moment += 2)
        {
            CalendarTime fields{};
            ASSERT_TRUE(LocalCalendar(moment, &fields));
            int64_t back = 0;
            ASSERT_TRUE(LocalCalendarToUnix(fields, &back));
            CalendarTime again{};
            ASSERT_TRUE(LocalCalendar(back, &again));
            ASSERT_TRUE(SameFields(fields, again)) << moment;
            ASSERT_TRUE(back == moment || back == moment + 3600 || back == moment - 3600) << moment;
        }
    }
}

// Readers and writers on different threads convert times at once; the conversions share no state
// that one thread writes while another reads.
TEST_F(ZipPlatformTime, ConversionsOnSeveralThreadsAgree)
{
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (size_t t = 0; t < mismatches.size(); ++t)
    {
        threads.emplace_back(
            [t, &mismatches]
            {
                for (int64_t moment = 1700000000 + static_cast<int64_t>(t); moment < 1700000000 + 4000;
                     moment += 7)
                {
                    CalendarTime fields{};
                    int64_t back = 0;
                    if (!LocalCalendar(moment, &fields) || !LocalCalendarToUnix(fields, &back) ||
                        back != moment)
                    {
                        ++mismatches[t];
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
} // namespace parlo::zip::platform
