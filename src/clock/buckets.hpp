// Where candles by the clock start and end on a zone's clock, and their labels.
#pragma once

#include <cstdint>
#include <string>

#include "clock/every.hpp"
#include "clock/zone.hpp"

namespace vellumbrook {

// The span of one candle by the clock, in seconds since 1970 UTC: [start, end).
struct Bucket {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// Where candles by the clock start and end, on the zone's clock.
//
// Within a day, a candle holds the ticks whose clock readings fall in one step of its length,
// the steps counted from the day's start, and whose offset from UTC is the same: where the
// clock falls back, the repeated hour's candles stay apart from the first pass's. A day, a week
// or a month runs from its first day's start (the earlier reading where the clock repeats it,
// the jump where the clock passes over it) to the next one's. Weeks and months gather days by
// their trading date: a day that starts after noon (17:00 in New York, as FX trades) is the
// next date's session, so that the FX week opens on Sunday evening and March with the session
// that opens on the evening of 28 February.
//
// Every candle is labelled by the clock reading at which it opens, YYYY-MM-DD HH:MM:SS, and
// where the clock shows that reading twice, by its offset from UTC after it too (+HH:MM or
// -HH:MM), which tells the two apart.
class Buckets {
  public:
    Buckets(const ClockSettings& settings, Zone zone);

    // The candle that holds the instant `second`.
    Bucket holding(std::int64_t second) const;

    // The label of a candle opening at `start`.
    std::string label(std::int64_t start) const;
    // Whether that label has a date of four digits: years 0001 to 9999 in the zone.
    bool labels(std::int64_t start) const;

  private:
    Bucket withinDay(std::int64_t second) const;
    Bucket ofDays(std::int64_t second) const;
    // The civil start of the day, week or month holding the civil time `civil`, and of the
    // one after it.
    std::int64_t calendarStart(std::int64_t civil) const;
    std::int64_t calendarAfter(std::int64_t civilStart) const;

    ClockSettings settings_;
    Zone zone_;
};

}  // namespace vellumbrook
