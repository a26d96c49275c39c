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
#include <cctz/time_zone.h>
#endif

namespace vellumbrook {
namespace {

TEST(EveryNamed, TakesTheDurationsThatDivideTheNextUnit) {
    for (const char* text : {"1s", "30s", "4m", "15m", "1h", "8h", "12h", "1d", "1w", "1mo"}) {
        EXPECT_TRUE(everyNamed(text)) << text;
    }
    for (const char* text :
         {"", "0m", "7m", "1.5h", "25h", "5h", "1y", "2d", "01m", "60s", "m", "1 m", "-1m", "1M"}) {
        EXPECT_FALSE(everyNamed(text)) << text;
    }
    EXPECT_EQ(timeOfDayNamed("17:00"), 17 * 3600);
    for (const char* text : {"24:00", "7:00", "17:60", "17-00", "17:0", "::::0"}) {
        EXPECT_FALSE(timeOfDayNamed(text)) << text;
    }
}

#ifdef VELLUMBROOK_TEST_ZONES

// The table written from the definitions, one tick at a time, with the zone library itself.
class Model {
  public:
    Model(const ClockSettings& settings, const cctz::time_zone& zone)
        : settings_(settings), zone_(zone) {}

    void add(std::int64_t micros, double price) {
        const std::int64_t second = micros / 1000000 - (micros % 1000000 < 0 ? 1 : 0);
        const std::int64_t opens = opening(second);
        if (rows_.empty() || rows_.back().opens != opens) {
            rows_.push_back({opens, price, price, price, price, 0});
        }
        Row& row = rows_.back();
        row.high = std::max(row.high, price);
        row.low = std::min(row.low, price);
        row.close = price;
        ++row.ticks;
    }

    // Newest first, with `future` placeholders in front and `keep` candles at most.
    std::string table(int future, std::size_t keep) const {
        std::string text = "Date,Open,High,Low,Close,Ticks\n";
        for (int row = future; row >= 1; --row) {
            char label[32];
            std::snprintf(label, sizeof label, "+%05d,0,0,0,0,0\n", row);
            text.append(label);
        }
        for (std::size_t i = 0; i < std::min(keep, rows_.size()); ++i) {
            const Row& row = rows_[rows_.size() - 1 - i];
            text += label(row.opens);
            for (const double price : {row.open, row.high, row.low, row.close}) {
                char digits[32];
                digits[0] = ',';
                text.append(digits, std::to_chars(digits + 1, digits + 32, price).ptr);
            }
            text.append(",").append(std::to_string(row.ticks)).append("\n");
        }
        return text;
    }

  private:
    struct Row {
        std::int64_t opens;
        double open, high, low, close;
        std::int64_t ticks;
    };

    static cctz::time_point<cctz::seconds> at(std::int64_t second) {
        return cctz::time_point<cctz::seconds>(cctz::seconds(second));
    }
    cctz::civil_second civilAt(std::int64_t second) const { return zone_.lookup(at(second)).cs; }
    int offsetAt(std::int64_t second) const { return zone_.lookup(at(second)).offset; }

    // Within a day: the step of the clock reading, and the offset.
    std::pair<cctz::civil_second, int> step(std::int64_t second) const {
        const cctz::civil_second reading = civilAt(second);
        const cctz::civil_second dayStart =
            cctz::civil_second(cctz::civil_day(reading - settings_.dayStart)) + settings_.dayStart;
        return {reading - (reading - dayStart) % settings_.every.seconds(), offsetAt(second)};
    }

    // The instant a civil time names: the earlier where repeated, the jump where skipped.
    std::int64_t instantOf(const cctz::civil_second& civil) const {
        const auto found = zone_.lookup(civil);
        const auto instant =
            found.kind == cctz::time_zone::civil_lookup::SKIPPED ? found.trans : found.pre;
        return instant.time_since_epoch().count();
    }

    cctz::civil_second calendarStart(const cctz::civil_second& reading) const {
        cctz::civil_day day(reading - settings_.dayStart);
        if (settings_.every.unit == Every::Unit::week) {
            const cctz::weekday first =
                settings_.weekStartsOnSunday ? cctz::weekday::sunday : cctz::weekday::monday;
            while (cctz::get_weekday(day) != first) {
                --day;
            }
        } else if (settings_.every.unit == Every::Unit::month) {
            day = cctz::civil_day(cctz::civil_month(day));
        }
        return cctz::civil_second(day) + settings_.dayStart;
    }

    // The instant at which the candle holding `second` opens.
    std::int64_t opening(std::int64_t second) const {
        if (settings_.every.withinDay()) {
            // The earliest instant of the same step and offset, searched for.
            const auto [start, offset] = step(second);
            std::int64_t low = second - settings_.every.seconds();
            std::int64_t high = second;  // of the step
            while (high - low > 1) {
                const std::int64_t middle = low + (high - low) / 2;
                (step(middle) == std::pair{start, offset} ? high : low) = middle;
            }
            return high;
        }
        // Of the starts from the one before the reading's, the last at or before the instant.
        cctz::civil_second start = calendarStart(calendarStart(civilAt(second)) - 1);
        for (;;) {
            cctz::civil_second next = start;
            do {
                next += 86400;
            } while (calendarStart(next) == start);
            next = calendarStart(next);
            if (instantOf(next) > second) {
                return instantOf(start);
            }
            start = next;
        }
    }

    std::string label(std::int64_t opens) const {
        const auto found = zone_.lookup(at(opens));
        std::string text = cctz::format("%Y-%m-%d %H:%M:%S", at(opens), zone_);
        if (zone_.lookup(found.cs).kind == cctz::time_zone::civil_lookup::REPEATED) {
            text += cctz::format("%Ez", at(opens), zone_);
        }
        return text;
    }

    ClockSettings settings_;
    cctz::time_zone zone_;
    std::vector<Row> rows_;
};

// Random files of ticks on both sides of every clock change of 2023 and 2024, in zones with
// daylight saving in both hemispheres and with offsets of half and three quarters of an hour,
// through --every with random durations, day starts and week starts: always the model's table.
TEST(ClockCandlesOfRandomFiles, AreTheModelsTable) {
    const testing::InScratchFolder scratch("vellumbrook-clock-random");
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
        Model model(settings, zone);
        // HistData's times are EST all year; TrueFX's UTC.
        const bool histdata = random() % 2 == 0;
        std::string text;
        // Every clock change of the two years, and a day now and then, month ends among them.
        std::vector<std::int64_t> moments;
        auto instant = cctz::convert(cctz::civil_second(2023, 1, 1), cctz::utc_time_zone());
        const auto last = cctz::convert(cctz::civil_second(2025, 1, 1), cctz::utc_time_zone());
        for (cctz::time_zone::civil_transition change;
             zone.next_transition(instant, &change) && instant < last;) {
            instant = zone.lookup(change.to).trans;
            moments.push_back(instant.time_since_epoch().count());
        }
        for (int day = 30; day < 731; day += 61) {
            moments.push_back(cctz::convert(cctz::civil_second(2023, 1, day, 23), zone)
                                  .time_since_epoch()
                                  .count());
        }
        std::sort(moments.begin(), moments.end());
        std::int64_t micros = 0;
        int price = 110000;
        for (const std::int64_t moment : moments) {
            micros = std::max(micros, (moment - 7200) * 1000000);
            for (int tick = 0; tick < 60; ++tick) {
                micros += static_cast<std::int64_t>(random() % (random() % 4 == 0 ? 1800 : 240)) *
                              1000000 +
                          static_cast<std::int64_t>(random() % 1000) * 1000;
                price += static_cast<int>(random() % 7) - 3;
                const std::int64_t written = micros - (histdata ? 5 * 3600 * 1000000LL : 0);
                const cctz::civil_second civil =
                    cctz::convert(cctz::time_point<cctz::seconds>(cctz::seconds(written / 1000000)),
                                  cctz::utc_time_zone());
                char line[96];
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
        std::FILE* messages = std::tmpfile();
        const std::uint64_t chunks = round % 2 == 0 ? 0 : 1 + random() % 2048;
        ASSERT_EQ(ticks::runTicksProgram(static_cast<int>(argv.size()), argv.data(), stdout,
                                         messages, {.chunks = chunks}),
                  0)
            << testing::readAndClose(messages);
        testing::readAndClose(messages);
        EXPECT_EQ(testing::readFile("table.csv"), model.table(future, keep))
            << "round " << round << ": " << words[2] << " " << words[3] << " " << words[4];
    }
}

#endif

}  // namespace
}  // namespace vellumbrook
