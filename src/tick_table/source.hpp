// Inputs made ready for reading backwards, and cut into pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "containers/inputs.hpp"
#include "output/progress.hpp"
#include "platform/platform.hpp"
#include "ticks/messages.hpp"

namespace vellumbrook::ticks {

// One input made ready for reading backwards: a rereadable file of UTF-8 lines, the bytes
// [begin, end) of `file`. A plain file is read where it is, opened whenever it is read;
// everything else is copied into one temporary file, each input to a range of its own, so
// that a run over thousands of files or members holds few files open.
struct Source {
    std::string name;
    InputFile file;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::optional<platform::FileId> named;  // the file the name opened, before any copy
    // Why the compressed data stops short of its end: [begin, end) holds the whole lines
    // before the damage, which the run reads for an earlier failure before it gives this one.
    std::optional<Stop> damage;
};

// Looks at the first lines of a stream while it is being copied, given what was copied so far
// (UTF-8, its byte order mark passed over): throws Stop to end the copy, and gives true once
// it needs to look no further.
using FirstLinesCheck = std::function<bool(const Source& copied)>;

// Opens `name` ("-" is standard input) as the texts to read backwards: a plain file as it
// is; a stream, a gzip file or each member of a zip file copied (inflated) to an unnamed
// temporary file first (shown as progress, and looked at by `check` as it grows). UTF-16 is
// made UTF-8 the same way, a byte order mark is passed over. Compressed data damaged after
// its first bytes ends the sources at the damaged one, which holds the damage. Throws Stop.
// The temporary file that the inputs are copied to, one after another: made when the first
// input is copied.
struct Copies {
    std::shared_ptr<platform::File> file;
    std::uint64_t size = 0;
};

std::vector<Source> openSources(const std::string& name, Progress& progress, Copies& copies,
                                const FirstLinesCheck& check = {});

// Up to `most` bytes from the start of the text.
std::string firstBytes(const Source& source, std::size_t most);

// The number of the line that starts at byte `start`, counting from 1.
std::int64_t lineNumberOf(const Source& source, std::uint64_t start);

// Stop with "NAME:LINE: WHAT: 'TEXT'" for the line that starts at byte `start`.
[[noreturn]] void stopAtLine(const Source& source, std::uint64_t start, std::string_view what,
                             std::string_view text);

// Stop with "NAME: WHAT".
[[noreturn]] void stopWithFile(const Source& source, std::string_view what);

}  // namespace vellumbrook::ticks
