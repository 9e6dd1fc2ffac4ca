/*
 * Builds the karaoke timeline and keeps the reading position in it. All three public add calls end
 * in AddElement, which stamps the current font, colours and latest chord on the element, so those
 * have to be in place before the text is added. Texts added without a time can get one later from
 * TimeNextSyllable, which walks NextSyllable forward through the chain. SeekLyrics and
 * ResetLyricPosition move that same cursor.
 */
#include "lyrics/lyric_timeline.h"

#include "platform/text_encoding.h"

namespace trovela {

std::array<std::string, TLyricTimeline::kTitleLines> DefaultTitleLines() {
    return {"Trovela", "It's magic", "https://trovela.org", "", ""};
}

TLyricTimeline::TLyricTimeline() : TitleLines(DefaultTitleLines()) {}

// NextSyllable, PageStart and ChordPosition keep their values here; ResetLyricPosition is what
// takes them back to the start.
void TLyricTimeline::ClearLyrics() {
    Chain.clear();
    Chords.clear();
    Font.Color = UserColors.Normal;
    ActiveColor = UserColors.Active;
    PostColor = UserColors.Post;
    SecondVoiceColor = UserColors.SecondVoice;
    ActiveSyllable = -1;
    ScrollOffset = 0;
    ScrollTarget = 0;
    Encoding = {};
    ++TextRevision;
}

int TLyricTimeline::AddSyllable(std::string_view text) {
    return AddElement(text, false, 0, false);
}

int TLyricTimeline::AddTimedSyllable(std::string_view text, std::int32_t startTime) {
    return AddElement(text, true, startTime, false);
}

int TLyricTimeline::AddLineBreak() {
    return AddElement("", false, 0, true);
}

int TLyricTimeline::AddElement(std::string_view text, bool timed, std::int32_t startTime,
                               bool lineBreak) {
    IChain element;
    element.Text.assign(text);
    ++TextRevision;
    if (!KeepSongBytes) DetectOemText(element.Text);
    WindowsCharset = true;

    // A line feed inside a syllable ends the line after it: the next element starts a new
    // line. A leading line feed empties the text, a later one shows as a space.
    bool hadLineFeed = false;
    const auto lf = element.Text.find('\n');
    if (lf != std::string::npos) {
        hadLineFeed = true;
        if (lf == 0)
            element.Text.clear();
        else
            element.Text[lf] = ' ';
    }
    // Timed and untimed elements remember line feeds separately, so a timed "la\n" is stored as
    // "la " and starts a new line at the next timed element, even with untimed ones between. The
    // old memory has to be read before this text's own line feed replaces it.
    bool& memory = timed ? FTimedHadLineFeed : FUntimedHadLineFeed;
    element.NewLine = memory || lineBreak;
    memory = hadLineFeed;

    if (timed) {
        element.StartTime = startTime;
        element.EndTime = 0;
    } else if (!Chain.empty()) {
        // An untimed element takes over both times of its predecessor; the first one in the chain
        // has none to copy and stays at 0.
        element.StartTime = Chain.back().StartTime;
        element.EndTime = Chain.back().EndTime;
    }
    // The latest chord so far, or -1 while the chord list is empty.
    element.ChordIndex = static_cast<std::int32_t>(Chords.size()) - 1;
    element.Font = Font;
    element.ActiveColor = ActiveColor;
    element.PostColor = PostColor;
    Chain.push_back(std::move(element));
    return LastIndex();
}

// The result can still be an element without text, when nothing from the index on has any. A
// negative index counts as 0 and one past the end gives the last element.
int TLyricTimeline::SkipEmpty(int index) const {
    if (Chain.empty()) return -1;
    if (index < 0) index = 0;
    while (index < LastIndex() && Chain[static_cast<std::size_t>(index)].Text.empty()) ++index;
    return index < Count() ? index : LastIndex();
}

int TLyricTimeline::TimeNextSyllable(std::int32_t time) {
    if (Chain.empty()) return -1;
    const int found = SkipEmpty(NextSyllable);
    Chain[static_cast<std::size_t>(found)].StartTime = time;
    // On the last element the cursor stays put, so further calls overwrite that element's start
    // time.
    NextSyllable = found < LastIndex() ? found + 1 : found;
    return found;
}

void TLyricTimeline::SetSyllableEnd(int index, std::int32_t time) {
    if (index < 0 || index >= Count()) return;
    Chain[static_cast<std::size_t>(index)].EndTime = time;
}

std::int32_t TLyricTimeline::SyllableStart(int index) const {
    if (index < 0 || index >= Count()) return 0;
    return Chain[static_cast<std::size_t>(index)].StartTime;
}

std::int32_t TLyricTimeline::SyllableEnd(int index) const {
    if (index < 0 || index >= Count()) return 0;
    return Chain[static_cast<std::size_t>(index)].EndTime;
}

void TLyricTimeline::ResetLyricPosition(int topMargin) {
    ActiveSyllable = -1;
    ScrollTarget = 0;
    NextSyllable = 0;
    PageStart = 0;
    if (!Chain.empty()) {
        Chain.front().X = 0;
        Chain.front().Y = topMargin;
    }
    ScrollOffset = 0;
    ChordPosition = -1;
}

// A start of 0 means not timed, so the index first walks back to a timed element or to the first
// one. PageStart then walks back from there to the element that opens the line.
void TLyricTimeline::SeekLyrics(int index, std::int32_t time, std::int32_t window) {
    if (index < 0 || index >= Count()) return;
    while (index > 0 && Chain[static_cast<std::size_t>(index)].StartTime == 0) --index;
    NextSyllable = index;
    PageStart = index;
    ScrollTarget = 0;
    while (PageStart > 0 && !Chain[static_cast<std::size_t>(PageStart)].NewLine) --PageStart;
    // The sum is made in 64 bits so that a late start plus the delay cannot overflow.
    const std::int64_t start =
        static_cast<std::int64_t>(Chain[static_cast<std::size_t>(index)].StartTime) + MidiDelay;
    // A line break copies the time of the syllable before it but is never sung.
    const bool sung = !Chain[static_cast<std::size_t>(index)].Text.empty();
    // With start 480, delay 20 and window 100 the syllable is active from 500 to 599. At exactly
    // 500 NextSyllable stays on it; from 501 it moves one on.
    ActiveSyllable = (sung && start <= time && time < start + window) ? index : -1;
    // Once its marker has passed, the next marker is the following syllable's: reading on
    // from the active one would keep the lyrics a syllable behind for the rest of the song.
    if (ActiveSyllable == index && start < time && index < LastIndex()) NextSyllable = index + 1;
}

int TLyricTimeline::FindJumpElement(std::int32_t tick) const {
    for (int i = 0; i + 1 < Count(); ++i)
        if (Chain[static_cast<std::size_t>(i)].StartTime >= tick) return i;
    return -1;
}

}  // namespace trovela
