#include "lyrics/lyrics_text.h"

#include <span>

#include "platform/exception.h"
#include "platform/file_io.h"

namespace trovela {

std::string LyricsAsText(const TLyricTimeline& timeline) {
    std::string text;
    for (const std::string& line : timeline.TitleLines) {
        text += line;
        text += "\r\n";
    }
    for (const IChain& element : timeline.Chain) {
        if (element.NewLine) text += "\r\n";
        text += element.Text;
    }
    text += "\r\n";
    return text;
}

bool SaveLyricsText(const TLyricTimeline& timeline, const std::string& path) {
    const std::string text = LyricsAsText(timeline);
    try {
        WriteFileAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace trovela
