// A chunk's lines read into its ticks, on a reading thread.
#include "forward/chunk_reading.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <string_view>

#include "input/byte_scan.hpp"
#include "ticks/messages.hpp"

namespace vellumbrook::ticks {

namespace {

// Where the line that starts at `start` ends: its LF or CR, or the end of the text. The text
// is a PaddedText's, read a whole window past its end.
std::size_t lineEndFrom(std::string_view text, std::size_t start) {
    // Steps one scan window at a time. lineEnds gives one bit per line end in the window, lowest
    // bit first, so countr_zero is the offset of the first. An offset past the text's end is
    // clipped by min.
    for (std::size_t at = start; at < text.size(); at += byte_scan::kWidth) {
        if (const unsigned ends = byte_scan::lineEnds(text.data() + at); ends != 0) {
            return std::min(text.size(), at + static_cast<std::size_t>(std::countr_zero(ends)));
        }
    }
    // No line end is left, so the chunk's last line runs to the text's end.
    return text.size();
}

}  // namespace

void readChunk(TickReading& reading, Chunk& chunk) {
    // Every result of the chunk is reset before its text is read, so only this text's lines are
    // counted.
    chunk.lines = 0;
    chunk.ticks.clear();
    chunk.volumes.clear();
    const bool readsVolumes = reading.readsVolumes();
    chunk.counts = Counts();
    chunk.fault.reset();
    reading.startSymbol();
    // Lowered only through min below, to the last byte of the first line that is a tick, has no
    // price or fails. It stays npos when the chunk has none of these, and ChunkTaker's first-lines
    // check reads it.
    chunk.firstLineEnd = std::string_view::npos;
    const std::string_view text = chunk.text.view();
    std::size_t start = 0;
    std::uint32_t number = 0;
    // Where the line after one that ends at `end` starts: LF, CR LF and a CR alone end a line.
    const auto lineAfter = [text](std::size_t end) {
        // E.g. with text "a\r\nb" and end 1, the CR LF is stepped over and the next line starts at
        // 3. A lone CR or LF steps one byte, and min holds an unended last line at the text's end.
        return std::min(
            text.size(),
            end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1));
    };
    TickReading::PlainTick plain;
    // INT64_MIN lets any first key be in order, and equal keys keep the chunk ordered.
    std::int64_t lastKey = INT64_MIN;
    chunk.ordered = true;
    const auto ordered = [&](std::int64_t key) {
        chunk.ordered = chunk.ordered && lastKey <= key;
        lastKey = key;
    };
    while (start < text.size()) {
        // The quick readPlain path is not tried on an input's first line, which read() is told is
        // the first. Where readPlain declines, the line falls through to read().
        if ((number > 0 || !chunk.startsInput) && reading.readPlain(text, start, plain)) {
            Chunk::Tick& tick = chunk.ticks.emplace_back();
            tick.key = plain.key;
            tick.line = ++number;
            tick.start = static_cast<std::uint32_t>(start);
            tick.size = static_cast<std::uint32_t>(plain.end - start);
            tick.setDecimal(plain.price);
            if (readsVolumes) {
                chunk.volumes.push_back(plain.volume);
            }
            ordered(plain.key);
            ++chunk.counts.ticks;
            start = lineAfter(plain.end);
            chunk.firstLineEnd = std::min(chunk.firstLineEnd, start - 1);
            continue;
        }
        const std::size_t end = lineEndFrom(text, start);
        const std::size_t next = lineAfter(end);
        const std::string_view line(text.data() + start, end - start);
        ++number;
        LineKind kind = LineKind::blank;
        try {
            kind = reading.read(line, chunk.startsInput && number == 1);
        } catch (const LineFault& fault) {
            // Reading stops at the fault. The ticks before it stay in the chunk and lines ends at
            // the faulty line, so ChunkTaker adds those ticks before telling the fault.
            chunk.fault.emplace(number, fault.what + ": " + shown(fault.text));
            chunk.firstLineEnd = std::min(chunk.firstLineEnd, next - 1);
            chunk.lines = number;
            chunk.symbol = reading.symbol();
            return;
        }
        switch (kind) {
            case LineKind::blank:
                ++chunk.counts.blank;
                break;
            case LineKind::header:
                ++chunk.counts.headers;
                break;
            case LineKind::withoutPrice:
                ++chunk.counts.withoutPrice;
                // Like ticks and faulty lines, a line without price marks firstLineEnd; blanks and
                // headers never do.
                chunk.firstLineEnd = std::min(chunk.firstLineEnd, next - 1);
                break;
            case LineKind::tick: {
                Chunk::Tick& tick = chunk.ticks.emplace_back();
                tick.key = reading.time().key;
                ordered(tick.key);
                tick.line = number;
                tick.start = static_cast<std::uint32_t>(start);
                tick.size = static_cast<std::uint32_t>(end - start);
                if (ShortDecimal decimal; reading.shortDecimal(decimal)) {
                    tick.setDecimal(decimal);
                } else {
                    tick.setPrice(reading.priceValue());
                }
                if (readsVolumes) {
                    chunk.volumes.push_back(reading.volume());
                }
                ++chunk.counts.ticks;
                chunk.firstLineEnd = std::min(chunk.firstLineEnd, next - 1);
                break;
            }
        }
        start = next;
    }
    chunk.lines = number;
    chunk.symbol = reading.symbol();
}

}  // namespace vellumbrook::ticks
