#pragma once

#include <QIcon>

namespace trovela {

// The small pictures of song rows and zip browser rows, by their position in the window's
// image list (song_kind.h: 1 MIDI, 2 karaoke, 3 text karaoke, 4 archive, 5 to 7 the same kinds
// inside an archive, 8 comment, 11 MP3/Ogg, 15 MP3 with lyrics, 29 video; the zip browser uses
// 0 for an archive whose members are hidden and 1 for one whose members are shown). Drawn once
// and kept; an unknown position gives a null icon. UI thread.
QIcon RowPicture(int index);
QIcon ZipBrowserPicture(bool membersShown);

}  // namespace trovela
