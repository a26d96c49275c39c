// The files' times brought to UTC from their own clock.
#include "clock/source_clock.hpp"

#include <limits>

namespace vellumbrook {

namespace {

constexpr std::int64_t kMicros = 1000000;
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

// Seconds as microseconds, the ends of time kept at the ends.
std::int64_t microsOf(std::int64_t seconds) {
    if (seconds <= kLeast / kMicros) {
        return kLeast;
    }
    return seconds >= kMost / kMicros ? kMost : seconds * kMicros;
}

}  // namespace

SourceClock::SourceClock(int utcOffset, std::optional<Zone> zone)
    : zone_(std::move(zone)),
      offset_(std::int64_t{utcOffset} * kMicros),
      low_(zone_ ? 0 : kLeast),
      high_(zone_ ? 0 : kMost) {}

std::int64_t SourceClock::utcByZone(std::int64_t key) {
    if (!zone_) {
        return key - offset_;
    }
    const std::int64_t seconds = key / kMicros - (key % kMicros < 0 ? 1 : 0);
    const std::int64_t instant = zone_->instantOf(seconds);
    // A reading more than two days from any change of offset is that period's alone, so the
    // times around it are read with its offset until one falls outside.
    constexpr std::int64_t kMargin = 2 * 86400;
    const std::int64_t offset = seconds - instant;
    const Zone::Period period = zone_->periodAround(instant);
    const std::int64_t low =
        period.from <= kLeast + kMargin ? kLeast : period.from + offset + kMargin;
    const std::int64_t high = period.to >= kMost - kMargin ? kMost : period.to + offset - kMargin;
    if (seconds >= low && seconds < high) {
        offset_ = offset * kMicros;
        low_ = microsOf(low);
        high_ = microsOf(high);
    }
    return zone_->instantOfMicros(key);
}

}  // namespace vellumbrook
