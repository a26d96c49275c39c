// The candle plan, and the tick file grouped into candles newest first.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "candles/candle_record.hpp"
#include "input/tick_file.hpp"

namespace vellumbrook {

// What the candle plan takes from the command line.
struct CandleSettings {
    std::int32_t ticksPerCandle = 70;
    std::int32_t candleLimit = 2147483647;
    std::int32_t futureCount = 1;
    std::int32_t emaOffset = 1;
    std::int32_t emaSpan = 20;
};

// The five values by name, as both programs' command lines set them.
enum class CandleValue { ticksPerCandle, candleLimit, futureCount, emaOffset, emaSpan };
std::int32_t& valueIn(CandleSettings& settings, CandleValue which);

// The value a text gives: decimal digits only (leading zeros too) up to 2147483647, and an
// EMA span of at least 1, since a span of none has no average. Nothing for any other text.
std::optional<std::int32_t> candleValueOf(CandleValue which, std::string_view text);

// Turns the counted tick file into the candle list: works out the plan, then groups the ticks
// into candles as they are read and puts the future placeholders in front. The EMA column is
// filled afterwards, by the plan (indicators/ema.hpp).
class CandleBuilder {
  public:
    // The plan. emaOffset and ticksPerCandle may differ from the settings of the same name:
    // the offset never reaches past the placeholders, and a candle holds at least one tick.
    std::int32_t emaOffset = 0;
    std::int32_t emaSpan = 0;
    std::int32_t tickCount = 0;
    std::int32_t candleCount = 0;
    std::int32_t remainder = 0;
    std::int32_t ticksPerCandle = 0;
    std::int32_t candleLimit = 0;
    std::int32_t futureCount = 0;
    // Of the future rows, how many the list holds: the nearest ones. Those beyond them are
    // alike, a label and zeros, and are written without being held.
    std::int32_t futureHeld = 0;

    // A plan computes the EMA seed at most once.
    bool emaSeedPending = true;

    // Fills the empty `candles`, reading the tick file a second time. Throws PriceError,
    // leaving `candles` empty, when a price of an aggregated group does not convert,
    // TickReadError when the file cannot be read again as it was counted, and
    // std::bad_alloc when the rows cannot be held.
    // `hook` is told how far the reading has come; `path` classifies the bytes.
    void build(const TickFile& ticks, const CandleSettings& settings, CandleList& candles,
               const ReadHook& hook = {}, ScanPath path = fastestScanPath());

    void plan(std::int32_t lineCount, const CandleSettings& settings);
    void groupTicks(LineReader& lines, CandleList& candles);
    // Puts the future rows in front, the nearest `most` of them at most.
    void addPlaceholders(CandleList& candles,
                         std::int32_t most = std::numeric_limits<std::int32_t>::max());
};

// "+" and the number, zero-padded to five digits: +00001, +99999, +100000.
std::string placeholderLabel(std::int32_t number);

// How many rows of the candle list the machine's physical memory could hold at most.
std::size_t rowsThatFitInMemory();

}  // namespace vellumbrook
