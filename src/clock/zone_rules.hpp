// The zones that a build without cctz carries: their table's shape.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellumbrook {

// The zones that a build without cctz (the Windows programs) carries, as the build machine's
// zone files give them (cmake/zone_rules.cmake writes the table).
struct ZoneChange {
    std::int64_t instant;  // seconds since 1970 UTC
    std::int32_t offset;   // seconds east of UTC, from `instant` on
};

struct ZoneRules {
    const char* name;          // IANA
    const char* posix;         // the TZ string that rules the times after the last change
    std::int32_t firstOffset;  // before the first change
    std::size_t firstChange;   // in kZoneChanges
    std::size_t changeCount;
};

// Sorted by name.
extern const ZoneRules kZoneRules[];
extern const std::size_t kZoneRuleCount;
// Each zone's changes, oldest first, one zone after another.
extern const ZoneChange kZoneChanges[];

}  // namespace vellumbrook
