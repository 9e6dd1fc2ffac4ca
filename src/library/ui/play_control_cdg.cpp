// The library window's side of MP3+CDG songs: the graphics over the karaoke window's page
// while the MP3 player plays their sound, and the songs that cannot be played.

#include <QPointer>

#include "cdg/cdg_stream.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "library/ui/play_log_page.h"
#include "lyrics/ui/cdg_view.h"
#include "lyrics/ui/karaoke_window.h"

namespace trovela {

std::string TPlayControl::ShowCdg(const std::string& cdgPath) {
    if (FKara == nullptr) return "No karaoke window to show " + cdgPath;
    TCdgView* view = TCdgView::Over(FKara->PaintBox());
    try {
        view->Load(cdgPath);
    } catch (const ECdgError& error) {
        return error.what();
    }
    FCdg = view;
    // The graphics carry the words: the lyric page stays empty beneath them.
    TKara& kara = *FKara;
    kara.ClearLyrics();
    kara.SetSongKind(TKara::TSongKind::Mp3);
    kara.SetMidiSong(nullptr);
    kara.SetSongClock([view = QPointer<TCdgView>(view)] {
        return view ? static_cast<std::int32_t>(view->Position()) : 0;
    });
    kara.RefreshLyrics();
    kara.ShowKaraoke();
    return {};
}

TCdgView* TPlayControl::CdgGraphics() const {
    return FCdg;
}

void TPlayControl::CloseCdg() {
    if (FCdg) FCdg->Close();
    FCdg = nullptr;
}

void TPlayControl::ReportProblem(const std::string& text, bool quiet) {
    if (quiet)
        FLog.AddSong(text);
    else
        ShowError(text);
}

}  // namespace trovela
