// Candles cut by the clock from ticks that arrive oldest first.
#include "clock/clock_candles.hpp"

#include <algorithm>
#include <utility>

namespace vellumbrook {

namespace {

constexpr std::int64_t kMicros = 1000000;

std::int64_t secondHolding(std::int64_t micros) {
    return micros / kMicros - (micros % kMicros < 0 ? 1 : 0);
}

}  // namespace

ClockCandles::ClockCandles(const CandleSettings& settings, Buckets buckets)
    : settings_(settings), buckets_(std::move(buckets)) {}

void ClockCandles::open(std::int64_t micros) {
    close();
    const Bucket bucket = buckets_.holding(secondHolding(micros));
    if (!buckets_.labels(bucket.start)) {
        throw UnlabelledCandle();
    }
    start_ = bucket.start;
    end_ = bucket.end > std::numeric_limits<std::int64_t>::max() / kMicros
               ? std::numeric_limits<std::int64_t>::max()
               : bucket.end * kMicros;
}

void ClockCandles::close() {
    if (ticks_ == 0) {
        return;
    }
    CandleRecord record;
    record.complete = 1;
    record.timeText = buckets_.label(start_);
    prices_.fill(record);
    kept_.push_front(std::move(record));
    trades_.push_front({ticks_, volume_});
    // A ring of the newest candles: an older one can never be among those kept.
    if (kept_.size() > static_cast<std::size_t>(std::max(settings_.candleLimit, 0))) {
        kept_.pop_back();
        trades_.pop_back();
    }
    ticks_ = 0;
    volume_ = Quantity();
}

CandleList ClockCandles::finish(CandleBuilder& plan) {
    close();
    CandleList candles = std::move(kept_);
    plan.plan(0, settings_);
    // Only the future rows that the EMA may reach are held.
    plan.addPlaceholders(candles, std::max(settings_.emaOffset, 0));
    return candles;
}

}  // namespace vellumbrook
