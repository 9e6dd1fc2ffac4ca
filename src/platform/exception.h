#pragma once

#include <stdexcept>
#include <string>

namespace trovela {

// Base of every failure the program reports to the user with a fixed English message.
class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file could not be opened for reading ("Unable to open <name>").
class EFOpenError : public Exception {
  public:
    using Exception::Exception;
};

// A file could not be created or replaced ("Unable to create <name>").
class EFCreateError : public Exception {
  public:
    using Exception::Exception;
};

// A stream ended before a length that was read from it.
class EReadError : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace trovela
