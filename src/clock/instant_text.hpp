// The instants a user types: a time on a zone's clock, a time at an offset from UTC, or a count
// of seconds since 1970.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "clock/zone.hpp"

namespace vellumbrook {

// The instant, in microseconds since 1970 UTC, that `text` names, or nothing when it is not
// one of these forms:
// - an ISO 8601 date, 2024-03-01, or date and time, 2024-03-01 17:00, 2024-03-01T17:00:05 or
//   2024-03-01 17:00:05.250, read on the clock of `zone` (the earlier instant where the clock
//   shows the reading twice, the jump where it passes over it);
// - such a date and time followed by Z or an offset, 2023-11-05 01:30:00-05:00, which names the
//   instant itself, as the tables label the hour a clock repeats;
// - @SECONDS since 1970 UTC, as GNU date writes it, @1699165800 or @1699165800.5.
// Dates are checked against the calendar (no 29 February 2023), years are 0001 to 9999, and a
// fraction finer than a microsecond is rounded up, so that [since, until) keeps the ticks it
// would keep to the nanosecond.
std::optional<std::int64_t> instantNamed(std::string_view text, const Zone& zone);

}  // namespace vellumbrook
