#pragma once

// The table of candles by the clock, written from their definitions one tick at a time with
// the zone library itself: the model that vellumbrook-ticks --every is held to.
#include <cctz/civil_time.h>
#include <cctz/time_zone.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "clock/every.hpp"

namespace vellumbrook::testing {

// The table written from the definitions, one tick at a time, with the zone library itself.
class ClockModel {
  public:
    ClockModel(const ClockSettings& settings, const cctz::time_zone& zone)
        : settings_(settings), zone_(zone) {}

    // The next tick, at `micros` since 1970 UTC, no older than those before it. A candle's
    // low is the newest of its smallest prices, its high the oldest of its largest, NaNs left
    // out; a candle of NaNs only has its newest price for both.
    void add(std::int64_t micros, double price) {
        const std::int64_t second = micros / 1000000 - (micros % 1000000 < 0 ? 1 : 0);
        const std::int64_t opens = opening(second);
        if (rows_.empty() || rows_.back().opens != opens) {
            rows_.push_back({opens, price, price, price, price, 0, !std::isnan(price)});
        }
        Row& row = rows_.back();
        row.close = price;
        ++row.ticks;
        if (std::isnan(price)) {
            if (!row.hasNumber) {
                row.high = row.low = price;
            }
            return;
        }
        if (!row.hasNumber) {
            row.high = row.low = price;
            row.hasNumber = true;
            return;
        }
        row.low = price <= row.low ? price : row.low;
        row.high = price > row.high ? price : row.high;
    }

    // The instant, in seconds since 1970 UTC, of a clock reading in the zone: the earlier
    // where the clock shows it twice, the jump where the clock passes over it.
    std::int64_t instantOf(const cctz::civil_second& civil) const {
        const auto found = zone_.lookup(civil);
        const auto instant =
            found.kind == cctz::time_zone::civil_lookup::SKIPPED ? found.trans : found.pre;
        return instant.time_since_epoch().count();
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
                appendPrice(text, price);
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
        bool hasNumber;  // a price that is no NaN
    };

    // A price as the tables write it: the shortest text that reads back as the same double,
    // NaN and infinity as glibc's printf spells them.
    static void appendPrice(std::string& text, double price) {
        if (std::isnan(price) || std::isinf(price)) {
            text += std::signbit(price) ? ",-" : ",";
            text += std::isnan(price) ? "nan" : "inf";
            return;
        }
        char digits[32];
        digits[0] = ',';
        text.append(digits, std::to_chars(digits + 1, digits + 32, price).ptr);
    }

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

    // Weeks and months gather days by trading date: a day that starts after noon is the
    // session of the date after the one it starts on.
    cctz::civil_second calendarStart(const cctz::civil_second& reading) const {
        const int toTradingDate = settings_.dayStart > 12 * 3600 ? 1 : 0;
        cctz::civil_day day = cctz::civil_day(reading - settings_.dayStart) + toTradingDate;
        if (settings_.every.unit == Every::Unit::week) {
            const cctz::weekday first =
                settings_.weekStartsOnSunday ? cctz::weekday::sunday : cctz::weekday::monday;
            while (cctz::get_weekday(day) != first) {
                --day;
            }
        } else if (settings_.every.unit == Every::Unit::month) {
            day = cctz::civil_day(cctz::civil_month(day));
        }
        return cctz::civil_second(day - toTradingDate) + settings_.dayStart;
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
        // The year in four digits, as the tables write every year from 0001 on.
        std::string text = cctz::format("%m-%d %H:%M:%S", at(opens), zone_);
        char year[8];
        std::snprintf(year, sizeof year, "%04d-", static_cast<int>(found.cs.year()));
        text.insert(0, year);
        if (zone_.lookup(found.cs).kind == cctz::time_zone::civil_lookup::REPEATED) {
            text += cctz::format("%Ez", at(opens), zone_);
        }
        return text;
    }

    ClockSettings settings_;
    cctz::time_zone zone_;
    std::vector<Row> rows_;
};

}  // namespace vellumbrook::testing
