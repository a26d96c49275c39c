#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/compressed.hpp"
#include "platform/platform.hpp"

namespace vellumbrook::ticks {

// The file an input's bytes are read from: held open (standard input, a pipe, a temporary
// copy), or a named file opened again whenever it is read, so that a run over thousands of
// files holds open only those it is reading.
class InputFile {
  public:
    InputFile() = default;
    explicit InputFile(std::shared_ptr<const platform::File> held) : held_(std::move(held)) {}
    InputFile(std::string name, platform::FileId id) : name_(std::move(name)), id_(id) {}

    // The file, open while the pointer is held. Throws Stop when its name no longer opens it.
    std::shared_ptr<const platform::File> open() const;

  private:
    std::shared_ptr<const platform::File> held_;
    std::string name_;
    platform::FileId id_;
};

// One input as a name opens it: a plain file, a stream, a gzip file or one member of a zip
// file, told by its first bytes and never by its name. A named file is closed again once it
// was looked at, and opened when its bytes are first read.
struct Input {
    std::string name;                       // the name given, and ":MEMBER" for a zip's member
    std::optional<platform::FileId> named;  // the file the name opened
    InputFile file;                         // what the name opened (or its copy)
    bool plainFile = false;  // a plain rereadable file: its bytes [begin, end) are the text
    bool stream = false;     // the name opened a pipe, a terminal or a device
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    ReadBytes bytes;  // the inflated bytes from their start, to be read once, the file opened
                      // at the first read and let go of at the end
    // How many bytes of the named file were read so far, and how many it has (0: unknown).
    std::function<std::uint64_t()> bytesRead;
    std::uint64_t size = 0;
};

// Opens `name` ("-" is standard input): a zip gives one input for each member to read.
// Throws Stop.
std::vector<Input> openInputs(const std::string& name);

}  // namespace vellumbrook::ticks
