#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace trovela {

// Reads a whole file; throws EFOpenError "Unable to open <path>" when it cannot.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// Replaces (or creates) a file so that a failed write never destroys the old one:
// the bytes go to a temporary file beside it, are flushed, and renamed over it.
// Throws EFCreateError "Unable to create <path>" on any failure.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace trovela
