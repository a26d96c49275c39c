/*
 * Checks TimeReader against the ISO text isoTime writes, with an empty expected string meaning the
 * text must not read. A table reads one text per case with a fresh reader, in a named format or
 * the epoch preset. A seeded run then feeds one long-lived reader a series of generated times and
 * compares each result, and each quick keyInLastMinute key, with what a fresh reader gives for the
 * same text.
 */
#include "vendor/time_reading.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace vellumbrook::ticks {
namespace {

struct TimeCase {
    const char* format;  // as --time-format takes it, or "binance" for that preset's epoch
    const char* text;
    const char* iso;  // what --iso-time writes; empty: not a time
};

class TimeReading : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeReading, ReadsOnlyTimesThatExist) {
    const TimeCase& c = GetParam();
    // The preset is built directly as an epoch kind with an empty pattern rather than looked up by
    // name.
    const TimeFormat format =
        std::string(c.format) == "binance"
            ? TimeFormat{TimeFormat::Kind::epochMillisecondsOrMicroseconds, ""}
            : timeFormatNamed(c.format);
    const std::optional<TickTime> time = TimeReader(format).read(c.text);
    IsoText text{};
    EXPECT_EQ(time ? std::string(isoTime(*time, text)) : std::string(), c.iso)
        << c.format << " '" << c.text << "'";
}

// Worked cases: 1704153600 read as milliseconds is about 19.7 days, giving 1970-01-20; the largest
// second accepted is 253402300799, the last of year 9999, and one more is refused; second 60
// passes at 23:59 but not at 23:58; GMT+0200 moves 02:30 back to 00:30.
INSTANTIATE_TEST_SUITE_P(
    Times, TimeReading,
    ::testing::Values(TimeCase{"epoch-s", "1704153600", "2024-01-02 00:00:00.000"},
                      TimeCase{"epoch-ms", "1704153600123", "2024-01-02 00:00:00.123"},
                      TimeCase{"epoch", "1704153600123", "2024-01-02 00:00:00.123"},
                      TimeCase{"epoch-us", "1704153600123456", "2024-01-02 00:00:00.123"},
                      // A count is never read in a unit other than the one named.
                      TimeCase{"epoch-ms", "1704153600123456", ""},
                      TimeCase{"epoch-ms", "1704153600", "1970-01-20 17:22:33.600"},
                      TimeCase{"binance", "1704153600123", "2024-01-02 00:00:00.123"},
                      TimeCase{"binance", "1704153600123456", "2024-01-02 00:00:00.123"},
                      TimeCase{"binance", "1704153600", ""},
                      TimeCase{"epoch-s", "253402300799", "9999-12-31 23:59:59.000"},
                      TimeCase{"epoch-s", "253402300800", ""},
                      TimeCase{"epoch-ms", "253402300800000", ""}, TimeCase{"epoch-s", "-1", ""},
                      TimeCase{"epoch-s", "", ""},
                      TimeCase{"YYYY-MM-DD hh:mm:ss", "2024-02-29 23:59:60",
                               "2024-02-29 23:59:60.000"},
                      TimeCase{"YYYY-MM-DD hh:mm:ss", "2024-02-29 23:58:60", ""},
                      TimeCase{"YYYY-MM-DD hh:mm:ss", "2023-02-29 00:00:00", ""},
                      TimeCase{"YYYY-MM-DD hh:mm:ss", "2024-04-31 00:00:00", ""},
                      TimeCase{"YYYY-MM-DD hh:mm:ss", "2024-00-01 00:00:00", ""},
                      TimeCase{"YYYY-MM-DD hh:mm:ss", "2024-01-00 00:00:00", ""},
                      TimeCase{"YYYY-MM-DD hh:mm:ss", "0000-01-01 00:00:00", ""},
                      TimeCase{"YYYY-MM-DD hh:mm:ss", "2024-01-01 24:00:00", ""},
                      TimeCase{"YY-MM-DD hh:mm", "24-03-01 12:30", "2024-03-01 12:30:00.000"},
                      // Text after the pattern: only Dukascopy's zone, applied.
                      TimeCase{"DD.MM.YYYY hh:mm:ss.fff", "27.10.2024 02:30:00.000 GMT+0200",
                               "2024-10-27 00:30:00.000"},
                      TimeCase{"DD.MM.YYYY hh:mm:ss.fff", "27.10.2024 02:30:00.000 GMT+0100",
                               "2024-10-27 01:30:00.000"},
                      TimeCase{"DD.MM.YYYY hh:mm:ss.fff", "27.10.2024 02:30:00.000 CET", ""},
                      TimeCase{"YYYY-MM-DD", "2024-01-02 23:00", ""}));

// One reader over a file's run of times, as a thread reads them, remembers the last date and
// minute: each text reads as with a fresh reader, and a text in the last minute takes the
// quick way (keyInLastMinute) to the same key. The times step over minutes, days, months, a
// leap second, and are now and then damaged in one character.
TEST(TimeReading, OneReaderOverARunOfTimesReadsEachAsAFreshOne) {
    // A fixed seed makes every run produce the same texts.
    std::mt19937 random(5);
    for (const char* pattern : {"YYYYMMDD hh:mm:ss.fff", "DD.MM.YYYY hh:mm:ss.fff",
                                "YYYY-MM-DD hh:mm:ss", "YYYYMMDDhhmmss"}) {
        const TimeFormat format = timeFormatNamed(pattern);
        TimeReader one(format);
        int quick = 0;
        // Starting a minute before a year's end makes the early steps cross the minute, day, month
        // and year.
        std::int64_t millis = std::int64_t{1483228740} * 1000;  // 2016-12-31 23:59:00
        for (int line = 0; line < 4000; ++line) {
            // About one step in three jumps up to 90000000 ms, 25 hours, so dates change; the rest
            // add under 3 s, so many lines stay in one minute.
            millis += static_cast<std::int64_t>(random() % 3 == 0 ? random() % 90000000
                                                                  : random() % 3000);
            const std::int64_t seconds = millis / 1000;
            const auto days = std::chrono::sys_days{std::chrono::days{seconds / 86400}};
            const std::chrono::year_month_day date{days};
            char digits[64];
            // digits gets 17 characters laid out as letters below: year at 0, month at 4, day at
            // 6, hour at 8, minute at 10, second at 12, milliseconds at 14.
            std::snprintf(digits, sizeof digits, "%04d%02u%02u%02d%02d%02d%03d",
                          static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                          static_cast<unsigned>(date.day()), static_cast<int>(seconds / 3600 % 24),
                          static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                          static_cast<int>(millis % 1000));
            // The pattern's letters, each run of them given its field's digits.
            std::string text(pattern);
            const std::string letters = "YYYYMMDDhhmmssfff";
            // used counts how many letters of each run are filled, indexed by the run's first
            // offset in letters.
            std::size_t used[17] = {};
            for (char& c : text) {
                const std::size_t first = letters.find(c);
                if (first != std::string::npos) {
                    // For "YYYY", first is 0 and the run is 4 long, so the four Ys take digits 0
                    // to 3; characters not in letters, such as separators, stay as they are.
                    c = digits[first + used[first]++ % (letters.find_last_of(c) - first + 1)];
                }
            }
            if (random() % 50 == 0) {
                text[random() % text.size()] = "9x:6"[random() % 4];  // damaged, or a second 60
            }
            const std::optional<TickTime> fresh = TimeReader(format).read(text);
            // keyInLastMinute takes a raw pointer, so the text is followed by 16 NUL bytes.
            std::string padded = text + std::string(16, '\0');
            std::int64_t key = 0;
            // The quick check runs before one.read, so it sees the minute left by the previous
            // line; when it answers, the text must also read freshly to the same key.
            if (text.size() == one.patternSize() && one.keyInLastMinute(padded.data(), key)) {
                ++quick;
                ASSERT_TRUE(fresh.has_value()) << text;
                EXPECT_EQ(key, fresh->key) << text;
            }
            // The long-lived reader must match the fresh one on success, key and ISO text, damaged
            // texts included.
            const std::optional<TickTime> read = one.read(text);
            ASSERT_EQ(read.has_value(), fresh.has_value()) << pattern << " '" << text << "'";
            if (read) {
                IsoText a{};
                IsoText b{};
                EXPECT_EQ(read->key, fresh->key) << text;
                EXPECT_EQ(isoTime(*read, a), isoTime(*fresh, b)) << text;
            }
        }
        // Formats read by minute must take the quick way on more than a quarter of the 4000 lines.
        EXPECT_TRUE(quick > 1000 || !one.readsByMinute()) << pattern << ": " << quick;
    }
}

}  // namespace
}  // namespace vellumbrook::ticks
