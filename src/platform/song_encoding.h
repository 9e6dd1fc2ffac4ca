#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// The character set of one song's texts (its lyric and text events, lyric files, tags,
// catalogue texts), decided once from all of them together: a single syllable says too
// little, and a song is written in one code page.
//
// `charset` is an iconv name ("WINDOWS-1251", "SHIFT_JIS", "CP850", "UTF-8" ...). Empty means
// the texts gave no clear answer: each text then follows the rule of platform/text_encoding.h
// (valid UTF-8 kept, DOS text converted, the rest read as Windows-1252).
struct SongEncoding {
    std::string charset;
    bool operator==(const SongEncoding&) const = default;
};

// Decides the encoding from all the song's texts. uchardet names the code page; between the
// two Western pages of karaoke files (DOS 850 and Windows-1252), which it cannot tell apart,
// every text of the song is read both ways and the reading that gives letters where words
// have them wins. A guess under which any text is not valid is no answer. Any thread may
// call it.
SongEncoding DetectSongEncoding(std::span<const std::string> texts);

// One text of the song as UTF-8 in the song's encoding.
std::string SongTextToUtf8(std::string_view text, const SongEncoding& encoding);

// A title, artist or caption as UTF-8 in the song's encoding. Captions mix the song's texts
// with its file name: text that is already UTF-8 with multi-byte characters stays as it is
// (a single-byte page would read any UTF-8 as letters); the rest as SongTextToUtf8.
std::string TitleTextToUtf8(std::string_view text, const SongEncoding& encoding);

// An encoding the user may choose for a song: its iconv name and what the menu calls it.
struct SongEncodingChoice {
    const char* charset;
    const char* caption;
};

// The encodings offered for a song, in menu order ("Automatic" is not among them: it is the
// absence of a choice).
const std::vector<SongEncodingChoice>& SongEncodingChoices();

// The choice of that name (case as listed); none for a name the list does not hold.
const SongEncodingChoice* FindSongEncodingChoice(std::string_view charset);

}  // namespace trovela
