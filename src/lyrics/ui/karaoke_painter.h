#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lyrics/karaoke_options.h"
#include "lyrics/lyric_timeline.h"
#include "lyrics/margin_drag.h"
#include "lyrics/page_geometry.h"
#include "lyrics/page_layout.h"
#include "lyrics/synchro_bar.h"
#include "lyrics/ui/lyric_fonts.h"

class QPainter;

namespace trovela {

// Turns the laid-out karaoke page into pixels. It owns the off-screen images: the background
// alone, the compose image (background plus text, what the window shows) and the synchro
// bar. Positions come from the page model (page_layout.h, synchro_bar.h); this class only
// draws: text with its shadow and box, the colour wipe of the sung syllable, the guide lines,
// the title page, the chord row and the synchro bar's blocks. Every step that changes the
// compose image reports the rectangle it left finished through OnPageChanged, and only that
// rectangle needs to reach the screen.
//
// Threads: UI thread only.
class TKaraokePainter {
  public:
    // The painter on the compose image, held while a drawing step runs. Steps nest (a long
    // paint runs timer work between elements) and an image takes one painter at a time, so
    // nested steps share the outer one and restore its state when they end.
    class TCanvas {
      public:
        explicit TCanvas(TKaraokePainter& owner);
        ~TCanvas();
        TCanvas(const TCanvas&) = delete;
        TCanvas& operator=(const TCanvas&) = delete;
        QPainter& operator*() const { return *FPainter; }

      private:
        TKaraokePainter& FOwner;
        std::unique_ptr<QPainter> FOwn;
        QPainter* FPainter;
    };

    TKaraokePainter(const TKaraOptions& options, const TLyricTimeline& timeline, TLyricFonts& fonts,
                    TPageLayout& layout);
    ~TKaraokePainter();
    TKaraokePainter(const TKaraokePainter&) = delete;
    TKaraokePainter& operator=(const TKaraokePainter&) = delete;

    // A rectangle of the compose image is finished and may be shown.
    std::function<void(const QRect&)> OnPageChanged;

    const QImage& Page() const { return FCompose; }
    const QImage& Background() const { return FBackground; }
    const QImage& SynchroBar() const { return FSynchroScreen; }
    // A drawing step holds the compose image: it must not be resized or redrawn whole.
    bool Drawing() const { return FComposePainter != nullptr; }

    // New sizes of the page and the synchro bar; the images are made again (filled with the
    // background colour) only when a size changed and is not empty.
    void Resize(QSize page, QSize bar);
    // A new song: the pictures kept of the old song's texts go.
    void Forget();

    // The background image: colour and gradient, or what `draw` paints on it (pictures).
    void DrawBackground(const std::function<void(QImage&)>& draw = nullptr);
    // The synchro bar's background with its fixed now mark in the active colour.
    void DrawSynchroBackground();
    // The compose image back to the background, with the guide lines that are shown.
    void ComposePage(const TPageGeometry& geometry, TGuideLine hovered);
    // The whole compose image is finished.
    void ShowPage();
    void ShowRect(const QRect& rect);

    // The smooth scroll's step without drawing the page again: the rows of the compose
    // image from top + shift to bottom move up by shift pixels. Only right when the
    // background is the same in every row of the band; the rows left at the bottom are then
    // drawn again (RestoreBand, and the elements that reach them).
    void MoveBandUp(int top, int bottom, int shift);
    // Restores `band` from the background and clips the canvas to it.
    void RestoreBand(TCanvas& canvas, const QRect& band);

    // Steps of one page paint, inside the canvas the paint holds.
    void DrawTitlePage(TCanvas& canvas,
                       const std::array<TPlacedText, TLyricTimeline::kTitleLines>& lines);
    void DrawPlacedElement(TCanvas& canvas, const TPlacedElement& placed);
    // Restores the bands above the top and below the bottom margin that lines starting at
    // firstLineY can have reached, so that no text shows outside the margins.
    void ClearOutsideMargins(TCanvas& canvas, const TPageGeometry& geometry, int firstLineY);
    // Elements above the page will not be drawn again unless the song goes back.
    void ReleasePicturesBefore(int index);

    // The chord row's band (bandHeight high at the chord row's top), with the entries or
    // cleared.
    void DrawChordRow(const TPageGeometry& geometry, int bandHeight,
                      const std::array<TPlacedText, TPageLayout::kChordEntries>& entries);
    void ClearChordRow(const TPageGeometry& geometry, int bandHeight);

    // The active syllable at its place: coloured up to wipePercent of its width from the
    // left, or all at once when wipePercent is negative (no smooth wipe).
    void DrawActiveSyllable(int index, const TPageGeometry& geometry, int wipePercent);
    // The syllable that was active, in its post-active colour.
    void DrawSungSyllable(int index, const TPageGeometry& geometry);

    // The synchro bar back to its background; false when there is no bar to draw on.
    bool RestoreSynchroBar();
    // Blocks of the syllables still to come in the lyric colour, sung ones in post-active.
    void DrawSynchroBlocks(const std::vector<TSynchroBlock>& blocks);

  private:
    struct TElementCache;

    TElementCache& CacheFor(int index);
    // DrawLyricText of a whole element's text, from a picture of it kept while the element
    // is on the page.
    void DrawElement(QPainter& painter, int index, int x, int y, QColor color);
    // The text at (x, y) (top of its line) in `color`, with the box and the shadow the
    // options ask for. `prepared`, when given, is `text` laid out in advance.
    void DrawLyricText(QPainter& painter, int x, int y, const QString& text, QColor color,
                       const TLyricFonts::TEntry& font, const QStaticText* prepared = nullptr);
    // Where the picture of element `index` drawn at (x, y) lies: glyphs reaching outside
    // their advance and the shadow included.
    QRect SpriteRect(int index, int x, int y);
    // Draws element index - 1 (when on the same line) clipped to `box`, moved by `offset`.
    void DrawPreviousInto(QPainter& painter, int index, const QRect& box, QPoint offset);
    void DrawGuideLines(QPainter& painter, const TPageGeometry& geometry, TGuideLine hovered);
    void RestoreFromBackground(QPainter& painter, const QRect& rect);
    void Show(const QRect& rect);

    const TKaraOptions& FOptions;
    const TLyricTimeline& FTimeline;
    TLyricFonts& FFonts;
    TPageLayout& FLayout;

    QImage FBackground;
    QImage FCompose;
    QImage FSynchroBack;
    QImage FSynchroScreen;
    QImage FWipe;  // scratch image of the smooth wipe, made on first use
    QPainter* FComposePainter = nullptr;

    std::vector<TElementCache> FCache;
    int FSpriteLow = 0;  // elements before this index hold no text picture
};

}  // namespace trovela
