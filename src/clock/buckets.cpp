// Where candles by the clock start and end on a zone's clock, and their labels.
#include "clock/buckets.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vellumbrook {

namespace {

constexpr std::int64_t kDay = 86400;

// Rounds toward negative infinity for a positive `by`: floorDiv(-1, 86400) gives 0 - 1 = -1, so
// the second before 1970 falls in day -1, not day 0.
std::int64_t floorDiv(std::int64_t value, std::int64_t by) {
    return value / by - (value % by < 0 ? 1 : 0);
}

// Stays in [0, by) for a positive `by`: floorMod(-1, 86400) = -1 + 86400 = 86399, the last second
// of the day before.
std::int64_t floorMod(std::int64_t value, std::int64_t by) {
    return value - floorDiv(value, by) * by;
}

std::chrono::sys_days dayOf(std::int64_t civil) {
    return std::chrono::sys_days(std::chrono::days(floorDiv(civil, kDay)));
}

// constexpr so that labels() can fix its bounds at compile time.
constexpr std::int64_t civilOf(std::chrono::sys_days day) {
    return std::int64_t{day.time_since_epoch().count()} * kDay;
}

}  // namespace

Buckets::Buckets(const ClockSettings& settings, Zone zone)
    : settings_(settings), zone_(std::move(zone)) {}

Bucket Buckets::holding(std::int64_t second) const {
    return settings_.every.withinDay() ? withinDay(second) : ofDays(second);
}

Bucket Buckets::withinDay(std::int64_t second) const {
    const Zone::Reading reading = zone_.at(second);
    // How far the reading lies past the last step boundary, the steps counted from dayStart: with
    // hourly steps, dayStart 0 and a reading of 10:25:00, intoStep is 1500.
    const std::int64_t intoStep =
        floorMod(reading.civil - settings_.dayStart, settings_.every.seconds());
    const Zone::Period period = zone_.periodAround(second);
    // Subtracting from the instant rather than the reading keeps the step on the tick's own
    // offset.
    const std::int64_t stepStart = second - intoStep;
    // Clipping to the period of one offset cuts a step where the clock jumps, which keeps the
    // repeated hour's candles apart.
    return {std::max(stepStart, period.from),
            std::min(stepStart + settings_.every.seconds(), period.to)};
}

std::int64_t Buckets::calendarStart(std::int64_t civil) const {
    using namespace std::chrono;
    const days toTradingDate{settings_.sessionOpensTheNextDate() ? 1 : 0};
    // Shifting by dayStart and adding a day when the session opens the next date turns the reading
    // into its trading date.
    sys_days date = dayOf(civil - settings_.dayStart) + toTradingDate;
    if (settings_.every.unit == Every::Unit::week) {
        const weekday first = settings_.weekStartsOnSunday ? Sunday : Monday;
        // Weekday difference is in [0, 6]: a Wednesday with Monday first steps back 2 days.
        date -= weekday(date) - first;
    } else if (settings_.every.unit == Every::Unit::month) {
        const year_month_day ymd(date);
        date = sys_days(ymd.year() / ymd.month() / 1);
    }
    // Undoes both shifts, giving the civil start of the week's or month's first session.
    return civilOf(date - toTradingDate) + settings_.dayStart;
}

std::int64_t Buckets::calendarAfter(std::int64_t civilStart) const {
    using namespace std::chrono;
    switch (settings_.every.unit) {
        case Every::Unit::week:
            return civilStart + 7 * kDay;
        case Every::Unit::month: {
            const days toTradingDate{settings_.sessionOpensTheNextDate() ? 1 : 0};
            const year_month_day date(dayOf(civilStart - settings_.dayStart) + toTradingDate);
            // Works on the trading date as calendarStart does, then steps to the first of the next
            // month.
            return civilOf(sys_days(date.year() / date.month() / 1 + months(1)) - toTradingDate) +
                   settings_.dayStart;
        }
        default:
            return civilStart + kDay;
    }
}

Bucket Buckets::ofDays(std::int64_t second) const {
    std::int64_t civil = calendarStart(zone_.at(second).civil);
    Bucket bucket{zone_.instantOf(civil), zone_.instantOf(calendarAfter(civil))};
    // The reading the tick shows may name a day whose start, as an instant, is on the other
    // side of it where the clock jumps: the instants decide.
    while (second < bucket.start) {
        // One second before this bucket's civil start reads as a time in the previous bucket, so
        // calendarStart finds that bucket's start.
        civil = calendarStart(civil - 1);
        bucket = {zone_.instantOf(civil), bucket.start};
    }
    while (second >= bucket.end) {
        civil = calendarAfter(civil);
        bucket = {bucket.end, zone_.instantOf(calendarAfter(civil))};
    }
    return bucket;
}

bool Buckets::labels(std::int64_t start) const {
    using namespace std::chrono;
    // No zone is a day or more from UTC, so that starts two days inside the years are
    // labelled in all of them.
    constexpr std::int64_t kSafeFrom = civilOf(sys_days(year(1) / January / 3));
    constexpr std::int64_t kSafeTo = civilOf(sys_days(year(9999) / December / 30));
    // Fast path: inside these bounds no zone offset can move the date out of the years 0001 to
    // 9999.
    if (start >= kSafeFrom && start < kSafeTo) {
        return true;
    }
    const int yearOfStart = static_cast<int>(year_month_day(dayOf(zone_.at(start).civil)).year());
    return yearOfStart >= 1 && yearOfStart <= 9999;
}

std::string Buckets::label(std::int64_t start) const {
    using namespace std::chrono;
    const Zone::Reading reading = zone_.at(start);
    const year_month_day date(dayOf(reading.civil));
    // Time of day in [0, 86400) even for readings before 1970.
    const std::int64_t time = floorMod(reading.civil, kDay);
    char text[40];
    int size = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d",
                             static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                             static_cast<unsigned>(date.day()), static_cast<int>(time / 3600),
                             static_cast<int>(time / 60 % 60), static_cast<int>(time % 60));
    if (zone_.repeats(reading.civil)) {
        // Offset in seconds made minutes: -14400 gives 240, written as -04:00.
        const int offset = std::abs(reading.offset) / 60;
        size +=
            std::snprintf(text + size, sizeof text - static_cast<std::size_t>(size), "%c%02d:%02d",
                          reading.offset < 0 ? '-' : '+', offset / 60, offset % 60);
    }
    return std::string(text, static_cast<std::size_t>(size));
}

}  // namespace vellumbrook
