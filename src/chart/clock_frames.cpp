// A table by the clock held to its clock, and its time frames cut for the page.
#include "chart/clock_frames.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "candles/candle_builder.hpp"
#include "clock/buckets.hpp"
#include "clock/instant_text.hpp"
#include "indicators/ema.hpp"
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

// The rows of one of a table's texts, in the table's order: each row stands after its
// separator, a comma or (between Dates) a "\n" escape, the first row's too.
class RowCursor {
  public:
    RowCursor(const ColumnText& text, bool dates) : text_(text), dates_(dates) {}

    std::string_view next() {
        while (piece_ < text_.size() && at_ >= text_[piece_].text.size()) {
            ++piece_;
            at_ = 0;
        }
        if (piece_ == text_.size()) {
            return {};
        }
        const std::string_view text = text_[piece_].text;
        const std::size_t start = std::min(at_ + (dates_ ? 2 : 1), text.size());
        at_ = dates_ ? dateEnd(text, start) : std::min(text.find(',', start), text.size());
        return text.substr(start, at_ - start);
    }

  private:
    // Where the Date from `at` on ends: at the next "\n" escape, an escaped backslash
    // before an n being none.
    static std::size_t dateEnd(std::string_view text, std::size_t at) {
        for (; (at = text.find('\\', at)) != std::string_view::npos; at += 2) {
            if (at + 1 < text.size() && text[at + 1] == 'n') {
                return at;
            }
        }
        return text.size();
    }

    const ColumnText& text_;
    bool dates_;
    std::size_t piece_ = 0;
    std::size_t at_ = 0;
};

// A candle of a frame, or a row of the table as a member of one: where it opens, and the
// close of its newest member with prices.
struct Candle {
    std::int64_t start = 0;
    double close = std::numeric_limits<double>::quiet_NaN();
    bool hasPrices = false;
    std::uint32_t size = 0;       // its members
    std::int64_t firstStart = 0;  // where its oldest member opens
};

// Cuts the candles of one frame from the members of the frame below it, given newest first
// or oldest first: consecutive members in one of its buckets make a candle.
class FrameCutter {
  public:
    FrameCutter(const ClockSettings& settings, const Zone& zone, bool newestFirst)
        : settings_(settings), zone_(zone), buckets_(settings, zone), newestFirst_(newestFirst) {}

    // The next member: where it opens, whether it has prices, and its close (asked for only
    // where it is the candle's).
    template <typename Close>
    void add(std::int64_t start, bool hasPrices, Close&& closeOf) {
        if (candles_.empty() || start < bucket_.start || start >= bucket_.end) {
            bucket_ = holding(start);
            candles_.push_back(
                {bucket_.start, std::numeric_limits<double>::quiet_NaN(), false, 0, start});
        }
        Candle& candle = candles_.back();
        ++candle.size;
        if (newestFirst_) {
            candle.firstStart = start;
        }
        if (hasPrices && (!newestFirst_ || !candle.hasPrices)) {
            candle.close = closeOf();
            candle.hasPrices = true;
        }
    }
    // The candles, oldest first.
    std::vector<Candle> take() {
        if (newestFirst_) {
            std::reverse(candles_.begin(), candles_.end());
        }
        return std::move(candles_);
    }
    // A candle's Date.
    std::string label(std::int64_t start) const { return buckets_.label(start); }

  private:
    // The bucket of `second`. Within a day, inside the period of one offset found last, as the
    // buckets reckon it without a zone to look up; else by the buckets.
    Bucket holding(std::int64_t second) {
        if (!settings_.every.withinDay()) {
            return buckets_.holding(second);
        }
        if (second < period_.from || second >= period_.to) {
            period_ = zone_.periodAround(second);
            offset_ = zone_.at(second).offset;
        }
        const std::int64_t step = settings_.every.seconds();
        const std::int64_t into = second + offset_ - settings_.dayStart;
        const std::int64_t stepStart = second - (into % step + step) % step;
        return {std::max(stepStart, period_.from), std::min(stepStart + step, period_.to)};
    }

    ClockSettings settings_;
    Zone zone_;
    Buckets buckets_;
    bool newestFirst_;
    Bucket bucket_;
    Zone::Period period_{0, 0};
    int offset_ = 0;
    std::vector<Candle> candles_;
};

// The frames above a step, as the page offers them: each with the frame below it that it is
// cut from (the largest that divides it).
struct Frame {
    std::string name;
    Every every;
    std::size_t from = 0;
};

std::int64_t lengthOf(const Every& every) {
    return every.withinDay()                 ? every.seconds()
           : every.unit == Every::Unit::day  ? 86400
           : every.unit == Every::Unit::week ? 7 * 86400
                                             : 31 * 86400;
}

std::vector<Frame> framesAbove(const std::string& own) {
    std::vector<Frame> frames{{own, *everyNamed(own), 0}};
    // Whether `frame` divides one of `length`: within a day, a step that divides it; a day
    // divides a week and a month.
    const auto divides = [](const Frame& frame, std::int64_t length) {
        return frame.every.withinDay() ? length % frame.every.seconds() == 0
                                       : frame.every.unit == Every::Unit::day && length > 86400;
    };
    for (const char* name : {"1m", "5m", "15m", "30m", "1h", "4h", "1d", "1w", "1mo"}) {
        const Every every = *everyNamed(name);
        const std::int64_t length = lengthOf(every);
        if (length > lengthOf(frames.front().every) && divides(frames.front(), length)) {
            std::size_t from = frames.size() - 1;
            while (!divides(frames[from], length)) {
                --from;
            }
            frames.push_back({name, every, from});
        }
    }
    return frames;
}

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The EMA of a frame's candles as the table's own was computed: the span of its header, the
// offset its column shows, over the candles and the table's future slots. NaN where none.
std::vector<double> emaOf(const std::vector<Candle>& candles, const CandleSettings& settings) {
    CandleList list;
    for (const Candle& candle : candles) {
        CandleRecord record;
        record.close = candle.hasPrices ? candle.close : std::numeric_limits<double>::quiet_NaN();
        list.push_front(std::move(record));
    }
    CandleBuilder plan;
    plan.plan(0, settings);
    plan.addPlaceholders(list, std::max(settings.emaOffset, 0));
    computeEma(plan, list);
    std::vector<double> ema(candles.size() + static_cast<std::size_t>(settings.futureCount),
                            std::numeric_limits<double>::quiet_NaN());
    auto row = list.rbegin();
    for (std::size_t k = 0; k < candles.size(); ++k, ++row) {
        ema[k] = row->emaReady ? row->ema : ema[k];
    }
    // The placeholders held, the nearest last: those the EMA reaches have one.
    for (std::int32_t slot = 0; slot < plan.futureHeld; ++slot, ++row) {
        if (slot < plan.emaOffset && row->emaReady) {
            ema[candles.size() + static_cast<std::size_t>(slot)] = row->ema;
        }
    }
    return ema;
}

double numberOf(std::string_view text) {
    double value = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

TimeFrames timeFrames(const ChartTable& table, const PageClock& clock) {
    if (!clock.every) {
        return {};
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
    const std::vector<Frame> frames = framesAbove(*clock.every);
    // The frames cut from the table's rows themselves, in the one reading of them.
    std::vector<std::optional<FrameCutter>> cutters(frames.size());
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].from == 0) {
            ClockSettings frame = settings;
            frame.every = frames[i].every;
            cutters[i].emplace(frame, *zone, table.newestFirst);
        }
    }
    DateReader reader(settings, *zone);
    const std::string cut = "--every=" + *clock.every + " in " + settings.zone;
    RowCursor dates(table.dates, true);
    RowCursor open(table.columns[0], false), high(table.columns[1], false),
        low(table.columns[2], false), close(table.columns[3], false);
    RowCursor average(table.columns[4], false);
    // The oldest row whose EMA the table shows (placeholders count), which tells the offset.
    std::uint64_t seed = table.rows;
    std::optional<std::int64_t> before;
    std::string_view beforeDate;
    for (std::uint64_t row = 0; row < table.rows; ++row) {
        const std::string_view date = dates.next();
        const std::string_view prices[] = {open.next(), high.next(), low.next(), close.next()};
        const std::string_view ema = table.hasEma ? average.next() : std::string_view();
        const std::uint64_t oldestFirst = table.newestFirst ? table.rows - 1 - row : row;
        const bool readable = std::none_of(std::begin(prices), std::end(prices),
                                           [](std::string_view text) { return text == "null"; }) &&
                              ema != "null";
        // An EMA of 0 is none yet: "0", or where digits were asked for, "0.000".
        if (table.hasEma && readable && ema != "0" &&
            (!(ema.starts_with("0") || ema.starts_with("-0")) || numberOf(ema) != 0)) {
            seed = std::min(seed, oldestFirst);
        }
        const bool placeholder =
            table.newestFirst ? row < table.future : row >= table.rows - table.future;
        if (placeholder) {
            continue;
        }
        const std::uint64_t line = table.firstRowLine + row;
        const std::optional<std::int64_t> instant = reader.instantOf(date);
        if (!instant) {
            throw TableError{line,
                             "not the Date of a candle of " + cut + ": " + output::quoted(date)};
        }
        if (before && (table.newestFirst ? *instant >= *before : *instant <= *before)) {
            throw TableError{line, std::string(table.newestFirst ? "not older" : "not newer") +
                                       " than the candle above it, " + output::quoted(beforeDate) +
                                       ": " + output::quoted(date)};
        }
        before = instant;
        beforeDate = date;
        const bool empty = std::all_of(std::begin(prices), std::end(prices),
                                       [](std::string_view text) { return text == "0"; });
        const bool hasPrices = readable && !empty;
        for (std::optional<FrameCutter>& cutter : cutters) {
            if (cutter) {
                cutter->add(*instant, hasPrices, [&] { return numberOf(prices[3]); });
            }
        }
    }
    // The EMA's span from the header ("ema(20)"), its offset from where the column starts.
    CandleSettings ema;
    ema.futureCount = static_cast<std::int32_t>(table.future);
    ema.emaSpan = 0;
    if (table.hasEma) {
        const std::size_t open = table.emaLabel.find('(');
        std::from_chars(table.emaLabel.data() + std::min(open + 1, table.emaLabel.size()),
                        table.emaLabel.data() + table.emaLabel.size(), ema.emaSpan);
    }
    const std::int64_t offset = static_cast<std::int64_t>(seed) - (ema.emaSpan - 1);
    ema.emaOffset = offset >= 0 && offset <= ema.futureCount
                        ? static_cast<std::int32_t>(offset)
                        : std::min<std::int32_t>(1, ema.futureCount);
    TimeFrames made;
    for (const Frame& frame : frames) {
        made.names.push_back(frame.name);
    }
    // A frame's candles are held while a frame above it is still to be cut from them.
    std::vector<std::size_t> lastUse(frames.size(), 0);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        lastUse[frames[i].from] = i;
    }
    std::vector<std::vector<Candle>> candles(frames.size());
    for (std::size_t i = 1; i < frames.size(); ++i) {
        std::optional<FrameCutter>& cutter = cutters[i];
        if (!cutter) {
            ClockSettings frame = settings;
            frame.every = frames[i].every;
            cutter.emplace(frame, *zone, false);
            for (const Candle& member : candles[frames[i].from]) {
                cutter->add(member.start, member.hasPrices, [&] { return member.close; });
            }
        }
        candles[i] = cutter->take();
        std::string& block =
            made.data.emplace_back("{\"from\":" + std::to_string(frames[i].from) + ",\"sizes\":[");
        for (std::size_t k = 0; k < candles[i].size(); ++k) {
            if (k > 0) {
                block += ',';
            }
            block += std::to_string(candles[i][k].size);
        }
        block += "],\"labels\":\"";
        for (std::size_t k = 0; k < candles[i].size(); ++k) {
            if (k > 0) {
                block += "\\n";
            }
            if (candles[i][k].start != candles[i][k].firstStart) {
                block += cutter->label(candles[i][k].start);
            }
        }
        block += '"';
        if (ema.emaSpan >= 1) {
            block += ",\"ema\":[";
            bool first = true;
            for (const double value : emaOf(candles[i], ema)) {
                if (!first) {
                    block += ',';
                }
                first = false;
                appendNumber(block, value);
            }
            block += ']';
        }
        block += '}';
        cutters[i].reset();
        for (std::size_t below = 1; below <= i; ++below) {
            if (lastUse[below] <= i) {
                candles[below] = {};
            }
        }
    }
    return made;
}

}  // namespace vellumbrook::chart
