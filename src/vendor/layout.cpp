// The layouts of the public tick sources, and how the first lines tell them.
#include "vendor/layout.hpp"

#include <algorithm>
#include <string>

namespace vellumbrook::ticks {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A two-price source with time, bid and ask in the given columns; every other field keeps the
// Layout defaults, so it has no headers and no date or price column, and missingQuote() treats it
// as a bid and ask source.
Layout fxQuotes(std::string name, char separator, int timeColumn, int bidColumn, int askColumn,
                std::string pattern, std::string zone) {
    Layout layout;
    layout.name = std::move(name);
    layout.separator = separator;
    layout.timeColumn = timeColumn;
    layout.bidColumn = bidColumn;
    layout.askColumn = askColumn;
    layout.time.pattern = std::move(pattern);
    layout.zone = std::move(zone);
    return layout;
}

// What a line of each preset looks like, for recognising it: the first field's shape and the
// number of fields.
bool startsLike(std::string_view line, std::string_view shape) {
    if (line.size() < shape.size()) {
        return false;
    }
    // In a shape, '9' stands for any digit, 'A' for any capital from A to Z, and any other
    // character for itself; only the start is compared, so "AAA/AAA," fits "EUR/USD,1.1".
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '9'   ? !isDigit(line[i])
            : shape[i] == 'A' ? !(line[i] >= 'A' && line[i] <= 'Z')
                              : line[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

std::size_t fieldCount(std::string_view line, char separator) {
    // There is one field more than separators, so an empty line counts as one field; a separator
    // inside quotes is counted too.
    std::size_t count = 1;
    for (const char c : line) {
        count += c == separator ? 1 : 0;
    }
    return count;
}

}  // namespace

int volumeColumnFor(const Layout& layout, Quote quote) {
    switch (quote) {
        case Quote::bid:
            return layout.bidVolumeColumn;
        case Quote::ask:
            return layout.askVolumeColumn;
        case Quote::price:
            return layout.volumeColumn;
        case Quote::mid:
            break;
    }
    return 0;
}

std::optional<std::string> missingQuote(const Layout& layout, std::optional<Quote> asked) {
    // A price column marks a trade source, whose default is price; a bid and ask source defaults
    // to bid.
    const bool onePrice = layout.priceColumn > 0;
    const Quote quote = asked.value_or(onePrice ? Quote::price : Quote::bid);
    // A trade source gives only price, and a bid and ask source never gives price; mid needs both
    // columns.
    const bool fits =
        onePrice ? quote == Quote::price
                 : (quote == Quote::bid && layout.bidColumn > 0) ||
                       (quote == Quote::ask && layout.askColumn > 0) ||
                       (quote == Quote::mid && layout.bidColumn > 0 && layout.askColumn > 0);
    if (fits) {
        return std::nullopt;
    }
    // These names are indexed by the enum's value, so they must stay in the order of Quote;
    // dukascopy asked for price gives "dukascopy has no price (--price=bid, ask or mid)".
    constexpr const char* kNames[] = {"bid", "ask", "mid", "price"};
    return layout.name + " has no " + kNames[static_cast<int>(quote)] +
           (onePrice ? " (it has one price: --price=price)" : " (--price=bid, ask or mid)");
}

namespace {

// `layout` with its time a count since 1970.
Layout withEpochTime(Layout layout, TimeFormat::Kind kind) {
    layout.time.kind = kind;
    return layout;
}

// `layout` with the symbol of each line in that column.
Layout withSymbolColumn(Layout layout, int column) {
    layout.symbolColumn = column;
    return layout;
}

// `layout` with its times that far east of UTC.
Layout withUtcOffset(Layout layout, int seconds) {
    layout.utcOffset = seconds;
    return layout;
}

// `layout` with the header lines it may have.
Layout withHeaders(Layout layout, std::vector<std::string> headers, Layout::Header header) {
    layout.headers = std::move(headers);
    layout.header = header;
    return layout;
}

Layout dukascopy() {
    Layout layout = withHeaders(
        fxQuotes("dukascopy", ',', 1, 3, 2, "DD.MM.YYYY hh:mm:ss.fff",
                 "GMT, or local time under a 'Local time' header"),
        {"Gmt time,Ask,Bid,AskVolume,BidVolume", "Local time,Ask,Bid,AskVolume,BidVolume"},
        Layout::Header::check);
    layout.askVolumeColumn = 4;
    layout.bidVolumeColumn = 5;
    return layout;
}

Layout binance() {
    Layout layout;
    layout.name = "binance";
    layout.timeColumn = 5;
    layout.priceColumn = 2;
    layout.volumeColumn = 3;  // the quantity traded
    layout.time.kind = TimeFormat::Kind::epochMillisecondsOrMicroseconds;
    layout.headers = {"id,price,qty,quote_qty,time,is_buyer_maker,is_best_match"};
    layout.zone = "UTC, milliseconds since 1970 (microseconds from 2025)";
    return layout;
}

Layout mt5Export() {
    // The date in column 1 and the time in column 2 are joined by a blank before the pattern reads
    // them, as LineFields::timeText() does.
    Layout layout = withHeaders(
        fxQuotes("mt5-export", '\t', 2, 3, 4, "YYYY.MM.DD hh:mm:ss.fff", "the trade server's time"),
        {"<DATE>\t<TIME>\t<BID>\t<ASK>\t<LAST>\t<VOLUME>\t<FLAGS>"}, Layout::Header::check);
    layout.dateColumn = 1;
    layout.rowsWithoutPriceLeftOut = true;
    return layout;
}

// Every preset, in the order the help lists them.
const std::vector<Layout>& presets() {
    static const std::vector<Layout> all{
        withSymbolColumn(fxQuotes("truefx", ',', 2, 3, 4, "YYYYMMDD hh:mm:ss.fff", "UTC"), 1),
        withUtcOffset(fxQuotes("histdata", ',', 1, 2, 3, "YYYYMMDD hhmmssfff",
                               "EST (UTC-5) all year, no daylight saving"),
                      -5 * 3600),
        dukascopy(),
        binance(),
        mt5Export(),
        withHeaders(withEpochTime(
                        fxQuotes("mt5-recorder", '\t', 1, 2, 3, "", "UTC, milliseconds since 1970"),
                        TimeFormat::Kind::epochMilliseconds),
                    {}, Layout::Header::skip),
    };
    return all;
}

}  // namespace

const std::vector<std::string>& presetNames() {
    // The names are built from presets() once, on the first call.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Layout& layout : presets()) {
            all.push_back(layout.name);
        }
        return all;
    }();
    return names;
}

std::optional<Layout> preset(std::string_view name) {
    for (const Layout& layout : presets()) {
        if (layout.name == name) {
            return layout;
        }
    }
    return std::nullopt;
}

std::optional<Layout> recognise(std::string_view firstLines) {
    // At most three lines are taken, cut at CR or LF; a run of line ends counts as one, so CRLF
    // files and blank lines between give no empty lines, but a text starting with a line end gives
    // an empty first line.
    std::vector<std::string_view> lines;
    while (!firstLines.empty() && lines.size() < 3) {
        const std::size_t end = firstLines.find_first_of("\r\n");
        lines.push_back(firstLines.substr(0, end));
        firstLines.remove_prefix(end == std::string_view::npos ? firstLines.size() : end);
        while (!firstLines.empty() && (firstLines.front() == '\r' || firstLines.front() == '\n')) {
            firstLines.remove_prefix(1);
        }
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    for (const Layout& layout : presets()) {
        for (const std::string& header : layout.headers) {
            if (lines[0] == header) {
                return layout;
            }
        }
    }
    // No known header: the shape of the first data line, checked on every line seen.
    const auto all = [&](auto&& fits) {
        for (const std::string_view line : lines) {
            if (!fits(line)) {
                return false;
            }
        }
        return true;
    };
    // A symbol such as EUR/USD, then the date, a blank and a time with milliseconds, in four
    // fields.
    if (all([](std::string_view l) {
            return startsLike(l, "AAA/AAA,99999999 99:99:99.999,") && fieldCount(l, ',') == 4;
        })) {
        return preset("truefx");
    }
    // Eight date digits, a blank and nine time digits, in four fields.
    if (all([](std::string_view l) {
            return startsLike(l, "99999999 999999999,") && fieldCount(l, ',') == 4;
        })) {
        return preset("histdata");
    }
    // Seven fields, a leading digit and a last field of True or False.
    if (all([](std::string_view l) {
            return fieldCount(l, ',') == 7 && (l.ends_with(",True") || l.ends_with(",False")) &&
                   startsLike(l, "9");
        })) {
        return preset("binance");
    }
    const auto recorderData = [](std::string_view l) {
        return startsLike(l, "9999999999999\t") && fieldCount(l, '\t') >= 3;
    };
    if (lines.size() >= 2 && !recorderData(lines[0]) && recorderData(lines[1])) {
        return preset("mt5-recorder");
    }
    return std::nullopt;
}

}  // namespace vellumbrook::ticks
