// Every line vellumbrook-ticks says, in one shape.
#include "ticks/messages.hpp"

#include <new>
#include <string>

#include "output/quoted.hpp"

namespace vellumbrook::ticks {

// Every Stop's message begins with the program's name, so callers pass only what follows
// "vellumbrook-ticks: ".
Stop stopWith(std::string_view text) {
    return Stop{std::string(kProgram) + ": " + std::string(text)};
}

// The name goes through shownName: escaped, but neither quoted nor cut, unlike text passed through
// shown.
std::string inFile(std::string_view file, std::string_view text) {
    return shownName(file) + ": " + std::string(text);
}

Stop stopInFile(std::string_view file, std::string_view text) {
    return stopWith(inFile(file, text));
}

Stop stopAtLineOf(std::string_view file, std::int64_t line, std::string_view text) {
    return stopWith(shownName(file) + ":" + std::to_string(line) + ": " + std::string(text));
}

std::string shown(std::string_view text) {
    return output::quoted(text);
}

std::string shownName(std::string_view name) {
    return output::escaped(name);
}

Stop stopFor(const std::exception& error, std::string_view file) {
    // A bad_alloc gets one fixed line whatever its what() says; any other exception's what() is
    // passed on, with the file's name in front only when one is given.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return stopWith("not enough memory");
    }
    return file.empty() ? stopWith(error.what()) : stopInFile(file, error.what());
}

std::string secondSymbol(std::string_view first) {
    return "a second symbol after " + shown(first) + " (one run reads one symbol's ticks)";
}

std::string runsNewestFirst(std::string_view fromTime, std::string_view downToTime) {
    return "runs newest first, from " + shown(fromTime) + " down to " + shown(downToTime) +
           "; give its ticks oldest first, as the sources publish them";
}

std::string timeGoesBack(std::string_view olderTime, std::string_view newerTime) {
    return "the time goes back from " + shown(olderTime) + " to " + shown(newerTime) +
           "; ticks must run oldest first";
}

std::string lastTickAfterFirstOf(std::string_view lastTime, std::string_view firstTime,
                                 std::string_view nextFile) {
    return "its last tick " + shown(lastTime) + " comes after the first tick " + shown(firstTime) +
           " of " + shownName(nextFile) + "; give the files oldest first";
}

std::string sameFileAs(std::string_view earlierName) {
    return "is the same file as " + shownName(earlierName) +
           ", named before it; each file is "
           "read once";
}

// Only the first bytes decide; a leading UTF-8 byte order mark is passed over first, so a zip or
// gzip that follows one is still told apart.
std::string_view whyNoText(std::string_view firstBytes) {
    if (firstBytes.starts_with("\xef\xbb\xbf")) {
        firstBytes.remove_prefix(3);  // a UTF-8 byte order mark is no sign of what follows
    }
    // These are the two well-known ways a zip file starts: with a member's local header, or, for
    // an archive with no members, with its end record.
    if (firstBytes.starts_with("PK\x03\x04") || firstBytes.starts_with("PK\x05\x06")) {
        return "it is a zip inside the archive, which is not read: unpack the outer one first";
    }
    if (firstBytes.starts_with("\x1f\x8b")) {
        return "it is gzip data inside the archive, which is not read: unpack the outer one first";
    }
    if (firstBytes.starts_with("MZ")) {
        return "it is a program, perhaps a self-extracting archive: extract its files first";
    }
    // Anything else, UTF-16 without its byte order mark among it, gets the general line.
    return kNulBytesInFirstLine;
}

void say(std::FILE* messages, const Stop& line) {
    // Flushed at once, so that each line stands complete before anything else written to the
    // terminal or to standard output.
    std::fprintf(messages, "%s\n", line.message.c_str());
    std::fflush(messages);
}

void say(std::FILE* messages, std::string_view text) {
    // The text gets the program's prefix through stopWith before it is written.
    say(messages, stopWith(text));
}

}  // namespace vellumbrook::ticks
