// A piece's lines rewritten newest first into the converter's tick lines.
#include "tick_table/line_rewriter.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "tick_table/backward_lines.hpp"
#include "tick_table/tick_order.hpp"
#include "vendor/tick_reading.hpp"

namespace vellumbrook::ticks {

namespace {

// Quote::price, and any value outside the enum, falls out of the switch to "price".
const char* quoteName(Quote quote) {
    switch (quote) {
        case Quote::bid:
            return "bid";
        case Quote::ask:
            return "ask";
        case Quote::mid:
            return "mid";
        case Quote::price:
            break;
    }
    return "price";
}

// Copies `text` to `out` and gives the end: the fields written are mostly a few bytes, and
// two overlapping moves copy them without a call.
inline char* copyShort(char* out, std::string_view text) {
    const char* from = text.data();
    const std::size_t size = text.size();
    // For 12 bytes the first move writes bytes 0 to 7 and the second bytes 4 to 11; the overlap
    // gets the same bytes twice. Every branch writes only out[0, size), so the exact room asked
    // for in write() is enough.
    if (size >= 8 && size <= 16) {
        std::memcpy(out, from, 8);
        std::memcpy(out + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(out, from, 4);
        std::memcpy(out + size - 4, from + size - 4, 4);
    } else if (size < 4) {
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = from[i];
        }
    } else {
        std::memcpy(out, from, size);
    }
    return out + size;
}

}  // namespace

// Turns the lines of a piece into the converter's input lines, from the last to the first.
class alignas(64) LineRewriter {
  public:
    // outputCap_ is twice the piece size, so a 1 MiB piece stops once its output reaches 2 MiB; a
    // size of 0 counts as 1.
    LineRewriter(const TicksSettings& settings, const Layout& layout, Quote quote,
                 std::span<const Source> sources)
        : layout_(layout),
          sources_(sources),
          reading_(settings, layout, quote),
          symbol_(settings.symbol + ","),
          quoteName_(std::string(",") + quoteName(quote) + "\n"),
          outputCap_(2 * std::max<std::uint64_t>(settings.pieceSize, 1)),
          range_(settings.range),
          ranged_(settings.range.limits()),
          clock_(sourceClockOf(settings, layout)) {}

    // Each Stop thrown while a line is read, and each read error, lands in piece.stop instead of
    // leaving, so the output and counts keep the lines read after the failing line in the file.
    void rewrite(Piece& piece) {
        const Source& source = sources_[piece.sourceIndex];
        try {
            const std::shared_ptr<const platform::File> file = source.file.open();
            BackwardLines lines(*file, piece.begin, piece.end);
            reading_.startSymbol();
            std::string_view line;
            std::uint64_t start = 0;
            while (lines.previous(line, start)) {
                rewriteLine(source, line, start, piece);
                // The cap stops only at a line after piece.begin; at piece.begin every line is
                // read anyway. piece.unread keeps [begin, start) for another read.
                if (piece.output.view().size() >= outputCap_ && start > piece.begin) {
                    piece.unread = start;  // lines that make much more than they read
                    break;
                }
                piece.symbol = reading_.symbol();
            }
        } catch (const Stop& stop) {
            piece.stop = stop.message;
        } catch (const std::exception& error) {
            piece.stop = stopFor(error, source.name).message;
        }
    }

  private:
    void rewriteLine(const Source& source, std::string_view line, std::uint64_t start,
                     Piece& piece) {
        LineKind kind = LineKind::blank;
        try {
            // The second argument tells the reading whether this line is the first of its source.
            kind = reading_.read(line, start == source.begin);
        } catch (const LineFault& fault) {
            // stopAtLine always throws, so kind is never used after a fault; rewrite() catches the
            // Stop.
            stopAtLine(source, start, fault.what, fault.text);
        }
        switch (kind) {
            case LineKind::blank:
                ++piece.counts.blank;
                return;
            case LineKind::header:
                ++piece.counts.headers;
                return;
            case LineKind::withoutPrice:
                ++piece.counts.withoutPrice;
                return;
            case LineKind::tick:
                break;
        }
        // Lines arrive from the last to the first, so the first tick met becomes newest, and each
        // next one is checked against the tick after it in the file before it becomes oldest.
        const TickMark tick{reading_.time().key, start, piece.sourceIndex};
        if (piece.oldest) {
            checkOrder(sources_, layout_, tick, *piece.oldest);
        } else {
            piece.newest = tick;
        }
        piece.oldest = tick;
        ++piece.counts.ticks;
        // Ticks outside the range are still counted and order-checked, so the order check is the
        // same with or without --since and --until.
        if (ranged_) {
            const std::int64_t utc = clock_.utc(tick.key);
            if (utc < range_.since || utc >= range_.until) {
                return;  // read and checked, not written
            }
        }
        std::string_view timeText;
        try {
            timeText = reading_.timeText();
        } catch (const LineFault& fault) {
            stopAtLine(source, start, fault.what, fault.text);
        }
        write(piece.output, timeText, reading_.price());
    }

    // SYMBOL,TIME,PRICE,QUOTE
    void write(OutputBytes& output, std::string_view timeText, const PriceText& price) {
        // The room is the exact line size: "EURUSD," 7 + a 23-byte time + 1 comma + "1.08" 4 +
        // ",bid\n" 5 gives 40 bytes.
        char* out = output.room(symbol_.size() + timeText.size() + 1 + price.text.size() +
                                quoteName_.size());
        const auto put = [&out](std::string_view text) { out = copyShort(out, text); };
        put(symbol_);
        put(timeText);
        *out++ = ',';
        char* const priceAt = out;
        put(price.text);
        // The mark is written into the copied price, so the reading's own price text stays as it
        // is.
        if (price.markAt != std::string_view::npos) {
            priceAt[price.markAt] = '.';
        }
        put(quoteName_);
        output.written(out);
    }

    const Layout& layout_;
    std::span<const Source> sources_;
    TickReading reading_;
    std::string symbol_;       // "SYMBOL,"
    std::string quoteName_;    // ",bid\n"
    std::uint64_t outputCap_;  // a piece stops once its output has grown to this
    TimeRange range_;          // --since and --until
    bool ranged_;
    SourceClock clock_;  // a tick's key to UTC, for the range
};

// LineRewriter is only declared in the header; the moves and the destructor are defaulted here,
// where it is complete, because unique_ptr needs the full type to destroy it.
Rewriter::Rewriter(const TicksSettings& settings, const Layout& layout, Quote quote,
                   std::span<const Source> sources)
    : lines_(std::make_unique<LineRewriter>(settings, layout, quote, sources)) {}

Rewriter::Rewriter(Rewriter&&) noexcept = default;
Rewriter& Rewriter::operator=(Rewriter&&) noexcept = default;
Rewriter::~Rewriter() = default;

void Rewriter::rewrite(Piece& piece) {
    lines_->rewrite(piece);
}

}  // namespace vellumbrook::ticks
