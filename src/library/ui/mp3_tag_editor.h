#pragma once

#include <QString>
#include <optional>

#include "library/tk_item.h"

class QWidget;

namespace trovela {

struct TLibraryPrompts;

// The MP3 tag editor ("iedmp3Click"): shows the ID3 version 1 tag of a row's MP3 file in the
// edit dialog (file name, title, artist, genre list, album, year, and the picture line when
// `pictureCaption` is given), writes the tag on OK (asking before it writes a read-only
// file) and returns the row as it now reads. Nothing when the file cannot be read, the
// dialog was cancelled or the tag could not be written (the box says why). An archive
// member is edited in its extracted copy and put back into its archive. UI thread.
std::optional<SongRow> EditMp3Tag(QWidget* parent, const SongRow& row,
                                  const std::optional<QString>& pictureCaption,
                                  const TLibraryPrompts& prompts);

}  // namespace trovela
