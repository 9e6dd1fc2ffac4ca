// A song's texts from any bytes (split at NUL bytes): the encoding decided for them, and
// every text read in it, which must come out as valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/song_encoding.h"
#include "platform/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back() += static_cast<char>(data[i]);
    }
    const trovela::SongEncoding encoding = trovela::DetectSongEncoding(texts);
    for (const std::string& text : texts)
        if (!trovela::IsValidUtf8(trovela::SongTextToUtf8(text, encoding))) std::abort();
    return 0;
}
