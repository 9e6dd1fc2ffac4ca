#pragma once

#include <cstdint>
#include <string>

namespace trovela {

// A song time as the time fields show it: "hh:mm:ss.cc" (hundredths); negative times show
// as zero. Any thread.
std::string FormatTimeDisplay(std::int64_t ms);

}  // namespace trovela
