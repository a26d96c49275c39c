// Times as the tools write them, read as clock readings.
#include "clock/civil_time.hpp"

#include <array>
#include <chrono>
#include <string>

namespace vellumbrook {

std::optional<std::int64_t> civilTimeOf(std::string_view date) {
    // A table by the clock adds the offset from UTC ("-04:00") to a reading that the clock
    // shows twice: the reading is the time, as the other rows' are.
    if (date.size() > 19 && (date[date.size() - 6] == '+' || date[date.size() - 6] == '-') &&
        date[date.size() - 3] == ':') {
        date.remove_suffix(6);
    }
    std::array<std::string_view, 8> runs;
    std::size_t count = 0;
    for (std::size_t at = 0; at < date.size();) {
        const std::size_t digits = digitsFrom(date, at);
        if (digits > 0) {
            if (count == runs.size()) {
                return std::nullopt;
            }
            runs[count++] = date.substr(at, digits);
            at += digits;
        } else if (std::string_view(" .-:/TZ").find(date[at]) != std::string_view::npos) {
            ++at;
        } else {
            return std::nullopt;
        }
    }
    const auto value = [](std::string_view digits) {
        std::int64_t number = 0;
        for (const char digit : digits) {
            number = number * 10 + (digit - '0');
        }
        return number;
    };
    if (count == 1) {
        const std::size_t size = runs[0].size();
        const std::int64_t scale = size == 10 ? 1000000 : size == 13 ? 1000 : size == 16 ? 1 : 0;
        return scale == 0 ? std::nullopt : std::optional(value(runs[0]) * scale);
    }
    // Year, month, day, hour, minute, second and the fraction's digits, from the runs.
    std::array<std::string_view, 7> parts;
    std::size_t next = 0;
    if (count >= 1 && runs[0].size() == 8) {
        parts = {runs[0].substr(0, 4), runs[0].substr(4, 2), runs[0].substr(6, 2)};
        next = 1;
    } else if (count >= 3 && runs[0].size() == 4) {
        parts = {runs[0], runs[1], runs[2]};
        next = 3;
    } else if (count >= 3 && runs[0].size() == 2 && runs[2].size() == 4) {
        parts = {runs[2], runs[1], runs[0]};
        next = 3;
    } else {
        return std::nullopt;
    }
    if (next < count && (runs[next].size() == 6 || runs[next].size() == 9)) {
        const std::string_view clock = runs[next++];
        parts[3] = clock.substr(0, 2);
        parts[4] = clock.substr(2, 2);
        parts[5] = clock.substr(4, 2);
        parts[6] = clock.substr(6);
    } else {
        for (std::size_t part = 3; part < 7 && next < count; ++part) {
            parts[part] = runs[next++];
        }
    }
    if (next != count || parts[6].size() > 9) {
        return std::nullopt;
    }
    const std::int64_t limits[] = {9999, 12, 31, 23, 59, 60};
    std::int64_t fields[6] = {};
    for (std::size_t part = 0; part < 6; ++part) {
        const bool needed = part < 3 || !parts[3].empty();
        if ((needed && parts[part].empty()) || (part > 0 && parts[part].size() > 2)) {
            return std::nullopt;
        }
        fields[part] = value(parts[part]);
        if (fields[part] > limits[part] || (part > 0 && part < 3 && fields[part] == 0)) {
            return std::nullopt;
        }
    }
    std::string micros(parts[6].substr(0, 6));
    micros.resize(6, '0');
    // A day past its month's end (31 February) counts on into the next, as the calendar does.
    const std::chrono::year_month_day calendarDate{
        std::chrono::year{static_cast<int>(fields[0])},
        std::chrono::month{static_cast<unsigned>(fields[1])},
        std::chrono::day{static_cast<unsigned>(fields[2])}};
    const std::int64_t days = std::chrono::sys_days{calendarDate}.time_since_epoch().count();
    const std::int64_t seconds = ((days * 24 + fields[3]) * 60 + fields[4]) * 60 + fields[5];
    return seconds * 1000000 + value(micros);
}

}  // namespace vellumbrook
