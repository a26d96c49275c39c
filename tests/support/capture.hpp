#pragma once

#include <cstdio>
#include <string>

#include "app/console.hpp"

namespace vellumbrook::testing {

// A new temporary file, open for reading and writing and removed once closed; null where none
// can be made. Tests take it instead of std::tmpfile(): under Wine two processes started in
// one clock tick may be handed the same file by it, or none.
std::FILE* temporaryFile();

// A Console whose two streams are temporary files, for stages driven in-process.
class CapturedConsole {
  public:
    CapturedConsole();
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;
    ~CapturedConsole();

    const Console& console() const { return console_; }
    std::string out();
    std::string err();

  private:
    Console console_;
};

}  // namespace vellumbrook::testing
