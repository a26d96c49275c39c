// A table said to be cut by the clock, held to that clock before its page is written.
#pragma once

#include "chart/page.hpp"
#include "chart/table.hpp"

namespace vellumbrook::chart {

// Throws TableError at the first Date of a candle (in the table's order) that `clock` would
// not write: each must be the label of a candle that --every opens there, on that zone's
// clock (with the offset where the clock shows the reading twice, and only there), and the
// Dates must run strictly in time, the way the table runs. Nothing to check without
// clock.every.
void checkDates(const ChartTable& table, const PageClock& clock);

}  // namespace vellumbrook::chart
