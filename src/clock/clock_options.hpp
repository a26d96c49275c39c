// The clock options both vellumbrook-ticks and vellumbrook-chart take, read by one hand so that
// they take the same values and refuse the rest in the same words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clock/every.hpp"

namespace vellumbrook {

// Each reads the value of its option into `clock`, or gives the line that refuses it.
// --time-zone: an IANA name the system knows; not "localtime", which names whatever zone the
// machine that reads it is set to, so that a table or a page made with it says nothing to
// whoever reads it elsewhere.
std::optional<std::string> readTimeZone(const std::string& value, ClockSettings& clock,
                                        std::string_view option = "--time-zone");
// --day-starts: HH:MM.
std::optional<std::string> readDayStarts(const std::string& value, ClockSettings& clock);
// --week-starts: monday or sunday, in any letter case.
std::optional<std::string> readWeekStarts(const std::string& value, ClockSettings& clock);

}  // namespace vellumbrook
