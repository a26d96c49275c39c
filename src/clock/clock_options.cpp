// The clock options both programs take, read and refused in the same words.
#include "clock/clock_options.hpp"

#include <algorithm>

#include "clock/nearest_name.hpp"
#include "clock/zone.hpp"
#include "output/quoted.hpp"

namespace vellumbrook {

// Refusals run from the most telling to the least: 'localtime' first, then a damaged zone file,
// checked before Zone::named loads it, then an unknown name with the nearest known one appended.
// `clock` is written only when every check passes, and `option` lets another option share these
// words.
std::optional<std::string> readTimeZone(const std::string& value, ClockSettings& clock,
                                        std::string_view option) {
    if (value == "localtime") {
        return std::string(option) +
               " cannot be 'localtime', which is whatever zone the reading machine is set to "
               "(name the zone, such as Europe/London)";
    }
    if (std::optional<std::string> damage = Zone::damage(value)) {
        return damage;
    }
    if (!Zone::named(value)) {
        return "no time zone called " + output::quoted(value) + nearestZone(value) +
               " (IANA names, such as Europe/London)";
    }
    clock.zone = value;
    return std::nullopt;
}

// The value goes through timeOfDayNamed, so "17:30" stores 63000. On refusal `clock` keeps its old
// start.
std::optional<std::string> readDayStarts(const std::string& value, ClockSettings& clock) {
    const std::optional<int> start = timeOfDayNamed(value);
    if (!start) {
        return "--day-starts cannot be " + output::quoted(value) + " (HH:MM, 00:00 to 23:59)";
    }
    clock.dayStart = *start;
    return std::nullopt;
}

std::optional<std::string> readWeekStarts(const std::string& value, ClockSettings& clock) {
    // Only ASCII capitals are lowered, by adding 32, so "Sunday" and "SUNDAY" both read as sunday.
    // On refusal `clock` keeps its setting.
    std::string day = value;
    std::transform(day.begin(), day.end(), day.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (day != "monday" && day != "sunday") {
        return "--week-starts cannot be " + output::quoted(value) + " (monday or sunday)";
    }
    clock.weekStartsOnSunday = day == "sunday";
    return std::nullopt;
}

}  // namespace vellumbrook
