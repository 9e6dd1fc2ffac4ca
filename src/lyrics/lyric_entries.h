#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lyrics/lyric_timeline.h"

namespace trovela {

// One timed entry read from a lyric file: a line (LRC kinds), a word of an enhanced LRC line,
// or a syllable (KOK kinds).
struct XList {
    std::string Text;
    std::int32_t Time = 0;  // milliseconds from the start of the song
    bool LineEnd = false;   // the entry ends a line (KOK kinds)
    // The entry begins a line of its own (every LRC line; not the later words of an enhanced
    // LRC line).
    bool LineStart = true;
    std::int32_t TimelineIndex = -1;  // the timeline element made from it
};

// How the entries of a source are kept: LRC, text and Lyrics3 sources by time (an entry goes
// after every entry of a smaller or equal time), KOK sources in file order (a time smaller
// than the first entry's is raised to it).
enum class TEntryOrder { Sorted, FileOrder };

// How the entries become timeline elements: a line each (LRC kinds), or syllables whose
// line ends are marked by characters (KOK kinds).
enum class TEntryBuild { Lines, Syllables };

// The entries of one lyric source with the header values it gave.
struct TLyricEntries {
    explicit TLyricEntries(TEntryOrder order = TEntryOrder::Sorted) : Order(order) {}

    void Add(std::string text, std::int32_t time, bool lineStart = true);

    TEntryOrder Order;
    std::vector<XList> Items;
    // Header values ("ar", "ti", "by" tags; the Lyrics3 title fields), as the file's bytes.
    std::string Artist, Title, By;
    bool HasArtist = false, HasTitle = false, HasBy = false;
};

// Builds the timeline elements from the entries (the timeline keeps what it holds):
// - Lines: a line break before every entry that starts a line, then the entry as one timed
//   syllable; each syllable ends where the next entry starts, the last 2 s after its start.
// - Syllables: a line break first; an entry whose text ends with one of `lineMarks` ends a
//   line (the mark becomes a space, or, when the text is only the mark, the entry is removed
//   and the one before it ends the line); a line break follows every line end.
// Each remaining entry's TimelineIndex is set; an entry at 0 ms starts at 1 ms in the
// timeline, where 0 would mean "not timed". Returns whether any element was made.
bool BuildFromEntries(std::vector<XList>& entries, TEntryBuild mode, std::string_view lineMarks,
                      TLyricTimeline& timeline);

}  // namespace trovela
