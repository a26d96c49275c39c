/*
 * Checks TableReader both through the chart program and directly. A quarter of a million random
 * rows, their prices in every written form, are charted, and the page's embedded data is compared
 * with the rows as written. Then come single bad rows deep in the same table, tables without
 * prices, and prices at each other's bounds; the last go through TableReader::add and the
 * TableError it throws with its line. A second test feeds clock tables through addLines under two
 * thread thresholds and checks the column flags and Ticks column of the ChartTable that finish
 * returns.
 */
#include "chart/table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chart/command_line.hpp"
#include "support/capture.hpp"
#include "support/run_binary.hpp"
#include "support/scratch_folder.hpp"

namespace vellumbrook::chart {
namespace {

const std::string kHeader = "Date,Open,High,Low,Close,ema(3)\n";

// A table large enough to be read in several blocks and on two threads, its prices written
// in every form a table may hold them (so that rows take the plain reading and the general
// one by turns): the page holds every row as written, the decimals its prices need, and a
// row deep in it whose prices contradict each other, or a placeholder row between candles,
// is refused on its own line.
TEST(ChartLargeTable, IsReadRowForRowAsWritten) {
    const testing::InScratchFolder scratch("vellumbrook-chart-large");
    // A fixed seed makes every run build the same table, so a failure repeats.
    std::mt19937_64 random(20261211);
    // Gives a number from 0 to below - 1.
    const auto pick = [&](std::uint64_t below) { return random() % below; };
    // n / 10^decimals as a table may write it: trailing zeros kept or not, or with an exponent.
    const auto written = [&](std::int64_t n, int decimals) {
        // The digits of |n|; the sign is put back at the end.
        std::string digits = std::to_string(n < 0 ? -n : n);
        std::string text;
        // About one value in 2000 takes an exponent: n = 12345 with 3 decimals becomes '12345e-3'.
        if (pick(2000) == 0) {
            text = digits + "e-" + std::to_string(decimals);
        } else {
            // Left-pads so that at least one digit stands before the point: 42 with 3 decimals
            // becomes '0042', split into '0' and '042', and written '0.042'.
            digits = std::string(std::max<int>(0, decimals + 1 - int(digits.size())), '0') + digits;
            text = digits.substr(0, digits.size() - decimals);
            std::string fraction = digits.substr(digits.size() - decimals);
            if (pick(2) == 0) {
                // Half the time the trailing zeros go, so '1.500' becomes '1.5'. If the fraction
                // is all zeros, find_last_not_of gives npos, npos + 1 wraps to 0 and the whole
                // fraction goes, so 2000 with 3 decimals is written '2', with no point.
                fraction.erase(fraction.find_last_not_of('0') + 1);
            }
            text += fraction.empty() ? "" : "." + fraction;
        }
        return (n < 0 ? "-" : "") + text;
    };
    struct Row {
        std::string date, open, high, low, close, ema;
    };
    std::vector<Row> rows;
    // The most places any priced row uses, which the page must report as its decimals; rows of
    // zeros do not raise it.
    int decimals = 0;
    constexpr std::size_t kRows = 250000;
    for (std::size_t i = 0; i < kRows; ++i) {
        Row row;
        // Dates run from t250000 down to t1, newest first; about one in 3000 ends in '"' or '<',
        // which the page must escape.
        row.date = 't';
        row.date += std::to_string(kRows - i);
        if (pick(3000) == 0) {
            row.date += pick(2) == 0 ? "\"" : "<";
        }
        // About one row in 500 has all four prices 0, an empty row that the page keeps as written.
        if (pick(500) == 0) {
            for (std::string* price : {&row.open, &row.high, &row.low, &row.close}) {
                *price = '0';
            }
        } else {
            const int places = static_cast<int>(pick(7));
            // Prices are whole units of 10^-places. About one row in 20 is negated, which swaps
            // the bounds: with low 5 and high 8 it writes High -5 and Low -8.
            const std::int64_t sign = pick(20) == 0 ? -1 : 1;
            const auto low = static_cast<std::int64_t>(1 + pick(2000000));
            const auto high = low + static_cast<std::int64_t>(pick(3000));
            const auto between = [&] {
                return low + static_cast<std::int64_t>(pick(high - low + 1));
            };
            const std::int64_t open = between();
            const std::int64_t close = between();
            row.open = written(sign * open, places);
            row.close = written(sign * close, places);
            row.high = written(sign * (sign > 0 ? high : low), places);
            row.low = written(sign * (sign > 0 ? low : high), places);
            decimals = std::max(decimals, places);
        }
        // The EMA has 5 places, or is nan about one time in 3000; the page must show nan as null.
        row.ema = pick(3000) == 0 ? "nan" : written(static_cast<std::int64_t>(pick(3000000)), 5);
        rows.push_back(row);
    }
    // Header, a placeholder row with EMA 1.5, then every row, except that the row at index refused
    // is replaced by the refusal text; passing kRows replaces none.
    const auto table = [&](std::size_t refused, const std::string& refusal) {
        std::string text = kHeader + "+00001,0,0,0,0,1.5\n";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            text += i == refused ? refusal
                                 : row.date + "," + row.open + "," + row.high + "," + row.low +
                                       "," + row.close + "," + row.ema + "\n";
        }
        return text;
    };
    // Charts the text and returns only the messages; the status is not looked at.
    const auto chart = [](const std::string& text) {
        std::ofstream("table.csv", std::ios::binary) << text;
        std::vector<std::string> words{"vellumbrook-chart", "table.csv", "-o", "page.html"};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        std::FILE* messages = testing::temporaryFile();
        runChartProgram(static_cast<int>(argv.size()), argv.data(), stdout, messages);
        return testing::readAndClose(messages);
    };

    ASSERT_EQ(chart(table(kRows, "")), "");
    const std::string page = testing::readFile("page.html");
    // Expected JSON of one column over the first count entries, entry 0 being the placeholder row
    // (Date +00001, prices 0, EMA 1.5). Numbers stay as written, except nan, which becomes null.
    // Dates are joined by the two characters \n, with '"' and '<' escaped as the page must escape
    // them.
    const auto column = [&](auto field, std::string_view separator, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            std::string value = i == 0 ? (separator == "," ? "0" : "+00001") : rows[i - 1].*field;
            if (separator == ",") {
                value = i == 0 && field == &Row::ema ? "1.5" : value == "nan" ? "null" : value;
            } else {
                std::string escaped;
                for (const char c : value) {
                    escaped += c == '"' ? "\\\"" : c == '<' ? "\\u003c" : std::string(1, c);
                }
                value = escaped;
            }
            text += (i == 0 ? "" : std::string(separator)) + value;
        }
        return text;
    };
    // Each expected object closes with ']}', so the page must hold one data object of exactly the
    // first 9001 entries and another of all kRows + 1.
    for (const std::size_t count : {std::size_t{9001}, kRows + 1}) {
        const std::string data =
            "\"decimals\":" + std::to_string(decimals) + ",\"emaLabel\":\"ema(3)\",\"dates\":\"" +
            column(&Row::date, "\\n", count) + "\",\"open\":[" + column(&Row::open, ",", count) +
            "],\"high\":[" + column(&Row::high, ",", count) + "],\"low\":[" +
            column(&Row::low, ",", count) + "],\"close\":[" + column(&Row::close, ",", count) +
            "],\"ema\":[" + column(&Row::ema, ",", count) + "]}";
        EXPECT_NE(page.find(data), std::string::npos) << "the first " << count << " rows";
    }

    const std::size_t deep = kRows - 12345;
    // The row at index i stands on line i + 3, after the header and the placeholder row.
    const std::string line = "table.csv:" + std::to_string(deep + 3) + ": ";
    EXPECT_EQ(chart(table(deep, "t,1.5,1.25,1.5,1.5,1\n")),
              "vellumbrook-chart: " + line + "its High '1.25' is below its Low '1.5'\n");
    EXPECT_EQ(
        chart(table(deep, "t,1.25,2,1.5,1.5,1\n")),
        "vellumbrook-chart: " + line + "its Open '1.25' is outside its Low '1.5' and High '2'\n");
    EXPECT_EQ(chart(table(deep, "+00002,0,0,0,0,1\n")),
              "vellumbrook-chart: " + line + "a placeholder row between candles\n");

    // Runs of plain rows alone count the rows with prices.
    std::string empty;
    // 40000 five-field rows with no header, all prices zero.
    for (int row = 0; row < 40000; ++row) {
        empty += "t,0,0,0,0\n";
    }
    EXPECT_EQ(chart(empty),
              "vellumbrook-chart: table.csv: none of its 40000 rows has prices: each "
              "is empty (0,0,0,0, as the converter writes for lines it cannot read) "
              "or holds nan or inf\n");
    // One priced row between the two runs is enough for the table to be charted.
    EXPECT_EQ(chart(empty + "t,1,2,1,2\n" + empty), "");

    // Prices at and just past each other's bounds, in every form: refused exactly when they
    // contradict each other.
    const auto expectJudged = [](const std::string& prices, bool sound) {
        TableReader reader(false);
        reader.add("t2,1,2,1,2");
        try {
            reader.add("t1," + prices);
            EXPECT_TRUE(sound) << prices << " taken";
        } catch (const TableError& error) {
            EXPECT_FALSE(sound) << prices << ": " << error.text;
            EXPECT_EQ(error.line, 2u);
        }
    };
    // Digits too many for one integer scale.
    expectJudged("0.00000000000001,12345678901234.5,0.00000000000001,1", true);
    // Close 99999999999999.9 is above High 12345678901234.5, so this is refused, though at 14
    // decimals each of these prices would need 28 digits, more than a 64-bit integer holds.
    expectJudged("1,12345678901234.5,0.00000000000001,99999999999999.9", false);
    // Bounds lie within one unit of each other, and Open and Close within one unit of a bound, so
    // each check is met or missed by the smallest step. Low is below 10 a third of the time, so
    // zero and negatives appear. The verdict is computed on the integers, and negating all four
    // leaves it unchanged, as negation swaps the bounds.
    for (int trial = 0; trial < 20000; ++trial) {
        const int places = static_cast<int>(pick(7));
        const std::int64_t sign = pick(8) == 0 ? -1 : 1;
        const auto low = static_cast<std::int64_t>(pick(3) == 0 ? pick(10) : pick(20000000));
        const auto near = [&](std::int64_t price) {
            return price + static_cast<std::int64_t>(pick(3)) - 1;
        };
        const std::int64_t high = near(low + static_cast<std::int64_t>(pick(2)));
        const std::int64_t open = near(pick(2) == 0 ? low : high);
        const std::int64_t close = near(pick(2) == 0 ? low : high);
        expectJudged(written(sign * open, places) + "," +
                         written(sign * (sign > 0 ? high : low), places) + "," +
                         written(sign * (sign > 0 ? low : high), places) + "," +
                         written(sign * close, places),
                     low <= high && low <= open && open <= high && low <= close && close <= high);
    }
}

// A table by the clock, with its Ticks column and with or without the EMA and Volume, read on
// the threads' route and line by line: the same columns, each field in its own.
TEST(ChartTableByTheClock, KeepsEachColumnInItsPlace) {
    // The empty header stands for a table without one, whose rows carry all eight fields.
    for (const std::string header :
         {"Date,Open,High,Low,Close,Ticks", "Date,Open,High,Low,Close,ema(20),Ticks",
          "date,open,high,low,close,ema(2),ticks,volume", ""}) {
        std::string lines = header.empty() ? "" : header + "\n";
        // The placeholder row gets a 0 for each column present: 6 fields under the first header, 7
        // and 8 under the next two, and 8 without a header.
        lines += "+00001,0,0,0,0" + std::string(header.empty() ? ",0,0,0" : "") +
                 std::string(header.find("ema") != std::string::npos ? ",0" : "") +
                 std::string(header.empty() ? "" : ",0") +
                 std::string(header.find("volume") != std::string::npos ? ",0" : "") + "\n";
        const bool ema = header.empty() || header.find("ema") != std::string::npos;
        const bool volume = header.empty() || header.find("volume") != std::string::npos;
        // Dates need not be real times here: their seconds run to 3000 and row 1500 carries an
        // offset, yet no error is expected. Ticks count down from 3000 to 1.
        for (int row = 3000; row > 0; --row) {
            lines += "2024-01-02 01:00:" + std::to_string(row) + (row == 1500 ? "-04:00" : "") +
                     ",1.5,2.25,1.25,2" + (ema ? ",1.75" : "") + "," + std::to_string(row) +
                     (volume ? ",0.5" : "") + "\n";
        }
        // A threshold of 1 sends these lines along the threads' route, and one of 2^30 keeps them
        // line by line; both must give the same columns.
        for (const std::size_t worthAThread : {std::size_t{1}, std::size_t{1} << 30}) {
            TableReader reader(false, worthAThread);
            ChartTable table;
            try {
                reader.addLines(lines);
                table = reader.finish();
            } catch (const TableError& error) {
                ADD_FAILURE() << header << ": line " << error.line << ": " << error.text;
                continue;
            }
            EXPECT_EQ(table.hasEma, ema) << header;
            EXPECT_TRUE(table.hasTicks) << header;
            EXPECT_EQ(table.hasVolume, volume) << header;
            std::string ticks;
            // Joined, the pieces of column 5 start with a comma before the placeholder's 0, then
            // run 3000, 2999 and so on down to 1.
            for (const TextPiece& piece : table.columns[5]) {
                ticks += piece.text;
            }
            EXPECT_TRUE(ticks.starts_with(",0,3000,2999,"))
                << header << ": " << ticks.substr(0, 40);
            EXPECT_TRUE(ticks.ends_with(",2,1")) << header;
            // Column 4 holds the EMA and is empty exactly when the table has none.
            EXPECT_EQ(table.columns[4].empty(), !ema) << header;
        }
    }
}

}  // namespace
}  // namespace vellumbrook::chart
