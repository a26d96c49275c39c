/*
 * Drives the vellumbrook-ticks program end to end through runTicksProgram. It compares folder-held
 * cases byte for byte, checks --candles against the vellumbrook converter run on the tick table,
 * and checks --chart against vellumbrook-chart. Outside Windows it also covers a cap on open
 * files, closed standard streams and pipes fed from a thread. Inputs are written into a scratch
 * folder per test, and messages go to temporary files read back through readAndClose. Every run
 * builds a char* argv from strings that must stay alive through the call.
 */
#include "ticks_app/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/console.hpp"
#include "app/run.hpp"
#include "chart/command_line.hpp"
#include "clock/zone.hpp"
#include "platform/platform.hpp"
#include "support/compressed_files.hpp"
#include "support/run_binary.hpp"
#include "support/scratch_folder.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#endif
#include "forward/candle_table.hpp"
#include "support/capture.hpp"
#include "ticks_app/command_line.hpp"

namespace vellumbrook::ticks {
namespace {

namespace fs = std::filesystem;

// A case of tests/ticks_app/cases: a folder holding
//   args      one argument per line, run with -o out.csv before them
//   out       what out.csv must hold (absent: it must not be there)
//   stderr    the messages exactly (absent: none); "{why the last file cannot be opened}"
//             stands for the system's own words, which differ between systems
//   status    the exit status (absent: 0)
// and the input files the arguments name.
struct TicksCase {
    // The folder's name, used as the test's name and in its scratch folder's name.
    std::string name;
    std::vector<std::string> args;
    // Every other file of the case folder, by name, written as an input before the runs.
    std::map<std::string, std::string> files;
    // The expected out.csv; empty means the file must not exist, so no case can expect an empty
    // table.
    std::string out;
    // The expected messages, with the placeholder already replaced by this system's words.
    std::string messages;
    int status = 0;
};

// Reads each case folder under TICKS_CASES_DIR into a TicksCase, then sorts them by name so the
// test order does not follow the order the directory lists them.
std::vector<TicksCase> ticksCases() {
    std::vector<TicksCase> cases;
    for (const fs::directory_entry& entry : fs::directory_iterator(TICKS_CASES_DIR)) {
        TicksCase c;
        c.name = entry.path().filename().string();
        for (const fs::directory_entry& file : fs::directory_iterator(entry.path())) {
            const std::string name = file.path().filename().string();
            const std::string bytes = testing::readFile(file.path());
            if (name == "args") {
                // Each newline ends one argument, so a blank line gives an empty one:
                // "-x\n\nin.csv\n" gives "-x", "" and "in.csv".
                for (std::size_t start = 0; start < bytes.size();) {
                    const std::size_t end = bytes.find('\n', start);
                    c.args.push_back(bytes.substr(start, end - start));
                    start = end + 1;
                }
            } else if (name == "out") {
                c.out = bytes;
            } else if (name == "stderr") {
                c.messages = bytes;
            } else if (name == "status") {
                // std::stoi skips leading blanks and stops at the trailing newline, so "2\n" gives
                // 2; a status file with no number throws while the cases load.
                c.status = std::stoi(bytes);
            } else {
                c.files[name] = bytes;
            }
        }
        const std::string why = "{why the last file cannot be opened}";
        if (const std::size_t at = c.messages.find(why); at != std::string::npos) {
            // Asks the platform's own open why the last argument fails, so the expected text holds
            // the same words the program prints; a case with the placeholder must have at least
            // one argument.
            c.messages.replace(at, why.size(), platform::openForReading(c.args.back()).reason);
        }
        cases.push_back(std::move(c));
    }
    std::sort(cases.begin(), cases.end(),
              [](const TicksCase& a, const TicksCase& b) { return a.name < b.name; });
    return cases;
}

class Rewrite : public ::testing::TestWithParam<TicksCase> {
  protected:
    // Built from the case's name before each test body runs, so each case gets its own folder.
    testing::InScratchFolder scratch{std::string("vellumbrook-ticks-") + GetParam().name};
};

// Each case is read as one piece, and again in pieces as small as a line (and of a few lines
// whose output outgrows its cap), so that every check also runs across the cut between two
// pieces read side by side.
// Whether a case names a time zone that this build cannot read: a build without a zone
// library knows UTC alone.
bool needsZones(const TicksCase& c) {
    // Only --time-zone= and --file-zone= count, and only when America/New_York cannot be looked
    // up; that lookup stands as the probe for whether named zones are there.
    return std::any_of(c.args.begin(), c.args.end(), [](const std::string& arg) {
        return (arg.starts_with("--time-zone=") || arg.starts_with("--file-zone=")) &&
               !Zone::named("America/New_York");
    });
}

TEST_P(Rewrite, WritesTheTicksNewestFirstOrSaysWhyNot) {
    if (needsZones(GetParam())) {
        GTEST_SKIP() << "this build knows no time zone but UTC";
    }
    for (const auto& [name, bytes] : GetParam().files) {
        // Binary mode writes each input's bytes unchanged, CR LF endings included.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // The same inputs serve all three runs: 1 MiB pieces, then 1 byte, then 64 bytes.
    for (const std::uint64_t pieceSize :
         {std::uint64_t{1} << 20, std::uint64_t{1}, std::uint64_t{64}}) {
        SCOPED_TRACE("pieces of " + std::to_string(pieceSize) + " bytes");
        // -o out.csv goes before the case's own arguments, as the args files expect.
        std::vector<std::string> words{"vellumbrook-ticks", "-o", "out.csv"};
        words.insert(words.end(), GetParam().args.begin(), GetParam().args.end());
        // argv points into the strings of words, which stay alive and in place through the call.
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        std::FILE* messages = testing::temporaryFile();
        // The table goes to its file and messages to a temporary file that is read back and
        // closed; pieces sets the piece size for this run alone.
        const int status = runTicksProgram(static_cast<int>(argv.size()), argv.data(), stdout,
                                           messages, {.pieces = pieceSize});
        const std::string said = testing::readAndClose(messages);
        EXPECT_EQ(said, GetParam().messages);
        EXPECT_EQ(status, GetParam().status);
        if (GetParam().out.empty()) {
            EXPECT_FALSE(fs::exists("out.csv"));
        } else {
            EXPECT_EQ(testing::readFile("out.csv"), GetParam().out);
        }
        // Any name holding .part- left in the folder fails the case, whether the run succeeded or
        // not.
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos)
                << "a partial output was left behind";
        }
    }
}

// One tick line in the four fields that --from=truefx reads, set late on the last day of January.
const std::string kJanuary = "EUR/USD,20240131 23:59:59.000,1.1,1.3\n";

using testing::gzipOf;
using testing::ZipEntry;
using testing::zipOf;

// Loaded once as the program starts and shared by the Rewrite and Candles suites; each test takes
// its case folder's name, so folder names must be valid test names.
const auto kTicksCases = ::testing::ValuesIn(ticksCases());
const auto kCaseName = [](const ::testing::TestParamInfo<TicksCase>& info) {
    return info.param.name;
};
INSTANTIATE_TEST_SUITE_P(Ticks, Rewrite, kTicksCases, kCaseName);

// The same cases with --candles: the converter's table of the tick table the case gives, read
// forward once, or the same failure in the same words.
class Candles : public ::testing::TestWithParam<TicksCase> {
  protected:
    testing::InScratchFolder scratch{std::string("vellumbrook-candles-") + GetParam().name};
};

TEST_P(Candles, AreTheConvertersTableOfTheTicks) {
    const std::vector<std::string>& args = GetParam().args;
    // Skips cases whose arguments already ask for candles or a chart; every other case gets a tick
    // run and a --candles run with the same arguments.
    if (std::any_of(args.begin(), args.end(), [](const std::string& arg) {
            return arg.starts_with("--every") || arg == "--candles" || arg.starts_with("--chart");
        })) {
        GTEST_SKIP() << "a case of candles already (or of their page), not of a tick table";
    }
    for (const auto& [name, bytes] : GetParam().files) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // Takes the words by value so argv points into a copy this call owns; sizes stays {} unless
    // given.
    const auto run = [](std::vector<std::string> words, ReadSizes sizes = {}) {
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        std::FILE* messages = testing::temporaryFile();
        const int status =
            runTicksProgram(static_cast<int>(argv.size()), argv.data(), stdout, messages, sizes);
        return std::pair{status, testing::readAndClose(messages)};
    };
    // Three value sets for the candles: none, letters with their values apart, and a set ending in
    // -a, the one letter without a value.
    const std::vector<std::vector<std::string>> values{
        {}, {"-t", "2", "-c", "1", "-m", "0"}, {"-t", "1", "-m", "3", "-i", "2", "-j", "2", "-a"}};
    // Each long name ends in '=' so a value can be appended to it; --no-header takes none.
    const std::map<std::string, std::string> longNames{
        {"-t", "--ticks-per-candle="}, {"-c", "--keep-candles="}, {"-m", "--future-rows="},
        {"-i", "--ema-offset="},       {"-j", "--ema-span="},     {"-a", "--no-header"}};
    for (const std::vector<std::string>& letters : values) {
        std::vector<std::string> ticks{"vellumbrook-ticks", "-o", "vb-ticks.out"};
        ticks.insert(ticks.end(), GetParam().args.begin(), GetParam().args.end());
        std::vector<std::string> candles{"vellumbrook-ticks", "-o", "vb-candles.out", "--candles"};
        candles.insert(candles.end(), GetParam().args.begin(), GetParam().args.end());
        // Turns the letters into long options: {"-t", "2"} becomes --ticks-per-candle=2 and skips
        // its value word, while -a becomes --no-header alone.
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const bool flag = letters[i] == "-a";
            candles.push_back(longNames.at(letters[i]) + (flag ? "" : letters[i + 1]));
            i += flag ? 0 : 1;
        }
        // The tick run sets the bar: the candle runs must give its status and its messages, and a
        // table only when it succeeded.
        const auto [tickStatus, tickMessages] = run(ticks);
        std::string table;
        if (tickStatus == 0) {
            // The converter reads the tick table with the same values, given as short letters.
            std::vector<std::string> converter{"vellumbrook", "-f", "vb-ticks.out"};
            converter.insert(converter.end(), letters.begin(), letters.end());
            std::vector<char*> argv;
            for (std::string& word : converter) {
                argv.push_back(word.data());
            }
            Console console;
            console.out = testing::temporaryFile();
            console.err = testing::temporaryFile();
            // The converter must succeed; its messages are read only so their file gets closed.
            ASSERT_EQ(runVellumbrook(static_cast<int>(argv.size()), argv.data(), console), 0);
            testing::readAndClose(console.err);
            table = testing::readAndClose(console.out);
        }
        // In the program's chunks, and in chunks of a few bytes that cut lines, CR LF pairs,
        // quotes and multi-byte texts at every place.
        for (const std::uint64_t chunkSize : {0, 1, 13, 64, 4096}) {
            SCOPED_TRACE("chunks of " + std::to_string(chunkSize) + " bytes");
            const auto [status, said] = run(candles, {.chunks = chunkSize});
            EXPECT_EQ(said, tickMessages);
            EXPECT_EQ(status, tickStatus);
            // A failed run must leave no candle table behind, partial or whole.
            if (tickStatus != 0) {
                EXPECT_FALSE(fs::exists("vb-candles.out"));
                continue;
            }
            EXPECT_EQ(testing::readFile("vb-candles.out"), table);
            // Removed so the next chunk size cannot pass on a table this run left.
            fs::remove("vb-candles.out");
        }
        fs::remove("vb-ticks.out");
    }
}
INSTANTIATE_TEST_SUITE_P(Ticks, Candles, kTicksCases, kCaseName);

// Random months of ticks, each plain, gzipped or zipped, through --candles with random values:
// always the converter's table of the tick table.
TEST(CandlesOfRandomFiles, AreTheConvertersTableOfTheTicks) {
    const testing::InScratchFolder scratch("vellumbrook-candles-random");
    // A fixed seed makes every run draw the same files and values.
    std::mt19937 random(20261211);
    for (int round = 0; round < 12; ++round) {
        std::vector<std::string> files;
        std::int64_t millis = 0;
        int price = 110000;
        // The bound is drawn again at each check; since it lies in 1 to 4, there are one to four
        // months, each in its own file.
        for (int month = 1; month <= 1 + static_cast<int>(random() % 4); ++month) {
            std::string text;
            // 0 to 299 ticks, so a month may be an empty file.
            for (int tick = static_cast<int>(random() % 300); tick > 0; --tick) {
                // Time only moves forward, by 0 to 1999 ms a tick, and the price steps by -3 to +3
                // units of 0.00001 from 1.10000.
                millis += static_cast<std::int64_t>(random() % 2000);
                price += static_cast<int>(random() % 7) - 3;
                char line[96];
                // The day is the millisecond count's day modulo 28, plus one, so it wraps within
                // the month. About one line in 50 gets a leading minus on its first price, and one
                // in three ends in CR LF.
                std::snprintf(
                    line, sizeof line, "EUR/USD,2024%02d%02d %02d:%02d:%02d.%03d,%s%d.%05d,1.2%s",
                    month, 1 + static_cast<int>(millis / 86400000 % 28),
                    static_cast<int>(millis / 3600000 % 24), static_cast<int>(millis / 60000 % 60),
                    static_cast<int>(millis / 1000 % 60), static_cast<int>(millis % 1000),
                    random() % 50 == 0 ? "-" : "", price / 100000, price % 100000,
                    random() % 3 == 0 ? "\r\n" : "\n");
                text += line;
            }
            const std::string name = std::string("m").append(std::to_string(month));
            // Each month is written plain, gzipped, or zipped with a second member, a .txt, after
            // the .csv.
            switch (random() % 3) {
                case 0:
                    files.push_back(name + ".csv");
                    std::ofstream(files.back(), std::ios::binary) << text;
                    break;
                case 1:
                    files.push_back(name + ".gz");
                    std::ofstream(files.back(), std::ios::binary) << gzipOf(text);
                    break;
                default:
                    files.push_back(name + ".zip");
                    std::ofstream(files.back(), std::ios::binary)
                        << zipOf({{name + ".csv", text}, {name + ".txt", "done"}});
            }
        }
        // Drawn values: 0 to 11 ticks per candle, 0 to 39 kept candles, 0 to 3 future rows, 0 to 3
        // for the EMA offset and 1 to 30 for its span.
        const std::vector<std::string> letters{
            "-t", std::to_string(random() % 12),    "-c", std::to_string(random() % 40),
            "-m", std::to_string(random() % 4),     "-i", std::to_string(random() % 4),
            "-j", std::to_string(1 + random() % 30)};
        std::vector<std::string> ticks{"vellumbrook-ticks", "--from=truefx", "-o", "ticks.out"};
        ticks.insert(ticks.end(), files.begin(), files.end());
        // The same values as long options, taken from the odd places of letters.
        std::vector<std::string> candles{"vellumbrook-ticks",
                                         "--from=truefx",
                                         "-o",
                                         "candles.out",
                                         "--candles",
                                         "--ticks-per-candle=" + letters[1],
                                         "--keep-candles=" + letters[3],
                                         "--future-rows=" + letters[5],
                                         "--ema-offset=" + letters[7],
                                         "--ema-span=" + letters[9]};
        candles.insert(candles.end(), files.begin(), files.end());
        std::vector<std::string> converter{"vellumbrook", "-f", "ticks.out"};
        converter.insert(converter.end(), letters.begin(), letters.end());
        const auto run = [](std::vector<std::string> words, auto program) {
            std::vector<char*> argv;
            for (std::string& word : words) {
                argv.push_back(word.data());
            }
            return program(static_cast<int>(argv.size()), argv.data());
        };
        // One message file serves both ticks runs and is read once at the end, so neither run may
        // say anything.
        std::FILE* messages = testing::temporaryFile();
        ASSERT_EQ(
            run(ticks, [&](int argc,
                           char** argv) { return runTicksProgram(argc, argv, stdout, messages); }),
            0);
        // Every third round uses the program's own chunks (0), and the rest use 1 to 4096 bytes.
        const std::uint64_t chunkSize = round % 3 == 0 ? 0 : 1 + random() % 4096;
        ASSERT_EQ(run(candles,
                      [&](int argc, char** argv) {
                          return runTicksProgram(argc, argv, stdout, messages,
                                                 {.chunks = chunkSize});
                      }),
                  0);
        EXPECT_EQ(testing::readAndClose(messages), "");
        Console console;
        console.out = testing::temporaryFile();
        console.err = testing::temporaryFile();
        ASSERT_EQ(run(converter,
                      [&](int argc, char** argv) { return runVellumbrook(argc, argv, console); }),
                  0);
        testing::readAndClose(console.err);
        EXPECT_EQ(testing::readFile("candles.out"), testing::readAndClose(console.out))
            << "round " << round;
        for (const std::string& file : files) {
            fs::remove(file);
        }
    }
}

// The converter's letters for the candle values are short forms of the long names, their
// values attached or apart, as the converter's users type them.
TEST(CandleLetters, AreShortFormsOfTheLongNames) {
    const testing::InScratchFolder scratch("vellumbrook-ticks-letters");
    std::ofstream("t.csv", std::ios::binary)
        << kJanuary << "EUR/USD,20240201 00:00:00.000,1.2,1.4\n";
    // Puts the words between the fixed options and the input t.csv, runs with --candles, and gives
    // out.csv; each run must succeed without messages.
    const auto run = [](std::vector<std::string> words) {
        words.insert(words.begin(),
                     {"vellumbrook-ticks", "--from=truefx", "--candles", "-o", "out.csv"});
        words.push_back("t.csv");
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        std::FILE* messages = testing::temporaryFile();
        EXPECT_EQ(runTicksProgram(static_cast<int>(argv.size()), argv.data(), stdout, messages), 0);
        EXPECT_EQ(testing::readAndClose(messages), "");
        return testing::readFile("out.csv");
    };
    // Values attached (-t1, -i0) and apart (-c 5) in the same call.
    const std::string letters = run({"-t1", "-c", "5", "-m", "2", "-i0", "-j", "1", "-a"});
    EXPECT_EQ(letters, run({"--ticks-per-candle=1", "--keep-candles=5", "--future-rows=2",
                            "--ema-offset=0", "--ema-span=1", "--no-header"}));
    EXPECT_EQ(letters.substr(0, 7), "+00002,");
    // -q is the short form of --no-ema.
    EXPECT_EQ(run({"-q", "-a"}), run({"--no-ema", "--no-header"}));
}

// --chart writes the page that vellumbrook-chart writes of the table with the same clock,
// byte for byte, its frames cut from the same candles; one that cannot be written leaves
// neither file.
TEST(ChartBesideTheTable, IsTheChartOfTheTable) {
    const testing::InScratchFolder scratch("vellumbrook-ticks-chart");
    std::string ticks;
    // Ticks every 7 minutes from midnight, 206 in all, with the price rising 0.00001 a minute from
    // 1.10000.
    for (int minute = 0; minute < 1440; minute += 7) {  // the day New York fell back
        char line[64];
        std::snprintf(line, sizeof line, "EUR/USD,20231105 %02d:%02d:00.000,1.%05d,1.2\n",
                      minute / 60, minute % 60, 10000 + minute);
        ticks += line;
    }
    std::ofstream("t.csv", std::ios::binary) << ticks;
    const auto run = [](auto program, std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        std::FILE* messages = testing::temporaryFile();
        const int status = program(static_cast<int>(argv.size()), argv.data(), stdout, messages);
        return std::pair{status, testing::readAndClose(messages)};
    };
    const auto ticksProgram = [](int argc, char** argv, std::FILE* out, std::FILE* messages) {
        return runTicksProgram(argc, argv, out, messages);
    };
    const std::vector<std::string> clock{"--every=5m", "--time-zone=America/New_York",
                                         "--day-starts=17:00"};
    std::vector<std::string> words{"vellumbrook-ticks", "--from=truefx",     "-o",
                                   "table.csv",         "--chart=page.html", "t.csv"};
    // The clock options go just before the input t.csv.
    words.insert(words.end() - 1, clock.begin(), clock.end());
    EXPECT_EQ(run(ticksProgram, words), std::pair(0, std::string()));
    // The chart program reads table.csv with the same clock options, placed before -o; the title
    // page.html is given for the byte comparison with the page --chart wrote.
    words = {"vellumbrook-chart", "table.csv", "--title=page.html", "-o", "alone.html"};
    words.insert(words.end() - 2, clock.begin(), clock.end());
    EXPECT_EQ(run(chart::runChartProgram, words), std::pair(0, std::string()));
    EXPECT_EQ(testing::readFile("page.html"), testing::readFile("alone.html"));
    // The page's frames start at the table's 5m and go on through 15m, 30m and 1h.
    EXPECT_NE(testing::readFile("page.html").find("\"frames\":[\"5m\",\"15m\",\"30m\",\"1h\""),
              std::string::npos);
    // A page into a folder that is not there: no page, and no table either.
    fs::remove("table.csv");
    // The chart's path cannot be written, so the run fails with status 1 and must leave no
    // table.csv; the earlier table was removed so a leftover cannot hide this.
    const auto [status, said] =
        run(ticksProgram, {"vellumbrook-ticks", "--from=truefx", "--every=1m", "-o", "table.csv",
                           "--chart=no-such-folder/page.html", "t.csv"});
    EXPECT_EQ(status, 1) << said;
    EXPECT_FALSE(fs::exists("table.csv"));
}

#ifndef _WIN32
// A zip of thousands of members, with a tick each or empty, and thousands of files named on
// the command line are read in both modes with 256 files open at most: the members are
// copied into one temporary file, their buffers let go of at each member's end, and each
// file is opened when it is read.
TEST(ZipOfManyMembers, IsReadWithFewFilesOpen) {
    const testing::InScratchFolder scratch("vellumbrook-ticks-members");
    std::vector<ZipEntry> ticks;
    std::vector<ZipEntry> empty;
    // 3000 members, each one tick line at its own second of January 3, each also written as a file
    // for the command-line runs; empty holds the same names with no text.
    for (int i = 0; i < 3000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "X,20240103 %02d:%02d:%02d.000,1.1,1.2\n", i / 3600,
                      i / 60 % 60, i % 60);
        char name[32];
        std::snprintf(name, sizeof name, "m%05d.csv", i);
        ticks.push_back({name, line});
        empty.push_back({name, ""});
        std::ofstream(name, std::ios::binary) << line;
    }
    std::vector<std::string> files{"vellumbrook-ticks", "--from=truefx", "-o", "files.csv"};
    for (const ZipEntry& member : ticks) {
        files.push_back(member.name);
    }
    std::vector<std::string> fileCandles = files;
    // Index 3 is the -o value; the candle options then go right after the program name.
    fileCandles[3] = "file-candles.csv";
    fileCandles.insert(fileCandles.begin() + 1, {"--candles", "--ticks-per-candle=7"});
    std::ofstream("ticks.zip", std::ios::binary) << zipOf(ticks);
    std::ofstream("empty.zip", std::ios::binary) << zipOf(empty);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit fewer = limit;
    // Lowers only the soft limit, to 256 or the current one if lower, and keeps the hard limit so
    // the old one can be put back.
    fewer.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &fewer), 0);
    const auto run = [](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        std::FILE* messages = testing::temporaryFile();
        const int status =
            runTicksProgram(static_cast<int>(argv.size()), argv.data(), stdout, messages);
        return std::pair{status, testing::readAndClose(messages)};
    };
    // Under that limit every run must succeed without messages.
    EXPECT_EQ(run(files), std::pair(0, std::string()));
    EXPECT_EQ(run(fileCandles), std::pair(0, std::string()));
    EXPECT_EQ(run({"vellumbrook-ticks", "--from=truefx", "-o", "zip.csv", "ticks.zip"}),
              std::pair(0, std::string()));
    for (const char* zip : {"ticks.zip", "empty.zip"}) {
        EXPECT_EQ(run({"vellumbrook-ticks", "--from=truefx", "-o", "table.csv", zip}),
                  std::pair(0, std::string()));
        EXPECT_EQ(run({"vellumbrook-ticks", "--from=truefx", "-o", "candles.csv", "--candles",
                       "--ticks-per-candle=7", zip}),
                  std::pair(0, std::string()));
        // Compares contents, since zip is a const char*; only the ticks zip's candles must equal
        // the candles of the 3000 files.
        if (zip == std::string("ticks.zip")) {
            EXPECT_EQ(testing::readFile("file-candles.csv"), testing::readFile("candles.csv"));
        }
    }
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // Read after the limit is restored: the files named one by one and the zip of the same lines
    // give the same table.
    EXPECT_EQ(testing::readFile("files.csv"), testing::readFile("zip.csv"));
    const std::string table = testing::readFile("table.csv");
    EXPECT_EQ(table, "");  // the empty zip's, written last
    // candles.csv is also the empty zip's, written last, and must hold this row.
    EXPECT_NE(testing::readFile("candles.csv").find("+00001,0,0,0,0"), std::string::npos);
}

// Runs the program on "-" with `input` as its standard input, writing the tick table or
// (with `candles`) the candle table; gives the status and messages.
std::pair<int, std::string> rewriteStandardInput(int input, const fs::path& out,
                                                 bool candles = false) {
    // Saves descriptor 0 so it can be put back after the call; the settings are filled in
    // directly, not parsed, with "-" as the only input.
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(input, STDIN_FILENO);
    TicksSettings settings;
    settings.layout = preset("truefx");
    settings.files = {"-"};
    settings.output = out.string();
    settings.candles = candles;
    std::FILE* messages = testing::temporaryFile();
    // Takes the candle writer or the tick rewriter; both take the same settings and streams.
    const int status = candles ? writeCandleTable(settings, stdout, messages)
                               : rewriteTicks(settings, stdout, messages);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return {status, testing::readAndClose(messages)};
}

// A closed standard input is said to be closed, not given an empty reason.
TEST(RewriteStandardInput, ClosedIsSaidSo) {
    std::FILE* messages = testing::temporaryFile();  // before, or it would take descriptor 0
    // Descriptor 0 is closed only for the call, then restored from the saved copy.
    const int saved = ::dup(STDIN_FILENO);
    ::close(STDIN_FILENO);
    std::vector<std::string> words{"vellumbrook-ticks", "-"};
    std::vector<char*> argv{words[0].data(), words[1].data()};
    const int status = runTicksProgram(2, argv.data(), stdout, messages);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(testing::readAndClose(messages),
              "vellumbrook-ticks: -: cannot be opened: standard input is closed\n");
}

// With standard output closed, the first input opened takes its descriptor: -o /dev/stdout
// is then refused for what it is, not as an input written over.
TEST(RewriteStandardOutput, ClosedIsSaidSo) {
    const testing::InScratchFolder scratch("vellumbrook-ticks-closed-output");
    std::ofstream("t.csv") << kJanuary;
    std::FILE* messages = testing::temporaryFile();
    // Flushes buffered output first, so nothing the test printed goes to whatever takes descriptor
    // 1 while it is closed.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::close(STDOUT_FILENO);
    std::vector<std::string> words{"vellumbrook-ticks", "--from=truefx", "-o", "/dev/stdout",
                                   "t.csv"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    const int status =
        runTicksProgram(static_cast<int>(argv.size()), argv.data(), stdout, messages);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(testing::readAndClose(messages),
              "vellumbrook-ticks: /dev/stdout: standard output is closed\n");
    // The input keeps its bytes: nothing was written over t.csv.
    EXPECT_EQ(testing::readFile("t.csv"), kJanuary);
}

// "-" is standard input from where it stands: as in { read -r header; vellumbrook-ticks -; },
// the line that the shell read before is not read again.
TEST(RewriteStandardInput, StartsWhereItStands) {
    const testing::InScratchFolder scratch("vellumbrook-ticks-stdin");
    const std::string readBefore = "EUR/USD,20240130 00:00:00.000,9.9,9.9\n";
    std::ofstream("ticks.csv", std::ios::binary) << readBefore << kJanuary;
    // Opens the file and seeks past its first line, leaving the offset where a shell that had read
    // that line would.
    const int file = ::open("ticks.csv", O_RDONLY);
    ASSERT_GE(file, 0);
    const auto past = static_cast<off_t>(readBefore.size());
    ASSERT_EQ(::lseek(file, past, SEEK_SET), past);
    EXPECT_EQ(rewriteStandardInput(file, "out.csv").first, 0);
    ::close(file);
    // Only the January line comes out, rewritten: the line before the offset was not read.
    EXPECT_EQ(testing::readFile("out.csv"), ",20240131 23:59:59.000,1.1,bid\n");
}

// A stream that is no tick file stops at its first lines, not once it fills the disk or
// never, in both modes; lines that end in a CR alone are lines from a pipe too.
TEST(RewriteStandardInput, EndlessTextStopsAtItsFirstLines) {
    const testing::InScratchFolder scratch("vellumbrook-ticks-endless");
    // 3000 tick lines one second apart, each ended by a lone CR and sent once; they must be read
    // as 3000 lines, succeeding without messages.
    std::string loneCr;
    for (int second = 0; second < 3000; ++second) {
        char line[64];
        std::snprintf(line, sizeof line, "X,20240103 %02d:%02d:%02d.000,1.1,1.2\r", second / 3600,
                      second / 60 % 60, second % 60);
        loneCr += line;
    }
    const struct {
        std::string repeated;  // written again and again, up to 64 MiB or the end of reading
        std::size_t times;     // 0: endlessly
        // Sent once after the repeats, and only while the reader is still open. 35000 CR LF pairs
        // are 70000 bytes, more than 64 KiB of blank lines, so the tick line after them comes too
        // late.
        std::string then;
        std::string said;
        int status;
    } cases[] = {
        {"hello world\n", 0, "",
         "vellumbrook-ticks: -:1: fewer than the 4 fields of truefx: 'hello world'\n", 1},
        {"\n", 0, "", "vellumbrook-ticks: -: its first 64 KiB hold no tick line\n", 1},
        {"\r\n", 35000, kJanuary, "vellumbrook-ticks: -: its first 64 KiB hold no tick line\n", 1},
        {loneCr, 1, "", "", 0},
    };
    // Ignores SIGPIPE so a write after the program closes the read end fails with an error and
    // does not end the test process; the old handler is put back at the end.
    const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
    for (const auto& c : cases) {
        for (const bool candles : {false, true}) {
            SCOPED_TRACE(c.said + (candles ? " with --candles" : ""));
            int ends[2] = {-1, -1};
            ASSERT_EQ(::pipe(ends), 0);
            std::size_t written = 0;
            // The writer has its own thread, since a full pipe blocks it until the program reads.
            std::thread writer([&] {
                std::string lines = c.repeated;
                // Endless cases repeat the text until it is at least 64 KiB, so each write is
                // large.
                while (c.times == 0 && lines.size() < (std::size_t{1} << 16)) {
                    lines += c.repeated;
                }
                const auto send = [&](const std::string& bytes) {
                    for (std::size_t at = 0; at < bytes.size();) {
                        const ::ssize_t got =
                            ::write(ends[1], bytes.data() + at, bytes.size() - at);
                        // A failed or empty write, as once the read end is closed, stops the
                        // sending.
                        if (got <= 0) {
                            return false;
                        }
                        at += static_cast<std::size_t>(got);
                        written += static_cast<std::size_t>(got);
                    }
                    return true;
                };
                bool open = true;
                // Endless cases stop after 64 MiB, and counted cases after that many copies.
                for (std::size_t time = 0;
                     open && (c.times == 0 ? written < (std::size_t{64} << 20) : time < c.times);
                     ++time) {
                    open = send(lines);
                }
                if (open) {
                    send(c.then);
                }
                ::close(ends[1]);
            });
            // The main thread reads. Closing the read end afterwards makes any blocked write fail,
            // so the writer can finish and be joined before `written` is checked.
            const auto [status, said] = rewriteStandardInput(ends[0], "out.csv", candles);
            ::close(ends[0]);
            writer.join();
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(said, c.said);
            // What a few chunks ahead hold, at most.
            EXPECT_LT(written, std::size_t{16} << 20);
            // Removed so the next run cannot be judged on a table this one left.
            fs::remove("out.csv");
        }
    }
    std::signal(SIGPIPE, oldHandler);
}
#endif

}  // namespace
}  // namespace vellumbrook::ticks
