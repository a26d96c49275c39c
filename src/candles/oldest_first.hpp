// Candles by tick count built from ticks that arrive oldest first.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "candles/candle_builder.hpp"
#include "candles/price_range.hpp"
#include "input/tick_line.hpp"

namespace vellumbrook {

// The range of a group's prices, fed oldest first (candles/price_range.hpp), the same as the
// converter's newest-first walk gives for the group. A group of NaNs only keeps its last
// price, the newest, for both.
class OldestFirstRange {
  public:
    void start(double price) {
        first_ = last_ = price;
        hasNumber_ = !std::isnan(price);
        low_ = high_ = price;
    }
    void add(double price) {
        last_ = price;
        if (std::isnan(price)) {
            return;
        }
        if (!hasNumber_) {
            low_ = high_ = price;
            hasNumber_ = true;
            return;
        }
        low_ = takesLow<Walk::oldestFirst>(price, low_) ? price : low_;
        high_ = takesHigh<Walk::oldestFirst>(price, high_) ? price : high_;
    }
    double first() const { return first_; }
    double last() const { return last_; }
    double low() const { return hasNumber_ ? low_ : last_; }
    double high() const { return hasNumber_ ? high_ : last_; }

  private:
    bool hasNumber_ = false;
    double first_ = 0.0;
    double last_ = 0.0;
    double low_ = 0.0;
    double high_ = 0.0;
};

// The same range while the prices are short decimals with their points at one place, as they
// nearly always are: ordered as their doubles are, only the four kept are converted.
class OldestFirstDecimals {
  public:
    void start(const ShortDecimal& price) { first_ = last_ = low_ = high_ = price; }
    // False, with nothing added, for a price whose point stands elsewhere.
    bool add(const ShortDecimal& price) {
        if (price.pointAt != first_.pointAt) {
            return false;
        }
        low_.packed =
            takesLow<Walk::oldestFirst>(price.order(), low_.order()) ? price.packed : low_.packed;
        high_.packed = takesHigh<Walk::oldestFirst>(price.order(), high_.order()) ? price.packed
                                                                                  : high_.packed;
        last_ = price;
        return true;
    }
    // The same range as doubles, to go on with prices that are no such decimals.
    void moveTo(OldestFirstRange& range) const {
        range.start(first_.value());
        range.add(high_.value());
        range.add(low_.value());
        range.add(last_.value());
    }
    const ShortDecimal& first() const { return first_; }
    const ShortDecimal& last() const { return last_; }
    const ShortDecimal& low() const { return low_; }
    const ShortDecimal& high() const { return high_; }

  private:
    ShortDecimal first_, last_, low_, high_;
};

// The prices of one candle, fed oldest first: as short decimals while they can be, as
// doubles from the first price that is none.
class OldestFirstPrices {
  public:
    void start(double price) {
        range_.start(price);
        decimalGroup_ = false;
    }
    void start(const ShortDecimal& price) {
        decimals_.start(price);
        decimalGroup_ = true;
    }
    void add(double price) {
        if (decimalGroup_) {
            decimals_.moveTo(range_);
            decimalGroup_ = false;
        }
        range_.add(price);
    }
    void add(const ShortDecimal& price) {
        if (!decimalGroup_ || !decimals_.add(price)) {
            add(price.value());
        }
    }
    // The candle's open, high, low and close.
    void fill(CandleRecord& record) const;

  private:
    OldestFirstRange range_;
    OldestFirstDecimals decimals_;
    bool decimalGroup_ = false;  // the group's prices are all in decimals_
};

// Candles cut from ticks that arrive oldest first, as a vendor's files are read forward. The
// grouping is anchored at the oldest tick, as the converter's is: every `ticksPerCandle`
// ticks make a complete candle the moment the last of them arrives, and the ticks left at the
// end make the newest, partial candle. Only the candles that will be kept are held.
class OldestFirstCandles {
  public:
    // The most ticks the converter's table takes.
    static constexpr std::int64_t kMaxTicks = 2147483647;

    explicit OldestFirstCandles(const CandleSettings& settings);

    // The next tick, no older than those before it. Its time text is copied when it closes
    // a group (nextClosesGroup()), and not looked at otherwise.
    template <typename Price>  // double or ShortDecimal
    void add(std::string_view timeText, const Price& price) {
        if (inGroup_ == 0) {
            prices_.start(price);
        } else {
            prices_.add(price);
        }
        endTick(timeText);
    }

    std::int64_t tickCount() const { return ticks_; }

    // Whether the next tick closes a group: only its time text is kept.
    bool nextClosesGroup() const { return inGroup_ + 1 == ticksPerCandle_; }

    // The rows, as the converter gives them for the same ticks newest first: the
    // placeholders and the kept candles newest first; `plan` is made the converter's plan for
    // them, by which the EMA column is then filled. `lastTimeText` is the time text of the
    // newest tick, which labels the partial candle. Once only.
    CandleList finish(std::string_view lastTimeText, CandleBuilder& plan);

  private:
    void endTick(std::string_view timeText) {
        ++ticks_;
        if (++inGroup_ == ticksPerCandle_) {
            closeGroup(1, timeText);
        }
    }
    // The newest tick's time labels the candle.
    void closeGroup(std::uint8_t complete, std::string_view timeText);

    CandleSettings settings_;
    std::int32_t ticksPerCandle_;
    std::int64_t ticks_ = 0;
    std::int32_t inGroup_ = 0;
    OldestFirstPrices prices_;
    // The newest candles so far, newest first as they are written: the table's rows are
    // made while the ticks are read, not moved over at the end.
    CandleList kept_;
};

}  // namespace vellumbrook
