// One header of a room, included from a target that links another room: it builds only where
// that room stands below. tests/CMakeLists.txt names the header and the room.
#include VELLUMBROOK_FLOOR_HEADER
