#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// The text of a lyric file as bytes in its own 8-bit encoding: a UTF-8 byte-order mark is
// dropped, and a UTF-16 file (with its byte-order mark) is converted to UTF-8. Anything else
// is kept as it is (Windows, DOS or UTF-8 text, decided where the texts are shown).
std::string LyricFileText(std::string_view bytes);

// The lines of a text, each whole whatever its length, without its line end: a line ends at
// LF, CR LF or a lone CR. A last line without a line end counts when it holds anything.
std::vector<std::string_view> SplitTextLines(std::string_view text);

}  // namespace trovela
