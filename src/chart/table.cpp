// A table of vellumbrook read and checked as the chart page's data.
#include "chart/table.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "clock/civil_time.hpp"
#include "output/quoted.hpp"

namespace vellumbrook::chart {

namespace {

constexpr std::string_view kHeader = "Date,Open,High,Low,Close";
constexpr std::array<std::string_view, 7> kColumnNames = {"Open", "High",  "Low",   "Close",
                                                          "EMA",  "Ticks", "Volume"};

bool sameLetters(std::string_view text, std::string_view lowerCase) {
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// What a header line names after the prices.
struct HeaderColumns {
    bool ema = false;
    std::string emaLabel;  // as it stands
    bool ticks = false;
    bool volume = false;
};

// The header line, or nothing: "Date,Open,High,Low,Close" with ",ema(SPAN)" or without, then
// ",Ticks" and ",Volume" of a table by the clock, in any letter case (a spreadsheet may have
// saved it so), the EMA column's name as it stands.
std::optional<HeaderColumns> headerOf(std::string_view line) {
    if (line.size() < kHeader.size() ||
        !sameLetters(line.substr(0, kHeader.size()), "date,open,high,low,close")) {
        return std::nullopt;
    }
    HeaderColumns columns;
    std::string_view rest = line.substr(kHeader.size());
    const auto next = [&rest] {
        const std::size_t end = rest.find(',', 1);
        const std::string_view name = rest.substr(1, end == std::string_view::npos ? end : end - 1);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        return name;
    };
    if (rest.size() >= 4 && sameLetters(rest.substr(0, 4), ",ema")) {
        columns.ema = true;
        columns.emaLabel = next();
    }
    if (!rest.empty() && sameLetters(rest, ",ticks")) {
        columns.ticks = true;
        next();
    } else if (rest.size() > 6 && sameLetters(rest.substr(0, 7), ",ticks,")) {
        columns.ticks = true;
        next();
    }
    if (columns.ticks && !rest.empty() && sameLetters(rest, ",volume")) {
        columns.volume = true;
        next();
    }
    if (!rest.empty()) {
        return std::nullopt;
    }
    return columns;
}

// A placeholder row's label: "+" and five digits or more.
bool isPlaceholderLabel(std::string_view date) {
    return date.size() >= 6 && date[0] == '+' && digitsFrom(date, 1) == date.size() - 1;
}

// Appends `text` as the inside of a JSON string that can stand inside a <script> element: "<"
// is escaped, so no "</script" can end it early, and a byte that is not UTF-8 shows as
// U+FFFD, as a browser would show it.
void appendJsonText(std::string& out, std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<') {
            ++i;
            continue;
        }
        out.append(text.substr(plain, i - plain));
        std::size_t length = 1;
        if (c >= 0x80) {
            length = output::utf8Length(text.substr(i));
            if (length > 0) {
                out.append(text.substr(i, length));
            } else {
                out += "\\ufffd";
                length = 1;
            }
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        i += length;
        plain = i;
    }
    out.append(text.substr(plain));
}

// Whether `text` is a number as JSON writes one, which every finite number that printf's %g
// writes is; if so, also how many decimals it needs: those after the point, less the
// exponent. One pass, since every price of a large table comes through here.
std::optional<int> decimalsOfNumber(std::string_view text) {
    std::size_t at = text.starts_with('-') ? 1 : 0;
    const std::size_t whole = digitsFrom(text, at);
    if (whole == 0 || (whole > 1 && text[at] == '0')) {
        return std::nullopt;
    }
    at += whole;
    int decimals = 0;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction = digitsFrom(text, at + 1);
        if (fraction == 0) {
            return std::nullopt;
        }
        decimals = static_cast<int>(std::min<std::size_t>(fraction, 1000));
        at += 1 + fraction;
    }
    int raised = 0;  // a positive exponent's power
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const bool negative = at < text.size() && text[at] == '-';
        at += at < text.size() && (text[at] == '+' || text[at] == '-') ? 1 : 0;
        const std::size_t power = digitsFrom(text, at);
        if (power == 0) {
            return std::nullopt;
        }
        int value = 0;
        for (const char digit : text.substr(at, power)) {
            value = std::min(value * 10 + (digit - '0'), 1000);
        }
        decimals += negative ? value : -value;
        raised = negative ? 0 : value;
        at += power;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    // Beyond the doubles (1e400, or a number of 400 digits), where the page would read
    // Infinity: no number.
    double parsed = 0;
    if (static_cast<std::int64_t>(whole) - 1 + raised >= 308 &&
        std::from_chars(text.data(), text.data() + text.size(), parsed).ec != std::errc()) {
        return std::nullopt;
    }
    return decimals;
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value of a number as JSON writes it. Most prices have at most 15 digits and no
// exponent: their digits as an integer, divided by an exact power of ten, give the correctly
// rounded double at once; the others take the general reading.
bool valueOf(std::string_view text, double& value) {
    const bool negative = text.starts_with('-');
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = -1;
    for (std::size_t at = negative ? 1 : 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (isDigit(c) && count < 15) {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++count;
            decimals += decimals >= 0 ? 1 : 0;
        } else {
            return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
        }
    }
    value = static_cast<double>(digits) / kPowersOfTen[std::max(decimals, 0)];
    value = negative ? -value : value;
    return count > 0;
}

bool isNotFinite(std::string_view text) {
    return text == "inf" || text == "-inf" || text == "nan" || text == "-nan";
}

// A price as the plain decimal it is written as: its digits as one integer, how many stand
// before the point and how many after.
struct Decimal {
    std::uint64_t digits = 0;
    int whole = 0;
    int fraction = 0;
    bool negative = false;
};

// A mask of the bytes of `word` (its high bits) that are `byte`, exact in every byte.
std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    const std::uint64_t differs = word ^ (0x0101010101010101ull * byte);
    return ~(((differs & kLow7) + kLow7) | differs | kLow7);
}

// How long the Date at the start of `line` is, eight bytes at a time where the line has them:
// up to its comma, or npos where a byte before it is one that JSON escapes (a control byte, a
// quote, a backslash, or "<") or is not ASCII, or where no comma follows.
std::size_t plainDateLength(std::string_view line) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::size_t at = 0;
    for (; at + 8 <= line.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, line.data() + at, 8);
        if constexpr (std::endian::native == std::endian::big) {
            word = __builtin_bswap64(word);
        }
        const std::uint64_t control = ~((word & kLow7) + 0x6060606060606060ull) & kHigh;
        const std::uint64_t escaped = (word & kHigh) | control | bytesEqual(word, '"') |
                                      bytesEqual(word, '\\') | bytesEqual(word, '<');
        const std::uint64_t comma = bytesEqual(word, ',');
        if (comma != 0) {
            const std::uint64_t before = (comma & (~comma + 1)) - 1;
            return (escaped & before) != 0
                       ? std::string_view::npos
                       : at + static_cast<std::size_t>(std::countr_zero(comma)) / 8;
        }
        if (escaped != 0) {
            return std::string_view::npos;
        }
    }
    for (; at < line.size() && line[at] != ','; ++at) {
        const auto c = static_cast<unsigned char>(line[at]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<') {
            return std::string_view::npos;
        }
    }
    return at < line.size() ? at : std::string_view::npos;
}

// Eight bytes of a line as one word, the first byte the lowest.
std::uint64_t wordAt(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// The number that up to eight digits make, given as the low nibbles of a word's bytes, the
// first the most significant.
std::uint64_t digitsValue(std::uint64_t nibbles) {
    nibbles = (nibbles * 10 + (nibbles >> 8)) & 0x00ff00ff00ff00ffull;
    nibbles = (nibbles * 100 + (nibbles >> 16)) & 0x0000ffff0000ffffull;
    return (nibbles * 10000 + (nibbles >> 32)) & 0xffffffffull;
}

// A decimal that ends within the eight bytes at `at` (digits, maybe a point and more digits,
// then some other byte), read from them as one word; false where the eight bytes do not show
// all of it, which the reading a byte at a time then takes.
bool readShortDecimal(const char* at, Decimal& price) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t word = wordAt(at);
    const std::uint64_t low7 = word & kLow7;
    const std::uint64_t digit = (low7 + 0x5050505050505050ull) & ~(low7 + 0x4646464646464646ull) &
                                ~word & kHigh;  // '0' to '9'
    const std::uint64_t other = ~digit & kHigh;
    if (other == 0) {
        return false;
    }
    const int end = std::countr_zero(other);  // the high bit of the first byte after the digits
    const int whole = end / 8;
    int fraction = 0;
    if (((bytesEqual(word, '.') >> end) & 1) != 0) {
        const std::uint64_t after = other & (other - 1);
        if (after == 0) {
            return false;
        }
        fraction = std::countr_zero(after) / 8 - whole - 1;
        if (fraction == 0) {
            return false;
        }
    }
    if (whole == 0) {
        return false;
    }
    // The fraction's digits moved up to the whole's, over the point: one run of digits.
    const std::uint64_t nibbles = word & 0x0f0f0f0f0f0f0f0full;
    const std::uint64_t wholeBytes = (std::uint64_t{1} << (8 * whole)) - 1;
    const std::uint64_t run = (nibbles & wholeBytes) | ((nibbles >> 8) & ~wholeBytes);
    price.digits = digitsValue(run << (64 - 8 * (whole + fraction)));
    price.whole = whole;
    price.fraction = fraction;
    return true;
}

// A candle's row as the converter writes it, read in one pass: a Date that holds nothing JSON
// escapes, then `count` - 1 decimals of at most 15 digits without an exponent, the first four
// of them its prices. False for any other line, which the general reading takes. The bytes
// up to `readable` may be read, the line's end (a CR or LF) and what follows it, if so.
bool readPlainRow(std::string_view line, const char* readable, std::size_t count,
                  std::array<std::string_view, 8>& fields, std::array<Decimal, 4>& prices) {
    if (line.empty() || line[0] == '+') {
        return false;  // a placeholder row, maybe
    }
    const std::size_t dateLength = plainDateLength(line);
    if (dateLength == std::string_view::npos) {
        return false;
    }
    fields[0] = line.substr(0, dateLength);
    const char* at = line.data() + dateLength;
    const char* const end = line.data() + line.size();
    std::size_t field = 1;
    for (; at != end; ++field) {
        if (field == count) {
            return false;
        }
        const char* const start = ++at;  // after the comma
        Decimal price;
        price.negative = at != end && *at == '-';
        at += price.negative ? 1 : 0;
        const char* const whole = at;
        if (readable - at >= 8 && readShortDecimal(at, price)) {
            at += price.whole + (price.fraction > 0 ? 1 + price.fraction : 0);
        } else {
            for (; at != end && isDigit(*at); ++at) {
                price.digits = price.digits * 10 + static_cast<std::uint64_t>(*at - '0');
            }
            price.whole = static_cast<int>(std::min<std::ptrdiff_t>(at - whole, 16));
        }
        if (price.fraction == 0 && at != end && *at == '.') {
            const char* const first = ++at;
            for (; at != end && isDigit(*at); ++at) {
                price.digits = price.digits * 10 + static_cast<std::uint64_t>(*at - '0');
            }
            price.fraction = static_cast<int>(std::min<std::ptrdiff_t>(at - first, 16));
            if (price.fraction == 0) {
                return false;
            }
        }
        if (price.whole == 0 || (price.whole > 1 && *whole == '0') ||
            price.whole + price.fraction > 15 || (at != end && *at != ',')) {
            return false;
        }
        if (field <= prices.size()) {
            prices[field - 1] = price;
        }
        fields[field] = std::string_view(start, at);
    }
    return field == count;
}

template <typename Number>
Prices judge(const std::array<Number, 4>& prices) {
    const auto [open, high, low, close] = prices;
    if (open == 0 && high == 0 && low == 0 && close == 0) {
        return Prices::none;
    }
    const bool sound =
        !(high < low) && !(open < low || open > high) && !(close < low || close > high);
    return sound ? Prices::sound : Prices::unsound;
}

// Plain decimals of at most 15 digits compare as their doubles do: distinct ones are distinct
// doubles. They are compared as integers scaled to as many decimals each, where those fit.
Prices judge(const std::array<Decimal, 4>& prices) {
    constexpr std::int64_t kScales[] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000};
    const auto [open, high, low, close] = prices;
    if (open.fraction == high.fraction && low.fraction == high.fraction &&
        close.fraction == high.fraction && !open.negative && !high.negative && !low.negative &&
        !close.negative) {
        return judge(std::array{open.digits, high.digits, low.digits, close.digits});
    }
    int decimals = 0;
    int widest = 0;
    for (const Decimal& price : prices) {
        decimals = std::max(decimals, price.fraction);
        widest = std::max(widest, price.whole);
    }
    const auto sign = [](const Decimal& price) { return price.negative ? -1 : 1; };
    if (widest + decimals > 18) {
        std::array<double, 4> values{};
        for (std::size_t i = 0; i < prices.size(); ++i) {
            values[i] = static_cast<double>(prices[i].digits) / kPowersOfTen[prices[i].fraction] *
                        sign(prices[i]);
        }
        return judge(values);
    }
    std::array<std::int64_t, 4> scaled{};
    for (std::size_t i = 0; i < prices.size(); ++i) {
        scaled[i] = static_cast<std::int64_t>(prices[i].digits) *
                    kScales[decimals - prices[i].fraction] * sign(prices[i]);
    }
    return judge(scaled);
}

// As many decimals as a candle's prices need, up to the 12 that the page shows at most.
int decimalsOf(const std::array<Decimal, 4>& prices) {
    int decimals = 0;
    for (const Decimal& price : prices) {
        decimals = std::max(decimals, price.fraction);
    }
    return std::min(decimals, 12);
}

// The piece that a column's next row is appended to.
TextPiece& tail(ColumnText& column) {
    if (column.empty()) {
        column.emplace_back();
    }
    return column.back();
}

// A row's texts as the page reads them (its Date inside a JSON string, its numbers as they
// stand), each after its column's separator, into the pieces of its Date and of each field's
// column: every row of the table, however it was read, ends here.
void appendRow(const std::array<TextPiece*, 8>& pieces,
               const std::array<std::string_view, 8>& texts, std::size_t fields) {
    pieces[0]->text += "\\n";
    pieces[0]->text += texts[0];
    ++pieces[0]->rows;
    for (std::size_t field = 1; field < fields; ++field) {
        pieces[field]->text += ',';
        pieces[field]->text += texts[field];
        ++pieces[field]->rows;
    }
}

std::string plural(std::size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

}  // namespace

// Whether the row on `line` may be read the quick way, as a plain row in one pass: the rows'
// field count is known, no blank line stands above it, and it does not follow a header at
// the bottom (which the general way refuses).
bool TableReader::quickAt(std::uint64_t line) const {
    return fields_ != 0 && firstBlank_ == 0 && (headerLine_ <= 1 || headerLine_ + 1 != line);
}

void TableReader::add(std::string_view line) {
    ++line_;
    // A spreadsheet saves a byte order mark; blank lines at the end are no rows, as for the
    // converter's own reading.
    if (line_ == 1 && line.starts_with("\xef\xbb\xbf")) {
        line.remove_prefix(3);
    }
    if (line.empty()) {
        firstBlank_ = firstBlank_ == 0 ? line_ : firstBlank_;
        return;
    }
    if (firstBlank_ != 0) {
        throw TableError{firstBlank_, "a blank line in the middle of the table"};
    }
    if (headerLine_ != 0 && headerLine_ + 1 == line_ && headerLine_ != 1) {
        throw TableError{headerLine_, "a header line in the middle of the table"};
    }
    if (const std::optional<HeaderColumns> header = headerOf(line)) {
        if (headerLine_ != 0) {
            throw TableError{line_, "a second header line"};
        }
        headerLine_ = line_;
        const std::size_t fields =
            5 + (header->ema ? 1 : 0) + (header->ticks ? 1 : 0) + (header->volume ? 1 : 0);
        // A header below its rows names the columns they were read as, or the table is not
        // one table: rows without a header have the EMA before any Ticks.
        if (fields_ != 0 && (fields_ != fields || (fields > 5 && !header->ema))) {
            throw TableError{line_, "the header has " + std::to_string(fields) +
                                        " fields, the rows above it " + std::to_string(fields_) +
                                        (fields_ == fields ? ", the EMA among them" : "")};
        }
        fields_ = fields;
        table_.hasEma = header->ema;
        table_.hasTicks = header->ticks;
        table_.hasVolume = header->volume;
        // The fields after the prices, in their order: the EMA, Ticks, Volume, as it has them.
        std::size_t field = 4;
        for (const auto& [has, slot] :
             {std::pair{header->ema, 4}, {header->ticks, 5}, {header->volume, 6}}) {
            if (has) {
                slots_[field++] = static_cast<std::size_t>(slot);
            }
        }
        table_.emaLabel.clear();
        appendJsonText(table_.emaLabel, header->emaLabel);
        return;
    }
    row(line);
}

void TableReader::row(std::string_view line) {
    // One look at each byte: the lines are short, and a call per comma would cost more.
    Fields fields;
    std::size_t count = 0;
    std::size_t start = 0;
    bool carriageReturn = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        carriageReturn |= line[i] == '\r';
        if (line[i] == ',') {
            if (count < fields.size()) {
                fields[count] = line.substr(start, i - start);
            }
            ++count;
            start = i + 1;
        }
    }
    if (count < fields.size()) {
        fields[count] = line.substr(start);
    }
    ++count;
    if (carriageReturn) {
        throw TableError{line_,
                         "a CR inside a line: its lines end in CR alone (classic Mac OS); "
                         "tr '\\r' '\\n' makes them LF"};
    }

    if (fields_ == 0) {
        if (count < 5 || count > 8) {
            throw TableError{line_, plural(count, "field") +
                                        "; a table of vellumbrook has 5 (Date,Open,High,Low,"
                                        "Close), 6 (and the EMA), 7 (and Ticks) or 8 (and "
                                        "Volume)"};
        }
        fields_ = count;
        table_.hasEma = count >= 6;
        table_.hasTicks = count >= 7;
        table_.hasVolume = count == 8;
    } else if (count != fields_) {
        throw TableError{
            line_, plural(count, "field") + " where the table has " + std::to_string(fields_)};
    }
    const bool placeholder = isPlaceholderLabel(fields[0]) && fields[1] == "0" &&
                             fields[2] == "0" && fields[3] == "0" && fields[4] == "0";
    if (placeholder) {
        if (candles_ == 0) {
            ++futureAtTop_;
        } else if (firstFutureBelow_ == 0) {
            firstFutureBelow_ = line_;
        }
        ++table_.future;
    } else {
        countCandles(fields[0], fields[0], 1);
        checkPrices(fields);
    }
    std::string date;
    appendJsonText(date, fields[0]);
    Fields texts;
    texts[0] = date;
    for (std::size_t column = 1; column < fields_; ++column) {
        texts[column] = number(fields[column], slots_[column - 1], !placeholder);
    }
    appendRow(tailPieces(), texts, fields_);
    ++table_.rows;
}

// `count` candles' rows, the last on the current line, with the first and last Dates given:
// no placeholder may stand between candles.
void TableReader::countCandles(std::string_view firstDate, std::string_view lastDate,
                               std::uint64_t count) {
    if (firstFutureBelow_ != 0) {
        throw TableError{firstFutureBelow_, "a placeholder row between candles"};
    }
    if (firstCandle_.line == 0) {
        firstCandle_ = {line_ + 1 - count, std::string(firstDate)};
    }
    candles_ += count;
    lastCandle_.line = line_;
    lastCandle_.date.assign(lastDate);
}

TableReader::RowPieces TableReader::tailPieces() {
    RowPieces pieces{&tail(table_.dates)};
    for (std::size_t field = 1; field < fields_; ++field) {
        pieces[field] = &tail(table_.columns[slots_[field - 1]]);
    }
    return pieces;
}

// What a run of lines gave: its plain rows up to the first line that needs more, as the
// table's reading takes them. Their texts went to the pieces it was read into.
struct TableReader::PlainRows {
    std::size_t fields = 0;  // per row, as the table had them when the run was read
    std::uint64_t lines = 0;
    std::size_t bytes = 0;  // of those lines, their ends included
    std::uint64_t real = 0;
    int decimals = 0;
    std::string_view firstDate;
    std::string_view lastDate;
};

// `likelyLong`: the run is likely most of `lines`, so its texts are given their room at once.
TableReader::PlainRows TableReader::readPlainRows(std::string_view lines, std::size_t fields,
                                                  const RowPieces& into, bool likelyLong) {
    PlainRows rows;
    rows.fields = fields;
    Fields row;
    std::array<Decimal, 4> prices;
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t end = lines.find('\n', start);
        const std::string_view line = lines.substr(start, end - start);
        if (end == std::string_view::npos ||
            !readPlainRow(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line,
                          lines.data() + lines.size(), fields, row, prices)) {
            break;
        }
        const Prices judged = judge(prices);
        if (judged == Prices::unsound) {
            break;  // the table's reading says why
        }
        rows.real += judged == Prices::sound ? 1 : 0;
        rows.decimals = std::max(rows.decimals, decimalsOf(prices));
        if (rows.lines == 0) {
            rows.firstDate = row[0];
        }
        if (rows.lines == 0 && likelyLong) {
            // The rows of a table are much alike: the first tells how large the run's texts grow.
            const std::size_t expected = lines.size() / (line.size() + 1) * 5 / 4 + 16;
            for (std::size_t field = 0; field < fields; ++field) {
                into[field]->text.reserve(expected * (row[field].size() + 2));
            }
        }
        rows.lastDate = row[0];
        appendRow(into, row, fields);
        ++rows.lines;
        start = end + 1;
        rows.bytes = start;
    }
    return rows;
}

// The bookkeeping of a run of plain rows that the table took.
void TableReader::count(const PlainRows& rows) {
    if (rows.lines == 0) {
        return;
    }
    line_ += rows.lines;
    countCandles(rows.firstDate, rows.lastDate, rows.lines);
    realCandles_ += rows.real;
    table_.decimals = std::max(table_.decimals, rows.decimals);
    table_.rows += rows.lines;
}

// A run of lines, the plain rows at its start read apart into `texts` (by field, the Date's
// first): they are taken where the table's reading would read them so. After them, each line
// that stops a run of plain rows is read alone, the general way, and the lines after it as a
// run again, straight into the table.
void TableReader::addRun(std::string_view lines, PlainRows rows, RowTexts& texts) {
    if (rows.lines > 0 && rows.fields == fields_ && quickAt(line_ + 1)) {
        count(rows);
        for (std::size_t field = 0; field < fields_; ++field) {
            (field == 0 ? table_.dates : table_.columns[slots_[field - 1]])
                .push_back(std::move(texts[field]));
        }
        lines.remove_prefix(rows.bytes);
    }
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        add(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
        lines.remove_prefix(std::min(end, lines.size() - 1) + 1);
        // A run is taken as it is read, so it may be read only where it would be taken.
        if (fields_ != 0 && quickAt(line_ + 1)) {
            const PlainRows run = readPlainRows(lines, fields_, tailPieces(), false);
            count(run);
            lines.remove_prefix(run.bytes);
        }
    }
}

void TableReader::addLines(std::string_view lines) {
    RowTexts none;
    // The first rows say how many fields a row has, and the runs are read knowing it; the
    // placeholder rows at the top are no plain rows.
    while ((fields_ == 0 || lines.starts_with('+')) && !lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size() - 1);
        addRun(lines.substr(0, end + 1), {}, none);
        lines.remove_prefix(end + 1);
    }
    if (lines.size() < worthAThread_) {
        addRun(lines, {}, none);
        return;
    }
    const std::size_t half = lines.find('\n', lines.size() / 2) + 1;
    const std::string_view first = lines.substr(0, half);
    const std::string_view second = lines.substr(half);
    RowTexts firstTexts;
    RowTexts secondTexts;
    // The fields' count taken along: the thread reads nothing of the reader's own.
    const auto readInto = [fields = fields_](std::string_view run, RowTexts& texts) {
        RowPieces pieces{};
        for (std::size_t field = 0; field < fields; ++field) {
            pieces[field] = &texts[field];
        }
        return readPlainRows(run, fields, pieces, true);
    };
    std::future<PlainRows> later;
    try {
        later = std::async(std::launch::async, readInto, second, std::ref(secondTexts));
    } catch (const std::system_error&) {
        // no thread to be had: the second half is read after the first
    }
    addRun(first, readInto(first, firstTexts), firstTexts);
    addRun(second, later.valid() ? later.get() : readInto(second, secondTexts), secondTexts);
}

std::string_view TableReader::number(std::string_view text, std::size_t column, bool candle) {
    if (isNotFinite(text)) {
        return "null";
    }
    const std::optional<int> decimals = decimalsOfNumber(text);
    if (!decimals) {
        throw TableError{line_, output::quoted(text) + " in the " +
                                    std::string(kColumnNames[column]) + " column is not a number"};
    }
    if (candle && column < 4) {
        table_.decimals = std::max(table_.decimals, std::min(*decimals, 12));
    }
    return text;
}

// A candle's prices, where its fields are numbers: nan or inf are no prices.
void TableReader::checkPrices(const Fields& fields) {
    std::array<double, 4> prices{};
    for (std::size_t column = 0; column < 4; ++column) {
        const std::string_view text = fields[column + 1];
        if (isNotFinite(text) || !valueOf(text, prices[column])) {
            return;  // reported as no number, or drawn as an empty slot
        }
    }
    checkCandle(judge(prices), fields);
}

// A candle's prices as the converter makes them (counted as real), a row of zeros (a group
// without a tick), or refused with the comparison that fails.
void TableReader::checkCandle(Prices judged, const Fields& fields) {
    if (judged == Prices::none) {
        return;
    }
    ++realCandles_;
    if (judged == Prices::sound) {
        return;
    }
    std::array<double, 4> prices{};
    for (std::size_t column = 0; column < 4; ++column) {
        valueOf(fields[column + 1], prices[column]);
    }
    const double low = prices[2];
    const double high = prices[1];
    const auto price = [&](std::size_t column) {
        return std::string(kColumnNames[column]) + " " + output::quoted(fields[column + 1]);
    };
    if (high < low) {
        throw TableError{line_, "its " + price(1) + " is below its " + price(2)};
    }
    for (const std::size_t column : {0, 3}) {
        if (prices[column] < low || prices[column] > high) {
            throw TableError{
                line_, "its " + price(column) + " is outside its " + price(2) + " and " + price(1)};
        }
    }
}

// Which end is the newest: placeholder rows at the top say newest first; placeholder rows or
// the header at the bottom (a table turned over) say oldest first; --oldest-first says so
// for a table without either. Where the first and last candles' Dates are times, they must
// agree, and without any other sign they decide.
void TableReader::decideOrder() {
    const bool headerBelow = headerLine_ > 1;
    if (futureAtTop_ > 0 && firstFutureBelow_ != 0) {
        throw TableError{firstFutureBelow_, "placeholder rows at both ends"};
    }
    if (futureAtTop_ > 0 && headerBelow) {
        throw TableError{headerLine_,
                         "a header at the bottom says it runs oldest first, but its "
                         "placeholder rows stand at the top, so it runs newest first"};
    }
    if (futureAtTop_ > 0 && oldestFirst_) {
        throw TableError{0,
                         "its placeholder rows stand at the top, so it runs newest first, "
                         "not --oldest-first"};
    }
    const std::string_view sign =
        futureAtTop_ > 0         ? "its placeholder rows at the top say newest first"
        : firstFutureBelow_ != 0 ? "its placeholder rows at the bottom say oldest first"
        : headerBelow            ? "its header at the bottom says oldest first"
        : oldestFirst_           ? "--oldest-first says oldest first"
                                 : "";
    table_.newestFirst = futureAtTop_ > 0 || sign.empty();
    table_.firstRowLine = headerLine_ == 1 ? 2 : 1;
    const std::optional<std::int64_t> first = civilTimeOf(firstCandle_.date);
    const std::optional<std::int64_t> last = civilTimeOf(lastCandle_.date);
    if (!first || !last || *first == *last) {
        return;
    }
    const bool datesNewestFirst = *first > *last;
    if (sign.empty()) {
        table_.newestFirst = datesNewestFirst;
        table_.orderFromDates = !datesNewestFirst;
    } else if (datesNewestFirst != table_.newestFirst) {
        throw TableError{lastCandle_.line,
                         "its Dates run " + std::string(datesNewestFirst ? "newest" : "oldest") +
                             " first (" + output::quoted(firstCandle_.date) + " on line " +
                             std::to_string(firstCandle_.line) + ", " +
                             output::quoted(lastCandle_.date) + " here), but " + std::string(sign)};
    }
}

ChartTable TableReader::finish() {
    if (candles_ == 0) {
        throw TableError{0, "no candles in it"};
    }
    if (realCandles_ == 0) {
        throw TableError{0, "none of its " + plural(candles_, "row") +
                                " has prices: each is empty (0,0,0,0, as the converter writes "
                                "for lines it cannot read) or holds nan or inf"};
    }
    decideOrder();
    if (table_.hasEma && table_.emaLabel.empty()) {
        table_.emaLabel = "ema";
    }
    return std::move(table_);
}

namespace {

// A buffer that files are read into: its bytes are not set before.
class ReadBuffer {
  public:
    explicit ReadBuffer(std::size_t size)
        : bytes_(std::make_unique_for_overwrite<char[]>(size)), size_(size) {}
    char* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // At least `size` bytes, what it held dropped.
    void fit(std::size_t size) {
        if (size > size_) {
            *this = ReadBuffer(size);
        }
    }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// Reads until `size` bytes are in or the input ends (a pipe gives some at a time): how many
// came, 0 at the end, -1 when reading fails.
std::ptrdiff_t fill(const platform::File& file, char* into, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const std::ptrdiff_t got = platform::readNext(file, into + filled, size - filled);
        if (got < 0) {
            return got;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(filled);
}

}  // namespace

ChartTable readTable(const platform::File& file, bool oldestFirst) {
    TableReader reader(oldestFirst);
    // Two buffers: the next block is read into one while the lines of the other are.
    ReadBuffer buffer(std::size_t{8} << 20);
    ReadBuffer spare(buffer.size());
    // No row of the converter's comes near this, and endless input without a line end must
    // not take all memory.
    constexpr std::size_t kLongestLine = std::size_t{64} << 20;
    std::size_t held = 0;  // the bytes of a line not yet ended, at the buffer's start
    std::ptrdiff_t got = fill(file, buffer.data(), buffer.size());
    for (;;) {
        if (got < 0) {
            throw std::runtime_error("it cannot be read");
        }
        std::string_view bytes(buffer.data(), held + static_cast<std::size_t>(got));
        // The converter's rows end at a NUL, so a NUL means something else (/dev/zero, UTF-16):
        // the lines before it are read, then the run stops on its line. A 1A byte ends the
        // data, as in the converter's own reading (DOS's end of file).
        // Two searches for one byte each: a search for either of two bytes tests them one
        // byte at a time.
        const std::size_t stop = std::min(bytes.find('\0', held), bytes.find('\x1a', held));
        const std::size_t nul =
            stop != std::string_view::npos && bytes[stop] == '\0' ? stop : std::string_view::npos;
        if (stop != std::string_view::npos && nul == std::string_view::npos) {
            bytes = bytes.substr(0, stop);
            got = 0;
        }
        const std::string_view framed = bytes.substr(0, nul);
        const std::size_t start = framed.rfind('\n') + 1;  // 0 without a line end
        const std::size_t unended = bytes.size() - start;
        const auto readNext = [&file, &spare, unended] {
            return fill(file, spare.data() + unended, spare.size() - unended);
        };
        std::future<std::ptrdiff_t> next;
        if (got != 0 && nul == std::string_view::npos) {
            if (unended == buffer.size() && buffer.size() >= kLongestLine) {
                throw TableError{reader.lines() + 1,
                                 "a line of more than 64 MiB; not a table of vellumbrook"};
            }
            // A line longer than the buffer gets one twice as large.
            spare.fit(buffer.size() * (unended == buffer.size() ? 2 : 1));
            std::memcpy(spare.data(), bytes.data() + start, unended);
            try {
                next = std::async(std::launch::async, readNext);
            } catch (const std::system_error&) {
                // no thread to be had: the next block is read after this one's lines
            }
        }
        reader.addLines(framed.substr(0, start));
        if (nul != std::string_view::npos) {
            throw TableError{reader.lines() + 1, "a NUL byte; not a table of vellumbrook"};
        }
        if (got == 0) {
            if (start < bytes.size()) {
                const std::string_view line = bytes.substr(start);
                reader.add(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
            }
            return reader.finish();
        }
        got = next.valid() ? next.get() : readNext();
        std::swap(buffer, spare);
        held = unended;
    }
}

}  // namespace vellumbrook::chart
