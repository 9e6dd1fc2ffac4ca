#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "cdg/cdg_decoder.h"
#include "cdg/cdg_scaler.h"
#include "cdg/cdg_stream.h"

namespace trovela {

// The CD+G screen of an MP3+CDG song, laid over the karaoke window's page in place of the
// lyric text: scaled as big as the page allows with its aspect kept, the rest filled with the
// screen's border colour. It is told the song's heard position (the MP3 player's time code)
// and scales the screen again only when the packets up to that time changed it; a position
// that goes back (a seek) rebuilds the screen from the nearest full-screen preset.
//
// Mouse events go through to the page beneath, so its clicks and menu work as for any song.
//
// Threads: UI thread only.
class TCdgView : public QWidget {
    Q_OBJECT

  public:
    // Covers `page` (it becomes the view's parent) and follows its size. Hidden until a song
    // is shown.
    explicit TCdgView(QWidget* page);
    ~TCdgView() override;

    // The view over `page`, made on first use.
    static TCdgView* Over(QWidget* page);

    // Reads a ".cdg" file and shows its screen at time 0; throws ECdgError (with the file's
    // name and the reason) when the file cannot be used, leaving the view as it was.
    void Load(const std::string& path);
    void Show(CdgStream stream);
    // Hides the view and lets the song go.
    void Close();
    bool Active() const { return FDecoder != nullptr; }

    // The song's heard position in ms from its start.
    void ShowAt(std::int64_t ms);
    std::int64_t Position() const { return FPosition; }

    // The picture as last drawn (the view's size in device pixels).
    const QImage& Picture() const { return FPicture; }
    // How many times the screen was scaled into the picture.
    int Redraws() const { return FRedraws; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Redraw();

    std::unique_ptr<CdgStream> FStream;    // the decoder reads it: kept at one address
    std::unique_ptr<CdgDecoder> FDecoder;
    CdgScaler FScaler;
    QImage FPicture;
    std::uint64_t FDrawnVersion = 0;
    std::int64_t FPosition = 0;
    int FRedraws = 0;
};

}  // namespace trovela
