// The chart page: its template filled with the table, the frames and the script.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/table.hpp"

namespace vellumbrook::chart {

// The parts the page is made of, embedded into the program when it is built: the page's own
// HTML, CSS and JavaScript from src/chart/, and the charting library as released.
namespace assets {
std::string_view pageHtml();
std::string_view pageCss();
std::string_view pageJs();
std::string_view library();
}  // namespace assets

// The clock a table by the clock was cut on, as the page cuts its frames on it: the zone
// (none: the page does not know it and takes the times as written), the time of day at which
// a day starts, in seconds, and whether a week starts on Sunday.
struct PageClock {
    std::optional<std::string> zone;
    int dayStart = 0;
    bool weekStartsOnSunday = false;
    // The step the table was cut by (--every), as given; none: the page cuts no frames, since
    // a step guessed from the Dates may be wrong.
    std::optional<std::string> every;
};

// The time frames of a table by the clock (chart/clock_frames.hpp), as the page takes them.
struct TimeFrames {
    std::vector<std::string> names;  // the table's own step first
    // Of each frame above it, as JSON: {"from": the frame it is cut from, "sizes": [how many
    // candles of that frame each candle holds, oldest first], "labels": "each candle's Date
    // where it is not its first member's, \n apart", "ema": [its EMA, then the future slots']}.
    std::vector<std::string> data;
};

// Fills the page template with the title, the style, the library, the script, the clock and
// the table, handing the page to `write` piece by piece.
void writePage(const ChartTable& table, std::string_view title, const PageClock& clock,
               const TimeFrames& frames, const std::function<void(std::string_view)>& write);

}  // namespace vellumbrook::chart
