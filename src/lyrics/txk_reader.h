#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lyrics/lyric_timeline.h"

namespace trovela {

class TMidiData;
class TLyricBuildHost;

// What a ".TXK" text sets besides its syllables.
struct TTxkText {
    bool Read = false;     // the file was read
    std::string Caption;   // line 1, then line 2 after three spaces
    int LyricChannel = 0;  // "#tc=N": the channel whose notes time the syllables
    std::optional<TLyricColor> TextBackground;  // "#ab=N"
    std::optional<TLyricColor> Background;      // "#nb=N"
    std::optional<bool> Shadow;                 // "#sh=y" or any other value
};

// The colour a TXK command's number names (0xRRGGBB): the 16 colours of the text palette at
// N modulo 128; numbers 16 to 127 give black.
TLyricColor TxkColor(int n);

// Reads a TXK text into the timeline: line 1 and line 2 are title lines 1 and 2 and the
// caption; every further line is a command ('#' and two letters, a value after '=') or a line
// of untimed syllables ('-', a space or the line's end split them, a space begins the next
// syllable, '~' is a space that does not split). Lines are read whole, whatever their length.
TTxkText ReadTxkText(std::string_view bytes, TLyricTimeline& timeline);

// Times the timeline's syllables by the song's notes on `channel` (every track but the
// reserved ones, in tick order; a note-off before a note-on at the same tick): a note-on
// inserts a syllable-on marker and starts the next syllable, a note-off (or note-on of
// velocity 0) inserts a syllable-off marker and ends the syllable sung. Markers go to the
// synchro track at their tick plus the timeline's MidiDelay. Syllables left over start one
// tick after the last note.
void TimeTxkSyllables(TMidiData& song, TLyricTimeline& timeline, int channel);

// The MIDI song and the TXK file of a song chosen by either: a path ending in "TXK" (any
// case) plays the ".MID" file of its name, a MIDI path takes the ".TXK" file of its name.
// A companion is looked up without regard to case; the path given back when none exists is
// the name in upper case.
struct TTxkPaths {
    std::string Midi;
    std::string Txk;
};
TTxkPaths TxkPaths(const std::string& path);

// Builds the lyrics of a MIDI song (open, not playing) from its TXK file into the host's
// timeline, as the player does when it loads a ".TXK" song. A TXK file that cannot be read
// leaves the timeline empty (the song plays without lyrics). Returns the lyric channel.
// UI thread.
int LoadTxkLyrics(TMidiData& song, TLyricBuildHost& host, const std::string& txkPath);

}  // namespace trovela
