// The zones of a build without a zone library (the Windows programs, for now): UTC alone.
#include <limits>

#include "clock/zone.hpp"

namespace vellumbrook {

struct Zone::Rules {};

std::optional<Zone> Zone::named(const std::string& name) {
    if (name != "UTC") {
        return std::nullopt;
    }
    Zone zone;
    zone.rules_ = std::make_shared<const Rules>();
    return zone;
}

std::optional<std::string> Zone::damage(const std::string&) {
    return std::nullopt;  // the zones are carried in the program, checked when it was built
}

std::vector<std::string> Zone::knownNames() {
    return {"UTC"};
}

Zone::Reading Zone::at(std::int64_t instant) const {
    return {instant, 0};
}

Zone::Period Zone::changesAround(std::int64_t) const {
    return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
}

std::int64_t Zone::instantOf(std::int64_t civil) const {
    return civil;
}

bool Zone::repeats(std::int64_t) const {
    return false;
}

}  // namespace vellumbrook
