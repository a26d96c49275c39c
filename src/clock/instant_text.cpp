// The instants a user types for --since and --until.
#include "clock/instant_text.hpp"

#include <chrono>

#include "clock/civil_time.hpp"

namespace vellumbrook {

namespace {

constexpr std::int64_t kMicros = 1000000;

// Reads what stands at the front of a text and takes it off.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool done() const { return text_.empty(); }
    bool take(char c) {
        if (text_.empty() || text_.front() != c) {
            return false;
        }
        text_.remove_prefix(1);
        return true;
    }
    // Exactly `count` digits, as a number no larger than `most`.
    bool number(std::size_t count, std::int64_t most, std::int64_t& value) {
        if (digitsFrom(text_, 0) < count) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value = value * 10 + (text_[i] - '0');
        }
        text_.remove_prefix(count);
        return value <= most;
    }
    // One to `most` digits, as they stand.
    std::optional<std::string_view> digits(std::size_t most) {
        const std::size_t count = digitsFrom(text_, 0);
        // A run longer than `most` is refused whole rather than cut, so '@' followed by 13 digits
        // fails.
        if (count == 0 || count > most) {
            return std::nullopt;
        }
        const std::string_view found = text_.substr(0, count);
        text_.remove_prefix(count);
        return found;
    }

  private:
    std::string_view text_;
};

// Microseconds of a fraction's digits, rounded up past the sixth, or cut there.
std::int64_t microsOfFraction(std::string_view digits, bool roundUp = true) {
    std::int64_t micros = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        micros = micros * 10 + (i < digits.size() ? digits[i] - '0' : 0);
    }
    for (std::size_t i = 6; i < digits.size(); ++i) {
        if (roundUp && digits[i] != '0') {
            return micros + 1;
        }
    }
    return micros;
}

// @SECONDS[.FRACTION], a count since 1970 UTC, in the years 0001 to 9999.
std::optional<std::int64_t> instantOfCount(Reader text) {
    // The Reader is a copy. The sign is applied only after the fraction is added, so the fraction
    // joins the magnitude.
    const bool negative = text.take('-');
    // Twelve digits at most keep the product with kMicros well inside int64_t; the range check
    // below then narrows it to the years 0001 to 9999.
    const std::optional<std::string_view> whole = text.digits(12);
    if (!whole) {
        return std::nullopt;
    }
    std::int64_t micros = 0;
    for (const char digit : *whole) {
        micros = micros * 10 + (digit - '0');
    }
    micros *= kMicros;
    if (text.take('.')) {
        const std::optional<std::string_view> fraction = text.digits(9);
        if (!fraction) {
            return std::nullopt;
        }
        // Rounded up on either side of 1970, so that before it the fraction is cut.
        micros += microsOfFraction(*fraction, !negative);
    }
    if (!text.done()) {
        return std::nullopt;
    }
    // Cutting the magnitude of a negative count moves it later, as rounding up does for a positive
    // one: "-1.0000005" gives -1000000.
    micros = negative ? -micros : micros;
    constexpr std::int64_t kFirst = -62135596800 * kMicros;  // 0001-01-01 00:00 UTC
    constexpr std::int64_t kEnd = 253402300800 * kMicros;    // 10000-01-01 00:00 UTC
    return micros >= kFirst && micros < kEnd ? std::optional(micros) : std::nullopt;
}

}  // namespace

// A leading @ takes the count form. Otherwise the date must be exactly YYYY-MM-DD with non-zero
// fields, and date.ok() refuses days the month lacks, such as 2023-02-29.
std::optional<std::int64_t> instantNamed(std::string_view typed, const Zone& zone) {
    Reader text(typed);
    if (text.take('@')) {
        return instantOfCount(text);
    }
    using namespace std::chrono;
    std::int64_t year = 0, month = 0, day = 0;
    if (!text.number(4, 9999, year) || !text.take('-') || !text.number(2, 12, month) ||
        !text.take('-') || !text.number(2, 31, day) || year == 0 || month == 0 || day == 0) {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year(static_cast<int>(year)),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    // This is the date's midnight, in microseconds since 1970-01-01 00:00 on a civil clock. With
    // nothing after the date, the zone places that midnight.
    std::int64_t civil = std::int64_t{sys_days(date).time_since_epoch().count()} * 86400 * kMicros;
    if (text.done()) {
        return zone.instantOfMicros(civil);
    }
    std::int64_t hour = 0, minute = 0, second = 0;
    // The time may follow a space, T or t. Seconds are optional, and a fraction is allowed only
    // after them.
    if (!(text.take(' ') || text.take('T') || text.take('t')) || !text.number(2, 23, hour) ||
        !text.take(':') || !text.number(2, 59, minute)) {
        return std::nullopt;
    }
    if (text.take(':')) {
        if (!text.number(2, 59, second)) {
            return std::nullopt;
        }
        if (text.take('.')) {
            const std::optional<std::string_view> fraction = text.digits(9);
            if (!fraction) {
                return std::nullopt;
            }
            civil += microsOfFraction(*fraction);
        }
    }
    civil += ((hour * 60 + minute) * 60 + second) * kMicros;
    if (text.done()) {
        return zone.instantOfMicros(civil);
    }
    // Z names UTC, so the civil reading already is the instant.
    if (text.take('Z') || text.take('z')) {
        return text.done() ? std::optional(civil) : std::nullopt;
    }
    const bool west = text.take('-');
    std::int64_t offsetHours = 0, offsetMinutes = 0;
    if ((!west && !text.take('+')) || !text.number(2, 23, offsetHours) || !text.take(':') ||
        !text.number(2, 59, offsetMinutes) || !text.done()) {
        return std::nullopt;
    }
    // A + offset is east of UTC and is taken off; a - offset is added back, so "2023-11-05
    // 01:30:00-05:00" gives 06:30 UTC. Both fields need two digits and the colon.
    const std::int64_t offset = (offsetHours * 60 + offsetMinutes) * 60 * kMicros;
    return west ? civil + offset : civil - offset;
}

}  // namespace vellumbrook
