// Tables for the chart's reader, read two ways: whole lines at once, their plain rows read in
// one pass on two threads (as a large table is), and each line alone through the general
// reading. Both must give the same table, or the same refusal on the same line. The first
// byte chooses the table: the bytes as they are, or plain rows made from them and damaged
// here and there, the rows vellumbrook writes and the quick way is for.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "chart/table.hpp"
#include "fuzz/check.hpp"

namespace {

using namespace vellumbrook;

// The table's bytes, or the refusal.
using Outcome = std::pair<std::optional<chart::ChartTable>, std::optional<chart::TableError>>;

std::string joined(const chart::ColumnText& column) {
    std::string text;
    for (const chart::TextPiece& piece : column) {
        text += piece.text;
        text += '|' + std::to_string(piece.rows) + '|';
    }
    return text;
}

// What the page is made of, so that two readings can be compared.
std::string written(const chart::ChartTable& table) {
    std::string text = joined(table.dates);
    for (const chart::ColumnText& column : table.columns) {
        text += '#' + joined(column);
    }
    text += '#' + table.emaLabel + '#' + std::to_string(table.rows) + '#' +
            std::to_string(table.future) + '#' + std::to_string(table.decimals) +
            (table.hasEma ? "e" : "") + (table.newestFirst ? "n" : "") +
            (table.orderFromDates ? "d" : "");
    return text;
}

// The pieces' rows differ between the two ways (one piece a run against one a row): only
// their texts joined and their rows summed must agree.
std::string flattened(const chart::ChartTable& table) {
    chart::ChartTable flat = table;
    const auto flatten = [](chart::ColumnText& column) {
        chart::TextPiece whole;
        for (const chart::TextPiece& piece : column) {
            whole.text += piece.text;
            whole.rows += piece.rows;
        }
        column = {std::move(whole)};
    };
    flatten(flat.dates);
    for (chart::ColumnText& column : flat.columns) {
        flatten(column);
    }
    return written(flat);
}

template <typename Read>
Outcome outcomeOf(bool oldestFirst, std::size_t worthAThread, Read read) {
    chart::TableReader reader(oldestFirst, worthAThread);
    try {
        read(reader);
        return {reader.finish(), std::nullopt};
    } catch (const chart::TableError& error) {
        return {std::nullopt, error};
    }
}

// Plain rows of a random walk, newest first under a header, with a placeholder on top; a
// byte now and then damages one.
std::string plainRows(const std::uint8_t* data, std::size_t size) {
    const bool ema = (data[0] & 2) != 0;
    std::string text = ema ? "Date,Open,High,Low,Close,ema(20)\n+00001,0,0,0,0,1.1\n"
                           : "Date,Open,High,Low,Close\n+00001,0,0,0,0\n";
    std::int64_t price = 110000;
    for (std::size_t i = 1; i < size; ++i) {
        const int step = data[i] % 21 - 10;
        const std::int64_t open = price;
        price += step;
        const std::int64_t high = std::max(open, price) + data[i] % 3;
        const std::int64_t low = std::min(open, price) - data[i] % 5;
        const auto decimal = [&](std::int64_t value) {
            std::string digits = std::to_string(value);
            return digits.substr(0, digits.size() - 5) + "." + digits.substr(digits.size() - 5);
        };
        std::string row = "2024.01.03 10:00:" + std::to_string(10 + i % 50) + ".000," +
                          decimal(open) + "," + decimal(high) + "," + decimal(low) + "," +
                          decimal(price) + (ema ? "," + decimal(price + step) : "");
        if (data[i] > 250) {
            row[data[i - 1] % row.size()] = ",x9.\r-e+"[data[i] % 8];
        }
        text += row + (data[i] % 7 == 0 ? "\r\n" : "\n");
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const bool oldestFirst = (data[0] & 1) != 0;
    const std::string text = (data[0] & 4) != 0
                                 ? plainRows(data + 1, size - 1)
                                 : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    // Whole lines, as the file reader hands them over; a last line without its end after them.
    const std::size_t ended = text.rfind('\n') + 1;
    // In memory exactly as long as the lines, so that a read past them is caught.
    const auto held = std::make_unique_for_overwrite<char[]>(ended);
    if (ended > 0) {
        std::memcpy(held.get(), text.data(), ended);
    }
    const std::string_view lines(held.get(), ended);
    const std::string last = text.substr(ended);
    const auto withoutCr = [](std::string_view line) {
        return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
    };
    const Outcome whole = outcomeOf(oldestFirst, 1 + data[1] % 64, [&](chart::TableReader& reader) {
        reader.addLines(lines);
        if (!last.empty()) {
            reader.add(withoutCr(last));
        }
    });
    const Outcome each =
        outcomeOf(oldestFirst, chart::TableReader::kWorthAThread, [&](chart::TableReader& reader) {
            std::string_view rest = text;
            while (!rest.empty()) {
                const std::size_t end = rest.find('\n');
                reader.add(withoutCr(rest.substr(0, end)));
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            }
        });
    fuzz::check(whole.first.has_value() == each.first.has_value(),
                "one way refuses a table that the other takes");
    if (whole.second) {
        fuzz::check(
            whole.second->line == each.second->line && whole.second->text == each.second->text,
            "the two ways refuse on different lines or in different words");
    } else {
        fuzz::check(flattened(*whole.first) == flattened(*each.first),
                    "the two ways read different tables");
    }
    return 0;
}
