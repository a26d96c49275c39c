// A row of a candle table, and the list of them.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include "candles/quantity.hpp"

namespace vellumbrook {

// One output row: a real candle or a future placeholder. A plain value; every record starts
// empty and a list holds its own copies.
struct CandleRecord {
    std::uint8_t complete = 0;
    std::string timeText;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    std::uint8_t emaReady = 0;
    double ema = 0.0;

    bool operator==(const CandleRecord&) const = default;
};

// What a candle by the clock adds to its row: how many ticks it holds and how much they
// traded, where the ticks say. Kept beside the list, not in its records, so that the tables
// by tick count hold no more a row than the converter's.
struct TradeCounts {
    std::int64_t ticks = 0;
    Quantity volume;
};
// Of the candles of a list, newest first, as the list holds them.
using TradeCountList = std::deque<TradeCounts>;

// The rows in output order: the future placeholders (farthest first), then the real candles
// newest first, the oldest kept candle last.
using CandleList = std::list<CandleRecord>;

}  // namespace vellumbrook
