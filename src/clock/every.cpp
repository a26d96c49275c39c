// The durations of candles by the clock (--every) and the time of a day's start.
#include "clock/every.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <utility>

namespace vellumbrook {

namespace {

// Counts of seconds or minutes that divide 60, then counts of hours that divide 24;
// kEveriesAccepted spells out both tables, so the three change together.
constexpr std::array kWithinMinute{1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30};
constexpr std::array kWithinDay{1, 2, 3, 4, 6, 8, 12};

// A count with no leading zero and nothing after its digits: "15" gives 15, while "015", "", "15x"
// and "+5" give nothing. A "-5" passes here and is refused by the table lookups.
std::optional<int> countIn(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || digits.front() == '0' || error != std::errc() ||
        end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

template <std::size_t size>
bool isAmong(int count, const std::array<int, size>& counts) {
    return std::find(counts.begin(), counts.end(), count) != counts.end();
}

}  // namespace

const std::string_view kEveriesAccepted =
    "1s 2s 3s 4s 5s 6s 10s 12s 15s 20s 30s, the same in m, 1h 2h 3h 4h 6h 8h 12h, 1d, 1w or 1mo";

// Only second, minute and hour are scaled by count; day, week and month all give 86400, one day.
std::int64_t Every::seconds() const {
    switch (unit) {
        case Unit::second:
            return count;
        case Unit::minute:
            return std::int64_t{60} * count;
        case Unit::hour:
            return std::int64_t{3600} * count;
        default:
            return 86400;
    }
}

// kSuffixes follows the order of Every::Unit, so the cast picks the unit's suffix: {hour, 4} gives
// "4h".
std::string Every::name() const {
    constexpr const char* kSuffixes[] = {"s", "m", "h", "d", "w", "mo"};
    return std::to_string(count) + kSuffixes[static_cast<int>(unit)];
}

std::optional<Every> everyNamed(std::string_view text) {
    constexpr std::pair<std::string_view, Every::Unit> kUnits[] = {
        {"mo", Every::Unit::month}, {"s", Every::Unit::second}, {"m", Every::Unit::minute},
        {"h", Every::Unit::hour},   {"d", Every::Unit::day},    {"w", Every::Unit::week}};
    // The first suffix that ends the text decides, and a count that does not fit its unit refuses
    // the text without trying another. "15m" gives {minute, 15}, "7m" gives nothing because 7 is
    // not in kWithinMinute, and "2d" gives nothing because day, week and month take only 1.
    for (const auto& [suffix, unit] : kUnits) {
        if (!text.ends_with(suffix)) {
            continue;
        }
        const std::optional<int> count = countIn(text.substr(0, text.size() - suffix.size()));
        const bool fits = count && (unit == Every::Unit::second || unit == Every::Unit::minute
                                        ? isAmong(*count, kWithinMinute)
                                    : unit == Every::Unit::hour ? isAmong(*count, kWithinDay)
                                                                : *count == 1);
        if (!fits) {
            return std::nullopt;
        }
        return Every{unit, *count};
    }
    return std::nullopt;
}

// It takes exactly five characters with the colon third: "17:30" gives 17*3600 + 30*60 = 63000,
// while "24:00", "7:30" and "17:60" give nothing.
std::optional<int> timeOfDayNamed(std::string_view text) {
    const auto digit = [&text](std::size_t at) { return text[at] - '0'; };
    if (text.size() != 5 || text[2] != ':' || !std::all_of(text.begin(), text.end(), [](char c) {
            return c == ':' || (c >= '0' && c <= '9');
        })) {
        return std::nullopt;
    }
    const int hours = digit(0) * 10 + digit(1);
    const int minutes = digit(3) * 10 + digit(4);
    // The digits are read before this check, so a stray colon such as in "1::30" only turns into a
    // refusal here.
    if (text[0] == ':' || text[1] == ':' || text[3] == ':' || text[4] == ':' || hours > 23 ||
        minutes > 59) {
        return std::nullopt;
    }
    return hours * 3600 + minutes * 60;
}

}  // namespace vellumbrook
