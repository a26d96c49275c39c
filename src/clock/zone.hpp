// Time zones as the system's zone files give them, read through cctz.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumbrook {

// A time zone's rules as the system's zone files give them, daylight saving and all. Times
// are whole seconds: an instant counts them since 1970-01-01 00:00 UTC, a civil time (the
// zone's clock reading) since 1970-01-01 00:00 on that clock.
class Zone {
  public:
    // The zone of an IANA name ("America/New_York", "UTC"), or nothing for a name the system
    // does not know.
    static std::optional<Zone> named(const std::string& name);
    // Why the system's file of the zone `name` cannot be read safely (a damaged file whose
    // counts claim more than it holds), or nothing. Checked before the file is loaded, which
    // would otherwise take all the memory the counts claim.
    static std::optional<std::string> damage(const std::string& name);
    // The names the system knows, for telling the nearest to a misspelt one.
    static std::vector<std::string> knownNames();

    struct Reading {
        std::int64_t civil = 0;
        int offset = 0;  // seconds east of UTC
    };
    Reading at(std::int64_t instant) const;

    // The instants around `instant` between which the offset does not change: [from, to). A
    // change of the daylight-saving flag or of the abbreviation alone (Chihuahua's in 2022,
    // Vancouver's in 2026) keeps the clock as it was, and ends no period.
    struct Period {
        std::int64_t from = 0;
        std::int64_t to = 0;
    };
    Period periodAround(std::int64_t instant) const;

    // The instant a civil time names: the earlier of two where the clock repeats it (falling
    // back), the instant of the jump where the clock passes over it (springing forward).
    std::int64_t instantOf(std::int64_t civil) const;
    // The same for a civil time in microseconds, giving microseconds since 1970 UTC. Every
    // reading the clock passes over is the jump itself, its fraction dropped: 02:59:59.999 must
    // not come after the 03:00:00.000 that follows it.
    std::int64_t instantOfMicros(std::int64_t civilMicros) const;
    // Whether the clock shows `civil` twice.
    bool repeats(std::int64_t civil) const;

  private:
    // The instants around `instant` between which the zone's files record no change at all.
    Period changesAround(std::int64_t instant) const;

    struct Rules;
    std::shared_ptr<const Rules> rules_;
};

}  // namespace vellumbrook
