// What one run of vellumbrook-ticks is asked to do.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "candles/candle_builder.hpp"
#include "clock/every.hpp"
#include "vendor/layout.hpp"

namespace vellumbrook::ticks {

// The ticks taken by --since and --until: those of [since, until), in microseconds since 1970
// UTC.
struct TimeRange {
    std::int64_t since = std::numeric_limits<std::int64_t>::min();
    std::int64_t until = std::numeric_limits<std::int64_t>::max();

    bool limits() const {
        return since != std::numeric_limits<std::int64_t>::min() ||
               until != std::numeric_limits<std::int64_t>::max();
    }
};

// What one run of vellumbrook-ticks is asked to do.
struct TicksSettings {
    std::optional<Layout> layout;  // nothing: recognise it from the first file
    std::optional<Quote> quote;    // nothing: the bid, or the one price of a trades layout
    bool isoTime = false;
    std::string timeZone = "UTC";  // --time-zone: of --iso-time, --every, --since and --until
    // --file-zone: the zone the files' times are in, where the layout cannot say (a trade
    // server's); without it, the layout's own offset from UTC.
    std::optional<std::string> fileZone;
    std::string symbol;
    std::string output;  // empty: standard output
    // --chart: the page of the candle table, written beside it from the same candles.
    std::optional<std::string> chart;
    bool verbose = false;
    std::vector<std::string> files;  // oldest first; "-" and /dev/stdin are standard input
    // Files are read in pieces of about this many bytes, side by side; tests make them small.
    std::uint64_t pieceSize = std::uint64_t{512} << 10;
    // --candles cuts the text into chunks of about this many bytes; tests make them small.
    // Larger chunks wake the threads less often; four of 1.5 MiB, with their ticks, keep
    // within the fixed 32 MiB of the memory budget.
    std::uint64_t chunkSize = std::uint64_t{3} << 19;
    // --candles: the converter's candle table instead of the ticks, with its values.
    bool candles = false;
    CandleSettings candleSettings;
    // --every: candles by the clock instead of by tick count.
    std::optional<ClockSettings> clock;
    TimeRange range;
    // --digits: the significant digits of the table's prices and EMA; 0 for every digit.
    std::optional<int> digits;
    bool noHeader = false;
    bool noEma = false;
};

}  // namespace vellumbrook::ticks
