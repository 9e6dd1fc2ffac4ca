// Reading an ID3v1 tag from any last 128 bytes: the texts fit their fields, the genre is in
// the table, and the tag written back reads again the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "library/id3v1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trovela::Id3v1Tag tag;
    if (!trovela::ReadId3v1(tag, std::span(data, size))) return 0;
    if (tag.Title.size() > 30 || tag.Artist.size() > 30 || tag.Album.size() > 30 ||
        tag.Year.size() > 4 || tag.Comment.size() > 30 || tag.Genre < 0 || tag.Genre > 144 ||
        tag.Track < 0 || tag.Track > 255)
        std::abort();
    std::array<std::uint8_t, trovela::kId3v1Size> bytes = trovela::EncodeId3v1(tag);
    trovela::Id3v1Tag again;
    if (!trovela::ReadId3v1(again, bytes)) std::abort();
    if (again.Title != tag.Title || again.Artist != tag.Artist || again.Album != tag.Album ||
        again.Year != tag.Year || again.Comment != tag.Comment || again.Track != tag.Track)
        std::abort();
    // Genre 144 ("Unknown") is written as 0, everything else as itself.
    if (again.Genre != (tag.Genre == 144 ? 0 : tag.Genre)) std::abort();
    return 0;
}
