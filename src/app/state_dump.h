#pragma once

#include <cstdint>
#include <string>

namespace trovela {

class TKDf1;
class TKFPlayer;
class TKara;

// A look inside the running program for tests and measurements, switched on by the
// environment variable TROVELA_DEBUG_DUMP naming a folder. Each SIGUSR1 then writes, into
// that folder, dump number N (1, 2, ...):
//   N.png  the karaoke window as the display shows it (the screen's pixels, or the window's
//          own rendering where the platform cannot grab the screen);
//   N.cap  the capture device's record when it is the output (TMidiCapture::Text format);
//   N.txt  written last, so its presence means the dump is whole: "key value" lines
//          (time_ns on CLOCK_MONOTONIC, the clock of the capture record; the main window's
//          caption; the song; the player's state and position; the karaoke window's caption,
//          reading position and place of the page; the active window's and the focused
//          widget's classes), then one "syllable" line per element:
//          index, start and end tick, x, y, width, height in the window's pixels, text; then
//          the library's lines (library/ui/library_dump.h: the rows of the current pane and
//          of the catalogue, and where the controls are on the screen); then, while the
//          lyrics editor is open, its rows ("editor_row" index, tick, kind, text, tab
//          separated), the cell with the focus, whether a cell is being edited, and where
//          its Save and Cancel buttons are.
// Without the variable nothing is installed and SIGUSR1 keeps its default action.
//
// Threads: UI thread only.
class TStateDump {
  public:
    static constexpr const char* kVariable = "TROVELA_DEBUG_DUMP";

    // The folder named by the variable, or empty.
    static std::string FolderFromEnvironment();

    TStateDump(std::string folder, TKDf1& main, TKFPlayer& console, TKara& kara);
    // Writes the next dump; false when a file could not be written.
    bool Write();
    int Count() const { return FCount; }

  private:
    std::string FFolder;
    TKDf1& FMain;
    TKFPlayer& FConsole;
    TKara& FKara;
    int FCount = 0;
};

}  // namespace trovela
