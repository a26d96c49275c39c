// Candles by tick count built from ticks that arrive oldest first.
#include "candles/oldest_first.hpp"

#include <algorithm>
#include <utility>

namespace vellumbrook {

void OldestFirstPrices::fill(CandleRecord& record) const {
    if (decimalGroup_) {
        record.open = decimals_.first().value();
        record.high = decimals_.high().value();
        record.low = decimals_.low().value();
        record.close = decimals_.last().value();
    } else {
        record.open = range_.first();
        record.high = range_.high();
        record.low = range_.low();
        record.close = range_.last();
    }
}

OldestFirstCandles::OldestFirstCandles(const CandleSettings& settings)
    : settings_(settings), ticksPerCandle_(std::max(settings.ticksPerCandle, std::int32_t{1})) {}

void OldestFirstCandles::closeGroup(std::uint8_t complete, std::string_view timeText) {
    CandleRecord record;
    record.complete = complete;
    record.timeText.assign(timeText);
    prices_.fill(record);
    kept_.push_front(std::move(record));
    // A ring of the newest candles: an older one can never be among those kept.
    if (kept_.size() > static_cast<std::size_t>(std::max(settings_.candleLimit, 0))) {
        kept_.pop_back();
    }
    inGroup_ = 0;
}

CandleList OldestFirstCandles::finish(std::string_view lastTimeText, CandleBuilder& plan) {
    if (inGroup_ > 0) {
        closeGroup(0, lastTimeText);  // the newest candle is the partial one
    }
    CandleList candles = std::move(kept_);
    plan.plan(static_cast<std::int32_t>(std::min(ticks_, kMaxTicks)), settings_);
    // Only the future rows that the EMA may reach are held.
    plan.addPlaceholders(candles, std::max(settings_.emaOffset, 0));
    return candles;
}

}  // namespace vellumbrook
