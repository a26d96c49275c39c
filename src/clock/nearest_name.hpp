// The zone name nearest to a misspelt one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumbrook {

// The number of single-letter edits that turn one word into the other.
std::size_t editDistance(std::string_view from, std::string_view to);

// "; did you mean NAME?" for the zone nearest to a misspelt one: the same name in other
// letter case, the zone of a city named alone ("Tokyo"), else one a few edits away. Empty
// where none is near.
std::string nearestZone(const std::string& given);

}  // namespace vellumbrook
