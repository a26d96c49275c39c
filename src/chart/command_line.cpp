// vellumbrook-chart's command line, and its run from table to page.
#include "chart/command_line.hpp"

#include <array>
#include <new>
#include <optional>
#include <string_view>

#include "chart/clock_frames.hpp"
#include "chart/page.hpp"
#include "chart/table.hpp"
#include "clock/clock_options.hpp"
#include "output/output_file.hpp"
#include "output/quoted.hpp"
#include "platform/platform.hpp"

namespace vellumbrook::chart {

namespace {

// Each message line that goes to `messages` begins with this name and a colon.
constexpr std::string_view kProgram = "vellumbrook-chart";
constexpr std::string_view kVersion = "vellumbrook-chart 1.0.0";

// The options: the long name, the short one (or none), and whether a value follows.
struct Option {
    std::string_view name;
    char letter;
    bool takesValue;
};
// The parser finds an option by its long name only: "-o" is matched by its second character in
// readChartCommandLine. An option's value is always spelled out in full, never shortened.
constexpr std::array<Option, 9> kOptions = {{
    {"output", 'o', true},
    {"title", 0, true},
    {"oldest-first", 0, false},
    {"every", 0, true},
    {"time-zone", 0, true},
    {"day-starts", 0, true},
    {"week-starts", 0, true},
    {"help", 0, false},
    {"version", 0, false},
}};

// Looks through the nine options one by one and gives nullptr when none matches exactly; for
// example "--out" finds nothing, and the caller reports it as an unknown option.
const Option* optionNamed(std::string_view name) {
    for (const Option& option : kOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Starts from a fresh command, so any settings gathered before the error are dropped;
// runChartProgram exits with 2 for every command built here.
ChartCommand failed(std::string error) {
    ChartCommand command;
    command.action = ChartCommand::Action::fail;
    command.error = std::move(error);
    return command;
}

std::string helpText() {
    return "Usage: vellumbrook-chart [OPTION]... [TABLE|-] -o PAGE.html\n"
           "Turns a table that vellumbrook wrote into one HTML page with an interactive\n"
           "candlestick chart, its EMA line and the future slots, that opens offline in any\n"
           "current browser: the charting library, the page and the data are all inside it.\n"
           "Without TABLE, or with -, the table is read from standard input.\n"
           "\n"
           "Options:\n"
           "  -o, --output=FILE    write the page to FILE, whole or not at all (required)\n"
           "      --title=TEXT     the page's title (default: the table's file name)\n"
           "      --oldest-first   the table runs oldest first; needed only when it has no\n"
           "                       placeholder rows, which otherwise tell its order\n"
           "\n"
           "A table that vellumbrook-ticks --every cut by the clock is shown in the frames\n"
           "above its own (1m 5m 15m 30m 1h 4h 1d 1w 1mo, as its step divides them), each cut\n"
           "as --every cuts it, when it is given the clock the table was cut on, as it was\n"
           "given there; every Date is held to it, and the first that does not fit is refused:\n"
           "      --every=STEP        the table's step (1m, 4h, 1d, ...); without it, no frames\n"
           "      --time-zone=ZONE    its zone, an IANA name such as America/New_York; the page\n"
           "                          names it (without it: the times as written, UTC)\n"
           "      --day-starts=HH:MM  the time of day at which its days start (default 00:00)\n"
           "      --week-starts=DAY   monday (the default) or sunday\n"
           "\n"
           "      --help           show this help and exit\n"
           "      --version        show the version and exit\n"
           "\n"
           "Exit status: 0 when the page was written, 1 when the table cannot be charted or\n"
           "the page cannot be written (one line on standard error says where and why; no\n"
           "file is left), 2 for a bad command line.\n";
}

// Returns false only after `command` has been replaced by a failure, and the caller then returns
// that command as it is. `value` is "" for options that take no value.
bool apply(const Option& option, const std::string& value, ChartCommand& command) {
    ChartSettings& settings = command.settings;
    if (option.name == "output") {
        // Catches "--output=" and an empty word after -o, which would otherwise leave the page
        // with no file name.
        if (value.empty()) {
            command = failed("--output needs a file name");
            return false;
        }
        settings.output = value;
    } else if (option.name == "title") {
        settings.title = value;
    } else if (option.name == "oldest-first") {
        settings.oldestFirst = true;
    } else if (option.name == "every") {
        if (!everyNamed(value)) {
            command = failed("--every cannot be " + output::quoted(value) + " (" +
                             std::string(kEveriesAccepted) + ")");
            return false;
        }
        settings.clock.every = value;
    } else if (option.name == "time-zone" || option.name == "day-starts" ||
               option.name == "week-starts") {
        // Copies the clock gathered so far into a ClockSettings so that each reader can check its
        // value against the other fields; until --time-zone is given, the zone is read as "UTC".
        ClockSettings clock{{},
                            settings.clock.zone.value_or("UTC"),
                            settings.clock.dayStart,
                            settings.clock.weekStartsOnSunday};
        const std::optional<std::string> refusal =
            option.name == "time-zone"    ? readTimeZone(value, clock)
            : option.name == "day-starts" ? readDayStarts(value, clock)
                                          : readWeekStarts(value, clock);
        if (refusal) {
            command = failed(*refusal);
            return false;
        }
        // The zone is stored only when --time-zone gave it, so a command without it keeps `zone`
        // empty and the page's clock block writes null rather than "UTC".
        if (option.name == "time-zone") {
            settings.clock.zone = clock.zone;
        }
        // Both fields are written back on each of the three options; the ones the reader left
        // alone keep the value they already had.
        settings.clock.dayStart = clock.dayStart;
        settings.clock.weekStartsOnSunday = clock.weekStartsOnSunday;
    } else {
        // The last of --help and --version wins. The words after it are still read, so a bad
        // option later on still fails with status 2.
        command.action =
            option.name == "help" ? ChartCommand::Action::help : ChartCommand::Action::version;
    }
    return true;
}

// The title a page gets by default: the table's file name without its folders.
std::string defaultTitle(const std::string& table) {
    if (table == "-") {
        return "vellumbrook chart";
    }
    // Both '/' and '\\' count as folder separators; for example "a/b\\t.csv" becomes "t.csv", and
    // a name with neither is kept whole.
    const std::size_t slash = table.find_last_of("/\\");
    return slash == std::string::npos ? table : table.substr(slash + 1);
}

// Reads the table and writes its page; throws what the caller turns into one message line.
void makePage(const ChartSettings& settings) {
    platform::OpenedFile opened = settings.table == "-" ? platform::openStandardInput()
                                                        : platform::openForReading(settings.table);
    if (!opened.file.isOpen()) {
        throw TableError{0, "cannot be opened: " + opened.reason};
    }
    const platform::File& file = opened.file;
    // Holds the table file's id for OutputFile; it stays empty when idOf gives none.
    std::vector<platform::FileId> inputs;
    if (const std::optional<platform::FileId> id = platform::idOf(file)) {
        inputs.push_back(*id);
    }
    // The table is read and its frames are cut before the OutputFile is made, so a table that
    // fails here throws before the page's output is opened.
    const ChartTable table = readTable(file, settings.oldestFirst);
    const TimeFrames frames = timeFrames(table, settings.clock);
    output::OutputFile page(settings.output, inputs);
    writePage(table, settings.title.empty() ? defaultTitle(settings.table) : settings.title,
              settings.clock, frames, [&](std::string_view bytes) { page.write(bytes); });
    // This is reached only when every write in writePage has returned; anything thrown before it
    // skips the commit.
    page.commit();
}

}  // namespace

ChartCommand readChartCommandLine(int argc, char** argv) {
    ChartCommand command;
    std::optional<std::string> table;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // The words that are not options are the ones after "--", "-" itself, the empty word, and
        // any word without a leading '-'. A second one fails, so exactly one table is read per
        // run.
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            if (table) {
                return failed("one table at a time: " + output::quoted(*table) + " and " +
                              output::quoted(word));
            }
            table = word;
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const Option* option = nullptr;
        std::optional<std::string> value;
        if (word.starts_with("--")) {
            const std::size_t equals = word.find('=');
            // When there is no '=', `equals - 2` wraps around and substr takes the rest of the
            // word. For "--title=X", equals is 7 and the name is substr(2, 5), which is "title".
            option = optionNamed(std::string_view(word).substr(2, equals - 2));
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            }
        } else if (word[1] == 'o') {
            option = optionNamed("output");
            if (word.size() > 2) {
                value = word.substr(2);
            }
        }
        if (option == nullptr) {
            return failed("unknown option " + output::quoted(word) + " (see --help)");
        }
        // The next word is taken even if it begins with '-', so "-o --title" writes to a file
        // named "--title".
        if (option->takesValue && !value) {
            if (i + 1 >= argc) {
                return failed("--" + std::string(option->name) + " needs a value");
            }
            value = argv[++i];
        } else if (!option->takesValue && value) {
            return failed("--" + std::string(option->name) + " takes no value");
        }
        if (!apply(*option, value.value_or(""), command)) {
            return command;
        }
    }
    // Help and version return before the table and output checks, so "--help" alone succeeds.
    if (command.action != ChartCommand::Action::chart) {
        return command;
    }
    // An empty word was taken as the table at the top of the loop; it is refused here instead of
    // being read as standard input.
    if (table && table->empty()) {
        return failed("the table's name is empty");
    }
    command.settings.table = table.value_or("-");
    if (command.settings.output.empty()) {
        return failed("say where the page goes: -o PAGE.html (see --help)");
    }
    return command;
}

int runChartProgram(int argc, char** argv, std::FILE* out, std::FILE* messages) {
    const ChartCommand command = readChartCommandLine(argc, argv);
    switch (command.action) {
        case ChartCommand::Action::help:
            std::fputs(helpText().c_str(), out);
            // A failed flush means the text may not have arrived, so the status is 1 rather than
            // 0.
            return std::fflush(out) == 0 ? 0 : 1;
        case ChartCommand::Action::version:
            std::fprintf(out, "%s\n", kVersion.data());
            return std::fflush(out) == 0 ? 0 : 1;
        case ChartCommand::Action::fail:
            std::fprintf(messages, "%s: %s\n", kProgram.data(), command.error.c_str());
            std::fflush(messages);
            // Status 2 is used only for command-line errors.
            return 2;
        case ChartCommand::Action::chart:
            break;
    }
    const std::string& table = command.settings.table;
    std::string message;
    try {
        makePage(command.settings);
        return 0;
    } catch (const TableError& error) {
        // This gives "NAME:LINE: text", or "NAME: text" when the line is 0.
        message = output::escaped(table) +
                  (error.line > 0 ? ":" + std::to_string(error.line) : "") + ": " + error.text;
    } catch (const output::OutputFileError& error) {
        // OutputFileError's own text is used as it is, without the table's name in front.
        message = error.what();
    } catch (const std::bad_alloc&) {
        message = output::escaped(table) + ": too large to chart in this machine's memory";
    } catch (const std::exception& error) {
        message = output::escaped(table) + ": " + error.what();
    }
    std::fprintf(messages, "%s: %s\n", kProgram.data(), message.c_str());
    std::fflush(messages);
    // Every failure after the command line is read ends here with one message line and status 1.
    return 1;
}

}  // namespace vellumbrook::chart
