#pragma once
// What every lyric reader's entries promise, whatever the bytes: times never negative, LRC
// kinds in time order, and a timeline built from them whose syllables point back at them.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "lyrics/lyric_entries.h"

namespace trovela::fuzz {

inline void CheckEntries(TLyricEntries& entries, TEntryBuild mode, std::string_view marks) {
    for (std::size_t i = 0; i < entries.Items.size(); ++i) {
        if (entries.Items[i].Time < 0) std::abort();
        if (entries.Order == TEntryOrder::Sorted && i > 0 &&
            entries.Items[i].Time < entries.Items[i - 1].Time)
            std::abort();
        if (entries.Order == TEntryOrder::FileOrder &&
            entries.Items[i].Time < entries.Items.front().Time)
            std::abort();
    }
    TLyricTimeline timeline;
    BuildFromEntries(entries.Items, mode, marks, timeline);
    for (const XList& entry : entries.Items) {
        if (entry.TimelineIndex < 0 || entry.TimelineIndex >= timeline.Count()) std::abort();
        if (timeline.SyllableStart(entry.TimelineIndex) != (entry.Time > 0 ? entry.Time : 1))
            std::abort();
    }
}

}  // namespace trovela::fuzz
