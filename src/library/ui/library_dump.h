#pragma once

#include <string>

namespace trovela {

class TKDf1;

// The library window's part of the program's state dump (TROVELA_DEBUG_DUMP): the page on
// show, the current pane's rows and the catalogue's rows (kind, caption, index, title,
// artist, path, member, tab separated), the catalogue file and whether it is modified, and
// the screen rectangles of the controls a test clicks ("widget NAME X Y W H"). UI thread.
std::string LibraryDumpLines(TKDf1& main);

}  // namespace trovela
