// The zones the Windows programs carry (clock/zone_rules.cpp and the table the build makes
// from the zone files) against cctz reading the same files, as the Linux programs do.
#include "clock/zone_rules.hpp"

#include <cctz/time_zone.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clock/zone.hpp"

namespace vellumbrook {
namespace {

using Instant = cctz::time_point<cctz::seconds>;
const cctz::civil_second kCivilEpoch(1970, 1, 1, 0, 0, 0);
constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();

// What the Linux programs read, in the words of clock/zone.cpp.
struct Reading {
    int offset;
    std::int64_t from, to;
    bool operator==(const Reading&) const = default;
};
struct CivilReading {
    std::int64_t instant;
    bool repeats;
    bool operator==(const CivilReading&) const = default;
};

// The period of one offset around an instant: a transition that keeps the offset (only the
// daylight-saving flag or the abbreviation changes) ends none.
Reading cctzAt(const cctz::time_zone& zone, std::int64_t seconds) {
    const Instant instant{cctz::seconds(seconds)};
    const int offset = zone.lookup(instant).offset;
    Reading reading{offset, -kForever, kForever};
    cctz::time_zone::civil_transition change;
    for (Instant at = instant + cctz::seconds(1); zone.prev_transition(at, &change);) {
        at = zone.lookup(change.to).trans;
        if (zone.lookup(at - cctz::seconds(1)).offset != offset) {
            reading.from = at.time_since_epoch().count();
            break;
        }
    }
    for (Instant at = instant; zone.next_transition(at, &change);) {
        at = zone.lookup(change.to).trans;
        if (zone.lookup(at).offset != offset) {
            reading.to = at.time_since_epoch().count();
            break;
        }
    }
    return reading;
}

CivilReading cctzCivil(const cctz::time_zone& zone, std::int64_t civil) {
    const auto lookup = zone.lookup(kCivilEpoch + civil);
    const bool skipped = lookup.kind == cctz::time_zone::civil_lookup::SKIPPED;
    return {(skipped ? lookup.trans : lookup.pre).time_since_epoch().count(),
            lookup.kind == cctz::time_zone::civil_lookup::REPEATED};
}

Reading carriedAt(const Zone& zone, std::int64_t seconds) {
    const Zone::Period period = zone.periodAround(seconds);
    return {zone.at(seconds).offset, period.from, period.to};
}

// Instants every 41 days and 7 hours from 1850 to 2100, and a second and an hour either side
// of each change to 2100: those of the table, and those of the rules after it.
std::vector<std::int64_t> instantsToRead(const cctz::time_zone& files) {
    constexpr std::int64_t kFrom = -3786825600;  // 1850
    constexpr std::int64_t kTo = 4102444800;     // 2100
    std::vector<std::int64_t> instants;
    for (std::int64_t at = kFrom; at < kTo; at += 41 * 86400 + 7 * 3600) {
        instants.push_back(at);
    }
    cctz::time_zone::civil_transition change;
    for (Instant at{cctz::seconds(kFrom)};
         files.next_transition(at, &change) && at.time_since_epoch().count() < kTo;) {
        at = files.lookup(change.to).trans;
        for (const std::int64_t step : {-3600, -1, 0, 1, 3600}) {
            instants.push_back(at.time_since_epoch().count() + step);
        }
    }
    return instants;
}

TEST(ZoneRules, ReadEveryZoneAsCctzReadsItsFile) {
    ASSERT_GT(kZoneRuleCount, 300U);
    int faults = 0;
    for (std::size_t z = 0; z < kZoneRuleCount && faults < 10; ++z) {
        const ZoneRules& rules = kZoneRules[z];
        const std::optional<Zone> carried = Zone::named(rules.name);
        cctz::time_zone files;
        ASSERT_TRUE(carried && cctz::load_time_zone(rules.name, &files)) << rules.name;
        for (const std::int64_t instant : instantsToRead(files)) {
            if (faults >= 10) {
                break;
            }
            const Reading expected = cctzAt(files, instant);
            if (const Reading read = carriedAt(*carried, instant); read != expected) {
                ADD_FAILURE() << rules.name << " at " << instant << ": offset " << read.offset
                              << " from " << read.from << " to " << read.to << ", not "
                              << expected.offset << " from " << expected.from << " to "
                              << expected.to;
                ++faults;
            }
            // The civil times of this instant on the offsets around it: in a gap or twice
            // shown near a change.
            for (const std::int64_t near : {instant - 7200, instant, instant + 7200}) {
                const std::int64_t civil = instant + cctzAt(files, near).offset;
                const CivilReading read{carried->instantOf(civil), carried->repeats(civil)};
                if (const CivilReading expected = cctzCivil(files, civil); read != expected) {
                    ADD_FAILURE() << rules.name << " at the civil time " << civil << ": "
                                  << read.instant << (read.repeats ? " repeated" : "") << ", not "
                                  << expected.instant << (expected.repeats ? " repeated" : "");
                    ++faults;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vellumbrook
