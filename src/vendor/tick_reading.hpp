// One line of a layout read: headers, time, price and size, each checked.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "candles/quantity.hpp"
#include "clock/source_clock.hpp"
#include "clock/zone.hpp"
#include "input/tick_line.hpp"
#include "vendor/counts.hpp"
#include "vendor/fields.hpp"
#include "vendor/layout.hpp"
#include "vendor/price_text.hpp"
#include "vendor/settings.hpp"
#include "vendor/time_reading.hpp"

namespace vellumbrook::ticks {

// How many of an input's first bytes tell its layout.
inline constexpr std::size_t kLayoutSample = std::size_t{64} << 10;

// The layout that the first bytes of the file `name` show, said on `messages`; stops when no
// layout fits them for sure.
Layout recognisedLayout(std::string_view firstBytes, std::string_view name, std::FILE* messages);

// The price to read: the one asked for, else the bid, or the one price of a trades layout;
// stops when the layout has no such price, or when --file-zone is given for times that are
// counts since 1970 UTC.
Quote quoteToRead(const TicksSettings& settings, const Layout& layout);

// What brings the files' times to UTC: the zone of --file-zone, or the layout's own offset.
SourceClock sourceClockOf(const TicksSettings& settings, const Layout& layout);

// "-v": how many ticks a file gave and how many lines it passed over.
void reportCounts(std::FILE* messages, std::string_view name, const Counts& counts);

// What one line of a source is.
enum class LineKind { blank, header, withoutPrice, tick };

// Why a line cannot be read, and its text as the message shows it (valid until the next line).
struct LineFault {
    std::string what;
    std::string_view text;
};

// Reads the lines of one layout, one at a time, whichever way the file is walked: blank lines
// and headers, the time, and the price asked for, each checked. Each thread reads with one of
// its own.
class TickReading {
  public:
    TickReading(const TicksSettings& settings, const Layout& layout, Quote quote);

    // What `line` is; throws LineFault. `line` may be read PaddedText::kPadding bytes past its
    // end.
    // `firstLine`: the first line of its file, where a header may stand.
    LineKind read(std::string_view line, bool firstLine);

    // A tick line as nearly every line of a file is, read in one pass: no quotes, a time in
    // the minute of the line before, a short decimal price. Where it ends (as an LF, a CR or
    // the end of `text`), its time's key and its price.
    struct PlainTick {
        std::size_t end = 0;
        std::int64_t key = 0;
        ShortDecimal price;
        Quantity volume;  // where volumes are read
    };
    // Reads the line at `start` of `text` (padded as a PaddedText) as read() does, when
    // it is such a line and not the first of its file; false for any other line, which read()
    // then reads.
    bool readPlain(std::string_view text, std::size_t start, PlainTick& tick);

    // The tick of the last line read as one: its time, the time text to write, its price.
    const TickTime& time() const { return time_; }
    std::string_view timeText() { return isoTime_ ? isoTimeText() : rawTime_; }
    const PriceText& price() const { return price_; }
    // The tick's size, where volumes are read (for candles by the clock).
    const Quantity& volume() const { return volume_; }
    bool readsVolumes() const { return volumeColumn_ > 0; }
    // The time text as the file spells it (the date and time joined by a blank).
    std::string_view rawTimeText() const { return rawTime_; }

    // The symbol of the ticks read since startSymbol(), where the layout names one: every
    // tick read after the first must have the same, or read() stops at it.
    void startSymbol() {
        symbol_.reset();
        symbolSize_ = std::string_view::npos;
    }
    const std::optional<std::string>& symbol() const { return symbol_; }

    // The price as the converter reads the text written: a decimal comma is a point there.
    double priceValue() const;
    // The price as a short decimal, read a word at a time, as most prices are; false when it
    // is no such decimal.
    bool shortDecimal(ShortDecimal& price);

  private:
    // The time as --iso-time writes it: on the clock of --time-zone, brought to UTC first from
    // the layout's own zone.
    std::string_view isoTimeText();

    std::optional<PriceText> priceIn(int columnNumber, const char* what);
    static double valueOf(const PriceText& price, const char* what);
    std::optional<PriceText> priceOf();
    bool readsAsTick(std::string_view line);
    bool isHeader(std::string_view line) const;

    const Layout& layout_;
    Quote quote_;
    bool isoTime_;
    bool writesRawTime_;    // the time text as the file spells it is written
    int volumeColumn_ = 0;  // of its size, where volumes are read; else 0
    LineFields fields_;
    TimeReader times_;
    std::size_t patternSize_ = 0;  // the part of the time text that can hold no comma
    bool readsPlain_ = false;      // whether readPlain() may read lines of this layout
    int priceColumn_ = 0;          // of the price read
    std::vector<std::size_t> headerSizes_;
    std::string_view line_;  // the line being read
    TickTime time_;
    std::string_view rawTime_;
    PriceText price_;
    Quantity volume_;
    IsoText isoText_{};
    // Where --iso-time moves the times to another clock: the zone, and the instants around
    // the last time written between which its offset stays.
    SourceClock clock_;  // the files' times to UTC
    std::optional<Zone> isoZone_;
    std::string isoZoneName_;
    Zone::Period isoPeriod_{0, 0};
    int isoOffset_ = 0;
    char mid_[64] = {};
    ShortDecimalReader decimals_;
    ShortDecimal decimal_;               // the price, when it was read as a short decimal
    bool hasDecimal_ = false;            // of the line read last
    std::optional<std::string> symbol_;  // of the ticks read since startSymbol()
    // Its size (npos until there is one), and its first 16 bytes and the mask of them.
    std::size_t symbolSize_ = std::string_view::npos;
    std::uint64_t symbolWords_[2] = {};
    std::uint64_t symbolMask_[2] = {};

    // Whether `field`, which may be read 16 bytes on, is the symbol: for most symbols two
    // words compared, rather than a call for each line.
    bool isSymbol(std::string_view field) const {
        static_assert(std::endian::native == std::endian::little, "a word's first byte is its low");
        if (field.size() != symbolSize_) {
            return false;
        }
        if (symbolSize_ > sizeof symbolWords_) {
            return field == *symbol_;
        }
        std::uint64_t words[2];
        std::memcpy(words, field.data(), sizeof words);
        return (((words[0] & symbolMask_[0]) ^ symbolWords_[0]) |
                ((words[1] & symbolMask_[1]) ^ symbolWords_[1])) == 0;
    }
};

}  // namespace vellumbrook::ticks
