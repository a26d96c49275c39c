// Candle tables written as CSV, in blocks.
#include "output/csv_writer.hpp"

#include "candles/candle_builder.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace vellumbrook {

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr double kDecadeStarts[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};

// printf's %g for the values prices and averages take, 0.0001 up to 999999: their six
// significant digits come from one multiplication by an exact power of ten and a rounding
// that the multiplication's error (at most 1.2e-10 here) cannot change, and they are written
// in the fixed notation %g uses for them. Written at `at`; nullptr, with nothing written, for
// any other value and for one too near a tie between two roundings, which std::to_chars then
// writes.
char* writeUsualNumber(char* at, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e6)) {
        return nullptr;
    }
    int exponent = 5;  // of the leading digit
    while (exponent > -4 && magnitude < kDecadeStarts[exponent + 4]) {
        --exponent;
    }
    const double scaled = magnitude * kPowersOfTen[5 - exponent];
    // Positive and below 1e7 here: the conversion truncates as floor() would, without a call.
    const auto whole = static_cast<std::uint32_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (scaled < 1e5 || std::fabs(fraction - 0.5) < 1e-9) {
        return nullptr;  // a decade start that is no exact double, or a near tie
    }
    auto digits = whole + (fraction > 0.5 ? 1U : 0U);
    if (digits >= 1000000) {
        return nullptr;  // rounded up into the next power of ten
    }
    char digitText[6];
    for (int i = 5; i >= 0; --i, digits /= 10) {
        digitText[i] = static_cast<char>('0' + digits % 10);
    }
    int kept = 6;
    const int integerDigits = exponent >= 0 ? exponent + 1 : 0;
    while (kept > integerDigits && digitText[kept - 1] == '0') {
        --kept;  // %g drops the fraction's trailing zeros
    }
    if (value < 0) {
        *at++ = '-';
    }
    int next = 0;  // the next of the digits to write
    if (exponent >= 0) {
        while (next < integerDigits) {
            *at++ = digitText[next++];
        }
        if (kept > integerDigits) {
            *at++ = '.';
        }
    } else {
        *at++ = '0';
        *at++ = '.';
        for (int zero = 1; zero < -exponent; ++zero) {
            *at++ = '0';
        }
    }
    while (next < kept) {
        *at++ = digitText[next++];
    }
    return at;
}

// The longest number written: to_chars' "-1.23457e-308" and the like.
constexpr std::size_t kLongestNumber = 32;

// `value` as printf's %g writes it, at `at`, which has kLongestNumber bytes of room.
char* writeNumber(char* at, double value) {
    if (value == 0.0) {
        if (std::signbit(value)) {
            *at++ = '-';
        }
        *at++ = '0';
        return at;
    }
    if (char* end = writeUsualNumber(at, value)) {
        return end;
    }
    if (!std::isfinite(value)) {
        // Spelled as glibc's printf spells them, on every system: C libraries disagree on
        // the sign of a NaN.
        if (std::signbit(value)) {
            *at++ = '-';
        }
        for (const char c : std::string_view(std::isnan(value) ? "nan" : "inf")) {
            *at++ = c;
        }
        return at;
    }
    // The general format with precision 6 is defined to match printf's %g.
    return std::to_chars(at, at + kLongestNumber, value, std::chars_format::general, 6).ptr;
}

// `value` as the shortest text that reads back as the same double, at `at`, which has
// kLongestNumber bytes of room.
char* writeShortest(char* at, double value) {
    if (!std::isfinite(value)) {
        return writeNumber(at, value);
    }
    return std::to_chars(at, at + kLongestNumber, value).ptr;
}

// The decimals of a number's shortest text, as fixed notation would write them.
int decimalsOf(double value) {
    char text[kLongestNumber];
    const std::string_view written(text,
                                   static_cast<std::size_t>(writeShortest(text, value) - text));
    const std::size_t exponentAt = written.find('e');
    const std::string_view mantissa = written.substr(0, exponentAt);
    const std::size_t point = mantissa.find('.');
    int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    if (exponentAt != std::string_view::npos) {
        int exponent = 0;
        std::from_chars(written.data() + exponentAt + 1, written.data() + written.size(), exponent);
        decimals -= exponent;
    }
    return std::max(decimals, 0);
}

// A price with `digits` significant digits, as printf's %.*g writes it; kExactDigits: the
// shortest text that reads back as the same double.
char* writePrice(char* at, double value, int digits) {
    if (digits == 6) {
        return writeNumber(at, value);
    }
    if (digits == kExactDigits || !std::isfinite(value)) {
        return writeShortest(at, value);
    }
    // The general format with a precision is defined to match printf's %g with it.
    return std::to_chars(at, at + kLongestNumber, value, std::chars_format::general, digits).ptr;
}

constexpr int kMostEmaDecimals = 17;

// The longest EMA written: 15 digits before the point, the point and the most decimals.
constexpr std::size_t kLongestEma = 16 + 1 + kMostEmaDecimals;

// An EMA of a table by the clock, rounded to `decimals` decimals, its trailing zeros dropped.
char* writeEma(char* at, double value, int decimals) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) {
        return writeShortest(at, value);
    }
    char* end = std::to_chars(at, at + kLongestEma, value, std::chars_format::fixed, decimals).ptr;
    const char* point = std::find(at, end, '.');
    if (point != end) {
        while (end[-1] == '0') {
            --end;
        }
        if (end[-1] == '.') {
            --end;
        }
    }
    if (end - at == 2 && at[0] == '-' && at[1] == '0') {
        at[0] = '0';  // an average rounded to zero has no sign
        return at + 1;
    }
    return end;
}

}  // namespace

int emaDecimalsFor(const CandleList& candles) {
    int most = 0;
    for (const CandleRecord& record : candles) {
        for (const double price : {record.open, record.high, record.low, record.close}) {
            most = std::max(most, decimalsOf(price));
        }
    }
    return std::min(most + 2, kMostEmaDecimals);
}

void appendNumber(std::string& out, double value) {
    char text[kLongestNumber];
    out.append(text, static_cast<std::size_t>(writeNumber(text, value) - text));
}

std::string csvHeader(const CsvLayout& layout) {
    std::string header = "Date,Open,High,Low,Close";
    if (layout.ema) {
        header += ",ema(" + std::to_string(layout.emaSpan) + ")";
    }
    if (layout.trades != nullptr) {
        header += layout.volume ? ",Ticks,Volume" : ",Ticks";
    }
    return header;
}

void appendCsvLine(std::string& out, const CandleRecord& record, const CsvLayout& layout,
                   const TradeCounts& counts) {
    out.append(record.timeText);
    // The numbers are made on the stack and appended at once: writing a table is mostly this.
    char numbers[4 * (kLongestNumber + 1) + kLongestEma + 1 + 24];
    char* end = numbers;
    for (const double price : {record.open, record.high, record.low, record.close}) {
        *end++ = ',';
        end = writePrice(end, price, layout.digits);
    }
    if (layout.ema) {
        *end++ = ',';
        end = layout.digits == kExactDigits ? writeEma(end, record.ema, layout.emaDecimals)
                                            : writePrice(end, record.ema, layout.digits);
    }
    if (layout.trades != nullptr) {
        *end++ = ',';
        end = std::to_chars(end, end + 24, counts.ticks).ptr;
    }
    out.append(numbers, static_cast<std::size_t>(end - numbers));
    if (layout.volume) {
        out += ',';
        counts.volume.appendTo(out);
    }
}

bool writeCsv(const CandleList& candles, const CsvLayout& layout, const LineWriter& writeLine) {
    if (layout.header && !writeLine(csvHeader(layout))) {
        return false;
    }
    std::string line;
    for (const CandleRecord& record : candles) {
        line.clear();
        appendCsvLine(line, record, layout);
        if (!writeLine(line)) {
            return false;
        }
    }
    return true;
}

bool writeCsvBlocks(const CandleList& candles, const CsvLayout& layout,
                    const BlockWriter& writeBlock) {
    constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    std::string block;
    block.reserve(kBlockSize + 4096);
    if (layout.header) {
        block.append(csvHeader(layout)).push_back('\n');
    }
    const auto add = [&](const CandleRecord& record, const TradeCounts& counts) {
        appendCsvLine(block, record, layout, counts);
        block.push_back('\n');
        if (block.size() < kBlockSize) {
            return true;
        }
        const bool written = writeBlock(block);
        block.clear();
        return written;
    };
    CandleRecord placeholder;
    for (std::int32_t number = layout.placeholdersHeld + layout.placeholdersAbove;
         number > layout.placeholdersHeld; --number) {
        placeholder.timeText = placeholderLabel(number);
        if (!add(placeholder, {})) {
            return false;
        }
    }
    // The future rows held have no counts; the candles after them have theirs in order.
    std::size_t row = 0;
    const auto held = static_cast<std::size_t>(std::max(layout.placeholdersHeld, 0));
    for (const CandleRecord& record : candles) {
        const bool counted =
            layout.trades != nullptr && row >= held && row - held < layout.trades->size();
        if (!add(record, counted ? (*layout.trades)[row - held] : TradeCounts{})) {
            return false;
        }
        ++row;
    }
    return writeBlock(block);
}

}  // namespace vellumbrook
