// The zones of a build without cctz (the Windows programs): each zone's history and current
// rules, carried in the program from the build machine's zone files (zone_rules_table.cpp).
// Up to a zone's last change the table tells the offset; after it, the POSIX TZ string that
// ends the zone's file. So a time is read as cctz reads the same files on Linux, history and
// all.
#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "clock/zone.hpp"
#include "clock/zone_rules.hpp"

namespace vellumbrook {

namespace {

constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kDay = 86400;
// More than any zone's offset from UTC: a civil time is read within this of the instant.
constexpr std::int64_t kFarthestOffset = 26 * 3600;

// The rules of a POSIX TZ string as the zone files end with them: a standard time, and maybe
// a daylight-saving time with the days and times it starts and ends, such as
// "EST5EDT,M3.2.0,M11.1.0", "<-03>3", "IST-5:30" or "<-02>2<-01>,M3.5.0/-1,M10.5.0/0".
class PosixRules {
  public:
    static std::optional<PosixRules> read(std::string_view text) {
        PosixRules rules;
        if (!skipName(text) || !readOffset(text, rules.standard_)) {
            return std::nullopt;
        }
        if (text.empty()) {
            return rules;
        }
        rules.daylight_ = rules.standard_ + 3600;
        if (!skipName(text) ||
            (!text.empty() && text.front() != ',' && !readOffset(text, rules.daylight_))) {
            return std::nullopt;
        }
        rules.hasDaylight_ = true;
        if (!readRule(text, rules.starts_) || !readRule(text, rules.ends_) || !text.empty()) {
            return std::nullopt;
        }
        return rules;
    }

    // The offset at `instant`, and the instants around it between which it holds.
    int offsetAt(std::int64_t instant) const {
        if (!hasDaylight_) {
            return standard_;
        }
        const auto [before, after] = changesAround(instant);
        return before.second;
    }
    std::pair<std::int64_t, std::int64_t> periodAround(std::int64_t instant) const {
        if (!hasDaylight_) {
            return {-kForever, kForever};
        }
        const auto [before, after] = changesAround(instant);
        return {before.first, after.first};
    }

  private:
    struct Rule {
        int month = 0, week = 0, weekday = 0;
        std::int64_t time = 2 * 3600;  // of the local clock before the change
    };
    using Change = std::pair<std::int64_t, int>;  // the instant, and the offset from then on

    static bool skipName(std::string_view& text) {
        std::size_t size = 0;
        if (!text.empty() && text.front() == '<') {
            size = text.find('>');
            if (size == std::string_view::npos) {
                return false;
            }
            ++size;
        } else {
            while (size < text.size() && ((text[size] >= 'A' && text[size] <= 'Z') ||
                                          (text[size] >= 'a' && text[size] <= 'z'))) {
                ++size;
            }
        }
        text.remove_prefix(size);
        return size >= 3;
    }
    // [+-]hh[:mm[:ss]], as seconds.
    static bool readTime(std::string_view& text, std::int64_t& seconds) {
        const bool negative = !text.empty() && text.front() == '-';
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            text.remove_prefix(1);
        }
        std::int64_t total = 0;
        for (const std::int64_t unit : {3600, 60, 1}) {
            if (unit != 3600) {
                if (text.empty() || text.front() != ':') {
                    break;
                }
                text.remove_prefix(1);
            }
            std::int64_t value = 0;
            std::size_t digits = 0;
            for (; digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9';
                 ++digits) {
                value = value * 10 + (text[digits] - '0');
            }
            if (digits == 0) {
                return false;
            }
            text.remove_prefix(digits);
            total += value * unit;
        }
        seconds = negative ? -total : total;
        return true;
    }
    // West of UTC is positive in these strings.
    static bool readOffset(std::string_view& text, int& east) {
        std::int64_t west = 0;
        if (!readTime(text, west)) {
            return false;
        }
        east = static_cast<int>(-west);
        return true;
    }
    // ,Mm.w.d[/time]
    static bool readRule(std::string_view& text, Rule& rule) {
        if (text.size() < 7 || text.substr(0, 2) != ",M") {
            return false;
        }
        text.remove_prefix(2);
        int* const fields[] = {&rule.month, &rule.week, &rule.weekday};
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                if (text.empty() || text.front() != '.') {
                    return false;
                }
                text.remove_prefix(1);
            }
            std::size_t digits = 0;
            *fields[i] = 0;
            for (; digits < text.size() && digits < 2 && text[digits] >= '0' && text[digits] <= '9';
                 ++digits) {
                *fields[i] = *fields[i] * 10 + (text[digits] - '0');
            }
            if (digits == 0) {
                return false;
            }
            text.remove_prefix(digits);
        }
        if (rule.month < 1 || rule.month > 12 || rule.week < 1 || rule.week > 5 ||
            rule.weekday > 6) {
            return false;
        }
        if (!text.empty() && text.front() == '/') {
            text.remove_prefix(1);
            if (!readTime(text, rule.time)) {
                return false;
            }
        }
        return true;
    }

    // The day of `rule` in `year`, in days since 1970-01-01.
    static std::int64_t dayOf(int year, const Rule& rule) {
        using namespace std::chrono;
        const sys_days first{std::chrono::year(year) / rule.month / 1};
        const int firstWeekday = static_cast<int>(weekday(first).c_encoding());
        std::int64_t day = (rule.weekday - firstWeekday + 7) % 7 + 7 * (rule.week - 1);
        const auto length = static_cast<std::int64_t>(
            static_cast<unsigned>((std::chrono::year(year) / rule.month / last).day()));
        while (day >= length) {
            day -= 7;
        }
        return first.time_since_epoch().count() + day;
    }
    // The changes of `year`: to daylight saving on the standard clock, back on the other.
    void changesIn(int year, Change* into) const {
        into[0] = {dayOf(year, starts_) * kDay + starts_.time - standard_, daylight_};
        into[1] = {dayOf(year, ends_) * kDay + ends_.time - daylight_, standard_};
    }
    // The last change at or before `instant` and the first after it.
    std::pair<Change, Change> changesAround(std::int64_t instant) const {
        using namespace std::chrono;
        const std::int64_t days = instant / kDay - (instant % kDay < 0 ? 1 : 0);
        const int year = static_cast<int>(year_month_day(sys_days(std::chrono::days(days))).year());
        Change changes[6];
        for (int i = 0; i < 3; ++i) {
            changesIn(year - 1 + i, changes + 2 * i);
        }
        std::sort(changes, changes + 6);
        const Change* after = std::upper_bound(
            changes, changes + 6, instant,
            [](std::int64_t at, const Change& change) { return at < change.first; });
        return {*(after - 1), *after};
    }

    int standard_ = 0;  // seconds east of UTC
    int daylight_ = 0;
    bool hasDaylight_ = false;
    Rule starts_, ends_;
};

}  // namespace

struct Zone::Rules {
    PosixRules rules;  // after the last change
    std::int32_t firstOffset;
    const ZoneChange* first;  // of its changes, oldest first
    const ZoneChange* end;

    // The change in force at `instant`, or none before the first.
    const ZoneChange* changeAt(std::int64_t instant) const {
        const ZoneChange* after = std::upper_bound(
            first, end, instant,
            [](std::int64_t at, const ZoneChange& change) { return at < change.instant; });
        return after == first ? nullptr : after - 1;
    }
    bool ruledByPosix(std::int64_t instant) const {
        return first == end || instant >= (end - 1)->instant;
    }
};

std::optional<Zone> Zone::named(const std::string& name) {
    const ZoneRules* end = kZoneRules + kZoneRuleCount;
    const ZoneRules* found = std::lower_bound(
        kZoneRules, end, name,
        [](const ZoneRules& rules, const std::string& wanted) { return wanted > rules.name; });
    if (found == end || name != found->name) {
        return std::nullopt;
    }
    Zone zone;
    const std::optional<PosixRules> rules = PosixRules::read(found->posix);
    if (!rules) {
        return std::nullopt;
    }
    const ZoneChange* first = kZoneChanges + found->firstChange;
    zone.rules_ = std::make_shared<const Rules>(
        Rules{*rules, found->firstOffset, first, first + found->changeCount});
    return zone;
}

std::optional<std::string> Zone::damage(const std::string&) {
    return std::nullopt;  // the zones are carried in the program, checked when it was built
}

std::vector<std::string> Zone::knownNames() {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kZoneRuleCount; ++i) {
        names.emplace_back(kZoneRules[i].name);
    }
    return names;
}

Zone::Reading Zone::at(std::int64_t instant) const {
    int offset = 0;
    if (rules_->ruledByPosix(instant)) {
        offset = rules_->rules.offsetAt(instant);
    } else {
        const ZoneChange* change = rules_->changeAt(instant);
        offset = change == nullptr ? rules_->firstOffset : change->offset;
    }
    return {instant + offset, offset};
}

Zone::Period Zone::changesAround(std::int64_t instant) const {
    if (rules_->ruledByPosix(instant)) {
        const auto [from, to] = rules_->rules.periodAround(instant);
        Period period{from, to};
        if (rules_->first != rules_->end) {
            period.from = std::max(period.from, (rules_->end - 1)->instant);
        }
        return period;
    }
    const ZoneChange* change = rules_->changeAt(instant);
    const ZoneChange* next = change == nullptr ? rules_->first : change + 1;
    return {change == nullptr ? -kForever : change->instant, next->instant};
}

namespace {

// How many instants a zone's clock shows `civil` at, and the earliest; where it shows it at
// none, the instant of the jump over it.
struct CivilInstants {
    int count = 0;           // 0, 1, or 2 where the clock repeats it
    std::int64_t first = 0;  // the earliest of them
    std::int64_t jump = 0;   // where there are none
};

CivilInstants instantsOf(const Zone& zone, std::int64_t civil) {
    CivilInstants found;
    // Each period of one offset near the civil time: the instant it names on that offset, if
    // the period holds it.
    Zone::Period period = zone.periodAround(civil - kFarthestOffset);
    for (;;) {
        const std::int64_t instant =
            civil -
            zone.at(period.from == -kForever ? civil - kFarthestOffset : period.from).offset;
        if (instant >= period.from && instant < period.to) {
            found.first = found.count == 0 ? instant : found.first;
            ++found.count;
        } else if (instant >= period.to && found.count == 0) {
            found.jump = period.to;  // past this period's end, and maybe before the next's start
        }
        if (period.to == kForever || period.to > civil + kFarthestOffset) {
            return found;
        }
        period = zone.periodAround(period.to);
    }
}

}  // namespace

std::int64_t Zone::instantOf(std::int64_t civil) const {
    const CivilInstants found = instantsOf(*this, civil);
    return found.count == 0 ? found.jump : found.first;
}

bool Zone::repeats(std::int64_t civil) const {
    return instantsOf(*this, civil).count > 1;
}

}  // namespace vellumbrook
