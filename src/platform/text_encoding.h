#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trovela {

// Song texts are kept as the bytes the file holds: Windows-1252, or UTF-8 when the bytes
// are valid UTF-8 with multi-byte sequences. DOS (code page 850) text is converted to
// Windows-1252 as it enters the lyric timeline. Any thread may call these functions.

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Decodes one code point at text[i]; returns its length, or 0 when the bytes there are not
// well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c);

// True when every byte sequence of the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Every byte read as Windows-1252 (the five bytes the code page leaves undefined keep their
// own value, as Windows maps them), written as UTF-8.
std::string Windows1252ToUtf8(std::string_view text);

// True when the bytes are valid UTF-8 and hold at least one multi-byte sequence: such text
// is taken as UTF-8 and never converted.
bool IsMultiByteUtf8(std::string_view text);

// Converts every byte from 0x80 on from code page 850 to Windows-1252 (characters Windows-1252
// lacks, such as box drawing, become the nearest ASCII sign).
void OemToAnsi(std::string& text);

// Converts DOS text to the Windows character set in place. Text holding 0xA1 or 0x92 is
// taken as Windows text already; otherwise any byte from 0x80 to 0xA5 marks the text as
// DOS text. Returns true when the text was converted. UTF-8 text is left as it is.
bool DetectOemText(std::string& text);

// The text as UTF-8 for display: UTF-8 text as it is, anything else read as Windows-1252.
std::string SongTextToUtf8(std::string_view text);

}  // namespace trovela
