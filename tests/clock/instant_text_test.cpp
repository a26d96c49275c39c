/*
 * Tests instantNamed, which reads a piece of text as a moment in a given zone and returns
 * microseconds since the epoch, or nothing when it refuses the text. One table of cases runs
 * against America/New_York. It covers the repeated hour of November 2023 and the skipped hour of
 * March 2024, and accepts dates, ISO times with fractions, numeric offsets with a colon, "Z", and
 * "@" second counts. It also lists many malformed or out-of-range forms that must be refused. The
 * test is skipped when the build knows no zone but UTC.
 */
#include "clock/instant_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vellumbrook {
namespace {

// Microseconds per second: every expected instant is a count of seconds scaled to microseconds.
constexpr std::int64_t kMicros = 1000000;
// 2023-11-05 01:30:00 in New York: first at 05:30 UTC (-04:00), then at 06:30 UTC (-05:00).
constexpr std::int64_t kRepeatedFirst = 1699162200 * kMicros;
// This is one hour (3600 s) after kRepeatedFirst, because the clock shows 01:30 a second time once
// it falls back to -05:00.
constexpr std::int64_t kRepeatedSecond = 1699165800 * kMicros;

struct Case {
    const char* text;
    // An instant with no value means instantNamed must refuse the text.
    std::optional<std::int64_t> instant;  // in New York; nothing: refused
};

TEST(InstantNamed, TakesIsoTimesLabelsAndCountsAndRefusesTheRest) {
    const std::optional<Zone> newYork = Zone::named("America/New_York");
    if (!newYork) {
        GTEST_SKIP() << "this build knows UTC alone";
    }
    // Midnight at -04:00 is 04:00 UTC, 1699156800, which is 5400 s before kRepeatedFirst. A
    // repeated local time without an offset takes the earlier instant. A time inside the March gap
    // gives the jump itself: 2024-03-10 07:00 UTC is 1704067200 + 69 × 86400 + 7 × 3600 =
    // 1710054000.
    const Case cases[] = {
        {"2023-11-05", 1699156800 * kMicros},  // midnight, -04:00
        {"2023-11-05 01:30", kRepeatedFirst},
        {"2023-11-05T01:30:00", kRepeatedFirst},
        {"2023-11-05 01:30:00.25", kRepeatedFirst + 250000},
        {"2023-11-05 01:30:00.0000001", kRepeatedFirst + 1},  // rounded up to the microsecond
        {"2023-11-05 01:30:00-05:00", kRepeatedSecond},       // the tables' label of the second
        {"2023-11-05 01:30:00-04:00", kRepeatedFirst},
        {"2023-11-05T06:30:00Z", kRepeatedSecond},
        {"2023-11-05T11:30:00+05:00", kRepeatedSecond},
        {"@1699165800", kRepeatedSecond},
        {"@1699165800.5", kRepeatedSecond + 500000},
        {"@-1.5", -1500000},
        {"2024-03-10 02:59:59.999", 1710054000 * kMicros},  // skipped: the jump itself
        {"2024-02-29", 1709182800 * kMicros},
        {"2023-02-29", std::nullopt},
        {"2023-02-30", std::nullopt},
        {"2023-04-31", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"03/01/2023", std::nullopt},
        {"1699165800", std::nullopt},
        {"20231105", std::nullopt},
        {"2023-11-05 01:30:00 -0500", std::nullopt},
        {"2023-11-05 01:30:00-0500", std::nullopt},
        {"2023-11-05 24:00", std::nullopt},
        {"2023-11-05 01:60", std::nullopt},
        {"2023-11-05 01:30:60", std::nullopt},
        {"2023-11-05 01", std::nullopt},
        {"2023-11-05 01:30.5", std::nullopt},
        {"2023-11-05Z", std::nullopt},
        {"2023-11-05 01:30:00Zx", std::nullopt},
        {"@", std::nullopt},
        {"@1e9", std::nullopt},
        {"@253402300800", std::nullopt},  // 10000-01-01
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases) {
        // The text is streamed into a failure message so that it names the case that failed.
        EXPECT_EQ(instantNamed(c.text, *newYork), c.instant) << c.text;
    }
}

}  // namespace
}  // namespace vellumbrook
