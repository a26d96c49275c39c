// The range rule of a candle, whichever way its ticks are walked.
#pragma once

namespace vellumbrook {

// The range rule of a candle, whichever way its ticks are walked: the low is the newest of
// the smallest prices and the high the oldest of the largest (so of 0 and -0 the newer is the
// low and the older the high, as a stable ascending sort of the newest-first group leaves
// them); NaNs are left out, and a group of NaNs keeps its newest price for both. The
// converter walks a group newest first, --candles oldest first.
enum class Walk { newestFirst, oldestFirst };

// Whether `price`, met after `kept` on the walk, is the low in its place. Prices compare as
// doubles or as the integers that order short decimals; neither is NaN.
template <Walk walk, typename Ordered>
constexpr bool takesLow(Ordered price, Ordered kept) {
    if constexpr (walk == Walk::newestFirst) {
        return price < kept;  // an equal price met later is older
    } else {
        return price <= kept;  // an equal price met later is newer
    }
}

// Whether `price`, met after `kept` on the walk, is the high in its place.
template <Walk walk, typename Ordered>
constexpr bool takesHigh(Ordered price, Ordered kept) {
    if constexpr (walk == Walk::newestFirst) {
        return !(price < kept);  // an equal price met later is older
    } else {
        return kept < price;  // an equal price met later is newer
    }
}

}  // namespace vellumbrook
