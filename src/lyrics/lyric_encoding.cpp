/*
 * Decides which encoding a timeline's texts are drawn in and converts element, chord and title
 * bytes to UTF-8. TTimelineEncoding has the texts judged together and stores the result, or the
 * user's choice in its place, in the timeline, where the conversion functions read it. They use it
 * only when the timeline keeps the song's bytes and the Windows character set is on, and otherwise
 * go through LyricDisplayText.
 */
#include "lyrics/lyric_encoding.h"

#include <utility>

#include "lyrics/page_layout.h"
#include "platform/text_encoding.h"

namespace trovela {

std::vector<std::string> TimelineTexts(const TLyricTimeline& timeline) {
    std::vector<std::string> texts;
    texts.reserve(timeline.Chain.size() + timeline.Chords.size() + timeline.TitleLines.size());
    for (const std::string& title : timeline.TitleLines)
        if (!IsMultiByteUtf8(title)) texts.push_back(title);
    for (const IChain& element : timeline.Chain) texts.push_back(element.Text);
    texts.insert(texts.end(), timeline.Chords.begin(), timeline.Chords.end());
    return texts;
}

std::string TimelineTextToUtf8(std::string_view bytes, const TLyricTimeline& timeline) {
    std::string text(bytes);
    if (!timeline.WindowsCharset) {
        // The user says the song is DOS text: the bytes as the builder used to keep them,
        // then read from code page 850.
        if (timeline.KeepSongBytes) DetectOemText(text);
        return LyricDisplayText(text, false);
    }
    if (!timeline.KeepSongBytes) return LyricDisplayText(text, true);
    return SongTextToUtf8(text, timeline.Encoding);
}

std::string TimelineChordToUtf8(std::string_view bytes, const TLyricTimeline& timeline) {
    std::string text(bytes);
    if (timeline.KeepSongBytes && timeline.WindowsCharset)
        return SongTextToUtf8(text, timeline.Encoding);
    DetectOemText(text);
    return LyricDisplayText(text, timeline.WindowsCharset);
}

std::string TimelineTitleToUtf8(std::string_view bytes, const TLyricTimeline& timeline) {
    if (!timeline.KeepSongBytes || !timeline.WindowsCharset)
        return LyricDisplayText(std::string(bytes), timeline.WindowsCharset);
    return TitleTextToUtf8(bytes, timeline.Encoding);
}

void TTimelineEncoding::SetChoice(std::string charset) {
    if (charset == FChoice) return;
    FChoice = std::move(charset);
    FDirty = true;
}

void TTimelineEncoding::Restart(std::string choice, TLyricTimeline& timeline) {
    FChoice = std::move(choice);
    FDetected = {};
    // Set even for an equal choice, because the new song's revision, chord count and titles could
    // match the stored ones and Update would then skip it.
    FDirty = true;
    timeline.Encoding = FChoice.empty() ? SongEncoding{} : SongEncoding{FChoice};
}

bool TTimelineEncoding::Update(TLyricTimeline& timeline) {
    // Chords are compared by count and titles by content; a chord replaced in place is noticed
    // only through TextRevision.
    const bool textsChanged = FDirty || timeline.TextRevision != FRevision ||
                              timeline.Chords.size() != FChords || timeline.TitleLines != FTitles;
    if (!textsChanged) return false;
    FDirty = false;
    FRevision = timeline.TextRevision;
    FChords = timeline.Chords.size();
    FTitles = timeline.TitleLines;
    FDetected = DetectSongEncoding(TimelineTexts(timeline));
    const SongEncoding shown = FChoice.empty() ? FDetected : SongEncoding{FChoice};
    // The new state is already stored, so false here means the texts were judged again but the
    // encoding shown stayed the same.
    if (shown == timeline.Encoding) return false;
    timeline.Encoding = shown;
    return true;
}

}  // namespace trovela
