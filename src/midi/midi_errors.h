#pragma once

#include "platform/exception.h"

namespace trovela {

// Failures of the song model and the MIDI file reader ("Invalid MIDI file ID", ...).
class EMidiData : public Exception {
  public:
    using Exception::Exception;
};

// Failures of the reserved track storage ("Size exceeds capacity").
class EVirtualMemory : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace trovela
