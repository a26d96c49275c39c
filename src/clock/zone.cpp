// Time zones as the system's zone files give them, read through cctz.
#include "clock/zone.hpp"

#include <cctz/time_zone.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

namespace vellumbrook {

namespace {

using Instant = cctz::time_point<cctz::seconds>;

constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();

Instant instantAt(std::int64_t seconds) {
    return Instant(cctz::seconds(seconds));
}

std::int64_t secondsOf(const Instant& instant) {
    return instant.time_since_epoch().count();
}

// Civil times count seconds from this reading, so civil 0 is 1970-01-01 00:00 on the zone's clock.
const cctz::civil_second kCivilEpoch(1970, 1, 1, 0, 0, 0);

// Only the letters of IANA names: nothing that climbs out of the zone folder or names a file
// elsewhere.
bool looksLikeZoneName(const std::string& name) {
    // This is checked before a name becomes a path. It refuses empty names, a leading '/', any
    // "..", and any character outside letters, digits and / _ - +.
    return !name.empty() && name.front() != '/' && name.find("..") == std::string::npos &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '/' || c == '_' || c == '-' || c == '+';
           });
}

std::string zoneFolder() {
    // TZDIR, when set and not empty, replaces /usr/share/zoneinfo for both damage() and
    // knownNames().
    const char* folder = std::getenv("TZDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo";
}

// A TZif header's six counts, big-endian, and the size of the data block they claim.
std::uint64_t claimedBlock(const unsigned char* header, int timeSize) {
    // The counts start 20 bytes into the header, four bytes each, most significant first. The
    // block holds each transition's time and type index, six bytes per type, the abbreviation
    // characters, leap records, and one byte per standard and UT flag.
    std::uint64_t count[6];
    for (int i = 0; i < 6; ++i) {
        const unsigned char* at = header + 20 + 4 * i;
        count[i] = std::uint64_t{at[0]} << 24 | std::uint64_t{at[1]} << 16 |
                   std::uint64_t{at[2]} << 8 | at[3];
    }
    const auto [utCount, standardCount, leapCount, timeCount, typeCount, charCount] = count;
    return timeCount * (timeSize + 1) + typeCount * 6 + charCount + leapCount * (timeSize + 4) +
           standardCount + utCount;
}

}  // namespace

// A bad name, a missing or short file, or one without the TZif mark gives nothing here and is left
// for named() to refuse.
std::optional<std::string> Zone::damage(const std::string& name) {
    if (!looksLikeZoneName(name)) {
        return std::nullopt;
    }
    std::ifstream file(zoneFolder() + "/" + name, std::ios::binary);
    unsigned char header[44];
    if (!file || !file.read(reinterpret_cast<char*>(header), sizeof header)) {
        return std::nullopt;  // no file, or not one: the zone library says no
    }
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(file.tellg());
    const std::string why = "the zone file of " + name + " is damaged: ";
    if (std::string_view(reinterpret_cast<const char*>(header), 4) != "TZif") {
        return std::nullopt;
    }
    // The first block has 4-byte times: with 10 transitions, 2 types and 8 characters it claims
    // 10*5 + 2*6 + 8 = 70 bytes, so the file must hold at least 44 + 70 = 114.
    const std::uint64_t first = sizeof header + claimedBlock(header, 4);
    if (first > size) {
        return why + "it claims " + std::to_string(first) + " bytes and holds " +
               std::to_string(size);
    }
    // A version byte of '2' or later puts a second header and a block of 8-byte times after the
    // first block, and both must fit in the file.
    if (header[4] >= '2') {
        unsigned char second[44];
        file.seekg(static_cast<std::streamoff>(first));
        if (!file.read(reinterpret_cast<char*>(second), sizeof second)) {
            return why + "it ends inside its second header";
        }
        const std::uint64_t end = first + sizeof second + claimedBlock(second, 8);
        if (end > size) {
            return why + "it claims " + std::to_string(end) + " bytes and holds " +
                   std::to_string(size);
        }
    }
    return std::nullopt;
}

struct Zone::Rules {
    cctz::time_zone zone;
};

std::optional<Zone> Zone::named(const std::string& name) {
    Rules rules;
    if (!looksLikeZoneName(name) || !cctz::load_time_zone(name, &rules.zone)) {
        return std::nullopt;
    }
    Zone zone;
    // The rules are held through a shared pointer to const, so copies of a Zone share the loaded
    // rules.
    zone.rules_ = std::make_shared<const Rules>(rules);
    return zone;
}

std::vector<std::string> Zone::knownNames() {
    // UTC is added by hand, and the rest are the third field of each non-comment line of both
    // tables. The sort and unique keep each name once, even when it appears in both tables or a
    // table is missing.
    std::vector<std::string> names{"UTC"};
    for (const char* table : {"/zone1970.tab", "/zone.tab"}) {
        std::ifstream lines(zoneFolder() + table);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line.front() == '#') {
                continue;
            }
            std::istringstream fields(line);
            std::string codes, place, name;
            if (fields >> codes >> place >> name) {
                names.push_back(name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

Zone::Reading Zone::at(std::int64_t instant) const {
    const auto lookup = rules_->zone.lookup(instantAt(instant));
    // Subtracting the epoch reading turns cctz's civil second into seconds since 1970-01-01 00:00
    // on the zone's clock.
    return {lookup.cs - kCivilEpoch, lookup.offset};
}

Zone::Period Zone::changesAround(std::int64_t instant) const {
    Period period{-kForever, kForever};
    cctz::time_zone::civil_transition change;
    // Searching back from one second past `instant` lets a change at `instant` itself open the
    // period. The forward search starts at `instant`, so the period is [from, to). Each
    // transition's reading just after it is looked up to get its instant back.
    if (rules_->zone.prev_transition(instantAt(instant) + cctz::seconds(1), &change)) {
        period.from = secondsOf(rules_->zone.lookup(change.to).trans);
    }
    if (rules_->zone.next_transition(instantAt(instant), &change)) {
        period.to = secondsOf(rules_->zone.lookup(change.to).trans);
    }
    return period;
}

std::int64_t Zone::instantOf(std::int64_t civil) const {
    const auto lookup = rules_->zone.lookup(kCivilEpoch + civil);
    // For a reading the clock skips, trans is the jump. Otherwise, pre is the only instant, or the
    // earlier of a repeated pair.
    return secondsOf(lookup.kind == cctz::time_zone::civil_lookup::SKIPPED ? lookup.trans
                                                                           : lookup.pre);
}

bool Zone::repeats(std::int64_t civil) const {
    return rules_->zone.lookup(kCivilEpoch + civil).kind == cctz::time_zone::civil_lookup::REPEATED;
}

}  // namespace vellumbrook
