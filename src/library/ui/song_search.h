#pragma once

#include <QString>

namespace trovela {

class TSongListView;
struct TLibraryPrompts;

// Find, find next and go to index over the current list, with the texts last asked for.
// UI thread.
class TSongSearch {
  public:
    explicit TSongSearch(TLibraryPrompts& prompts) : FPrompts(prompts) {}

    // Asks for a text (pre-filled with the last one) and finds it from the selection on.
    void FindText(TSongListView& view);
    // The next row, after the selected one and round to the top, whose caption, title or
    // artist holds the text (without regard to case); the selected row itself when it is the
    // only one. Without a text it asks for one.
    void FindNext(TSongListView& view);
    // Asks for a song number and selects the first row carrying it. `typed`, when given, is a
    // digit typed in the list: it becomes the text asked about. Even a cancelled dialog jumps
    // to the number it shows. True when the dialog was closed with OK and a row was found (or
    // no number was given).
    bool GoToIndex(TSongListView& view, QChar typed = QChar());

    const QString& LastFindText() const { return FLastFind; }
    void SetLastFindText(const QString& text) { FLastFind = text; }
    const QString& LastIndexText() const { return FLastIndex; }

  private:
    TLibraryPrompts& FPrompts;
    QString FLastFind;
    QString FLastIndex;
};

}  // namespace trovela
