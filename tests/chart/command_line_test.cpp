/*
 * Drives the chart program in-process through runChartProgram, with an argv built as main would
 * receive it, against tables written into each case's own scratch folder. A parameterised suite
 * compares the exact text written to the message stream and the exit status. It also checks that
 * the page exists only on success, that no file named with '.part-' is left behind, and that the
 * input table keeps its bytes. A second test reruns the program on small tables and searches the
 * written page for a fragment each case expects, chiefly which end of the table the page treats as
 * newest.
 */
#include "chart/command_line.hpp"
#include "chart/table.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/capture.hpp"
#include "support/run_binary.hpp"
#include "support/scratch_folder.hpp"

namespace vellumbrook::chart {
namespace {

namespace fs = std::filesystem;

// One row of the table-driven suite below: the arguments, the bytes of table.csv, and what the
// driver must say and return for them.
struct ChartCase {
    // Becomes the instance's name in the test report and part of its scratch folder's name, so
    // each must be unique and made only of letters, digits and underscores, as parameter names
    // must be.
    const char* name;
    std::vector<std::string> args;  // after the program's name
    std::string table;              // written to table.csv
    std::string messages;           // exactly; the page is written only when this is empty
    // As the cases use it: 0 when the page is written, 1 when a table or file is refused, and 2
    // when the command line itself is wrong, for instance a missing -o, an unknown option, or a
    // zone not spelt exactly.
    int status;
};

// The system's own words for a missing file, which differ between systems.
const std::string kNoSuchFile = platform::openForReading("no such file.csv").reason;

const std::string kHeader = "Date,Open,High,Low,Close,ema(3)\n";
// Two sound candles, newest first (t2 above t1), each with Open and Close between Low and High,
// e.g. t2: 1.25 <= 1.5 and 2 <= 2.25. Their Dates are not times, so the ChartOrder test finds no
// order in them.
const std::string kCandles = "t2,1.5,2.25,1.25,2,1.75\nt1,1,1.5,0.75,1.25,0\n";
// Hours of New York around the hour its clock repeated, as --every=1h cut them.
const std::string kHoursHeader = "Date,Open,High,Low,Close,Ticks\n+00001,0,0,0,0,0\n";
const std::string kNewYorkHours =
    "2023-11-05 02:00:00,1,1,1,1,1\n2023-11-05 01:00:00-05:00,1,1,1,1,1\n"
    "2023-11-05 01:00:00-04:00,1,1,1,1,1\n2023-11-05 00:00:00,1,1,1,1,1\n";

// The test uses only relative names such as table.csv and page.html and lists '.', so it relies on
// this member giving each case a folder of its own as its working place.
class Chart : public ::testing::TestWithParam<ChartCase> {
  protected:
    testing::InScratchFolder scratch{std::string("vellumbrook-chart-") + GetParam().name};
};

// Runs the program's own driver, as main does, and looks at what it said and left behind.
TEST_P(Chart, WritesThePageOrSaysWhyNot) {
    // Binary mode writes the case's bytes untranslated, so CR LF endings, a lone CR, a NUL byte
    // and a trailing Ctrl-Z reach the reader exactly as the case spells them.
    std::ofstream("table.csv", std::ios::binary) << GetParam().table;
    // Program name first, then the case's arguments, as main receives them.
    std::vector<std::string> words{"vellumbrook-chart"};
    words.insert(words.end(), GetParam().args.begin(), GetParam().args.end());
    // Points into the strings of words, which must outlive argv and must not grow while it is in
    // use; non-const data() gives the mutable char* that argv holds.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // Messages go to a temporary file rather than stderr, so their whole text can be compared
    // exactly.
    std::FILE* messages = testing::temporaryFile();
    const int status =
        runChartProgram(static_cast<int>(argv.size()), argv.data(), stdout, messages);
    // Takes back everything the driver wrote to the message file.
    const std::string said = testing::readAndClose(messages);
    EXPECT_EQ(said, GetParam().messages);
    EXPECT_EQ(status, GetParam().status);
    // A refused table or command line must leave no page behind, and a status of 0 must leave one.
    EXPECT_EQ(fs::exists("page.html"), status == 0);
    // Whatever the outcome, no file with '.part-' in its name may remain in the case's folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos);
    }
    // Checked for every case, including output_is_the_table, where -o names the table itself and
    // the table must still hold its bytes afterwards.
    EXPECT_EQ(testing::readFile("table.csv"), GetParam().table) << "the table was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Chart,
    ::testing::Values(
        ChartCase{"newest_first",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "+00001,0,0,0,0,2\n" + kCandles,
                  "",
                  0},
        ChartCase{"turned_over_with_the_header_last",
                  {"table.csv", "-o", "page.html"},
                  "t1,1,1.5,0.75,1.25,0\nt2,1.5,2.25,1.25,2,1.75\n+00001,0,0,0,0,2\n" + kHeader,
                  "",
                  0},
        ChartCase{"crlf_without_header_or_ema",
                  {"table.csv", "-opage.html"},
                  "t2,1,2,0.5,1.5\r\nt1,1,2,0.5,nan\r\n",
                  "",
                  0},
        ChartCase{"too_few_fields",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "t2,1.5,2.25,1.25,2\n",
                  "vellumbrook-chart: table.csv:2: 5 fields where the table has 6\n",
                  1},
        ChartCase{"not_a_table",
                  {"table.csv", "-o", "page.html"},
                  "EUR/USD,20240102 00:00:00.181,1.10345\n",
                  "vellumbrook-chart: table.csv:1: 3 fields; a table of vellumbrook has 5 "
                  "(Date,Open,High,Low,Close), 6 (and the EMA), 7 (and Ticks) or 8 (and "
                  "Volume)\n",
                  1},
        ChartCase{"not_a_number",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "t2,1.5,2.25,1.2.5,2,0\n",
                  "vellumbrook-chart: table.csv:2: '1.2.5' in the Low column is not a number\n",
                  1},
        ChartCase{"beyond_the_doubles",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "t2,1.5,1e400,1.25,2,0\n",
                  "vellumbrook-chart: table.csv:2: '1e400' in the High column is not a number\n",
                  1},
        ChartCase{"four_hundred_digits",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "t2,1.5,2.25,1.25,2," + std::string(400, '7') + "\n",
                  "vellumbrook-chart: table.csv:2: '" + std::string(200, '7') +
                      "'... in the EMA column is not a number\n",
                  1},
        ChartCase{"a_nul_byte",
                  {"table.csv", "-o", "page.html"},
                  kCandles + std::string("t0,1,1\0,1,1,0\n", 15),
                  "vellumbrook-chart: table.csv:3: a NUL byte; not a table of vellumbrook\n",
                  1},
        ChartCase{"control_bytes_escaped",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "t2,\x1b[31m,2.25,1.25,2,0\n",
                  "vellumbrook-chart: table.csv:2: '\\x1b[31m' in the Open column is not a "
                  "number\n",
                  1},
        ChartCase{"header_in_the_middle",
                  {"table.csv", "-o", "page.html"},
                  kCandles + kHeader + kCandles,
                  "vellumbrook-chart: table.csv:3: a header line in the middle of the table\n",
                  1},
        ChartCase{"placeholder_between_candles",
                  {"table.csv", "-o", "page.html"},
                  "t3,1,2,0.5,1.5,0\n+00001,0,0,0,0,0\n" + kCandles,
                  "vellumbrook-chart: table.csv:2: a placeholder row between candles\n",
                  1},
        // A table by the clock, held to the clock it is said to be cut on.
        ChartCase{"hours_of_new_york_held_to_their_clock",
                  {"table.csv", "--every=1h", "--time-zone=America/New_York", "-o", "page.html"},
                  kHoursHeader + kNewYorkHours,
                  "",
                  0},
        ChartCase{"hours_of_new_york_held_to_utc",
                  {"table.csv", "--every=1h", "-o", "page.html"},
                  kHoursHeader + kNewYorkHours,
                  "vellumbrook-chart: table.csv:4: not the Date of a candle of --every=1h in "
                  "UTC: '2023-11-05 01:00:00-05:00'\n",
                  1},
        ChartCase{"hours_of_new_york_held_to_four_hours",
                  {"table.csv", "--every=4h", "--time-zone=America/New_York", "-o", "page.html"},
                  kHoursHeader + kNewYorkHours,
                  "vellumbrook-chart: table.csv:3: not the Date of a candle of --every=4h in "
                  "America/New_York: '2023-11-05 02:00:00'\n",
                  1},
        ChartCase{"a_date_moved_back",
                  {"table.csv", "--every=1h", "--time-zone=America/New_York", "-o", "page.html"},
                  kHoursHeader + "2023-11-05 02:00:00,1,1,1,1,1\n2023-10-05 01:00:00,1,1,1,1,1\n"
                                 "2023-11-05 00:00:00,1,1,1,1,1\n",
                  "vellumbrook-chart: table.csv:5: not older than the candle above it, "
                  "'2023-10-05 01:00:00': '2023-11-05 00:00:00'\n",
                  1},
        ChartCase{"an_hour_the_clock_skipped",
                  {"table.csv", "--every=1h", "--time-zone=America/New_York", "-o", "page.html"},
                  kHoursHeader + "2024-03-10 03:00:00,1,1,1,1,1\n2024-03-10 02:00:00,1,1,1,1,1\n",
                  "vellumbrook-chart: table.csv:4: not the Date of a candle of --every=1h in "
                  "America/New_York: '2024-03-10 02:00:00'\n",
                  1},
        ChartCase{"no_candles",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "+00001,0,0,0,0,0\n",
                  "vellumbrook-chart: table.csv: no candles in it\n",
                  1},
        ChartCase{"oldest_first_against_its_placeholders",
                  {"--oldest-first", "table.csv", "-o", "page.html"},
                  kHeader + "+00001,0,0,0,0,2\n" + kCandles,
                  "vellumbrook-chart: table.csv: its placeholder rows stand at the top, so it "
                  "runs newest first, not --oldest-first\n",
                  1},
        ChartCase{"missing_table",
                  {"missing.csv", "-o", "page.html"},
                  kCandles,
                  "vellumbrook-chart: missing.csv: cannot be opened: " + kNoSuchFile + "\n",
                  1},
        ChartCase{"output_is_the_table",
                  {"table.csv", "-o", "table.csv"},
                  kCandles,
                  "vellumbrook-chart: table.csv: is also an input; write the output to another "
                  "file\n",
                  1},
        ChartCase{"output_is_a_folder",
                  {"table.csv", "-o", "."},
                  kCandles,
                  "vellumbrook-chart: .: cannot be written: it is a folder\n",
                  1},
        ChartCase{"no_output",
                  {"table.csv"},
                  kCandles,
                  "vellumbrook-chart: say where the page goes: -o PAGE.html (see --help)\n",
                  2},
        ChartCase{"empty_output",
                  {"table.csv", "--output="},
                  kCandles,
                  "vellumbrook-chart: --output needs a file name\n",
                  2},
        ChartCase{"unknown_option",
                  {"table.csv", "-o", "page.html", "--titel=x"},
                  kCandles,
                  "vellumbrook-chart: unknown option '--titel=x' (see --help)\n",
                  2},
        ChartCase{"a_zone_misspelt",
                  {"table.csv", "-o", "page.html", "--time-zone=america/new_york"},
                  kCandles,
                  "vellumbrook-chart: no time zone called 'america/new_york'; did you mean "
                  "America/New_York? (IANA names, such as Europe/London)\n",
                  2},
        ChartCase{"a_day_start_past_midnight",
                  {"table.csv", "-o", "page.html", "--day-starts", "24:00"},
                  kCandles,
                  "vellumbrook-chart: --day-starts cannot be '24:00' (HH:MM, 00:00 to 23:59)\n",
                  2},
        ChartCase{"a_week_start_on_friday",
                  {"table.csv", "-o", "page.html", "--week-starts=friday"},
                  kCandles,
                  "vellumbrook-chart: --week-starts cannot be 'friday' (monday or sunday)\n",
                  2},
        ChartCase{"a_clock_given",
                  {"table.csv", "-o", "page.html", "--time-zone=Asia/Kathmandu",
                   "--day-starts=17:00", "--week-starts=sunday"},
                  kCandles,
                  "",
                  0},
        ChartCase{"two_tables",
                  {"table.csv", "other.csv", "-o", "page.html"},
                  kCandles,
                  "vellumbrook-chart: one table at a time: 'table.csv' and 'other.csv'\n",
                  2},
        ChartCase{"control_bytes_in_words_escaped",
                  {"table.csv", "-o", "page.html", "--ti\x1btle"},
                  kCandles,
                  "vellumbrook-chart: unknown option '--ti\\x1btle' (see --help)\n",
                  2},
        ChartCase{"control_bytes_in_the_name_escaped",
                  {"ta\x1b[2Jble.csv", "-o", "page.html"},
                  kCandles,
                  "vellumbrook-chart: ta\\x1b[2Jble.csv: cannot be opened: " +
                      platform::openForReading("ta\x1b[2Jble.csv").reason + "\n",
                  1},
        ChartCase{"only_empty_rows",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "+00001,0,0,0,0,0\n,0,0,0,0,0\n,0,0,0,0,nan\n",
                  "vellumbrook-chart: table.csv: none of its 2 rows has prices: each is empty "
                  "(0,0,0,0, as the converter writes for lines it cannot read) or holds nan or "
                  "inf\n",
                  1},
        ChartCase{"saved_by_a_spreadsheet",
                  {"table.csv", "-o", "page.html"},
                  "\xef\xbb\xbf"
                  "date,open,high,low,close,EMA(<b>)\r\n" +
                      kCandles + "\n\n\x1a",
                  "",
                  0},
        ChartCase{"blank_line_between_rows",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "t2,1.5,2.25,1.25,2,1.75\n\nt1,1,1.5,0.75,1.25,0\n",
                  "vellumbrook-chart: table.csv:3: a blank line in the middle of the table\n",
                  1},
        ChartCase{"lone_cr_line_ends",
                  {"table.csv", "-o", "page.html"},
                  "t2,1.5,2.25,1.25,2,1.75\rt1,1,1.5,0.75,1.25,0\r",
                  "vellumbrook-chart: table.csv:1: a CR inside a line: its lines end in CR alone "
                  "(classic Mac OS); tr '\\r' '\\n' makes them LF\n",
                  1},
        ChartCase{"high_below_low",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "t2,1.5,1.25,2.25,2,1.75\n",
                  "vellumbrook-chart: table.csv:2: its High '1.25' is below its Low '2.25'\n",
                  1},
        ChartCase{"close_outside_low_and_high",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "t2,1.5,2.25,1.25,3,1.75\n",
                  "vellumbrook-chart: table.csv:2: its Close '3' is outside its Low '1.25' and "
                  "High '2.25'\n",
                  1},
        ChartCase{"header_below_placeholders_above",
                  {"table.csv", "-o", "page.html"},
                  "+00001,0,0,0,0,2\n" + kCandles + kHeader,
                  "vellumbrook-chart: table.csv:4: a header at the bottom says it runs oldest "
                  "first, but its placeholder rows stand at the top, so it runs newest first\n",
                  1},
        ChartCase{"dates_against_placeholders",
                  {"table.csv", "-o", "page.html"},
                  kHeader + "+00001,0,0,0,0,2\n2024.01.02 00:00:00.000,1,1.5,0.75,1.25,0\n"
                            "2024.01.02 00:01:00.000,1.5,2.25,1.25,2,1.75\n",
                  "vellumbrook-chart: table.csv:4: its Dates run oldest first ('2024.01.02 "
                  "00:00:00.000' on line 3, '2024.01.02 00:01:00.000' here), but its "
                  "placeholder rows at the top say newest first\n",
                  1}),
    [](const ::testing::TestParamInfo<ChartCase>& info) { return info.param.name; });

// Which end of a table is the newest, as the page is told: from the placeholder rows, the
// header's place, --oldest-first, or else the Dates where they are times of a known form.
TEST(ChartOrder, IsTakenFromTheTableAndItsDates) {
    // One folder for all cases; each case rewrites table.csv and page.html in turn.
    const testing::InScratchFolder scratch("vellumbrook-chart-order");
    // Each case pairs a table and extra options with text the written page must contain somewhere.
    // In these cases, a header at the bottom or --oldest-first gives oldest first. Tables with
    // neither are newest first unless their Dates rise down the table, and orderFromDates is true
    // only where rising Dates turned the order; falling Dates leave newestFirst true with the flag
    // false. The last case checks the title instead: 0xff becomes the UTF-8 replacement character
    // and 0x01 a space. Its literal is split so that the hex escape does not swallow the b.
    const struct {
        std::string table;
        std::vector<std::string> options;
        std::string order;  // as the page's data says it
    } cases[] = {
        {kCandles + kHeader, {}, "\"newestFirst\":false,\"orderFromDates\":false"},
        {kCandles, {"--oldest-first"}, "\"newestFirst\":false,\"orderFromDates\":false"},
        {kCandles, {}, "\"newestFirst\":true,\"orderFromDates\":false"},
        {"2024-01-02T00:00:00Z,1,2,1,2\n2024-01-02T00:00:01.5Z,1,2,1,2\n",
         {},
         "\"newestFirst\":false,\"orderFromDates\":true"},
        {"20240102 000001000,1,2,1,2\n20240102 000000500,1,2,1,2\n",
         {},
         "\"newestFirst\":true,\"orderFromDates\":false"},
        {"1704153600000,1,2,1,2\n1704153601000,1,2,1,2\n",
         {},
         "\"newestFirst\":false,\"orderFromDates\":true"},
        {"02.01.2024 00:00:00.000,1,2,1,2\n01.01.2024 23:59:59.999,1,2,1,2\n",
         {},
         "\"newestFirst\":true,\"orderFromDates\":false"},
        {"20240102 00:00:01.000,1,2,1,2\n20240102 00:00:02.000,1,2,1,2\n",
         {"--title=a\xff\x01"
          "b"},
         "<title>a\xef\xbf\xbd b</title>"},
    };
    for (const auto& [table, options, order] : cases) {
        std::ofstream("table.csv", std::ios::binary) << table;
        std::vector<std::string> words{"vellumbrook-chart", "table.csv", "-o", "page.html"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        // ASSERT stops the test at the first case the program refuses; the refusal is written to
        // stderr, where the test log shows it.
        ASSERT_EQ(runChartProgram(static_cast<int>(argv.size()), argv.data(), stdout, stderr), 0);
        // On failure the table is printed, to tell the cases apart.
        EXPECT_NE(testing::readFile("page.html").find(order), std::string::npos) << table;
    }
}

}  // namespace
}  // namespace vellumbrook::chart
