// The files' times brought to UTC from their own clock.
#pragma once

#include <cstdint>
#include <optional>

#include "clock/zone.hpp"

namespace vellumbrook {

// Brings the times of the files, read on their own clock, to UTC: a fixed offset east of UTC
// (the layout's), or the rules of the zone the files' times are in (a trade server's), daylight
// saving and all: the earlier instant where that clock reads a time twice, the jump where it
// passes over it.
class SourceClock {
  public:
    explicit SourceClock(int utcOffset, std::optional<Zone> zone = std::nullopt);

    // A time in microseconds since 1970-01-01 00:00 on the files' clock, in microseconds since
    // 1970-01-01 00:00 UTC.
    std::int64_t utc(std::int64_t key) {
        return key >= low_ && key < high_ ? key - offset_ : utcByZone(key);
    }

  private:
    std::int64_t utcByZone(std::int64_t key);

    std::optional<Zone> zone_;
    std::int64_t offset_;  // microseconds east of UTC, of the times in [low_, high_)
    std::int64_t low_;     // times that the offset alone brings to UTC: far from any change
    std::int64_t high_;
};

}  // namespace vellumbrook
