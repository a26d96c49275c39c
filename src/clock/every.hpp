// The durations of candles by the clock (--every) and the time of a day's start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbrook {

// How long a candle cut by the clock lasts: a number of seconds, minutes or hours that divides
// the next larger unit, or one day, week or month.
struct Every {
    enum class Unit { second, minute, hour, day, week, month };
    Unit unit = Unit::minute;
    int count = 1;

    bool withinDay() const { return unit <= Unit::hour; }
    // The length of a candle within a day, in seconds.
    std::int64_t seconds() const;
    // As everyNamed() reads it: "1m", "4h", "1mo".
    std::string name() const;
};

// The duration a text names ("1m", "4h", "1mo"), or nothing.
std::optional<Every> everyNamed(std::string_view text);

// What everyNamed() takes, as the message for any other text lists it.
extern const std::string_view kEveriesAccepted;

// Where candles by the clock start and in which zone they are read.
struct ClockSettings {
    Every every;
    std::string zone = "UTC";  // an IANA name
    int dayStart = 0;          // seconds after midnight in the zone at which a day starts
    bool weekStartsOnSunday = false;

    // Whether a day opens the next date's session: it starts after noon, as an FX or a futures
    // exchange's evening session does. Weeks and months gather days by that trading date.
    bool sessionOpensTheNextDate() const { return dayStart > 12 * 3600; }
};

// The seconds after midnight of a time of day written HH:MM (00:00 to 23:59), or nothing.
std::optional<int> timeOfDayNamed(std::string_view text);

}  // namespace vellumbrook
