#include "library/song_kind.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/paths.h"

namespace trovela {

int SongKindOfPath(std::string_view path) {
    std::string name = NameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return 0;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    struct Kind {
        const char* extension;
        int kind;
    };
    static constexpr Kind kKinds[] = {
        {".REM", 2}, {".ZIP", 3},  {".KAR", 4}, {".MID", 5}, {".MIDI", 5},
        {".RMI", 5}, {".RIFF", 5}, {".TXK", 6}, {".MP3", 7}, {".DAT", 8},
        {".MPG", 8}, {".MPEG", 8}, {".AVI", 8}, {".CDG", 9}, {".OGG", 10},
    };
    for (const Kind& k : kKinds)
        if (ext == k.extension) return k.kind;
    return 0;
}

}  // namespace trovela
