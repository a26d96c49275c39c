// Chunks taken in order: the order checked and the ticks added to the candles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "candles/oldest_first.hpp"
#include "clock/clock_candles.hpp"
#include "containers/inputs.hpp"
#include "forward/chunks.hpp"
#include "output/progress.hpp"
#include "vendor/settings.hpp"
#include "vendor/tick_reading.hpp"

namespace vellumbrook::ticks {

// A tick already read, as the order check and its messages need it.
struct SeenTick {
    std::int64_t key = 0;
    std::string timeText;  // as the file spells it
    std::int64_t line = 0;
    std::size_t input = 0;
};

// The candles the ticks go to: by tick count, or by the clock.
using CandleCutting = std::variant<OldestFirstCandles, ClockCandles>;

// Takes the read chunks in order: the order of the times, the first failure in the order of
// the files, and the candles.
class ChunkTaker {
  public:
    // `checksFirstLines` says of an input whether its first 64 KiB must hold a tick line: a
    // stream's, as for the tick table, so that endless text that is no tick file ends.
    ChunkTaker(const TicksSettings& settings, const Layout& layout, Quote quote,
               std::vector<Input>& inputs, CandleCutting& candles, Progress& progress,
               std::function<bool(std::size_t input)> checksFirstLines);

    // The next chunk in the order of the inputs; stops at a time going back, at the chunk's
    // fault or where its input could not be read on.
    void take(const Chunk& chunk);

    // After the last chunk.
    void endInput();

    const std::vector<Counts>& counts() const { return counts_; }
    const std::string& lastTimeText() const { return lastWritten_; }
    // Whether a tick past --until was met: nothing after it is read.
    bool pastUntil() const { return pastUntil_; }

  private:
    // Whether every tick of the chunk comes after the last one taken and after each other,
    // past the first tick of its file, and within the most ticks a table takes: the order
    // then has nothing to tell, and the ticks only go to the candles.
    bool inOrderAfterLast(const Chunk& chunk) const;

    // Takes such a chunk's ticks as takeTick() would.
    void addInOrder(const Chunk& chunk);

    // One tick, its order checked against the newest so far.
    void takeTick(const Chunk& chunk, const Chunk::Tick& tick);

    // Adds a tick in --since and --until to the candles; false for the first past --until,
    // where the reading stops.
    bool addToCandles(const Chunk& chunk, const Chunk::Tick& tick);

    // How many more ticks the candles take: a table by tick count takes at most kMaxTicks.
    std::int64_t roomForTicks() const;

    // The line of a tick read again, for its time text: only where it is needed.
    void readAgain(const Chunk& chunk, const Chunk::Tick& tick);
    std::string rawTimeText(const Chunk& chunk, const Chunk::Tick& tick);
    std::string_view writtenTimeText(const Chunk& chunk, const Chunk::Tick& tick);

    [[noreturn]] void stopNewestFirst(const SeenTick& first, std::string_view down);

    [[noreturn]] void stopOutOfOrder(const SeenTick& older, const SeenTick& newer);

    std::vector<Input>& inputs_;
    TickReading reading_;  // reads again the few lines whose texts are needed
    CandleCutting& candles_;
    SourceClock clock_;  // a tick's key to UTC
    bool readsVolumes_;  // the ticks have sizes, read for candles by the clock
    TimeRange range_;
    bool ranged_;                         // --since or --until limits the ticks taken
    bool pastUntil_ = false;              // a tick past --until was met: the reading stops
    const Chunk::Tick* taken_ = nullptr;  // the newest tick of the chunk taken to the candles
    Progress& progress_;
    std::vector<Counts> counts_;
    std::function<bool(std::size_t input)> checksFirstLines_;
    std::size_t input_ = 0;
    std::int64_t lineBase_ = 0;     // lines of the input before the chunk
    std::uint64_t textBefore_ = 0;  // bytes of the input's text before the chunk
    bool firstLinesShown_ = false;  // a tick line stood in the first 64 KiB, or none must
    std::optional<SeenTick> last_;  // the newest tick so far
    const Chunk* lastChunk_ = nullptr;
    Chunk::Tick lastTick_;
    std::string lastWritten_;  // its time text as written
    std::optional<SeenTick> firstOfFile_;
    bool secondPending_ = false;         // a step back at a file's second tick, to be told
    std::optional<std::string> symbol_;  // of the run's ticks, where the layout names one
    SeenTick second_;
};

}  // namespace vellumbrook::ticks
