/*
 * Runs processOptions in process on argv built from a list of strings, with the console captured,
 * and checks the returned Flow, the RunSettings and the printed text. process adds a program name
 * as argv[0], ends argv with a null pointer and clears the settings that point into the strings
 * before returning. The cases cover the defaults, values read into each candle field, grouped
 * flags, refusals with their exact messages, and the usage screen.
 */
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.hpp"

namespace vellumbrook {
namespace {

struct Processed {
    Flow flow;
    RunSettings settings;
    std::string out;
    std::string err;
};

// The name goes in first so that the options start at argv[1]; args is not resized after the
// pointers below are taken, so they stay valid until it goes away.
Processed process(std::vector<std::string> args) {
    args.insert(args.begin(), "vellumbrook");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // The null pointer is not counted in argc, which is args.size().
    argv.push_back(nullptr);
    testing::CapturedConsole captured;
    RunSettings settings;
    OptionScanner scanner;
    const Flow flow = processOptions(static_cast<int>(args.size()), argv.data(), settings, scanner,
                                     captured.console());
    // The value texts refer into `args`, which is gone after this function.
    settings.fileName = {};
    settings.emaOffsetText = settings.emaSpanText = settings.futureCountText =
        settings.ticksPerCandleText = settings.candleLimitText = std::nullopt;
    return {flow, settings, captured.out(), captured.err()};
}

// With only a file given, the expectations are the defaults: 70 ticks per candle, a limit of
// 2147483647 (the largest 32-bit value), 1 future placeholder, EMA offset 1, span 20, and nothing
// printed.
TEST(ProcessOptions, DefaultsWithOnlyAFile) {
    const Processed got = process({"-f", "ticks.csv"});
    ASSERT_EQ(got.flow, Flow::proceed);
    EXPECT_EQ(got.settings.candles.ticksPerCandle, 70);
    EXPECT_EQ(got.settings.candles.candleLimit, 2147483647);
    EXPECT_EQ(got.settings.candles.futureCount, 1);
    EXPECT_EQ(got.settings.candles.emaOffset, 1);
    EXPECT_EQ(got.settings.candles.emaSpan, 20);
    EXPECT_EQ(got.settings.noHeader, 0);
    EXPECT_EQ(got.settings.noEma, 0);
    EXPECT_FALSE(got.settings.optionsPending);
    EXPECT_EQ(got.out + got.err, "");
}

// field points to a member of CandleSettings, so one test body checks whichever 32-bit value a
// case sets.
struct ValueCase {
    std::vector<std::string> args;
    std::int32_t CandleSettings::*field;
    std::int32_t expected;
};

class AcceptedValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(AcceptedValues, AreConverted) {
    std::vector<std::string> args = GetParam().args;
    // Each case gets a file after its own options so that the run can proceed.
    args.insert(args.end(), {"-f", "x"});
    const Processed got = process(args);
    ASSERT_EQ(got.flow, Flow::proceed) << got.err;
    EXPECT_EQ(got.settings.candles.*GetParam().field, GetParam().expected);
}

// Leading zeros are accepted ("007" gives 7, "0002147483647" the 32-bit maximum), a later -t
// replaces a bad earlier one, and -m0 carries its value in the same argument. After -q, -i and -j
// leave emaOffset at 1 and emaSpan at 20 whether their values are bad, valid or too large.
INSTANTIATE_TEST_SUITE_P(
    ProcessOptions, AcceptedValues,
    ::testing::Values(ValueCase{{"-t", "007"}, &CandleSettings::ticksPerCandle, 7},
                      ValueCase{{"-t", "0"}, &CandleSettings::ticksPerCandle, 0},
                      ValueCase{{"-t", "x", "-t", "5"}, &CandleSettings::ticksPerCandle, 5},
                      ValueCase{{"-c", "0002147483647"}, &CandleSettings::candleLimit, 2147483647},
                      ValueCase{{"-m0"}, &CandleSettings::futureCount, 0},
                      ValueCase{{"-i", "0"}, &CandleSettings::emaOffset, 0},
                      ValueCase{{"-j", "3"}, &CandleSettings::emaSpan, 3},
                      ValueCase{{"-q", "-i", "x"}, &CandleSettings::emaOffset, 1},
                      ValueCase{{"-q", "-j", "0"}, &CandleSettings::emaSpan, 20},
                      ValueCase{{"-q", "-j", "50"}, &CandleSettings::emaSpan, 20}));

TEST(ProcessOptions, FlagsAndIgnoredOptions) {
    // -adr groups three flags in one argument; the run still proceeds with -s and -u values
    // present.
    const Processed got = process({"-adr", "-s", "x", "-u", "y", "-q", "-f", "z"});
    ASSERT_EQ(got.flow, Flow::proceed);
    EXPECT_EQ(got.settings.noHeader, 1);
    EXPECT_EQ(got.settings.noEma, 1);
    EXPECT_EQ(got.settings.fileGiven, 1);
}

struct RejectedCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
};

class Rejected : public ::testing::TestWithParam<RejectedCase> {};

// Each refusal has to end in Flow::fail with exactly the expected standard output and error text,
// nothing more.
TEST_P(Rejected, EndWithOneMessage) {
    const Processed got = process(GetParam().args);
    EXPECT_EQ(got.flow, Flow::fail);
    EXPECT_EQ(got.out, GetParam().out);
    EXPECT_EQ(got.err, GetParam().err);
}

// The exact lines of every refusal are checked end to end (tests/golden); these are the
// cases that only an in-process run shows cheaply.
INSTANTIATE_TEST_SUITE_P(
    ProcessOptions, Rejected,
    ::testing::Values(RejectedCase{{"-c", "99999999999", "-f", "x"},
                                   "",
                                   "Candle Sticks Error : -c : '99999999999'\n"},
                      RejectedCase{{"-j", "1 ", "-f", "x"}, "", "EMA Span Error : -j : '1 '\n"},
                      RejectedCase{{"-f"},
                                   "error! opt:'63' optopt:'102'\n",
                                   "vellumbrook: option requires an argument -- f\n"}));

// The screen shows -t as the 100 given, but -c at its default 2147483647 although -c 5 was also
// given.
TEST(ProcessOptions, UsageScreenShowsTheValuesInForce) {
    const Processed shown = process({"-v", "-t", "100", "-c", "5", "-f", "x"});
    EXPECT_EQ(shown.flow, Flow::fail);
    EXPECT_NE(shown.out.find("  -t : Ticks By Candle Stick : '-t100'\n"), std::string::npos);
    EXPECT_NE(shown.out.find("  -c : Candle Sticks         : '-c2147483647'\n"), std::string::npos);
}

}  // namespace
}  // namespace vellumbrook
