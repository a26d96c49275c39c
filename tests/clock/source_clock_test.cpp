#include "clock/source_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vellumbrook {
namespace {

constexpr std::int64_t kMicros = 1000000;

// Athens' clock went from +02:00 to +03:00 at 2024-03-31 03:00 (01:00 UTC), and back at
// 2024-10-27 04:00 (01:00 UTC).
constexpr std::int64_t kSpringCivil = 1711854000;  // 2024-03-31 03:00:00 on the clock
constexpr std::int64_t kFallCivil = 1729998000;    // 2024-10-27 03:00:00 on the clock

// Every second of the days around each change, read in order by one clock (so that what it
// learnt of the last reading is used for the next), gives what the zone says of each alone.
TEST(SourceClock, ReadsInOrderAsTheZoneReadsEachTime) {
    const std::optional<Zone> athens = Zone::named("Europe/Athens");
    if (!athens) {
        GTEST_SKIP() << "this build knows UTC alone";
    }
    SourceClock clock(0, athens);
    for (const std::int64_t change : {kSpringCivil, kFallCivil}) {
        for (std::int64_t civil = change - 3 * 86400; civil < change + 3 * 86400; civil += 997) {
            const std::int64_t key = civil * kMicros + 123456;
            ASSERT_EQ(clock.utc(key), athens->instantOfMicros(key)) << civil;
        }
    }
}

TEST(SourceClock, TakesTheEarlierOfARepeatedTimeAndTheJumpOfAMissingOne) {
    const std::optional<Zone> athens = Zone::named("Europe/Athens");
    if (!athens) {
        GTEST_SKIP() << "this build knows UTC alone";
    }
    SourceClock clock(0, athens);
    // 03:30 twice in October: first at 00:30 UTC (+03:00).
    EXPECT_EQ(clock.utc((kFallCivil + 1800) * kMicros), (kFallCivil + 1800 - 3 * 3600) * kMicros);
    // 03:30 never in March: the jump, 01:00 UTC, and so is 03:59:59.999, which must not come
    // after the 04:00:00.000 that follows it.
    EXPECT_EQ(clock.utc((kSpringCivil + 1800) * kMicros), (kSpringCivil - 2 * 3600) * kMicros);
    EXPECT_EQ(clock.utc((kSpringCivil + 3600) * kMicros - 1000),
              (kSpringCivil - 2 * 3600) * kMicros);
    EXPECT_EQ(clock.utc((kSpringCivil + 3600) * kMicros), (kSpringCivil - 2 * 3600) * kMicros);
}

TEST(SourceClock, AFixedOffsetIsTheLayoutsOwn) {
    SourceClock est(-5 * 3600);
    EXPECT_EQ(est.utc(0), 5 * 3600 * kMicros);
    EXPECT_EQ(est.utc(-kMicros), 5 * 3600 * kMicros - kMicros);
}

}  // namespace
}  // namespace vellumbrook
