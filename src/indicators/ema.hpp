// The EMA column of a finished candle list.
#pragma once

#include "candles/candle_builder.hpp"

namespace vellumbrook {

// Fills the EMA column of the finished `candles` (placeholders in front) by the plan's span
// and offset; the seed is computed at most once per plan.
void computeEma(CandleBuilder& plan, CandleList& candles);

}  // namespace vellumbrook
