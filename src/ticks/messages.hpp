// Every line vellumbrook-ticks says, in one shape.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace vellumbrook::ticks {

// Every line the program says goes through here: its name, the "FILE:LINE: text" shape, the
// escaping of text taken from a file, and what an unexpected exception says.

inline constexpr std::string_view kProgram = "vellumbrook-ticks";

// Ends the run: the one line that says why, already made.
struct Stop {
    std::string message;
};

// "vellumbrook-ticks: TEXT"
Stop stopWith(std::string_view text);

// "FILE: TEXT", the name with its control bytes escaped.
std::string inFile(std::string_view file, std::string_view text);

// "vellumbrook-ticks: FILE: TEXT"
Stop stopInFile(std::string_view file, std::string_view text);

// "vellumbrook-ticks: FILE:LINE: TEXT"
Stop stopAtLineOf(std::string_view file, std::int64_t line, std::string_view text);

// Text from a file or the command line, as a message shows it: in single quotes, at most
// about 200 bytes, with control bytes and NUL written as \xHH.
std::string shown(std::string_view text);

// A file name as a message shows it: whole, with control bytes written as \xHH.
std::string shownName(std::string_view name);

// The line for an exception that none of the program's checks made: a failed read or write
// (of `file`, when one is known), or too little memory.
Stop stopFor(const std::exception& error, std::string_view file = {});

// The texts that more than one reading says, in one wording: times and names are shown as
// above.
// Of a tick whose symbol is not `first`, the symbol of the ticks before it in the run.
std::string secondSymbol(std::string_view first);

std::string runsNewestFirst(std::string_view fromTime, std::string_view downToTime);
std::string timeGoesBack(std::string_view olderTime, std::string_view newerTime);
std::string lastTickAfterFirstOf(std::string_view lastTime, std::string_view firstTime,
                                 std::string_view nextFile);
std::string sameFileAs(std::string_view earlierName);
inline constexpr std::string_view kNulBytesInFirstLine =
    "its first line holds NUL bytes: UTF-16 text needs its byte order mark (iconv -f UTF-16LE "
    "-t UTF-8 makes it UTF-8), and other bytes are no tick file";
// Why text whose first line holds NUL bytes is no tick file, told by its first bytes (as the
// input starts, a UTF-8 byte order mark and all) where they say what it is: a zip or gzip
// inside an archive, a program (a self-extracting archive).
std::string_view whyNoText(std::string_view firstBytes);
inline constexpr std::string_view kCannotBeRead = "cannot be read";
// How much of a stream is read before it must have shown a tick line: endless input that is
// no tick file (a runaway pipe) is refused there rather than read for ever.
inline constexpr std::size_t kFirstLinesSize = std::size_t{64} << 10;
inline constexpr std::string_view kNoTickInFirstLines = "its first 64 KiB hold no tick line";

// Writes "vellumbrook-ticks: TEXT" (or a made line) to `messages`, then flushes.
void say(std::FILE* messages, std::string_view text);
void say(std::FILE* messages, const Stop& line);

}  // namespace vellumbrook::ticks
