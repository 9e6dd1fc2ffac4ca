// Parsing a ".cat", ".m3u" or ".m3u8" list from any bytes (the first byte picks the format):
// every file line has an absolute folder ending with "/" and a name without separators or
// trailing blanks; nothing is looked up on disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/text_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    trovela::TextListFormat format = data[0] % 3 == 0   ? trovela::TextListFormat::Cat
                                     : data[0] % 3 == 1 ? trovela::TextListFormat::M3u
                                                        : trovela::TextListFormat::M3u8;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const trovela::TextListLine& line : trovela::ParseTextList(text, "/lists", format)) {
        if (line.kind == trovela::TextListLine::Comment) continue;
        if (line.folder.empty() || line.folder.front() != '/' || line.folder.back() != '/')
            std::abort();
        if (line.name.empty() || line.name.find_first_of("/\\\r\n") != std::string::npos)
            std::abort();
        if (static_cast<unsigned char>(line.name.back()) <= ' ') std::abort();
    }
    return 0;
}
