#include "chart/clock_check.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "clock/buckets.hpp"
#include "clock/instant_text.hpp"
#include "output/quoted.hpp"

namespace vellumbrook::chart {

namespace {

constexpr std::int64_t kMicros = 1000000;
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

// The clock reading of a plain label, "YYYY-MM-DD HH:MM:SS" exactly, in seconds; nothing for
// any other text. The day of the label before is kept: most rows share it.
class PlainReadings {
  public:
    std::optional<std::int64_t> of(std::string_view text);

  private:
    char date_[10] = {};
    std::int64_t days_ = 0;
};

std::optional<std::int64_t> PlainReadings::of(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const bool sameDay = text.compare(0, 10, std::string_view(date_, 10)) == 0;
    int fields[6];
    for (int i = sameDay ? 3 : 0; i < 6; ++i) {
        const std::size_t at = i == 0 ? 0 : 2 + 3 * static_cast<std::size_t>(i);
        const std::size_t size = i == 0 ? 4 : 2;
        int value = 0;
        for (std::size_t k = at; k < at + size; ++k) {
            if (text[k] < '0' || text[k] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[k] - '0');
        }
        fields[i] = value;
    }
    if (fields[3] > 23 || fields[4] > 59 || fields[5] > 59) {
        return std::nullopt;
    }
    if (!sameDay) {
        using namespace std::chrono;
        const year_month_day date{year(fields[0]), month(static_cast<unsigned>(fields[1])),
                                  day(static_cast<unsigned>(fields[2]))};
        if (!date.ok() || fields[0] == 0) {
            return std::nullopt;
        }
        days_ = sys_days(date).time_since_epoch().count();
        text.copy(date_, 10);
    }
    return days_ * 86400 + (fields[3] * 60 + fields[4]) * 60 + fields[5];
}

// The instants of a table's candles, read from their Dates one after another.
class DateReader {
  public:
    DateReader(const ClockSettings& settings, Zone zone)
        : settings_(settings), zone_(zone), buckets_(settings, std::move(zone)) {}

    // The instant at which the candle labelled `date` opens, where the clock opens and
    // labels one so; nothing where it does not.
    std::optional<std::int64_t> instantOf(std::string_view date) {
        // Far from any change of offset, a plain label within a day is the reading of a step's
        // start, with the offset of the period: no zone to look up for most rows.
        if (settings_.every.withinDay()) {
            if (const std::optional<std::int64_t> civil = plain_.of(date);
                civil && *civil >= low_ && *civil < high_) {
                const std::int64_t step = settings_.every.seconds();
                const std::int64_t into = (*civil - settings_.dayStart) % step;
                return into == 0 ? std::optional(*civil - offset_) : std::nullopt;
            }
        }
        const std::optional<std::int64_t> micros = instantNamed(date, zone_);
        if (!micros || *micros % kMicros != 0) {
            return std::nullopt;
        }
        const std::int64_t instant = *micros / kMicros;
        if (buckets_.holding(instant).start != instant || buckets_.label(instant) != date) {
            return std::nullopt;
        }
        // The readings two days inside this period take its offset alone.
        constexpr std::int64_t kMargin = 2 * 86400;
        const Zone::Period period = zone_.periodAround(instant);
        offset_ = zone_.at(instant).offset;
        low_ = period.from == -kMost ? -kMost : period.from + offset_ + kMargin;
        high_ = period.to == kMost ? kMost : period.to + offset_ - kMargin;
        return instant;
    }

  private:
    ClockSettings settings_;
    Zone zone_;
    Buckets buckets_;
    PlainReadings plain_;
    std::int64_t low_ = 0;  // the readings that the offset alone brings to their instants
    std::int64_t high_ = 0;
    int offset_ = 0;
};

// Each Date of a table's text: the JSON inside of one string, each row after a "\n" escape.
template <typename Visit>
void forEachDate(const ColumnText& dates, Visit&& visit) {
    for (const TextPiece& piece : dates) {
        const std::string_view text = piece.text;
        std::size_t start = std::string_view::npos;
        for (std::size_t at = 0; (at = text.find('\\', at)) != std::string_view::npos; ++at) {
            if (at + 1 < text.size() && text[at + 1] == 'n') {
                if (start != std::string_view::npos) {
                    visit(text.substr(start, at - start));
                }
                start = at + 2;
            }
            ++at;  // an escaped character is no separator
        }
        if (start != std::string_view::npos) {
            visit(text.substr(start));
        }
    }
}

}  // namespace

void checkDates(const ChartTable& table, const PageClock& clock) {
    if (!clock.every) {
        return;
    }
    ClockSettings settings;
    settings.every = *everyNamed(*clock.every);
    settings.zone = clock.zone.value_or("UTC");
    settings.dayStart = clock.dayStart;
    settings.weekStartsOnSunday = clock.weekStartsOnSunday;
    const std::optional<Zone> zone = Zone::named(settings.zone);
    if (!zone) {
        throw std::logic_error("the page's zone was not checked");
    }
    DateReader reader(settings, *zone);
    const std::string cut = "--every=" + *clock.every + " in " + settings.zone;
    // The candles stand after the placeholder rows of a table newest first, before them in one
    // turned over.
    const std::uint64_t firstCandle = table.newestFirst ? table.future : 0;
    const std::uint64_t endOfCandles = table.newestFirst ? table.rows : table.rows - table.future;
    std::uint64_t row = 0;
    std::optional<std::int64_t> before;
    std::string_view beforeDate;
    forEachDate(table.dates, [&](std::string_view date) {
        const std::uint64_t line = table.firstRowLine + row;
        if (row++ < firstCandle || row > endOfCandles) {
            return;
        }
        const std::optional<std::int64_t> instant = reader.instantOf(date);
        if (!instant) {
            throw TableError{line, "not the Date of a candle of " + cut + ": " +
                                       output::quoted(date)};
        }
        if (before && (table.newestFirst ? *instant >= *before : *instant <= *before)) {
            throw TableError{line, std::string(table.newestFirst ? "not older" : "not newer") +
                                       " than the candle above it, " + output::quoted(beforeDate) +
                                       ": " + output::quoted(date)};
        }
        before = instant;
        beforeDate = date;
    });
}

}  // namespace vellumbrook::chart
