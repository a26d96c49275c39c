// The zones of a build without cctz (the Windows programs): each zone's current rules, as the
// POSIX TZ string that ends its file in the system's zone folder, carried in the program from
// the build (zone_rules_table.cpp) and read by Howard Hinnant's date library (ptz.h). The
// rules are the zone's now: times before its last change of rules (in New York, before 2007)
// may be read otherwise than the zone files read them.
#include <date/ptz.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "clock/zone.hpp"

namespace vellumbrook {

// The table made by the build: IANA name and POSIX TZ string, sorted by name.
extern const std::pair<const char*, const char*> kZoneRules[];
extern const std::size_t kZoneRuleCount;

namespace {

using Seconds = std::chrono::seconds;

date::sys_seconds instantAt(std::int64_t seconds) {
    return date::sys_seconds{Seconds{seconds}};
}

std::int64_t secondsOf(date::sys_seconds instant) {
    return instant.time_since_epoch().count();
}

// The ends of a period the library gives, held to the range of an instant.
std::int64_t bounded(date::sys_seconds instant, std::int64_t beyond) {
    const auto seconds = instant.time_since_epoch().count();
    return seconds <= -(std::int64_t{1} << 40) || seconds >= (std::int64_t{1} << 40) ? beyond
                                                                                     : seconds;
}

}  // namespace

struct Zone::Rules {
    Posix::time_zone zone;
};

std::optional<Zone> Zone::named(const std::string& name) {
    const auto* end = kZoneRules + kZoneRuleCount;
    const auto* found =
        std::lower_bound(kZoneRules, end, name,
                         [](const std::pair<const char*, const char*>& rule,
                            const std::string& wanted) { return wanted.compare(rule.first) > 0; });
    if (found == end || name != found->first) {
        return std::nullopt;
    }
    Zone zone;
    zone.rules_ = std::make_shared<const Rules>(Rules{Posix::time_zone(found->second)});
    return zone;
}

std::vector<std::string> Zone::knownNames() {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kZoneRuleCount; ++i) {
        names.emplace_back(kZoneRules[i].first);
    }
    return names;
}

Zone::Reading Zone::at(std::int64_t instant) const {
    const date::sys_info info = rules_->zone.get_info(instantAt(instant));
    const auto offset = static_cast<int>(info.offset.count());
    return {instant + offset, offset};
}

Zone::Period Zone::periodAround(std::int64_t instant) const {
    const date::sys_info info = rules_->zone.get_info(instantAt(instant));
    return {bounded(info.begin, std::numeric_limits<std::int64_t>::min()),
            bounded(info.end, std::numeric_limits<std::int64_t>::max())};
}

std::int64_t Zone::instantOf(std::int64_t civil) const {
    const date::local_info info = rules_->zone.get_info(date::local_seconds{Seconds{civil}});
    if (info.result == date::local_info::nonexistent) {
        return secondsOf(info.first.end);  // the jump
    }
    return civil - info.first.offset.count();  // the earlier, where the clock repeats it
}

bool Zone::repeats(std::int64_t civil) const {
    return rules_->zone.get_info(date::local_seconds{Seconds{civil}}).result ==
           date::local_info::ambiguous;
}

}  // namespace vellumbrook
