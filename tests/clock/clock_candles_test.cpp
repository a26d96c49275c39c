/*
 * Tests the parsing of --every durations and --day-starts times. When built with
 * VELLUMBROOK_TEST_ZONES, it also compares whole tables from the ticks program with those of
 * testing::ClockModel. Each zone test writes a tick file and feeds every tick to a model built
 * from the same ClockSettings and zone. It then runs runTicksProgram in-process with the matching
 * options and requires table.csv to equal model.table byte for byte. One test draws zones,
 * durations, day and week starts at random around clock changes; the other holds a year of
 * 20-minute ticks to weekly and monthly candles under several day starts.
 */
#include "clock/clock_candles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "clock/every.hpp"
#include "clock/zone.hpp"
#include "support/capture.hpp"
#include "support/run_binary.hpp"
#include "support/scratch_folder.hpp"
#include "ticks_app/driver.hpp"

#ifdef VELLUMBROOK_TEST_ZONES
#include "support/clock_model.hpp"
#endif

namespace vellumbrook {
namespace {

// Accepted counts divide the next unit, as 15m does (4 an hour) and 8h (3 a day); 7m and 5h do
// not, and 60s, 25h and 2d reach or pass the next unit. Leading zeros, spaces, signs, fractions
// and the capital M are refused.
TEST(EveryNamed, TakesTheDurationsThatDivideTheNextUnit) {
    for (const char* text : {"1s", "30s", "4m", "15m", "1h", "8h", "12h", "1d", "1w", "1mo"}) {
        EXPECT_TRUE(everyNamed(text)) << text;
    }
    for (const char* text :
         {"", "0m", "7m", "1.5h", "25h", "5h", "1y", "2d", "01m", "60s", "m", "1 m", "-1m", "1M"}) {
        EXPECT_FALSE(everyNamed(text)) << text;
    }
    // 17:00 is 61200 seconds after midnight; hours and minutes need two digits each and must stay
    // within 00:00 to 23:59.
    EXPECT_EQ(timeOfDayNamed("17:00"), 17 * 3600);
    for (const char* text : {"24:00", "7:00", "17:60", "17-00", "17:0", "::::0"}) {
        EXPECT_FALSE(timeOfDayNamed(text)) << text;
    }
}

#ifdef VELLUMBROOK_TEST_ZONES

// Random files of ticks on both sides of every clock change of 2023 and 2024, in zones with
// daylight saving in both hemispheres and with offsets of half and three quarters of an hour,
// through --every with random durations, day starts and week starts: always the model's table.
TEST(ClockCandlesOfRandomFiles, AreTheModelsTable) {
    const testing::InScratchFolder scratch("vellumbrook-clock-random");
    // A fixed seed, so a failing round repeats.
    std::mt19937 random(20261213);
    const char* const zones[] = {"America/New_York", "Europe/London",  "Australia/Sydney",
                                 "Asia/Kolkata",     "Asia/Kathmandu", "UTC"};
    const char* const everies[] = {"1s", "15s", "1m",  "5m", "30m", "1h",
                                   "2h", "3h",  "12h", "1d", "1w",  "1mo"};
    const char* const dayStarts[] = {"00:00", "17:00", "02:30", "01:00", "23:45"};
    for (int round = 0; round < 40; ++round) {
        ClockSettings settings;
        settings.zone = zones[random() % std::size(zones)];
        settings.every = *everyNamed(everies[random() % std::size(everies)]);
        const std::string dayStart = dayStarts[random() % std::size(dayStarts)];
        settings.dayStart = *timeOfDayNamed(dayStart);
        settings.weekStartsOnSunday = random() % 2 == 0;
        cctz::time_zone zone;
        ASSERT_TRUE(cctz::load_time_zone(settings.zone, &zone));
        // Fed every tick alongside the file, it gives the table the program must write.
        testing::ClockModel model(settings, zone);
        // HistData's times are EST all year; TrueFX's UTC.
        const bool histdata = random() % 2 == 0;
        std::string text;
        // Every clock change of the two years, and a day now and then, month ends among them.
        std::vector<std::int64_t> moments;
        // Walks the zone's transitions from the start of the first year to the end of the second,
        // storing each one's instant; moving instant onto it lets next_transition find the one
        // after. UTC has none.
        auto instant = cctz::convert(cctz::civil_second(2023, 1, 1), cctz::utc_time_zone());
        const auto last = cctz::convert(cctz::civil_second(2025, 1, 1), cctz::utc_time_zone());
        for (cctz::time_zone::civil_transition change;
             zone.next_transition(instant, &change) && instant < last;) {
            instant = zone.lookup(change.to).trans;
            moments.push_back(instant.time_since_epoch().count());
        }
        // 23:00 local on days 30, 91 and so on up to 701, counted from the first of January; cctz
        // normalises those day numbers into later months.
        for (int day = 30; day < 731; day += 61) {
            moments.push_back(cctz::convert(cctz::civil_second(2023, 1, day, 23), zone)
                                  .time_since_epoch()
                                  .count());
        }
        // Sorted so that the ticks written from them rise.
        std::sort(moments.begin(), moments.end());
        std::int64_t micros = 0;
        int price = 110000;
        for (const std::int64_t moment : moments) {
            // Each run of ticks starts two hours before its moment, but never before the last
            // tick, so times never fall.
            micros = std::max(micros, (moment - 7200) * 1000000);
            for (int tick = 0; tick < 60; ++tick) {
                // A step of 0 to 239 seconds, or 0 to 1799 one time in four, plus 0 to 999 ms; a
                // step of 0 repeats a time. The price walks by -3 to +3 units of 0.00001.
                micros += static_cast<std::int64_t>(random() % (random() % 4 == 0 ? 1800 : 240)) *
                              1000000 +
                          static_cast<std::int64_t>(random() % 1000) * 1000;
                price += static_cast<int>(random() % 7) - 3;
                // Five hours are taken off for --from=histdata; --from=truefx writes the instant
                // as it is.
                const std::int64_t written = micros - (histdata ? 5 * 3600 * 1000000LL : 0);
                const cctz::civil_second civil =
                    cctz::convert(cctz::time_point<cctz::seconds>(cctz::seconds(written / 1000000)),
                                  cctz::utc_time_zone());
                char line[96];
                // The price is printed as whole part, point and five digits, so 110003 becomes
                // 1.10003, the same value the model is given.
                std::snprintf(line, sizeof line,
                              histdata ? "%04d%02d%02d %02d%02d%02d%03d,%d.%05d,1.2,0\n"
                                       : "EUR/USD,%04d%02d%02d %02d:%02d:%02d.%03d,%d.%05d,1.2\n",
                              static_cast<int>(civil.year()), civil.month(), civil.day(),
                              civil.hour(), civil.minute(), civil.second(),
                              static_cast<int>(written / 1000 % 1000), price / 100000,
                              price % 100000);
                text += line;
                model.add(micros, price / 100000.0);
            }
        }
        std::ofstream("ticks.csv", std::ios::binary) << text;
        const int future = static_cast<int>(random() % 3);
        // A quarter of the rounds keep just 5 candles.
        const std::size_t keep = random() % 4 == 0 ? 5 : 1000000;
        std::vector<std::string> words{
            "vellumbrook-ticks",
            histdata ? "--from=histdata" : "--from=truefx",
            "--every=" + std::string(everies[0]),  // replaced below
            "--time-zone=" + settings.zone,
            "--day-starts=" + dayStart,
            settings.weekStartsOnSunday ? "--week-starts=sunday" : "--week-starts=monday",
            "--no-ema",
            "--future-rows=" + std::to_string(future),
            "--keep-candles=" + std::to_string(keep),
            "-o",
            "table.csv",
            "ticks.csv"};
        // Puts back the name whose parsed unit and count match settings.every; as that duration
        // was drawn from everies, one name matches.
        for (const char* every : everies) {
            if (everyNamed(every)->unit == settings.every.unit &&
                everyNamed(every)->count == settings.every.count) {
                words[2] = std::string("--every=") + every;
            }
        }
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        std::FILE* messages = testing::temporaryFile();
        // Even rounds pass chunks 0 and odd ones 1 to 2048, so the table must not depend on it.
        const std::uint64_t chunks = round % 2 == 0 ? 0 : 1 + random() % 2048;
        // The messages after << are evaluated only when the assertion fails, so for a passing
        // round the file is read and closed on the next statement.
        ASSERT_EQ(ticks::runTicksProgram(static_cast<int>(argv.size()), argv.data(), stdout,
                                         messages, {.chunks = chunks}),
                  0)
            << testing::readAndClose(messages);
        testing::readAndClose(messages);
        // Byte-for-byte match with the model, given the same future rows and kept candles.
        EXPECT_EQ(testing::readFile("table.csv"), model.table(future, keep))
            << "round " << round << ": " << words[2] << " " << words[3] << " " << words[4];
    }
}

// A year of FX sessions, Sunday 17:00 to Friday 17:00 in New York, a tick every 20 minutes:
// weeks and months by trading date, as the model has them, for sessions that open the next
// date (17:00) and sessions that open their own (Tokyo's 09:00, and noon itself).
TEST(ClockCandlesOfFxSessions, GroupWeeksAndMonthsByTradingDate) {
    const testing::InScratchFolder scratch("vellumbrook-clock-sessions");
    cctz::time_zone newYork;
    ASSERT_TRUE(cctz::load_time_zone("America/New_York", &newYork));
    std::string text;
    std::vector<std::int64_t> ticks;
    // Steps of 1200 seconds from 17:00 in New York for just over a year, held as instants.
    for (auto at = cctz::convert(cctz::civil_second(2023, 12, 31, 17), newYork);
         at < cctz::convert(cctz::civil_second(2025, 1, 3, 17), newYork);
         at += cctz::seconds(1200)) {
        const cctz::civil_second reading = newYork.lookup(at).cs;
        // Taking 17 hours from the local reading gives the calendar day of a day that runs from
        // 17:00 to 17:00.
        const cctz::civil_second session = reading - 17 * 3600;  // its day on a 17:00 clock
        if (cctz::get_weekday(cctz::civil_day(session)) >= cctz::weekday::friday) {
            continue;  // Friday 17:00 to Sunday 17:00: no trading
        }
        // The second format's time, written in UTC.
        const cctz::civil_second utc = cctz::convert(at, cctz::utc_time_zone());
        char line[64];
        // Prices run from 1.00000 by tick index modulo 99991, so tick 5 is 1.00005, matching what
        // the model is given below.
        std::snprintf(line, sizeof line, "EUR/USD,%04d%02d%02d %02d:%02d:%02d.000,1.%05d,1.2\n",
                      static_cast<int>(utc.year()), utc.month(), utc.day(), utc.hour(),
                      utc.minute(), utc.second(), static_cast<int>(ticks.size() % 99991));
        text += line;
        ticks.push_back(at.time_since_epoch().count());
    }
    std::ofstream("ticks.csv", std::ios::binary) << text;
    struct Run {
        const char *zone, *dayStarts, *every, *weekStarts;
    };
    // Weeks starting Monday and Sunday on a 17:00 day, months on a 17:00 and on a 12:00 day, and
    // Tokyo's 09:00 day for both.
    for (const Run run : {Run{"America/New_York", "17:00", "1w", "monday"},
                          Run{"America/New_York", "17:00", "1w", "sunday"},
                          Run{"America/New_York", "17:00", "1mo", "monday"},
                          Run{"America/New_York", "12:00", "1mo", "monday"},
                          Run{"Asia/Tokyo", "09:00", "1w", "monday"},
                          Run{"Asia/Tokyo", "09:00", "1mo", "monday"}}) {
        ClockSettings settings;
        settings.zone = run.zone;
        settings.every = *everyNamed(run.every);
        settings.dayStart = *timeOfDayNamed(run.dayStarts);
        settings.weekStartsOnSunday = std::string_view(run.weekStarts) == "sunday";
        cctz::time_zone zone;
        ASSERT_TRUE(cctz::load_time_zone(settings.zone, &zone));
        testing::ClockModel model(settings, zone);
        // Instants are in seconds; the model takes microseconds.
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            model.add(ticks[i] * 1000000, static_cast<double>(100000 + i % 99991) / 100000.0);
        }
        std::vector<std::string> words{"vellumbrook-ticks",
                                       "--from=truefx",
                                       std::string("--every=") + run.every,
                                       std::string("--time-zone=") + run.zone,
                                       std::string("--day-starts=") + run.dayStarts,
                                       std::string("--week-starts=") + run.weekStarts,
                                       "--no-ema",
                                       "-o",
                                       "table.csv",
                                       "ticks.csv"};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        std::FILE* messages = testing::temporaryFile();
        ASSERT_EQ(ticks::runTicksProgram(static_cast<int>(argv.size()), argv.data(), stdout,
                                         messages, {}),
                  0)
            << testing::readAndClose(messages);
        testing::readAndClose(messages);
        // The command sets neither --future-rows nor --keep-candles, so the program's defaults
        // must give what the model writes for 1 and 1000000.
        EXPECT_EQ(testing::readFile("table.csv"), model.table(1, 1000000))
            << run.zone << " " << run.dayStarts << " " << run.every << " " << run.weekStarts;
    }
}

#endif

}  // namespace
}  // namespace vellumbrook
