// The zone name nearest to a misspelt one.
#include "clock/nearest_name.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "clock/zone.hpp"

namespace vellumbrook {

// The edit distance is kept in one row: before row[j] is overwritten, `above` saves it as the next
// column's diagonal. "kitten" to "sitting" gives 3, and a change of letter case counts as an edit.
std::size_t editDistance(std::string_view from, std::string_view to) {
    std::vector<std::size_t> row(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min(
                {row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[to.size()];
}

std::string nearestZone(const std::string& given) {
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::vector<std::string> names = Zone::knownNames();
    std::string nearest;
    std::size_t best = 4;  // more edits than three are no misspelling
    // A name that matches `given` in any letter case, whole or by its part after the last '/',
    // returns at once. For "UTC", rfind's npos plus one is 0, so the city is the whole name.
    // Otherwise the first name at the fewest edits, three at most, wins, since only a strictly
    // smaller distance replaces it.
    for (const std::string& name : names) {
        const std::string city = name.substr(name.rfind('/') + 1);
        if (lower(name) == lower(given) || lower(city) == lower(given)) {
            return "; did you mean " + name + "?";
        }
        if (const std::size_t distance = editDistance(given, name); distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest.empty() ? "" : "; did you mean " + nearest + "?";
}

}  // namespace vellumbrook
