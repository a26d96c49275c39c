// Candles cut by the clock from ticks that arrive oldest first.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "candles/candle_builder.hpp"
#include "candles/oldest_first.hpp"
#include "candles/quantity.hpp"
#include "clock/buckets.hpp"

namespace vellumbrook {

// Candles cut by the clock from ticks that arrive oldest first: each holds the ticks of one
// bucket (clock/buckets.hpp), and a bucket without a tick has no candle. The newest candle may
// be partial: the data may end inside it. Only the candles that will be kept are held.
class ClockCandles {
  public:
    // A tick that no row can be written for: its line stops the run.
    struct Refusal : std::range_error {
        using std::range_error::range_error;
    };
    // A tick whose candle would open outside the years a label writes.
    struct UnlabelledCandle : Refusal {
        UnlabelledCandle()
            : Refusal(
                  "its candle would open outside the years 0001 to 9999, which a label cannot "
                  "write") {}
    };

    ClockCandles(const CandleSettings& settings, Buckets buckets);

    // The next tick, at `micros` since 1970 UTC, no older than those before it.
    template <typename Price>  // double or ShortDecimal
    void add(std::int64_t micros, const Price& price) {
        if (micros >= end_) {
            open(micros);
            prices_.start(price);
        } else {
            prices_.add(price);
        }
        ++ticks_;
    }
    // The size of the tick just added, where the ticks have sizes. A sum past the largest
    // double would be written as inf: refused instead.
    void addSize(const Quantity& size) {
        volume_.add(size);
        if (!volume_.finite()) {
            throw Refusal("its candle's volume passes the largest number a double holds");
        }
    }

    // The rows: the placeholders and the kept candles newest first; `plan` is made the plan
    // by which the EMA column is then filled. Once only.
    CandleList finish(CandleBuilder& plan);
    // The ticks and volume of the candles finish() gave, newest first.
    const TradeCountList& trades() const { return trades_; }

  private:
    // Closes the candle so far and opens the one that holds `micros`.
    void open(std::int64_t micros);
    void close();

    CandleSettings settings_;
    Buckets buckets_;
    std::int64_t start_ = 0;                                       // of the open candle, in seconds
    std::int64_t end_ = std::numeric_limits<std::int64_t>::min();  // in microseconds
    std::int64_t ticks_ = 0;                                       // of the open candle
    Quantity volume_;                                              // of the open candle
    OldestFirstPrices prices_;
    CandleList kept_;        // newest first
    TradeCountList trades_;  // of each of them
};

}  // namespace vellumbrook
