#include "lyrics/lyrics_text.h"

#include <span>

#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// A timeline that keeps the song's bytes saves the Windows character set as the lyrics always
// were saved: a song decided as DOS text has every text converted (also words without the
// bytes that mark DOS text on their own), a song without a decision has each text converted
// by the rule for a text alone. A song in any other encoding is saved in its own bytes, which
// a conversion would only damage.
void AppendSaved(std::string& out, const std::string& bytes, const TLyricTimeline& timeline) {
    if (!timeline.KeepSongBytes) {
        out += bytes;
        return;
    }
    const std::string& charset = timeline.Encoding.charset;
    std::string text = bytes;
    if (charset == "CP850" && !IsMultiByteUtf8(text))
        OemToAnsi(text);
    else if (charset.empty())
        DetectOemText(text);
    out += text;
}

}  // namespace

std::string LyricsAsText(const TLyricTimeline& timeline) {
    std::string text;
    for (const std::string& line : timeline.TitleLines) {
        AppendSaved(text, line, timeline);
        text += "\r\n";
    }
    for (const IChain& element : timeline.Chain) {
        if (element.NewLine) text += "\r\n";
        AppendSaved(text, element.Text, timeline);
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
