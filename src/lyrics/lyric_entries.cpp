/*
 * Collects timed texts and turns them into timeline syllables. Entries are added one by one and
 * kept sorted by time or in the order they arrive; building then walks the list, starts a syllable
 * at each entry's time and ends the one before it there. Line breaks come from flags on the
 * entries or from mark characters at the end of their texts, depending on the mode.
 */
#include "lyrics/lyric_entries.h"

#include <algorithm>

#include "midi/tick_math.h"

namespace trovela {

void TLyricEntries::Add(std::string text, std::int32_t time, bool lineStart) {
    XList entry;
    entry.Text = std::move(text);
    entry.Time = time;
    entry.LineStart = lineStart;
    if (Order == TEntryOrder::Sorted) {
        // Goes after entries of the same time, so equal times keep the order they were added in.
        const auto at =
            std::upper_bound(Items.begin(), Items.end(), time,
                             [](std::int32_t t, const XList& item) { return t < item.Time; });
        Items.insert(at, std::move(entry));
    } else {
        // With the first entry at 500, a time of 300 becomes 500; a time of 700 after 900 is kept
        // as it is.
        if (!Items.empty() && entry.Time < Items.front().Time) entry.Time = Items.front().Time;
        Items.push_back(std::move(entry));
    }
}

namespace {

// A start of 0 means "not timed" in the timeline: a word sung at the very start of the song
// starts 1 ms in.
std::int32_t TimelineStart(std::int32_t time) {
    return time > 0 ? time : 1;
}

bool EndsWithMark(const std::string& text, std::string_view marks) {
    return !text.empty() && marks.find(text.back()) != std::string_view::npos;
}

}  // namespace

bool BuildFromEntries(std::vector<XList>& entries, TEntryBuild mode, std::string_view lineMarks,
                      TLyricTimeline& timeline) {
    if (entries.empty()) return false;
    int previous = -1;
    if (mode == TEntryBuild::Lines) {
        for (XList& entry : entries) {
            if (entry.LineStart) timeline.AddLineBreak();
            timeline.SetSyllableEnd(previous, entry.Time);
            previous = timeline.AddTimedSyllable(entry.Text, TimelineStart(entry.Time));
            entry.TimelineIndex = previous;
        }
        // The last entry has no successor to end it, so it ends 2000 ms after its own time.
        timeline.SetSyllableEnd(previous, SaturatedAdd(entries.back().Time, 2000));
        return true;
    }

    // A text that is only a line mark ends the line of the entry before it.
    std::vector<XList> kept;
    kept.reserve(entries.size());
    for (XList& entry : entries) {
        if (!EndsWithMark(entry.Text, lineMarks)) {
            kept.push_back(std::move(entry));
        } else if (entry.Text.size() == 1) {
            // The mark's own time is dropped with it, and a mark before the first kept entry has
            // no effect.
            if (!kept.empty()) kept.back().LineEnd = true;
        } else {
            // With '/' as a mark, "lo/" becomes "lo " and closes its line.
            entry.Text.back() = ' ';
            entry.LineEnd = true;
            kept.push_back(std::move(entry));
        }
    }
    entries = std::move(kept);
    timeline.AddLineBreak();
    for (XList& entry : entries) {
        timeline.SetSyllableEnd(previous, entry.Time);
        previous = timeline.AddTimedSyllable(entry.Text, TimelineStart(entry.Time));
        entry.TimelineIndex = previous;
        if (entry.LineEnd) timeline.AddLineBreak();
    }
    // Nothing is left when every text was a lone mark.
    return !entries.empty();
}

}  // namespace trovela
