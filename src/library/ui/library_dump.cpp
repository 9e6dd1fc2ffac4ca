/*
 * Writes the library window's state as lines of text that each begin with a key, for a reader that
 * splits at line ends and tabs. LibraryDumpLines goes from the pages to the current pane, the
 * catalogue, the player and the log, and then adds the rectangles in screen coordinates. The
 * helpers append to one shared string, so the order of the calls is the order of the lines.
 */
#include "library/ui/library_dump.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>
#include <QWidget>

#include "library/ui/play_control.h"
#include "library/ui/play_log_page.h"

#include "library/ui/catalogue_page.h"
#include "library/ui/directory_panes.h"
#include "library/ui/main_window.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// Replaces tabs, line feeds and carriage returns with spaces, since one of them inside a title
// would add a column or a line to the dump. Going byte by byte after the conversion is right: in
// UTF-8 these byte values do not occur inside a longer character.
std::string Field(std::string_view text) {
    std::string out = SongTextToUtf8(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// Writes a count line and then a line for each row. With the key "pane_row" and two rows that is
// "pane_rows 2" followed by two lines that start with "pane_row ".
void Rows(std::string& out, const char* key, const SongList& list) {
    out += std::string(key) + "s " + std::to_string(list.size()) + '\n';
    for (const SongRow& row : list.rows()) {
        out += std::string(key) + ' ' + std::string(KindName(row.entry.EffectiveKind())) + '\t' +
               Field(row.caption) + '\t' + Field(row.Column(kColumnIndex)) + '\t' +
               Field(row.Column(kColumnTitle)) + '\t' + Field(row.Column(kColumnArtist)) + '\t' +
               Field(row.entry.Path) + '\t' + Field(row.entry.MemberName) + '\n';
    }
}

// Takes `local` in the widget's own coordinates and maps just its top left corner; the size is
// kept. A rectangle at 10,5 in a widget whose corner is at 100,200 on the screen gives "110 205".
// Null and invisible widgets write nothing, which covers controls on a tab page that is not on
// show.
void Rect(std::string& out, const std::string& name, const QWidget* widget, QRect local) {
    if (widget == nullptr || !widget->isVisible()) return;
    const QPoint at = widget->mapToGlobal(local.topLeft());
    out += "widget " + name + ' ' + std::to_string(at.x()) + ' ' + std::to_string(at.y()) + ' ' +
           std::to_string(local.width()) + ' ' + std::to_string(local.height()) + '\n';
}

}  // namespace

std::string LibraryDumpLines(TKDf1& main) {
    std::string out;
    out += "page " + std::to_string(main.Pages()->currentIndex()) + '\n';
    TDirectoryPanes& panes = main.Panes();
    out += "pane " + std::to_string(panes.CurrentPreset()) + '\n';
    out += std::string("scanning ") + (panes.Scanning() ? "1" : "0") + '\n';
    out += std::string("reader_idle ") + (main.Reader().IsIdle() ? "1" : "0") + '\n';
    Rows(out, "pane_row", panes.CurrentView().Model().List());
    TCataloguePage& page = main.Catalogues();
    out += "catalogue_file " + Field(page.Catalogue().file()) + '\n';
    out += std::string("catalogue_modified ") + (page.Catalogue().modified() ? "1" : "0") + '\n';
    Rows(out, "catalogue_row", page.Catalogue().rows());

    out += std::string("jukebox ") + (main.Player().Dispatcher().JukeboxActive() ? "1" : "0") + '\n';
    for (const std::string& line : main.LogPage().Lines()) out += "log_line " + line + '\n';

    const QTabBar* tabs = main.Pages()->tabBar();
    for (int i = 0; i < tabs->count(); ++i) Rect(out, "tab" + std::to_string(i), tabs, tabs->tabRect(i));
    for (const char* name : {"LV1Report", "LV2Report", "LV3Report", "LV4Report", "LVJUKEReport"}) {
        const auto* view = main.findChild<QAbstractScrollArea*>(QLatin1String(name));
        // The viewport is the area of the rows alone, without header and scroll bars.
        if (view != nullptr) Rect(out, name, view->viewport(), view->viewport()->rect());
    }
    // The first rows of the current pane, where a click selects them.
    if (const QTreeView* report = panes.CurrentView().Report(); report->isVisible()) {
        const QAbstractItemModel* model = report->model();
        // Stops after 20 rows to keep the dump short for long folders. visualRect answers in
        // viewport coordinates, so the viewport is the widget to map from.
        for (int r = 0; r < std::min(model->rowCount(), 20); ++r)
            Rect(out, "pane_row_rect" + std::to_string(r), report->viewport(),
                 report->visualRect(model->index(r, 0)));
    }
    for (const char* name : {"AjoutJukeEnd", "btInsJuke", "NewJuke", "OpenJuke", "SaveJuke",
                             "SaveJukeAs", "CatalogueBox", "PlayBtn", "PauseBtn", "StopBtn",
                             "PlayJuke", "CountBtn", "PrevSong", "NextSong"}) {
        const auto* widget = main.findChild<QWidget*>(QLatin1String(name));
        if (widget != nullptr) Rect(out, name, widget, widget->rect());
    }
    return out;
}

}  // namespace trovela
