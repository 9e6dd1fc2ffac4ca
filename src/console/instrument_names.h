#pragma once

#include <array>
#include <string_view>

namespace trovela {

// The mixer's instrument names: the 128 General MIDI programs in program order, in the
// program's own short spellings, then entry 128, eighteen dashes, meaning "no program".
inline constexpr int kNoProgram = 128;
inline constexpr int kInstrumentNameCount = 129;

const std::array<std::string_view, kInstrumentNameCount>& InstrumentNames();

// The name of a program (0 to 127), or the dashes for anything else.
std::string_view InstrumentName(int program);

}  // namespace trovela
