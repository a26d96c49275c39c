// Arbitrary bytes through vellumbrook-ticks, under a layout that the input itself gives on the
// program's own command line: separator, decimal mark, quoting, header, columns up to 16, a
// time pattern of pattern letters and literals or an epoch word, the price and --iso-time.
// Every input ends in a table or one clear error line, never a crash, and pieces of a few
// bytes say exactly what one piece says.
//
// The input: 8 bytes of layout, then the pattern's tokens (as many as byte 7 says), then the
// file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.hpp"
#include "fuzz/ticks_run.hpp"

#ifdef VELLUMBROOK_TEST_ZONES
#include <functional>

#include "support/clock_model.hpp"
#endif

namespace {

using vellumbrook::fuzz::check;
using vellumbrook::fuzz::runTicks;
using vellumbrook::fuzz::TicksRun;

// A time pattern from tokens: the fields of the pattern letters, or literal characters.
std::string timePattern(const std::uint8_t* tokens, std::size_t count) {
    static const std::vector<std::string_view> kTokens{
        "YYYY", "YY", "MM", "DD", "hh", "mm", "ss", "fff", "f", "ffffff", "M",
        "D",    " ",  ".",  ":",  "-",  "/",  "T",  ",",   ";", "\"",     "Y"};
    std::string pattern;
    for (std::size_t i = 0; i < count; ++i) {
        pattern += kTokens[tokens[i] % kTokens.size()];
    }
    // A time needs its date and its time of day: the fields the tokens left out follow them
    // (now and then they leave out none, and the pattern is refused for that).
    if (count % 7 != 6) {
        for (const char* field : {"YYYY", "MM", "DD", "hh", "mm"}) {
            if (pattern.find(field[0]) == std::string::npos) {
                pattern += std::string(" ") + field;
            }
        }
    }
    return pattern;
}

#ifdef VELLUMBROOK_TEST_ZONES

// The ticks of a tick table written with --iso-time, oldest first: their instants in
// microseconds since 1970 UTC (a leap second as the last microsecond of its minute, as the
// program keys it) and their prices.
std::vector<std::pair<std::int64_t, double>> isoTicks(const std::string& table) {
    std::vector<std::pair<std::int64_t, double>> ticks;
    for (std::size_t start = 0; start < table.size();) {
        const std::size_t end = table.find('\n', start);
        const std::string line = table.substr(start, end - start);
        start = end + 1;
        const std::size_t time = line.find(',') + 1;
        const std::size_t price = line.find(',', time) + 1;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
        std::sscanf(line.c_str() + time, "%d-%d-%d %d:%d:%d.%d", &year, &month, &day, &hour,
                    &minute, &second, &millis);
        const cctz::civil_second civil(year, month, day, hour, minute, std::min(second, 59));
        const std::int64_t seconds =
            cctz::convert(civil, cctz::utc_time_zone()).time_since_epoch().count();
        const std::int64_t micros =
            second == 60 ? seconds * 1000000 + 999999 : seconds * 1000000 + millis * 1000;
        ticks.emplace_back(micros, std::strtod(line.c_str() + price, nullptr));
    }
    std::reverse(ticks.begin(), ticks.end());
    return ticks;
}

// --every, with a duration, zone, day start, week start, range and values picked by `pick`,
// gives the model's table of the ticks that the tick table holds.
void checkByClock(std::vector<std::string> args, std::uint64_t pick, std::uint64_t chunks) {
    const char* const everies[] = {"1s", "2s", "15s", "1m", "5m", "20m", "1h",
                                   "3h", "4h", "12h", "1d", "1w", "1mo"};
    const char* const zones[] = {"UTC",           "America/New_York",
                                 "Europe/London", "Australia/Sydney",
                                 "Asia/Kolkata",  "Asia/Kathmandu"};
    const char* const dayStarts[] = {"00:00", "17:00", "02:30", "23:59"};
    const auto next = [&pick](std::uint64_t below) {
        const std::uint64_t value = pick % below;
        pick /= below;
        return value;
    };
    if (std::find(args.begin(), args.end(), "--iso-time") == args.end()) {
        args.insert(args.end() - 1, "--iso-time");
    }
    const TicksRun iso = runTicks(args, {});
    check(iso.status == 0, "a tick table read with --iso-time too");
    const std::vector<std::pair<std::int64_t, double>> ticks = isoTicks(iso.out);

    vellumbrook::ClockSettings clock;
    const std::string every = everies[next(std::size(everies))];
    clock.every = *vellumbrook::everyNamed(every);
    clock.zone = zones[next(std::size(zones))];
    const std::string dayStart = dayStarts[next(std::size(dayStarts))];
    clock.dayStart = *vellumbrook::timeOfDayNamed(dayStart);
    clock.weekStartsOnSunday = next(2) == 0;
    cctz::time_zone zone;
    check(cctz::load_time_zone(clock.zone, &zone), "the zones are known");
    vellumbrook::testing::ClockModel model(clock, zone);
    const int future = static_cast<int>(next(3));
    const std::size_t keep = next(2) == 0 ? 1 + next(4) : 1000000;
    args.erase(std::find(args.begin(), args.end(), "--iso-time"));
    args.insert(
        args.end() - 1,
        {"--every=" + every, "--time-zone=" + clock.zone, "--day-starts=" + dayStart,
         clock.weekStartsOnSunday ? "--week-starts=sunday" : "--week-starts=monday", "--no-ema",
         "--future-rows=" + std::to_string(future), "--keep-candles=" + std::to_string(keep)});
    // A range from the ticks' own times, as the zone's clock reads them.
    std::int64_t since = INT64_MIN;
    std::int64_t until = INT64_MAX;
    for (const auto& [bound, name] : {std::pair{&since, "--since="}, {&until, "--until="}}) {
        if (ticks.empty() || next(3) != 0) {
            continue;
        }
        const std::int64_t micros = ticks[next(ticks.size())].first;
        const auto at = cctz::time_point<cctz::seconds>(
            cctz::seconds(micros / 1000000 - (micros % 1000000 < 0 ? 1 : 0)));
        const cctz::civil_second reading = zone.lookup(at).cs;
        if (reading.year() < 1 || reading.year() > 9999) {
            continue;  // no time the command line takes
        }
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",
                      static_cast<int>(reading.year()), reading.month(), reading.day(),
                      reading.hour(), reading.minute(), reading.second());
        const std::int64_t instant = model.instantOf(zone.lookup(at).cs) * 1000000;
        if (bound == &until && instant <= since) {
            continue;
        }
        *bound = instant;
        args.insert(args.end() - 1, name + std::string(text));
    }
    for (const auto& [micros, price] : ticks) {
        if (micros >= until) {
            break;
        }
        if (micros >= since) {
            model.add(micros, price);
        }
    }
    const TicksRun byClock = runTicks(args, {.chunks = chunks});
    if (byClock.messages.find("outside the years 0001 to 9999") != std::string::npos) {
        // Only where a candle of the ticks read opens outside them.
        const std::string all = "\n" + model.table(0, 1000000);
        check(byClock.status == 1 && (all.find("\n0000-") != std::string::npos ||
                                      all.find("\n10000-") != std::string::npos),
              "a candle is refused only outside the years 0001 to 9999");
        return;
    }
    if (byClock.status != 0 || byClock.out != model.table(future, keep)) {
        for (const std::string& arg : args) {
            std::fprintf(stderr, "[%s] ", arg.c_str());
        }
        std::fprintf(stderr, "\n%s\n%s---\n%s", byClock.messages.c_str(), byClock.out.c_str(),
                     model.table(future, keep).c_str());
    }
    check(byClock.status == 0 && byClock.messages.empty(), "--every reads what the table read");
    check(byClock.out == model.table(future, keep), "--every gives the model's table");
}

#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t tokens = size < 8 ? 0 : data[7] % 12U;
    if (size < 8 + tokens) {
        return 0;
    }
    const std::string_view file(reinterpret_cast<const char*>(data) + 8 + tokens,
                                size - 8 - tokens);
    static const std::string path = vellumbrook::fuzz::scratchFile("ticks-fuzz.csv");
    std::ofstream(path, std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));

    const char* separators[] = {"comma", "semicolon", "tab", "comma"};
    const char* headers[] = {"--header=none", "--header=skip", "--header-text=", ""};
    const char* quotes[] = {"bid", "ask", "mid", "price"};
    const char* epochs[] = {"epoch", "epoch-s", "epoch-ms", "epoch-us"};
    std::vector<std::string> args{"vellumbrook-ticks", "--from=custom"};
    args.push_back(std::string("--separator=") + separators[data[0] & 3]);
    args.push_back(data[0] & 4 ? "--decimal=comma" : "--decimal=point");
    if (data[0] & 8) {
        args.push_back("--quoted");
    }
    std::string header = headers[(data[0] >> 4) & 3];
    if (header == "--header-text=") {
        header += std::string(file.substr(0, file.find('\n')));  // the first line, as it is
    }
    if (!header.empty()) {
        args.push_back(header);
    }
    args.push_back(std::string("--price=") + quotes[data[0] >> 6]);
    if (data[1] & 1) {
        args.push_back("--iso-time");
    }
    const int dateColumn = data[3] % 17;
    args.push_back("--time-column=" + (dateColumn > 0 ? std::to_string(dateColumn) + "," : "") +
                   std::to_string(1 + data[2] % 16));
    args.push_back("--time-format=" + (tokens == 0 ? std::string(epochs[data[3] % 4])
                                                   : timePattern(data + 8, tokens)));
    const char* columns[] = {"--bid-column=", "--ask-column=", "--price-column="};
    for (int i = 0; i < 3; ++i) {
        if (const int column = data[4 + i] % 17; column > 0) {
            args.push_back(columns[i] + std::to_string(column));
        }
    }
    args.push_back(path);

    // Read in one piece and in pieces of a few bytes, side by side, the run says the same.
    const TicksRun whole = runTicks(args, {});
    check(whole.status == 0 || whole.status == 1 || whole.status == 2, "status is 0, 1 or 2");
    check(whole.status == 0 || !whole.messages.empty(), "a failure says why");
    check(vellumbrook::fuzz::linesAreSound(whole.messages, "vellumbrook-ticks"),
          "messages are the program's lines, escaped");
    if (whole.status == 2) {
        return 0;  // a layout that the command line refuses
    }
    const TicksRun pieces = runTicks(args, {.pieces = 1 + data[1] / 2U});
    check(whole.status == pieces.status && whole.messages == pieces.messages &&
              (whole.status != 0 || whole.out == pieces.out),
          "pieces give what one piece gives");

    // --candles, read forward once, gives the converter's table of that tick table, or the
    // same failure in the same words.
    // Converter letters with their values, from bytes the layout reads too; -c 5 stands for
    // every candle kept, the converter's default.
    std::vector<std::string> letters{
        "-t", std::to_string(data[1] >> 5), "-m", std::to_string(data[5] % 4),
        "-i", std::to_string(data[4] % 4),  "-j", std::to_string(1 + data[3] % 5)};
    if (data[6] % 6 < 5) {
        letters.insert(letters.end(), {"-c", std::to_string(data[6] % 6)});
    }
    const std::map<std::string, std::string> longNames{{"-t", "--ticks-per-candle="},
                                                       {"-m", "--future-rows="},
                                                       {"-i", "--ema-offset="},
                                                       {"-j", "--ema-span="},
                                                       {"-c", "--keep-candles="}};
    std::vector<std::string> candleArgs = args;
    candleArgs.insert(candleArgs.end() - 1, "--candles");
    for (std::size_t i = 0; i < letters.size(); i += 2) {
        candleArgs.insert(candleArgs.end() - 1, longNames.at(letters[i]) + letters[i + 1]);
    }
    std::vector<std::string> converterArgs{"vellumbrook", "-f", ""};
    converterArgs.insert(converterArgs.end(), letters.begin(), letters.end());
    // Chunks of a few bytes cut lines, CR LF pairs, quotes and multi-byte texts everywhere.
    const TicksRun candles =
        runTicks(candleArgs, {.chunks = static_cast<std::uint64_t>(data[2] >> 4) * 4U});
    check(candles.status == whole.status && candles.messages == whole.messages,
          "--candles fails as the tick table does");
    if (whole.status == 0) {
        check(candles.out == vellumbrook::fuzz::convert(whole.out, converterArgs),
              "--candles gives the converter's table of the tick table");
    }
#ifdef VELLUMBROOK_TEST_ZONES
    if (whole.status == 0) {
        checkByClock(args, std::hash<std::string_view>{}(file) ^ data[1],
                     static_cast<std::uint64_t>(data[6] >> 3) * 8U);
    }
#endif
    return 0;
}
