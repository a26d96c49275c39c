// Chunks taken in order: the order checked and the ticks added to the candles.
#include "forward/chunk_taker.hpp"

#include "ticks/messages.hpp"

namespace vellumbrook::ticks {

// reading_ is declared before readsVolumes_, so it is already built when readsVolumes_ asks it.
// counts_ holds one Counts per input.
ChunkTaker::ChunkTaker(const TicksSettings& settings, const Layout& layout, Quote quote,
                       std::vector<Input>& inputs, CandleCutting& candles, Progress& progress,
                       std::function<bool(std::size_t input)> checksFirstLines)
    : inputs_(inputs),
      reading_(settings, layout, quote),
      candles_(candles),
      clock_(sourceClockOf(settings, layout)),
      readsVolumes_(reading_.readsVolumes()),
      range_(settings.range),
      ranged_(settings.range.limits()),
      progress_(progress),
      counts_(inputs.size()),
      checksFirstLines_(std::move(checksFirstLines)) {}

void ChunkTaker::take(const Chunk& chunk) {
    // At an input's first chunk, a step back still pending in the previous input is told, then the
    // per-file state starts over. last_ is kept, so the order is checked across files too.
    if (chunk.startsInput) {
        endInput();
        input_ = chunk.input;
        lineBase_ = 0;
        firstOfFile_.reset();
        textBefore_ = 0;
        firstLinesShown_ = !checksFirstLines_(input_);
        progress_.begin("reading " + shownName(inputs_[input_].name()));
    }
    if (!firstLinesShown_) {
        // The check passes once a tick line, a line without price or a faulty line ends within
        // kFirstLinesSize bytes of the input's start. It stops the run only when the text read so
        // far passes that size without one.
        if (chunk.firstLineEnd != std::string::npos &&
            textBefore_ + chunk.firstLineEnd < kFirstLinesSize) {
            firstLinesShown_ = true;  // a line that is wrong is told below, in its order
        } else if (textBefore_ + chunk.text.size() > kFirstLinesSize) {
            throw stopInFile(inputs_[input_].name(), kNoTickInFirstLines);
        }
    }
    textBefore_ += chunk.text.size();
    // Only chunks with ticks take part. The first symbol met becomes the run's, and a different
    // later one stops at the chunk's first tick.
    if (chunk.symbol && !chunk.ticks.empty()) {
        // Before the order of the times: files of two symbols may well overlap in time.
        if (!symbol_) {
            symbol_ = chunk.symbol;
        } else if (*chunk.symbol != *symbol_) {
            throw stopAtLineOf(inputs_[input_].name(), lineBase_ + chunk.ticks.front().line,
                               secondSymbol(*symbol_) + ": " + shown(*chunk.symbol));
        }
    }
    taken_ = nullptr;
    if (inOrderAfterLast(chunk)) {
        addInOrder(chunk);
    } else {
        for (const Chunk::Tick& tick : chunk.ticks) {
            takeTick(chunk, tick);
            if (pastUntil_) {
                break;
            }
        }
    }
    // The chunk's fault, its unreadable part, its counts and the progress are left untold, as
    // reading ends at --until.
    if (pastUntil_) {
        // Nothing after the first tick past --until is read.
        if (taken_ != nullptr) {
            lastWritten_ = writtenTimeText(chunk, *taken_);
        }
        return;
    }
    // The ticks before the fault were taken first. A pending step back at the file's second tick
    // lies before the fault, so it is told first.
    if (chunk.fault) {
        if (secondPending_) {
            stopOutOfOrder(*firstOfFile_, second_);
        }
        throw stopAtLineOf(inputs_[input_].name(), lineBase_ + chunk.fault->first,
                           chunk.fault->second);
    }
    if (chunk.unreadable) {
        throw Stop{*chunk.unreadable};
    }
    if (!chunk.ticks.empty()) {
        // Read while this chunk is at hand, so takeTick finds the text set and does not read it
        // again from lastChunk_.
        last_->timeText = rawTimeText(chunk, chunk.ticks.back());
    }
    if (taken_ != nullptr) {
        lastWritten_ = writtenTimeText(chunk, *taken_);
    }
    lineBase_ += chunk.lines;
    counts_[input_] += chunk.counts;
    progress_.advance(inputs_[input_].bytesRead(), inputs_[input_].size());
}

// A step back still pending when an input ends means the file held only those two ticks, so the
// file is told as running newest first.
void ChunkTaker::endInput() {
    if (secondPending_) {
        stopNewestFirst(*firstOfFile_, second_.timeText);
    }
}

bool ChunkTaker::inOrderAfterLast(const Chunk& chunk) const {
    // A set firstOfFile_ means the file's first tick already went through takeTick. E.g. with room
    // for 10 ticks, a chunk of 11 takes the slow path, which stops at the 11th tick with its line.
    return chunk.ordered && !chunk.ticks.empty() && !secondPending_ && last_ && firstOfFile_ &&
           last_->key <= chunk.ticks.front().key &&
           roomForTicks() >= static_cast<std::int64_t>(chunk.ticks.size());
}

void ChunkTaker::addInOrder(const Chunk& chunk) {
    for (const Chunk::Tick& tick : chunk.ticks) {
        if (!addToCandles(chunk, tick)) {
            return;  // past --until: the reading stops
        }
    }
    // last_ moves once, to the chunk's newest tick. Its time text is left to be read again from
    // lastChunk_ when a message needs it.
    const Chunk::Tick& newest = chunk.ticks.back();
    last_->key = newest.key;
    last_->timeText.clear();
    last_->line = lineBase_ + newest.line;
    last_->input = input_;
    lastChunk_ = &chunk;
    lastTick_ = newest;
}

void ChunkTaker::takeTick(const Chunk& chunk, const Chunk::Tick& tick) {
    const std::int64_t line = lineBase_ + tick.line;
    // With a step back pending, this tick is the file's third. E.g. times 10:02, 10:01, 10:00 tell
    // a file run newest first, while 10:02, 10:01, 10:03 tell the second tick as out of order.
    // Either way the call throws.
    if (secondPending_) {
        // A step back at a file's second tick, and again at its third: the file runs
        // newest first, and is named so.
        if (tick.key < second_.key) {
            stopNewestFirst(*firstOfFile_, rawTimeText(chunk, tick));
        }
        stopOutOfOrder(*firstOfFile_, second_);
    }
    if (last_ && last_->key > tick.key) {
        if (last_->timeText.empty()) {
            last_->timeText = rawTimeText(*lastChunk_, lastTick_);
        }
        const SeenTick newer{tick.key, rawTimeText(chunk, tick), line, input_};
        // A step back from the first tick of the same file is held until the third tick shows
        // which message fits.
        if (last_->input == input_ && firstOfFile_ && last_->line == firstOfFile_->line) {
            secondPending_ = true;
            second_ = newer;
            return;
        }
        // Any other step back stops at once and names both ticks.
        stopOutOfOrder(*last_, newer);
    }
    if (!last_) {
        last_.emplace();
    }
    last_->key = tick.key;
    last_->timeText.clear();  // read again from its line if a message needs it
    last_->line = line;
    last_->input = input_;
    lastChunk_ = &chunk;
    lastTick_ = tick;
    if (!firstOfFile_) {
        // The file's first tick keeps its time text now, since the messages about the file's start
        // name it.
        firstOfFile_ = *last_;
        firstOfFile_->timeText = rawTimeText(chunk, tick);
    }
    if (roomForTicks() == 0) {
        throw stopAtLineOf(inputs_[input_].name(), line,
                           "more than 2147483647 ticks, the most a candle table takes");
    }
    (void)addToCandles(chunk, tick);
}

std::int64_t ChunkTaker::roomForTicks() const {
    // Candles by the clock keep no tick count here, so they always report kMaxTicks of room.
    const auto* byCount = std::get_if<OldestFirstCandles>(&candles_);
    return byCount == nullptr ? OldestFirstCandles::kMaxTicks
                              : OldestFirstCandles::kMaxTicks - byCount->tickCount();
}

bool ChunkTaker::addToCandles(const Chunk& chunk, const Chunk::Tick& tick) {
    // A tick at or past --until ends the reading. A tick before --since is skipped while the
    // reading goes on.
    if (ranged_) {
        const std::int64_t utc = clock_.utc(tick.key);
        if (utc >= range_.until) {
            pastUntil_ = true;
            return false;
        }
        if (utc < range_.since) {
            return true;
        }
    }
    taken_ = &tick;
    if (auto* byClock = std::get_if<ClockCandles>(&candles_)) {
        const std::int64_t utc = clock_.utc(tick.key);
        try {
            if (tick.isDecimal()) {
                byClock->add(utc, tick.decimal());
            } else {
                byClock->add(utc, tick.price());
            }
            if (readsVolumes_) {
                // volumes runs parallel to ticks, so the tick's index (its pointer less
                // ticks.data()) finds its size. The tick must be an element of chunk.ticks.
                byClock->addSize(
                    chunk.volumes[static_cast<std::size_t>(&tick - chunk.ticks.data())]);
            }
        } catch (const ClockCandles::Refusal& error) {
            throw stopAtLineOf(inputs_[input_].name(), lineBase_ + tick.line, error.what());
        }
        return true;
    }
    auto& byCount = std::get<OldestFirstCandles>(candles_);
    // The time text is read again only for a tick that closes a group, not for every tick.
    const std::string_view time =
        byCount.nextClosesGroup() ? writtenTimeText(chunk, tick) : std::string_view();
    if (tick.isDecimal()) {
        byCount.add(time, tick.decimal());
    } else {
        byCount.add(time, tick.price());
    }
    return true;
}

void ChunkTaker::readAgain(const Chunk& chunk, const Chunk::Tick& tick) {
    (void)reading_.read({chunk.text.data() + tick.start, tick.size},
                        chunk.startsInput && tick.line == 1);
}

std::string ChunkTaker::rawTimeText(const Chunk& chunk, const Chunk::Tick& tick) {
    readAgain(chunk, tick);
    return std::string(reading_.rawTimeText());
}

std::string_view ChunkTaker::writtenTimeText(const Chunk& chunk, const Chunk::Tick& tick) {
    readAgain(chunk, tick);
    try {
        return reading_.timeText();
    } catch (const LineFault& fault) {
        throw stopAtLineOf(inputs_[input_].name(), lineBase_ + tick.line,
                           fault.what + ": " + shown(fault.text));
    }
}

void ChunkTaker::stopNewestFirst(const SeenTick& first, std::string_view down) {
    throw stopInFile(inputs_[first.input].name(), runsNewestFirst(first.timeText, down));
}

void ChunkTaker::stopOutOfOrder(const SeenTick& older, const SeenTick& newer) {
    // Within one input, the message stands at the newer tick's line. Across inputs, it stands at
    // the older tick's line in the earlier file and names the later file.
    if (older.input == newer.input) {
        throw stopAtLineOf(inputs_[newer.input].name(), newer.line,
                           timeGoesBack(older.timeText, newer.timeText));
    }
    throw stopAtLineOf(
        inputs_[older.input].name(), older.line,
        lastTickAfterFirstOf(older.timeText, newer.timeText, inputs_[newer.input].name()));
}

}  // namespace vellumbrook::ticks
