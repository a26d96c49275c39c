// One line of a layout read: headers, time, price and size, each checked.
#include "vendor/tick_reading.hpp"

#include "input/byte_scan.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "input/tick_line.hpp"
#include "ticks/messages.hpp"

namespace vellumbrook::ticks {

namespace {

// The most fields, and the longest line, that readPlain() reads; others are read by read().
constexpr std::size_t kPlainFields = 16;
constexpr std::size_t kPlainLongest = 512;

}  // namespace

SourceClock sourceClockOf(const TicksSettings& settings, const Layout& layout) {
    if (!settings.fileZone) {
        return SourceClock(layout.utcOffset);
    }
    const std::optional<Zone> zone = Zone::named(*settings.fileZone);
    if (!zone) {
        throw stopWith("no time zone called " + shown(*settings.fileZone));
    }
    return SourceClock(0, zone);
}

Layout recognisedLayout(std::string_view firstBytes, std::string_view name, std::FILE* messages) {
    const std::optional<Layout> found = recognise(firstBytes);
    if (!found) {
        std::string names;
        for (const std::string& preset : presetNames()) {
            names += (names.empty() ? "" : ", ") + preset;
        }
        throw stopInFile(name, "its layout is not one that can be told for sure; give --from (" +
                                   names + ", or the column options)");
    }
    say(messages, inFile(name, "read as " + found->name));
    return *found;
}

Quote quoteToRead(const TicksSettings& settings, const Layout& layout) {
    if (settings.fileZone && layout.time.isEpoch()) {
        throw stopWith("--file-zone cannot be given for " + layout.name +
                       ": its times are counts since 1970 UTC, in no zone");
    }
    if (const std::optional<std::string> why = missingQuote(layout, settings.quote)) {
        throw stopWith(*why);
    }
    return settings.quote.value_or(layout.priceColumn > 0 ? Quote::price : Quote::bid);
}

void reportCounts(std::FILE* messages, std::string_view name, const Counts& counts) {
    say(messages, inFile(name, std::to_string(counts.ticks) + " ticks; passed over: " +
                                   std::to_string(counts.blank) + " blank lines, " +
                                   std::to_string(counts.headers) + " header lines, " +
                                   std::to_string(counts.withoutPrice) + " rows without a price"));
}

TickReading::TickReading(const TicksSettings& settings, const Layout& layout, Quote quote)
    : layout_(layout),
      quote_(quote),
      isoTime_(settings.isoTime),
      writesRawTime_(!settings.isoTime && !settings.clock),
      volumeColumn_(settings.clock ? volumeColumnFor(layout, quote) : 0),
      fields_(layout, volumeColumn_),
      times_(layout.time),
      clock_(sourceClockOf(settings, layout)) {
    // A comma in the time text would end the converter's field; none can stand in a
    // pattern's own characters unless the pattern has one.
    patternSize_ = layout.time.isEpoch() || layout.time.pattern.find(',') != std::string::npos
                       ? 0
                       : layout.time.pattern.size();
    // Times already on the clock --iso-time writes are written from their own fields, leap
    // seconds and all.
    if (settings.isoTime &&
        (layout.utcOffset != 0 || settings.fileZone || settings.timeZone != "UTC")) {
        isoZone_ = Zone::named(settings.timeZone);
        isoZoneName_ = settings.timeZone;
    }
    priceColumn_ = quote == Quote::bid   ? layout.bidColumn
                   : quote == Quote::ask ? layout.askColumn
                                         : layout.priceColumn;
    // A time read by its minute has no separator, comma or line end among its literals, so
    // the fields around it are found by their separators alone.
    const std::string& pattern = layout.time.pattern;
    readsPlain_ =
        !layout.quoted && layout.dateColumn == 0 && layout.timeColumn > 0 &&
        times_.readsByMinute() &&
        pattern.find_first_of(std::string{layout.separator} + ",\r\n") == std::string::npos &&
        layout.decimalMark == '.' && quote != Quote::mid && priceColumn_ > 0 &&
        fields_.wanted() <= kPlainFields;
    for (const std::string& header : layout.headers) {
        headerSizes_.push_back(header.size());
    }
}

std::string_view TickReading::isoTimeText() {
    if (!isoZone_) {
        return isoTime(time_, isoText_);
    }
    constexpr std::int64_t kMicros = 1000000;
    const std::int64_t utc = clock_.utc(time_.key);
    const std::int64_t second = utc / kMicros - (utc % kMicros < 0 ? 1 : 0);
    if (second < isoPeriod_.from || second >= isoPeriod_.to) {
        isoPeriod_ = isoZone_->periodAround(second);
        isoOffset_ = isoZone_->at(second).offset;
    }
    const TickTime local = timeOfMicros(utc + std::int64_t{isoOffset_} * kMicros);
    if (local.year < 1 || local.year > 9999) {
        throw LineFault{"its time in " + isoZoneName_ + " is outside the years 0001 to 9999",
                        rawTime_};
    }
    return isoTime(local, isoText_);
}

bool TickReading::readPlain(std::string_view text, std::size_t start, PlainTick& tick) {
    if (!readsPlain_) {
        return false;
    }
    const char* const line = text.data() + start;
    const std::size_t room = text.size() - start;
    const std::size_t wanted = fields_.wanted();
    // The separators that end the wanted fields, and where the line ends, in one pass of 16
    // bytes at a time.
    std::uint32_t cuts[kPlainFields];
    std::size_t cutCount = 0;
    std::size_t end = room;
    for (std::size_t at = 0; at < room; at += byte_scan::kWidth) {
        if (at >= kPlainLongest) {
            return false;
        }
        unsigned inLine = room - at < byte_scan::kWidth ? (1U << (room - at)) - 1 : byte_scan::kAll;
        const unsigned ends = inLine & byte_scan::lineEnds(line + at);
        if (ends != 0) {
            inLine = (ends & (0U - ends)) - 1;  // the bytes before the first end
        }
        auto separators = inLine & byte_scan::bytesEqual(line + at, layout_.separator);
        for (; separators != 0 && cutCount < wanted; separators &= separators - 1) {
            cuts[cutCount++] = static_cast<std::uint32_t>(at) +
                               static_cast<std::uint32_t>(std::countr_zero(separators));
        }
        if (ends != 0) {
            end = at + static_cast<std::size_t>(std::countr_zero(ends));
            break;
        }
    }
    if (cutCount + 1 < wanted ||
        std::find(headerSizes_.begin(), headerSizes_.end(), end) != headerSizes_.end()) {
        return false;  // too few fields, or maybe a header: read() tells
    }
    // A field runs from after the separator before it to its own, or to the line's end.
    const auto field = [&](int number) {
        const auto index = static_cast<std::size_t>(number - 1);
        const std::size_t from = index == 0 ? 0 : cuts[index - 1] + 1;
        const std::size_t to = index < cutCount ? cuts[index] : end;
        return std::string_view(line + from, to - from);
    };
    if (layout_.symbolColumn > 0 && !isSymbol(field(layout_.symbolColumn))) {
        return false;  // the first tick, or another symbol: read() tells
    }
    const std::string_view time = field(layout_.timeColumn);
    if (time.size() != times_.patternSize() || !times_.keyInLastMinute(time.data(), tick.key) ||
        !decimals_.read(field(priceColumn_), tick.price)) {
        return false;
    }
    if (volumeColumn_ > 0) {
        const std::optional<Quantity> volume = Quantity::of(field(volumeColumn_));
        if (!volume) {
            return false;  // read() tells
        }
        tick.volume = *volume;
    }
    tick.end = start + end;
    return true;
}

std::optional<PriceText> TickReading::priceIn(int columnNumber, const char* what) {
    const std::string_view text = trimmed(fields_.column(columnNumber));
    if (text.empty() && layout_.rowsWithoutPriceLeftOut) {
        return std::nullopt;
    }
    // Most prices are plain decimals in the line itself, which can be read 16 bytes on: a
    // short one is read as its digits at once, and so checked.
    const bool inLine =
        text.data() >= line_.data() && text.data() + text.size() <= line_.data() + line_.size();
    if (inLine && layout_.decimalMark == '.' && decimals_.read(text, decimal_)) {
        hasDecimal_ = true;
        return PriceText{text};
    }
    std::optional<std::size_t> markAt =
        inLine ? plainDecimal(text, layout_.decimalMark) : std::nullopt;
    const bool plain = markAt.has_value();
    if (!plain) {
        markAt = decimalNumber(text, layout_.decimalMark);
    }
    if (!markAt) {
        throw LineFault{std::string("no number in the ") + what, text};
    }
    const PriceText price{text, layout_.decimalMark == '.' ? std::string_view::npos : *markAt};
    if (!plain) {
        // A plain decimal of 16 characters at most always fits; a longer one or one with
        // an exponent may not, and the converter would stop on it.
        (void)valueOf(price, what);
    }
    return price;
}

double TickReading::valueOf(const PriceText& price, const char* what) {
    const std::optional<double> value = ticks::priceValue(price);
    if (!value) {
        throw LineFault{std::string("the ") + what + " is out of range", price.text};
    }
    return *value;
}

std::optional<PriceText> TickReading::priceOf() {
    switch (quote_) {
        case Quote::bid:
            return priceIn(layout_.bidColumn, "bid");
        case Quote::ask:
            return priceIn(layout_.askColumn, "ask");
        case Quote::price:
            return priceIn(layout_.priceColumn, "price");
        case Quote::mid:
            break;
    }
    const std::optional<PriceText> bid = priceIn(layout_.bidColumn, "bid");
    if (!bid) {
        return std::nullopt;
    }
    const std::optional<PriceText> ask = priceIn(layout_.askColumn, "ask");
    if (!ask) {
        return std::nullopt;
    }
    hasDecimal_ = false;  // the decimal read is the ask's, not the mid
    const double bidValue = valueOf(*bid, "bid");
    const double askValue = valueOf(*ask, "ask");
    PriceText mid;
    if (const std::optional<std::string_view> decimal = decimalMid(*bid, *ask, mid_)) {
        mid.text = *decimal;
    } else {
        // The shortest text that reads back as the same double.
        const char* end = std::to_chars(mid_, mid_ + sizeof mid_, midOf(bidValue, askValue)).ptr;
        mid.text = {mid_, static_cast<std::size_t>(end - mid_)};
    }
    // A mid below the doubles' normal range is no price the converter reads.
    (void)valueOf(mid, "mid");
    return mid;
}

LineKind TickReading::read(std::string_view line, bool firstLine) {
    line_ = line;
    hasDecimal_ = false;
    if (isBlank(line)) {
        return LineKind::blank;
    }
    // A first line to skip is no header when it reads as a tick: a file without its
    // header keeps its first tick.
    if (isHeader(line) ||
        (firstLine && layout_.header == Layout::Header::skip && !readsAsTick(line))) {
        return LineKind::header;
    }
    if (firstLine && layout_.header == Layout::Header::check) {
        throw LineFault{"not a " + layout_.name + " header", line};
    }
    if (!fields_.split(line)) {
        if (fields_.unclosedQuote()) {
            throw LineFault{"a quote that is never closed", line};
        }
        throw LineFault{
            "fewer than the " + std::to_string(fields_.wanted()) + " fields of " + layout_.name,
            line};
    }
    rawTime_ = fields_.timeText();
    const std::optional<TickTime> time = times_.read(rawTime_);
    // A comma would end the converter's time field; a time written anew as ISO has none, and
    // candles by the clock write no tick's time.
    if (!time || (writesRawTime_ && rawTime_.find(',', std::min(patternSize_, rawTime_.size())) !=
                                        std::string_view::npos)) {
        // A first line with no digit where the time stands is most likely a header that the
        // layout does not know (a vendor renamed a column).
        const bool likeHeader = firstLine && layout_.header == Layout::Header::none &&
                                rawTime_.find_first_of("0123456789") == std::string_view::npos;
        throw LineFault{
            "not a time of " + layout_.name +
                (likeHeader ? " (if line 1 is a header, --header=skip passes it over)" : ""),
            rawTime_};
    }
    const std::optional<PriceText> price = priceOf();
    if (!price) {
        return LineKind::withoutPrice;
    }
    if (volumeColumn_ > 0) {
        const std::string_view text = trimmed(fields_.column(volumeColumn_));
        const std::optional<Quantity> volume = Quantity::of(text);
        if (!volume) {
            throw LineFault{"no number in the volume", text};
        }
        volume_ = *volume;
    }
    if (layout_.symbolColumn > 0) {
        const std::string_view symbol = trimmed(fields_.column(layout_.symbolColumn));
        if (!symbol_) {
            symbol_.emplace(symbol);
            symbolSize_ = symbol.size();
            std::memset(symbolWords_, 0, sizeof symbolWords_);
            std::memset(symbolMask_, 0, sizeof symbolMask_);
            const std::size_t kept = std::min(symbol.size(), sizeof symbolWords_);
            std::memcpy(symbolWords_, symbol.data(), kept);
            std::memset(symbolMask_, 0xFF, kept);
        } else if (symbol != *symbol_) {
            throw LineFault{secondSymbol(*symbol_), symbol};
        }
    }
    time_ = *time;
    price_ = *price;
    return LineKind::tick;
}

bool TickReading::shortDecimal(ShortDecimal& price) {
    if (hasDecimal_) {
        price = decimal_;
        return true;
    }
    return price_.markAt == std::string_view::npos && decimals_.read(price_.text, price);
}

double TickReading::priceValue() const {
    if (price_.markAt == std::string_view::npos) {
        return convertPrice(price_.text);
    }
    // A decimal comma is a point in the text the converter reads. A price that needs one is
    // short: it is copied to the stack, not to a string of its own.
    char written[64];
    if (price_.text.size() > sizeof written) {
        std::string longer(price_.text);
        longer[price_.markAt] = '.';
        return convertPrice(longer);
    }
    std::memcpy(written, price_.text.data(), price_.text.size());
    written[price_.markAt] = '.';
    return convertPrice({written, price_.text.size()});
}

bool TickReading::readsAsTick(std::string_view line) {
    return fields_.split(line) && times_.read(fields_.timeText()).has_value();
}

bool TickReading::isHeader(std::string_view line) const {
    for (const std::string& header : layout_.headers) {
        if (line == header) {
            return true;
        }
    }
    return false;
}

}  // namespace vellumbrook::ticks
