// A table said to be cut by the clock: held to that clock, and cut into the time frames above
// its own by the rules vellumbrook-ticks --every cuts by, for the page to draw.
#pragma once

#include <string>
#include <vector>

#include "chart/page.hpp"
#include "chart/table.hpp"

namespace vellumbrook::chart {

// The frames of the page: the table's own step first, then each frame among 1m 5m 15m 30m 1h
// 4h 1d 1w 1mo above it that it divides, each cut from the largest frame below it that divides
// it; none without clock.every.
//
// Every Date of a candle is held to the clock first; the first (in the table's order) that the
// clock would not write throws TableError: each must be the label of a candle that --every
// opens there, on that zone's clock (with the offset where the clock shows the reading twice,
// and only there), and the Dates must run strictly in time, the way the table runs.
TimeFrames timeFrames(const ChartTable& table, const PageClock& clock);

}  // namespace vellumbrook::chart
