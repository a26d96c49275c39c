// vellumbrook-ticks' command line read into its settings, and its help.
#include "ticks_app/command_line.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "clock/clock_options.hpp"
#include "clock/instant_text.hpp"
#include "clock/nearest_name.hpp"
#include "clock/zone.hpp"
#include "output/csv_writer.hpp"
#include "ticks/messages.hpp"

namespace vellumbrook::ticks {

namespace {

// Only a whole decimal number from 1 to 1000 passes: "3" gives 3, while "", "0", "+3", " 3", "3x"
// and "1001" all give nullopt, since from_chars takes neither a sign nor spaces and `end` must
// reach the text's end.
std::optional<int> columnNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 1000) {
        return std::nullopt;
    }
    return value;
}

// A time pattern's fields are numbers of a few digits in one run each: a year of at most
// four, the others of at most two, the fraction of any number.
bool isTimePattern(std::string_view pattern) {
    // The letters' order matters: index 0 is the year, 1 to 5 month to second, 6 the fraction,
    // which the `i < 6` test leaves without a width limit. M and m are different letters here.
    constexpr std::string_view kLetters = "YMDhmsf";
    for (std::size_t i = 0; i < kLetters.size(); ++i) {
        const std::size_t first = pattern.find(kLetters[i]);
        if (first == std::string_view::npos) {
            continue;
        }
        // Width runs from a letter's first to its last place; the count equals it only when all
        // its places stand together. "YYYY-MM-DD hh:mm" passes; in "hh:mm:hh" h spans 7 places
        // with only 4 h's and fails; "YYYYY" has width 5 and fails.
        const std::size_t width = pattern.find_last_of(kLetters[i]) - first + 1;
        const auto count =
            static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), kLetters[i]));
        if (count != width || (i < 6 && width > (i == 0 ? 4U : 2U))) {
            return false;
        }
    }
    // A pattern with none of the letters passes here; an empty pattern is refused by
    // --time-format's setter, and missing fields by readCommandLine.
    return true;
}

// "; did you mean NAME?" for the layout nearest to a misspelt one, if one is near: the
// layouts that begin with the word given ("hist", "mt5"), else the one a few edits away.
std::string nearestLayout(const std::string& given) {
    // The candidates are the presets followed by "auto" and "custom", in that order, which is the
    // order suggestions are listed in.
    std::vector<std::string> names = presetNames();
    names.insert(names.end(), {"auto", "custom"});
    std::vector<std::string> beginning;
    for (const std::string& name : names) {
        // A prefix counts only from two characters on, so a single letter offers nothing by prefix
        // and falls to the edit distance below.
        if (given.size() >= 2 && name.starts_with(given)) {
            beginning.push_back(name);
        }
    }
    if (!beginning.empty()) {
        std::string suggestion = "; did you mean " + beginning.front();
        // All but the last name are joined by commas, the last by " or ": three matches A, B, C
        // give "; did you mean A, B or C?".
        for (std::size_t i = 1; i < beginning.size(); ++i) {
            suggestion += (i + 1 == beginning.size() ? " or " : ", ") + beginning[i];
        }
        return suggestion + "?";
    }
    std::string nearest;
    // Starting at 3 keeps only names at most two edits away; the strict < keeps the first name
    // found at the lowest distance when several tie.
    std::size_t best = 3;  // more edits than two are no misspelling
    for (const std::string& name : names) {
        if (const std::size_t distance = editDistance(given, name); distance < best) {
            best = distance;
            nearest = name;
        }
    }
    // An empty string when no name is near, so the caller's message simply runs on to " (see
    // --help)".
    return nearest.empty() ? "" : "; did you mean " + nearest + "?";
}

// Declared ahead because Given holds pointers to Option, and Option's function types take a Given.
struct Option;

// Everything given on the command line, before it is turned into settings.
struct Given {
    // Lowercased by setFrom; empty means --from was not given, which readCommandLine turns into
    // "auto".
    std::string from;
    // The converter's values as given, with where each goes; checked once all are read.
    std::vector<std::pair<std::string, CandleValue>> candleValues;
    // Layout options with their values, applied in the order given, so that a later one wins.
    std::vector<std::pair<const Option*, std::string>> layoutOptions;
    // The clock's values, checked once all are read.
    std::optional<std::string> every, zone, dayStarts, weekStarts, since, until, digits, fileZone;
};

// What an option does with its value: false, with `error` set, for a value it cannot take.
using ApplyToRun = bool (*)(const std::string& value, Given& given, Command& command);
using ApplyToLayout = bool (*)(const std::string& value, Layout& layout);

// One option of the command line, as it is read, applied and shown in the help.
struct Option {
    std::string_view name;  // after "--"
    bool takesValue;
    // Every entry of kOptions sets exactly one of applyToRun and applyToLayout; optionsHelp and
    // readCommandLine tell the two kinds apart by whether applyToLayout is null.
    ApplyToRun applyToRun;        // an option of the run, or
    ApplyToLayout applyToLayout;  // a layout option, applied once --from is known
    // --ask-column and --price-column have an empty usage: the --bid-column entry's usage line
    // shows all three.
    std::string_view usage;       // the help's left column; empty: not listed on its own
    std::string_view help;        // the help's right column, its lines joined by \n
};

// Only the three names are taken; a mark given as itself, such as ",", is refused.
bool setSeparator(const std::string& value, Layout& layout) {
    const std::map<std::string, char> separators{{"comma", ','}, {"semicolon", ';'}, {"tab", '\t'}};
    const auto found = separators.find(value);
    if (found == separators.end()) {
        return false;
    }
    layout.separator = found->second;
    return true;
}

bool setDecimal(const std::string& value, Layout& layout) {
    if (value != "point" && value != "comma") {
        return false;
    }
    layout.decimalMark = value == "point" ? '.' : ',';
    return true;
}

// Clears any header lines a preset expects, so that "none" or "skip" is not followed by a check of
// a line that is no longer looked for.
bool setHeader(const std::string& value, Layout& layout) {
    if (value != "none" && value != "skip") {
        return false;
    }
    layout.header = value == "none" ? Layout::Header::none : Layout::Header::skip;
    layout.headers.clear();
    return true;
}

// Without a comma the second value is 0, which stands for one column holding date and time: "3"
// gives dateColumn 0 and timeColumn 3, "1,2" gives dateColumn 1 and timeColumn 2. "1," and "1,0"
// fail, since columnNumber refuses "" and 0.
bool setTimeColumn(const std::string& value, Layout& layout) {
    const std::size_t comma = value.find(',');
    const std::optional<int> first = columnNumber(std::string_view(value).substr(0, comma));
    const std::optional<int> second = comma == std::string::npos
                                          ? std::optional<int>(0)
                                          : columnNumber(std::string_view(value).substr(comma + 1));
    if (!first || !second) {
        return false;
    }
    layout.dateColumn = *second != 0 ? *first : 0;
    layout.timeColumn = *second != 0 ? *second : *first;
    return true;
}

// A price column: a single price stands for a trades layout, which has no bid and no ask.
template <int Layout::*column>
bool setColumn(const std::string& value, Layout& layout) {
    const std::optional<int> number = columnNumber(value);
    if (!number) {
        return false;
    }
    layout.*column = *number;
    // Only a price column clears bid and ask; a bid or ask column leaves the price column as it
    // is. Since layout options apply in the order given, "--price-column=2 --bid-column=3" leaves
    // both price 2 and bid 3.
    if (column == &Layout::priceColumn) {
        layout.bidColumn = layout.askColumn = 0;
    }
    return true;
}

bool setQuote(const std::string& value, Given&, Command& command) {
    const std::map<std::string, Quote> quotes{
        {"bid", Quote::bid}, {"ask", Quote::ask}, {"mid", Quote::mid}, {"price", Quote::price}};
    const auto found = quotes.find(value);
    if (found == quotes.end()) {
        // Unlike the layout setters, options of the run write their own message into
        // command.error, which readCommandLine returns as it stands.
        command.error = "--price cannot be " + shown(value) + " (bid, ask, mid or price)";
        return false;
    }
    command.settings.quote = found->second;
    return true;
}

bool setSymbol(const std::string& value, Given&, Command& command) {
    // The converter's field ends at a comma, its line at a line end, its data at a 1A byte.
    if (value.find_first_of(",\r\n\x1a") != std::string::npos) {
        command.error = "--symbol cannot hold a comma, a line end or a 1A byte";
        return false;
    }
    command.settings.symbol = value;
    return true;
}

bool setOutput(const std::string& value, Given&, Command& command) {
    // An empty name is refused here, whether given as "--output=" or as an empty word after -o.
    if (value.empty()) {
        command.error = "--output needs a file name";
        return false;
    }
    command.settings.output = value;
    return true;
}

bool setChart(const std::string& value, Given&, Command& command) {
    if (value.empty()) {
        command.error = "--chart needs a file name";
        return false;
    }
    command.settings.chart = value;
    return true;
}

// Each byte goes through unsigned char before tolower, so bytes above 127 are not passed as
// negative values; only ASCII letters are lowered.
bool setFrom(const std::string& value, Given& given, Command&) {
    given.from = value;
    std::transform(given.from.begin(), given.from.end(), given.from.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return true;
}

// The converter's values, read as it reads its own: decimal digits only, up to 2147483647.
template <CandleValue value>
bool setCandleValue(const std::string& text, Given& given, Command&) {
    // Kept as text and checked later in checkCandleValues, since whether a value is allowed
    // depends on --candles, --every and --no-ema, which may come after it on the line.
    given.candleValues.emplace_back(text, value);
    return true;
}

// A value of the clock, kept as given.
template <std::optional<std::string> Given::*value>
bool setClockValue(const std::string& text, Given& given, Command&) {
    // A later use of the same option replaces the earlier text, so the last one given wins.
    given.*value = text;
    return true;
}

// The table's order is the help's order. The lambdas that return an assignment such as `isoTime =
// true` return true, the value just set.
const Option kOptions[] = {
    {"from", true, setFrom, nullptr, "--from=LAYOUT",
     "the layout of the files (auto: recognised, and said)"},
    {"price", true, setQuote, nullptr, "--price=QUOTE",
     "bid (the default), ask, or mid: (bid + ask) / 2, worked out\n"
     "in decimal (1.102905); price for one-price layouts"},
    {"iso-time", false,
     [](const std::string&, Given&, Command& command) { return command.settings.isoTime = true; },
     nullptr, "--iso-time",
     "write times as YYYY-MM-DD HH:MM:SS.mmm, in UTC or\n"
     "--time-zone (HistData's EST brought to UTC)"},
    {"symbol", true, setSymbol, nullptr, "--symbol=TEXT",
     "the first field of every line (default: empty)"},
    {"output", true, setOutput, nullptr, "-o, --output=FILE",
     "write FILE, whole or not at all, instead of standard output"},
    {"chart", true, setChart, nullptr, "--chart=PAGE.html",
     "with --candles or --every, also write the table's chart\n"
     "page (vellumbrook-chart's), its time frames cut from the\n"
     "same candles; whole or not at all"},
    {"verbose", false,
     [](const std::string&, Given&, Command& command) { return command.settings.verbose = true; },
     nullptr, "-v, --verbose", "count the lines passed over in each file"},
    {"candles", false,
     [](const std::string&, Given&, Command& command) { return command.settings.candles = true; },
     nullptr, "--candles",
     "write vellumbrook's candle table instead of the ticks,\n"
     "reading each file forward once; with these values, whose\n"
     "letters are vellumbrook's own:"},
    {"ticks-per-candle", true, setCandleValue<CandleValue::ticksPerCandle>, nullptr,
     "-t, --ticks-per-candle=N", "ticks per candle (70)"},
    {"keep-candles", true, setCandleValue<CandleValue::candleLimit>, nullptr,
     "-c, --keep-candles=N", "the newest candles kept (all)"},
    {"future-rows", true, setCandleValue<CandleValue::futureCount>, nullptr, "-m, --future-rows=N",
     "empty future rows (1)"},
    {"ema-offset", true, setCandleValue<CandleValue::emaOffset>, nullptr, "-i, --ema-offset=N",
     "EMA offset in rows (1)"},
    {"ema-span", true, setCandleValue<CandleValue::emaSpan>, nullptr, "-j, --ema-span=N",
     "EMA span in candles (20)"},
    {"every", true, setClockValue<&Given::every>, nullptr, "--every=DURATION",
     "candles by the clock, not by tick count, with Ticks and\n"
     "Volume columns and every price's digits: 1s to 30s, 1m\n"
     "to 30m, 1h to 12h (each dividing the next unit), 1d, 1w\n"
     "or 1mo; implies --candles and takes its values but -t"},
    {"digits", true, setClockValue<&Given::digits>, nullptr, "--digits=N",
     "significant digits of the prices and the EMA, 1 to 17,\n"
     "or exact: each price's own (6 for --candles, exact for\n"
     "--every)"},
    {"time-zone", true, setClockValue<&Given::zone>, nullptr, "--time-zone=ZONE",
     "the zone of the clock (UTC): an IANA name such as\n"
     "America/New_York; daylight saving is followed"},
    {"file-zone", true, setClockValue<&Given::fileZone>, nullptr, "--file-zone=ZONE",
     "the zone the files' times are in, where the layout\n"
     "cannot say (mt5-export: the trade server's, such as\n"
     "Europe/Athens); for --every, --iso-time and the range"},
    {"since", true, setClockValue<&Given::since>, nullptr, "--since=TIME",
     "only the ticks from TIME on, a time in the zone such as\n"
     "'2024-03-01 17:00:00' or 2024-03-01"},
    {"until", true, setClockValue<&Given::until>, nullptr, "--until=TIME",
     "only the ticks before TIME; the reading stops at the first\n"
     "tick past it"},
    {"day-starts", true, setClockValue<&Given::dayStarts>, nullptr, "--day-starts=HH:MM",
     "when a day starts in the zone (00:00); 17:00 in New York\n"
     "for the FX day"},
    {"week-starts", true, setClockValue<&Given::weekStarts>, nullptr, "--week-starts=DAY",
     "monday (the default) or sunday"},
    {"no-header", false,
     [](const std::string&, Given&, Command& command) { return command.settings.noHeader = true; },
     nullptr, "-a, --no-header", "no header line"},
    {"no-ema", false,
     [](const std::string&, Given&, Command& command) { return command.settings.noEma = true; },
     nullptr, "-q, --no-ema", "no EMA column"},
    {"help", false,
     [](const std::string&, Given&, Command& command) {
         // --help and --version only set the action; the rest of the line is still read, and
         // readCommandLine returns before any other check.
         command.action = Command::Action::help;
         return true;
     },
     nullptr, "--help", "show this help and exit"},
    {"version", false,
     [](const std::string&, Given&, Command& command) {
         command.action = Command::Action::version;
         return true;
     },
     nullptr, "--version", "show the version and exit"},
    {"separator", true, nullptr, setSeparator, "--separator=SEP", "comma, semicolon or tab"},
    {"decimal", true, nullptr, setDecimal, "--decimal=MARK", "point or comma"},
    {"quoted", false, nullptr,
     [](const std::string&, Layout& layout) { return layout.quoted = true; }, "--quoted",
     "fields may stand in double quotes"},
    {"header", true, nullptr, setHeader, "--header=WHAT", "none, or skip the first line"},
    {"header-text", true, nullptr,
     [](const std::string& value, Layout& layout) {
         // Replaces any header lines a preset had with this one and makes the first line a check;
         // a later --header clears them again.
         layout.headers = {value};
         layout.header = Layout::Header::check;
         return true;
     },
     "--header-text=LINE", "the first line must be LINE"},
    {"time-column", true, nullptr, setTimeColumn, "--time-column=N[,M]",
     "the time in column N, or the date in N and the time in M"},
    {"time-format", true, nullptr,
     [](const std::string& value, Layout& layout) {
         // The format is set before the pattern is checked; when the check fails, layoutOf refuses
         // the whole layout, so the value set is never used. "epoch-ms" passes isTimePattern too,
         // since its h, m and s each appear once.
         layout.time = timeFormatNamed(value);
         return !value.empty() && isTimePattern(value);
     },
     "--time-format=FMT",
     "Y M D h m s f for digits, e.g. 'YYYYMMDD hh:mm:ss.fff',\n"
     "each field's letters together; epoch-s, epoch-ms or\n"
     "epoch-us for seconds, milliseconds or microseconds since\n"
     "1970 (epoch is epoch-ms)"},
    {"bid-column", true, nullptr, setColumn<&Layout::bidColumn>,
     "--bid-column=N, --ask-column=N, --price-column=N   (columns count from 1)", ""},
    {"ask-column", true, nullptr, setColumn<&Layout::askColumn>, "", ""},
    {"price-column", true, nullptr, setColumn<&Layout::priceColumn>, "", ""},
};

// A linear search over the table; nullptr for a name it does not hold.
const Option* optionNamed(std::string_view name) {
    for (const Option& option : kOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// The help's lines for the options of the run or for the layout options.
std::string optionsHelp(bool layoutOptions) {
    std::string text;
    for (const Option& option : kOptions) {
        // Entries with an empty usage are left out, and the flag picks either the layout options
        // or the options of the run.
        if (option.usage.empty() || (option.applyToLayout != nullptr) != layoutOptions) {
            continue;
        }
        // A usage with a short letter ("-o, --output") is indented two spaces, one without it six,
        // so that every "--" starts in the same column.
        const bool hasShortName = option.usage.starts_with("-") && !option.usage.starts_with("--");
        std::string line = std::string(hasShortName ? "  " : "      ") + std::string(option.usage);
        for (std::string_view help = option.help; !help.empty();) {
            const std::size_t end = help.find('\n');
            // The first line is padded to column 26, or given a single space when the usage is
            // already longer; continuation lines start empty, so they are padded to 26 as well. "
            // --from=LAYOUT" is 19 characters and gets 7 spaces.
            line.resize(std::max<std::size_t>(line.size() + 1, 26), ' ');
            text += line + std::string(help.substr(0, end)) + "\n";
            line.clear();
            help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
        }
        // An option with empty help, such as --bid-column with its long usage, never enters the
        // loop and is written on a line of its own.
        if (!line.empty()) {
            text += line + "\n";
        }
    }
    return text;
}

// The layout of --from with the layout options on top; an error when it is incomplete.
bool layoutOf(const Given& given, TicksSettings& settings, std::string& error) {
    Layout layout;
    // With auto, settings.layout is left as it was, for the layout to be recognised from the
    // files; layout options are refused since there is no layout yet to put them on.
    if (given.from == "auto") {
        if (!given.layoutOptions.empty()) {
            error = "--from=auto takes no layout options";
            return false;
        }
        return true;
    }
    // "custom" starts from a default Layout, any other name from its preset.
    if (given.from != "custom") {
        const std::optional<Layout> found = preset(given.from);
        if (!found) {
            error = "no layout called " + shown(given.from) + nearestLayout(given.from) +
                    " (see --help)";
            return false;
        }
        layout = *found;
    }
    // Applied in the order given, so a later option overrides an earlier one or the preset's
    // value.
    for (const auto& [option, value] : given.layoutOptions) {
        if (!option->applyToLayout(value, layout)) {
            error = "--" + std::string(option->name) + " cannot be " + shown(value);
            return false;
        }
    }
    // A separator equal to the decimal mark would split prices such as "1,10" into two fields
    // unless fields may stand in quotes.
    if (!layout.quoted && layout.separator == layout.decimalMark) {
        error = "--separator and --decimal are the same mark; fields holding it need --quoted";
        return false;
    }
    // The check runs on presets with options on top as well as on custom layouts; the message
    // names the options a custom layout must give.
    if (layout.timeColumn == 0 ||
        (layout.time.kind == TimeFormat::Kind::pattern && layout.time.pattern.empty()) ||
        (layout.priceColumn == 0 && layout.bidColumn == 0 && layout.askColumn == 0)) {
        error = "a custom layout needs --time-column, --time-format and a price column";
        return false;
    }
    settings.layout = layout;
    return true;
}

// The converter's values, checked as it checks its own: digits only (leading zeros too), up
// to 2147483647, a span of at least 1; under --no-ema the EMA values are not looked at.
bool checkCandleValues(const Given& given, TicksSettings& settings, std::string& error) {
    for (const auto& [text, value] : given.candleValues) {
        const bool isEma = value == CandleValue::emaOffset || value == CandleValue::emaSpan;
        const std::string name = value == CandleValue::ticksPerCandle ? "--ticks-per-candle"
                                 : value == CandleValue::candleLimit  ? "--keep-candles"
                                 : value == CandleValue::futureCount  ? "--future-rows"
                                 : value == CandleValue::emaOffset    ? "--ema-offset"
                                                                      : "--ema-span";
        // clockOf runs before this and sets candles for --every, so candle values given with
        // --every pass here.
        if (!settings.candles) {
            error = name + " needs --candles";
            return false;
        }
        if (value == CandleValue::ticksPerCandle && settings.clock) {
            error = "--ticks-per-candle and --every cut candles two ways; give one";
            return false;
        }
        // Under --no-ema the EMA values are skipped unread, so even a malformed one is not
        // refused.
        if (isEma && settings.noEma) {
            continue;
        }
        const std::optional<std::int32_t> number = candleValueOf(value, text);
        if (!number) {
            // candleValueOf does the check; the message gives 1 as the lowest value for the span
            // and 0 for the others.
            error = name + " cannot be " + shown(text) + " (" +
                    (value == CandleValue::emaSpan ? "1" : "0") + " to 2147483647)";
            return false;
        }
        valueIn(settings.candleSettings, value) = *number;
    }
    // "exact" is looked at before the parse result, so its failed parse does not matter. The range
    // is checked before the need for candles, so "--digits=99" without --candles gives the range
    // error.
    if (given.digits) {
        int digits = 0;
        const auto [end, problem] = std::from_chars(
            given.digits->data(), given.digits->data() + given.digits->size(), digits);
        if (*given.digits == "exact") {
            settings.digits = kExactDigits;
        } else if (problem != std::errc() || end != given.digits->data() + given.digits->size() ||
                   digits < 1 || digits > kMostPriceDigits) {
            error = "--digits cannot be " + shown(*given.digits) + " (1 to 17, or exact)";
            return false;
        } else {
            settings.digits = digits;
        }
        if (!settings.candles) {
            error = "--digits needs --candles or --every";
            return false;
        }
    }
    // When both are given without candles, --no-header is the one named.
    if ((settings.noHeader || settings.noEma) && !settings.candles) {
        error = std::string(settings.noHeader ? "--no-header" : "--no-ema") + " needs --candles";
        return false;
    }
    if (settings.chart && !settings.candles) {
        error = "--chart needs --candles or --every";
        return false;
    }
    // The two names are compared as written, so two different spellings of one file are not caught
    // here.
    if (settings.chart && *settings.chart == settings.output) {
        error = "--chart and --output name the same file";
        return false;
    }
    return true;
}

// Whether --time-zone and --file-zone, where given, name zones the system knows.
bool knownZone(const Given& given, std::string& error) {
    // Each zone is read into a throwaway ClockSettings; only a refusal is kept, with the option's
    // name for its message.
    for (const std::optional<std::string>* zone : {&given.zone, &given.fileZone}) {
        ClockSettings read;
        if (*zone) {
            const char* option = zone == &given.fileZone ? "--file-zone" : "--time-zone";
            if (std::optional<std::string> refusal = readTimeZone(**zone, read, option)) {
                error = std::move(*refusal);
                return false;
            }
        }
    }
    return true;
}

// --since and --until, read on the clock of --time-zone.
bool rangeOf(const Given& given, TicksSettings& settings, std::string& error) {
    if (!knownZone(given, error)) {
        return false;
    }
    // rangeOf runs before clockOf, which takes settings.timeZone from here.
    settings.timeZone = given.zone.value_or("UTC");
    settings.fileZone = given.fileZone;
    // --file-zone is refused when none of the options that use it is given.
    if (given.fileZone && !given.every && !given.since && !given.until && !settings.isoTime) {
        error = "--file-zone needs --every, --iso-time, --since or --until";
        return false;
    }
    // Should the zone not be found here, the instant below is nullopt and each given bound is
    // refused with the format message.
    const std::optional<Zone> zone = Zone::named(given.zone.value_or("UTC"));
    // One loop for both bounds: the text, the option's name for the message and where the instant
    // is stored.
    for (const auto& [text, name, bound] :
         {std::tuple{&given.since, "--since", &settings.range.since},
          {&given.until, "--until", &settings.range.until}}) {
        if (!*text) {
            continue;
        }
        const std::optional<std::int64_t> instant =
            zone ? instantNamed(**text, *zone) : std::nullopt;
        if (!instant) {
            error = std::string(name) + " cannot be " + shown(**text) +
                    " (YYYY-MM-DD, or YYYY-MM-DD HH:MM[:SS[.ffffff]] with a space or T, on the "
                    "clock of --time-zone, or followed by Z or +HH:MM at that offset from UTC; or "
                    "@SECONDS since 1970 UTC)";
            return false;
        }
        *bound = *instant;
    }
    // --since must be strictly earlier: equal bounds are refused as well.
    if (given.since && given.until && settings.range.since >= settings.range.until) {
        error = "--since " + shown(*given.since) + " is not before --until " + shown(*given.until);
        return false;
    }
    return true;
}

// The clock's values: --every with the zone, the day's start and the week's.
bool clockOf(const Given& given, TicksSettings& settings, std::string& error) {
    if (!given.every) {
        for (const auto& [value, name] : {std::pair{&given.zone, "--time-zone"},
                                          {&given.dayStarts, "--day-starts"},
                                          {&given.weekStarts, "--week-starts"}}) {
            // Without --every, --day-starts and --week-starts are always refused, and --time-zone
            // only when none of --since, --until and --iso-time is given.
            if (*value &&
                !(value == &given.zone && (given.since || given.until || settings.isoTime))) {
                error = std::string(name) + " needs --every" +
                        (value == &given.zone ? ", --iso-time, --since or --until" : "");
                return false;
            }
        }
        return true;
    }
    ClockSettings clock;
    const std::optional<Every> every = everyNamed(*given.every);
    if (!every) {
        error =
            "--every cannot be " + shown(*given.every) + " (" + std::string(kEveriesAccepted) + ")";
        return false;
    }
    clock.every = *every;
    if (!knownZone(given, error)) {
        return false;
    }
    // The zone comes from settings.timeZone as rangeOf set it, UTC when none was given.
    clock.zone = settings.timeZone;
    // Each reader gives a refusal text, or nullopt once it has stored the value in `clock`.
    for (const auto& [value, read] :
         {std::pair{&given.dayStarts, &readDayStarts}, {&given.weekStarts, &readWeekStarts}}) {
        if (*value) {
            if (std::optional<std::string> refusal = read(**value, clock)) {
                error = std::move(*refusal);
                return false;
            }
        }
    }
    settings.clock = clock;
    // --every implies --candles; checkCandleValues, which runs next, relies on this.
    settings.candles = true;
    return true;
}

Command failed(std::string error) {
    Command command;
    command.action = Command::Action::fail;
    command.error = std::move(error);
    return command;
}

}  // namespace

// The long name of an option letter.
std::optional<std::string_view> longNameOf(char letter) {
    // The letters are the converter's own; any letter not in the table makes its word an unknown
    // option.
    constexpr std::pair<char, std::string_view> kLetters[] = {
        {'v', "verbose"},      {'o', "output"},      {'t', "ticks-per-candle"},
        {'c', "keep-candles"}, {'m', "future-rows"}, {'i', "ema-offset"},
        {'j', "ema-span"},     {'a', "no-header"},   {'q', "no-ema"}};
    for (const auto& [short_, long_] : kLetters) {
        if (short_ == letter) {
            return long_;
        }
    }
    return std::nullopt;
}

Command readCommandLine(int argc, char** argv) {
    Command command;
    Given given;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Words not starting with '-', a lone "-", empty words and every word after "--" are file
        // names.
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            command.settings.files.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name;
        std::optional<std::string> value;
        if (word.starts_with("--")) {
            const std::size_t equals = word.find('=');
            // For "--from=auto" the '=' is at 6, so the name is substr(2, 4), "from"; without '='
            // the name is the rest of the word. "--=x" gives an empty name, refused below as
            // unknown.
            name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            }
        } else if (const std::optional<std::string_view> longName = longNameOf(word[1]);
                   longName && (word.size() == 2 || optionNamed(*longName)->takesValue)) {
            // A letter: -v, -o FILE, and the converter's own letters for the candle values,
            // as its users type them; a value may stand attached (-t70) or apart (-t 70).
            name = *longName;
            // A value stands attached only to letters of options that take one: "-t70" gives "70",
            // while "-vq" is refused as unknown, since letters do not combine.
            if (word.size() > 2) {
                value = word.substr(2);
            }
        } else {
            return failed("unknown option " + shown(word) + " (see --help)");
        }
        // A letter's long name is in kOptions, so only a long "--" name can fail this lookup.
        const Option* option = optionNamed(name);
        if (option == nullptr) {
            return failed("unknown option " + shown("--" + name) + " (see --help)");
        }
        // The next word is taken whatever it is: "-o -x" makes "-x" the output file.
        if (option->takesValue && !value) {
            if (i + 1 >= argc) {
                return failed("--" + name + " needs a value");
            }
            value = argv[++i];
        } else if (!option->takesValue && value) {
            // A value given to an option that takes none, as in "--help=x", is refused.
            return failed("--" + name + " takes no value");
        }
        if (option->applyToLayout != nullptr) {
            // Layout options wait until all words are read, since --from may come after them.
            given.layoutOptions.emplace_back(option, value.value_or(""));
        } else if (!option->applyToRun(value.value_or(""), given, command)) {
            return failed(command.error);
        }
    }
    // --help and --version return here, with none of the checks below made; a word that failed
    // earlier has already ended the run.
    if (command.action != Command::Action::rewrite) {
        return command;
    }
    if (given.from.empty()) {
        given.from = "auto";  // which names the layout it recognises
    }
    // The order matters: rangeOf sets the zone that clockOf uses, and clockOf sets the clock and
    // candles that checkCandleValues looks at.
    if (std::string error; !rangeOf(given, command.settings, error) ||
                           !clockOf(given, command.settings, error) ||
                           !checkCandleValues(given, command.settings, error)) {
        return failed(error);
    }
    // The layout first: "--from a.csv" is a layout called a.csv, and no file.
    std::string error;
    // Run before the files are checked, so a bad --from is told even when no file is given.
    if (!layoutOf(given, command.settings, error)) {
        return failed(error);
    }
    const std::vector<std::string>& files = command.settings.files;
    if (files.empty()) {
        return failed("no tick file given");
    }
    // A stream is read once: a second "-" would be empty, or the same ticks again.
    if (std::count(files.begin(), files.end(), "-") > 1) {
        // Counts only the word "-" itself; any other names are not compared here.
        return failed("- is named more than once; standard input can be read only once");
    }
    // Only pattern times are checked further; the epoch formats have no letters to look at.
    if (const std::optional<Layout>& layout = command.settings.layout;
        layout && layout->time.kind == TimeFormat::Kind::pattern) {
        const std::string& pattern = layout->time.pattern;
        // Without quotes, a separator inside the time would split each line's time into two
        // fields.
        if (!layout->quoted && pattern.find(layout->separator) != std::string::npos) {
            return failed("--time-format cannot hold the separator of the fields: " +
                          shown(pattern));
        }
        // A tick's time is a date and a time of day: without them, every tick would be on
        // one day, or at one time, and the order and --iso-time would say nothing true.
        std::string missing;
        // Year, month, day, hour and minute must each appear; seconds and the fraction may be left
        // out. "hh:mm:ss" gives "no year, no month, no day".
        for (const auto& [letter, field] : {std::pair{'Y', "year"},
                                            {'M', "month"},
                                            {'D', "day"},
                                            {'h', "hour"},
                                            {'m', "minute"}}) {
            if (pattern.find(letter) == std::string::npos) {
                missing += std::string(missing.empty() ? "" : ", ") + "no " + field;
            }
        }
        if (!missing.empty()) {
            return failed("--time-format " + shown(pattern) + " has " + missing +
                          ": a tick's time needs its date and its time of day");
        }
        // The converter's data ends at a 1A byte: no time may hold one.
        if (pattern.find('\x1a') != std::string::npos) {
            return failed("--time-format cannot hold a 1A byte, which ends the converter's data");
        }
        // The converter's time field ends at a comma: such a time must be written anew.
        if (pattern.find(',') != std::string::npos && !command.settings.isoTime &&
            !command.settings.clock) {
            return failed(
                "--time-format with a comma needs --iso-time, since the converter's "
                "time field can hold no comma");
        }
    }
    // A price the layout does not have is a mistake of the command line too; with
    // --from=auto it can only be found once the file is read.
    if (const std::optional<Layout>& layout = command.settings.layout; layout) {
        // Only a known layout can be checked now; with auto, settings.layout holds nothing yet.
        if (const std::optional<std::string> why = missingQuote(*layout, command.settings.quote)) {
            return failed(*why);
        }
    }
    return command;
}

std::string helpText() {
    std::string presets;
    for (const std::string& name : presetNames()) {
        // Each preset's name is padded to 14 characters after two spaces, so its time zone starts
        // in column 16, where "auto" and "custom"'s texts start too.
        presets += "  " + name + std::string(14 - name.size(), ' ') + "times in " +
                   preset(name)->zone + "\n";
    }
    // The preset lines and both option groups are built at run time, so the help follows
    // presetNames() and kOptions as they stand.
    return "Usage: vellumbrook-ticks [--from=LAYOUT] [OPTION]... FILE...\n"
           "Turns tick files as public sources publish them, oldest tick first, into the input\n"
           "of vellumbrook: one line SYMBOL,TIME,PRICE,QUOTE per tick, newest first. Several\n"
           "files are taken oldest first; times must never go back. - is standard input.\n"
           "Zip and gzip files are read as they are: of a zip, its .csv members.\n"
           "\n"
           "Layouts (--from):\n" +
           presets +
           "  auto          recognise one of these from the first lines, and say which\n"
           "  custom        described by the layout options below\n"
           "\n"
           "Options:\n" +
           optionsHelp(false) +
           "\n"
           "Layout options (with --from=custom, or on top of a preset):\n" +
           optionsHelp(true) +
           "\n"
           "Exit status: 0 when every file was rewritten, 1 when one could not be (one line on\n"
           "standard error says where and why; -o then leaves no file), 2 for a bad command "
           "line.\n";
}

}  // namespace vellumbrook::ticks
