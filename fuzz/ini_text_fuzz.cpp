// Reading a language file from any bytes: every section name and every value handed out is
// valid UTF-8, and no value is longer than the 2047 characters a lookup reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/ini_file.h"

namespace {

std::size_t CodePoints(const std::string& s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trovela::IniFile ini = trovela::IniFile::FromBytes(std::span(data, size));
    for (const std::string& section : ini.SectionNames()) {
        if (trovela::LineToUtf8(section) != section) std::abort();
        for (const char* key : {"play", "qmodlist", "", "a"}) {
            auto value = ini.Read(section, key);
            if (!value) continue;
            if (trovela::LineToUtf8(*value) != *value) std::abort();
            if (CodePoints(*value) > trovela::IniFile::kMaxValueChars) std::abort();
        }
    }
    return 0;
}
