// The named inputs of vellumbrook-ticks: files, streams, zips and their members.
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

struct OpenedName;

// One input as a name opens it: a plain file, a stream, a gzip file or one member of a zip
// file, told by its first bytes and never by its name. A named file is closed again once it
// was looked at, and opened when its bytes are read. The inputs of one name share what it
// opened, so that a zip of many members costs little more than its list of members.
class Input {
  public:
    Input(std::shared_ptr<OpenedName> opened, std::size_t member)
        : opened_(std::move(opened)), member_(member) {}

    std::string name() const;  // the name given, and ":MEMBER" for a zip's member
    const std::optional<platform::FileId>& named() const;  // the file the name opened
    const InputFile& file() const;                         // what the name opened (or its copy)
    bool plainFile() const;  // a plain rereadable file: its bytes [begin, end) are the text
    bool stream() const;     // the name opened a pipe, a terminal or a device
    std::uint64_t begin() const;
    std::uint64_t end() const;

    // The inflated bytes from their start, the file opened at the first read and let go of at
    // the end. A stream's bytes can be taken once.
    ReadBytes bytes() const;
    // How many bytes of the named file were read so far, and how many it has (0: unknown).
    std::uint64_t bytesRead() const;
    std::uint64_t size() const;

  private:
    std::shared_ptr<OpenedName> opened_;
    std::size_t member_;  // of a zip's members to read
};

// Opens `name` ("-" is standard input): a zip gives one input for each member to read.
// Throws Stop.
std::vector<Input> openInputs(const std::string& name);

}  // namespace vellumbrook::ticks
