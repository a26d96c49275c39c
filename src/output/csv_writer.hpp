// Candle tables written as CSV, in blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "candles/candle_record.hpp"

namespace vellumbrook {

// What the table looks like: the header line (-a leaves it out) and the EMA column (-q
// leaves it out), whose header names the span.
struct CsvLayout {
    bool header = true;
    bool ema = true;
    std::int32_t emaSpan = 20;
    // The significant digits of the prices and the EMA, as printf's %g writes them with that
    // precision; kExactDigits: each price as the shortest text that reads back as the same
    // double, the EMA rounded to `emaDecimals` decimals.
    int digits = 6;
    int emaDecimals = 0;
    // Candles by the clock: a Ticks column from their counts (the candles' own, newest first,
    // as the list holds them after its future rows), and a Volume column where the ticks
    // have sizes.
    const TradeCountList* trades = nullptr;
    bool volume = false;
    // Future rows written above the rows held, farthest first: this many, numbered down from
    // `placeholdersAbove` + the future rows held.
    std::int32_t placeholdersAbove = 0;
    std::int32_t placeholdersHeld = 0;
};

constexpr int kExactDigits = 0;
constexpr int kMostPriceDigits = 17;

// The decimals the EMA of a table by the clock is written with: two more than the most any of
// its prices has, so that averages of prices a tick apart are told apart, up to 17.
int emaDecimalsFor(const CandleList& candles);

// Writes one whole line, without its newline; false when it could not be written.
using LineWriter = std::function<bool(std::string_view line)>;

// Appends `value` as printf's %g writes it (six significant digits, trailing zeros dropped,
// classic locale).
void appendNumber(std::string& out, double value);

// The header line; the EMA part is left out without the EMA column.
std::string csvHeader(const CsvLayout& layout);

// Appends the line of one record, without its newline; `counts` fill the Ticks and Volume
// columns of a table by the clock.
void appendCsvLine(std::string& out, const CandleRecord& record, const CsvLayout& layout,
                   const TradeCounts& counts = {});

// Hands the header and one line per record, front to back, to `writeLine`. Stops at the
// first line that cannot be written and returns false.
bool writeCsv(const CandleList& candles, const CsvLayout& layout, const LineWriter& writeLine);

// Writes a block of whole lines; false when it could not be written.
using BlockWriter = std::function<bool(std::string_view block)>;

// The same table in blocks of about 1 MiB that end at line ends, the last one (perhaps
// empty) included: far fewer writes where nobody waits for each line. Stops at the first
// block that cannot be written and returns false.
bool writeCsvBlocks(const CandleList& candles, const CsvLayout& layout,
                    const BlockWriter& writeBlock);

}  // namespace vellumbrook
