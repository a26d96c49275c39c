// A chunk's lines read into its ticks, on a reading thread.
#pragma once

#include "forward/chunks.hpp"
#include "vendor/tick_reading.hpp"

namespace vellumbrook::ticks {

// Reads the lines of a chunk into its ticks, in a thread of its own with a reading of its
// own: each tick's time key, its place in the text and its price, the counts of the other
// lines, whether the times run in order, and the first line that cannot be read.
void readChunk(TickReading& reading, Chunk& chunk);

}  // namespace vellumbrook::ticks
