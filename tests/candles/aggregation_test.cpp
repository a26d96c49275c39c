/*
 * Tests aggregateGroup, which takes a number of lines from a LineReader over a tick file and fills
 * one CandleRecord from the price in each line's third field. The file's first line counts as the
 * newest: it gives the time and the close, the last line gives the open, and high and low must be
 * the ends of a stable ascending sort. Lines without a price are passed over, NaNs stay out of
 * high and low, and a price that does not parse throws a PriceError naming its line. A randomized
 * test also checks that OldestFirstCandles, fed the same prices in reverse, builds a candle with
 * the same four prices bit for bit.
 */
#include "candles/aggregation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "candles/oldest_first.hpp"
#include "support/tick_bytes.hpp"

namespace vellumbrook {
namespace {

// Every line, the last one included, ends in a newline.
std::string fileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes.append(line).append("\n");
    }
    return bytes;
}

// The whole list is one group whose first line is numbered 1; complete is copied into the record.
CandleRecord aggregate(const std::vector<std::string>& lines, std::uint8_t complete = 1) {
    const TickFile ticks = testing::tickFileOf(fileOf(lines));
    LineReader reader(ticks);
    CandleRecord record;
    aggregateGroup(reader, static_cast<std::int32_t>(lines.size()), 1, record, complete);
    return record;
}

TEST(AggregateGroup, NewestLineGivesCloseAndTimeOldestGivesOpen) {
    // For prices 5, 7 and 3: close 5 and time T1 come from the first line, open 3 from the last,
    // high 7 and low 3; the EMA fields stay zero.
    const CandleRecord record = aggregate({"S,T1,5,x", "S,T2,7,x", "S,T3,3,x"}, 0);
    EXPECT_EQ(record.timeText, "T1");
    EXPECT_EQ(record.open, 3);
    EXPECT_EQ(record.high, 7);
    EXPECT_EQ(record.low, 3);
    EXPECT_EQ(record.close, 5);
    EXPECT_EQ(record.complete, 0);
    EXPECT_EQ(record.emaReady, 0);
    EXPECT_EQ(record.ema, 0.0);
}

TEST(AggregateGroup, UnusableLinesArePassedOver) {
    // "heading" and "" have no price field and are skipped but still count among the group's four
    // lines, so the time comes from T2, the first usable line.
    const CandleRecord record = aggregate({"heading", "S,T2,7,x", "S,T3,-2,x", ""});
    EXPECT_EQ(record.timeText, "T2");
    EXPECT_EQ(record.close, 7);
    EXPECT_EQ(record.open, -2);
    EXPECT_EQ(record.low, -2);
    EXPECT_EQ(record.high, 7);
    EXPECT_EQ(record.complete, 1);
}

TEST(AggregateGroup, GroupWithoutUsableLineStaysEmpty) {
    // A default record with only complete set: a group with no usable line changes nothing else.
    CandleRecord expected;
    expected.complete = 1;
    EXPECT_EQ(aggregate({"a", "b,c"}), expected);
}

TEST(AggregateGroup, OneLineGivesAllFourPrices) {
    const CandleRecord record = aggregate({"S,T,4.25,x"});
    EXPECT_EQ(record.open, 4.25);
    EXPECT_EQ(record.high, 4.25);
    EXPECT_EQ(record.low, 4.25);
    EXPECT_EQ(record.close, 4.25);
}

TEST(AggregateGroup, InfinityIsTheHigh) {
    const CandleRecord record = aggregate({"S,T,1,x", "S,T,inf,x", "S,T,-inf,x"});
    EXPECT_EQ(record.high, HUGE_VAL);
    EXPECT_EQ(record.low, -HUGE_VAL);
}

TEST(AggregateGroup, ZerosOfBothSignsKeepTheirStableSortPlaces) {
    // 0 and -0 compare equal, so a stable sort keeps their file order: low is the +0 of the first
    // line and high the -0 of the last.
    const CandleRecord record = aggregate({"S,T,0,x", "S,T,-0,x"});
    EXPECT_FALSE(std::signbit(record.low));
    EXPECT_TRUE(std::signbit(record.high));
}

TEST(AggregateGroup, NansAreLeftOutOfHighAndLow) {
    // The close is the first line's NaN and the open the last line's 1, while high 2 and low 1
    // come only from the numbers.
    const CandleRecord mixed = aggregate({"S,T,nan,x", "S,T,2,x", "S,T,nan,x", "S,T,1,x"});
    EXPECT_TRUE(std::isnan(mixed.close));
    EXPECT_EQ(mixed.open, 1);
    EXPECT_EQ(mixed.high, 2);
    EXPECT_EQ(mixed.low, 1);
    // With only NaNs, high and low are NaN with the sign bit clear, even though "-nan" is one of
    // the prices.
    const CandleRecord allNan = aggregate({"S,T,nan,x", "S,T,-nan,x"});
    EXPECT_TRUE(std::isnan(allNan.high));
    EXPECT_FALSE(std::signbit(allNan.high));
    EXPECT_FALSE(std::signbit(allNan.low));
}

// High and low must be the ends of a stable ascending sort by less-than, also for runs of
// equal values and zeros of both signs, and whether the prices are short decimals of one
// scale, of several, or other numbers; the close is the first price and the open the last.
TEST(AggregateGroup, HighAndLowMatchAStableSort) {
    // A fixed seed makes the 2000 rounds the same on every run.
    std::mt19937 random(7);
    // Equal values spelled differently ("2.5" and "2.50", "0" and "0.0"), zeros of both signs and
    // very large magnitudes make equal values likely within a group.
    const std::vector<std::string> values{"0",    "-0",  "1",    "-1",    "2.5",    "-2.5",
                                          "2.50", "0.0", "-0.0", "1e300", "-1e300", "2.49",
                                          "12.",  "1.2", "12",   "9.9",   "10.0",   "-.5"};
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> lines;
        std::vector<double> prices;
        // Groups of 1 to 9 lines.
        const std::size_t size = 1 + random() % 9;
        for (std::size_t i = 0; i < size; ++i) {
            const std::string& text = values[random() % values.size()];
            lines.push_back("S,T," + text + ",x");
            prices.push_back(std::stod(text));
        }
        const CandleRecord record = aggregate(lines);
        // Sign bits are compared apart from the values because 0 == -0.
        ASSERT_EQ(std::signbit(record.close), std::signbit(prices.front()));
        ASSERT_EQ(record.close, prices.front());
        ASSERT_EQ(std::signbit(record.open), std::signbit(prices.back()));
        ASSERT_EQ(record.open, prices.back());
        // std::stable_sort orders by less-than, so among equal lows the earliest line comes first,
        // and among equal highs the latest comes last.
        std::stable_sort(prices.begin(), prices.end());
        ASSERT_EQ(std::signbit(record.low), std::signbit(prices.front()));
        ASSERT_EQ(std::signbit(record.high), std::signbit(prices.back()));
        ASSERT_EQ(record.low, prices.front());
        ASSERT_EQ(record.high, prices.back());
    }
}

// The same group walked oldest first, as --candles walks it, keeps the same four prices, bit
// for bit: zeros of both signs, NaNs of both signs, short decimals and other numbers.
TEST(AggregateGroup, BothWalksKeepTheSameRange) {
    // Another fixed seed, so that these rounds repeat too.
    std::mt19937 random(11);
    const std::vector<std::string> values{"0",   "-0",   "0.0", "-0.0", "1",     "1.0", "-1",
                                          "2.5", "2.50", "nan", "-nan", "1e300", "12.", "-.5"};
    // Two prices count as the same only with equal sign bits and either equal values or both NaN,
    // since NaN never equals itself and 0 equals -0.
    const auto same = [](double a, double b) {
        return std::signbit(a) == std::signbit(b) && (a == b || (std::isnan(a) && std::isnan(b)));
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> lines;
        std::vector<std::string_view> prices;
        const std::size_t size = 1 + random() % 9;
        for (std::size_t i = 0; i < size; ++i) {
            prices.push_back(values[random() % values.size()]);
            lines.push_back("S,T," + std::string(prices.back()) + ",x");
        }
        const CandleRecord newestFirst = aggregate(lines);

        CandleSettings settings;
        // One candle takes every line, and futureCount 0 puts no placeholder rows before it, so
        // finish returns exactly that candle.
        settings.ticksPerCandle = static_cast<std::int32_t>(size);
        settings.futureCount = 0;
        OldestFirstCandles oldestFirst(settings);
        ShortDecimalReader decimals;
        // The walk is in reverse, oldest first; prices that ShortDecimalReader accepts go in as
        // ShortDecimal, the rest through std::stod, so both kinds of add are used.
        for (auto price = prices.rbegin(); price != prices.rend(); ++price) {
            ShortDecimal decimal;
            if (decimals.read(*price, decimal)) {
                oldestFirst.add("T", decimal);
            } else {
                oldestFirst.add("T", std::stod(std::string(*price)));
            }
        }
        CandleBuilder plan;
        const CandleList rows = oldestFirst.finish("T", plan);
        ASSERT_EQ(rows.size(), 1U);
        const CandleRecord& forward = rows.front();
        ASSERT_TRUE(same(forward.open, newestFirst.open) &&
                    same(forward.close, newestFirst.close) && same(forward.low, newestFirst.low) &&
                    same(forward.high, newestFirst.high))
            << ::testing::PrintToString(lines);
    }
}

TEST(AggregateGroup, BadPriceNamesItsLine) {
    const TickFile ticks = testing::tickFileOf(fileOf({"S,T,1,x", "skip", "S,T,oops,x"}));
    LineReader reader(ticks);
    CandleRecord record;
    try {
        aggregateGroup(reader, 3, 41, record, 1);
        FAIL();
    } catch (const PriceError& error) {
        EXPECT_EQ(error.lineNumber(), 43U);
        EXPECT_EQ(error.priceText(), "oops");
        EXPECT_STREQ(error.what(), "invalid stod argument");
    }
}

// A group takes exactly its own lines from the reader and leaves the next ones to the next
// group; its time text stays valid after the reader has moved on.
TEST(AggregateGroup, TakesOnlyItsOwnLines) {
    const TickFile ticks = testing::tickFileOf(testing::numberedTicks(5));
    LineReader reader(ticks, 4);  // every line is longer than the buffer
    CandleRecord first;
    aggregateGroup(reader, 2, 1, first, 1);
    CandleRecord second;
    aggregateGroup(reader, 3, 3, second, 1);
    // t1 still reads correctly after the reader has moved past it through its 4-byte buffer.
    EXPECT_EQ(first.timeText, "t1");
    EXPECT_EQ(first.open, 2);
    EXPECT_EQ(second.timeText, "t3");
    EXPECT_EQ(second.open, 5);
    std::string_view line;
    // Five lines were taken in all, so the reader has none left.
    EXPECT_FALSE(reader.nextLine(line));
}

}  // namespace
}  // namespace vellumbrook
