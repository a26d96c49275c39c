// The order check where pieces and files meet, and its messages.
#include "tick_table/tick_order.hpp"

#include "tick_table/backward_lines.hpp"
#include "vendor/fields.hpp"

namespace vellumbrook::ticks {

// Reads the line from `start` up to the source's end, then pads it with
// BackwardLines::kReadableAfterLine NUL bytes, the bytes BackwardLines' splitting may look at past
// a line; the view handed to split still ends at the line's own `size`.
std::string timeTextAt(const Source& source, const Layout& layout, std::uint64_t start) {
    std::string line = lineAt(*source.file.open(), start, source.end);
    const std::size_t size = line.size();
    line.append(BackwardLines::kReadableAfterLine, '\0');
    LineFields fields(layout);
    // A line whose fields do not split gives an empty time text rather than a throw, so the
    // message about the order can still be made.
    return fields.split(std::string_view(line).substr(0, size)) ? std::string(fields.timeText())
                                                                : std::string();
}

[[noreturn]] void stopOutOfOrder(std::span<const Source> sources, const Layout& layout,
                                 const TickMark& older, const TickMark& newer) {
    const Source& olderSource = sources[older.sourceIndex];
    const Source& newerSource = sources[newer.sourceIndex];
    const std::string olderText = timeTextAt(olderSource, layout, older.start);
    const std::string newerText = timeTextAt(newerSource, layout, newer.start);
    // Within one source, the newer tick's line is the one named, since the time goes back there;
    // across sources, the older tick's line is named, the last tick of the earlier file, together
    // with the next file's name.
    if (older.sourceIndex == newer.sourceIndex) {
        throw stopAtLineOf(newerSource.name, lineNumberOf(newerSource, newer.start),
                           timeGoesBack(olderText, newerText));
    }
    throw stopAtLineOf(olderSource.name, lineNumberOf(olderSource, older.start),
                       lastTickAfterFirstOf(olderText, newerText, newerSource.name));
}

}  // namespace vellumbrook::ticks
