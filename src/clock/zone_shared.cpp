// What a zone's clock means, whichever library reads its files: periods of one offset, and
// the instants of civil times to the microsecond.
#include <limits>

#include "clock/zone.hpp"

namespace vellumbrook {

Zone::Period Zone::periodAround(std::int64_t instant) const {
    // Where no change is recorded, a period runs forever: from -kMost, or to kMost.
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    Period period = changesAround(instant);
    const int offset = at(instant).offset;
    while (period.from != -kMost && at(period.from - 1).offset == offset) {
        period.from = changesAround(period.from - 1).from;
    }
    while (period.to != kMost && at(period.to).offset == offset) {
        period.to = changesAround(period.to).to;
    }
    return period;
}

std::int64_t Zone::instantOfMicros(std::int64_t civilMicros) const {
    constexpr std::int64_t kMicros = 1000000;
    const std::int64_t seconds = civilMicros / kMicros - (civilMicros % kMicros < 0 ? 1 : 0);
    const std::int64_t instant = instantOf(seconds);
    if (at(instant).civil != seconds) {
        return instant * kMicros;  // passed over: the jump itself, whatever the fraction
    }
    return instant * kMicros + (civilMicros - seconds * kMicros);
}

}  // namespace vellumbrook
