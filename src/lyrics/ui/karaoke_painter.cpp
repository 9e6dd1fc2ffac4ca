/*
 * Draws the karaoke page and the synchro bar into images held in memory. The page is built in
 * layers: the background is kept in one image and copied to the compose image, guide lines and
 * texts go on top, and a callback then reports the changed rectangle. While singing, only the area
 * around a syllable is restored and redrawn. Page drawing goes through TCanvas, which shares one
 * QPainter among nested users. Syllable texts are cached as ready pictures, checked against the
 * timeline on each use. Resize has to give the images a size first; until then most drawing calls
 * do nothing.
 */
#include "lyrics/ui/karaoke_painter.h"

#include "lyrics/ui/background_painter.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstring>

namespace trovela {

// What is kept for one syllable. Charset, Source and Font record what the entry was made from;
// CacheFor compares them with the timeline and rebuilds the entry when one differs.
struct TKaraokePainter::TElementCache {
    bool Valid = false;
    bool Charset = true;
    std::string Source;
    TLyricFont Font;
    QString Display;
    QStaticText Prepared;  // Display laid out once, so drawing needs no shaping
    int Width = 0;
    // The text drawn (shadow and box included) on a transparent picture, in the last two
    // colours it was drawn in: a page is mostly blits of these.
    struct TSprite {
        // A null image marks a free slot. The fields below tell which look the picture was drawn
        // with, and BoxColor counts only when Box is set.
        QImage Image;
        QRgb Color = 0;
        bool Shadow = false;
        bool Box = false;
        QRgb BoxColor = 0;
        QPoint Origin;  // where the text's top-left corner lies in the picture
    };
    TSprite Sprites[2];
    // The slot used last. DrawElement overwrites the other one, so the picture just used survives.
    int Newest = 0;
};

// Qt allows one active painter per image, so the outermost canvas creates it and those nested
// inside borrow it. The save here lets each user change clip, pen and mode without disturbing the
// one outside.
TKaraokePainter::TCanvas::TCanvas(TKaraokePainter& owner) : FOwner(owner) {
    if (owner.FComposePainter == nullptr) {
        FOwn = std::make_unique<QPainter>(&owner.FCompose);
        owner.FComposePainter = FOwn.get();
    }
    FPainter = owner.FComposePainter;
    FPainter->save();
}

TKaraokePainter::TCanvas::~TCanvas() {
    // Undoes the state before the painter may end. Only the canvas that created the painter ends
    // it and clears the shared pointer; a nested one leaves it running.
    FPainter->restore();
    if (FOwn) {
        FOwn->end();
        FOwner.FComposePainter = nullptr;
    }
}

TKaraokePainter::TKaraokePainter(const TKaraOptions& options, const TLyricTimeline& timeline,
                                 TLyricFonts& fonts, TPageLayout& layout)
    : FOptions(options), FTimeline(timeline), FFonts(fonts), FLayout(layout) {}

TKaraokePainter::~TKaraokePainter() = default;

// ---------------------------------------------------------------------------------------------
// Images

void TKaraokePainter::Resize(QSize page, QSize bar) {
    // Both page images are replaced together and so have equal sizes, which lets one rectangle
    // address the same spot in both. An empty size is ignored and the old images stay. The plain
    // fill lasts until the background is drawn.
    if (FCompose.size() != page && page.width() > 0 && page.height() > 0) {
        FBackground = QImage(page, QImage::Format_RGB32);
        FCompose = QImage(page, QImage::Format_RGB32);
        FBackground.fill(ToQColor(FOptions.BackColor));
        FCompose.fill(ToQColor(FOptions.BackColor));
    }
    // The two bar images share size and format too, which the byte copy in RestoreSynchroBar
    // relies on.
    if (FSynchroBack.size() != bar && bar.width() > 0 && bar.height() > 0) {
        FSynchroBack = QImage(bar, QImage::Format_RGB32);
        FSynchroScreen = QImage(bar, QImage::Format_RGB32);
        FSynchroBack.fill(ToQColor(FOptions.BackColor));
        FSynchroScreen.fill(ToQColor(FOptions.BackColor));
    }
}

// Drops the cached texts and pictures. The low mark goes back to 0 with them, because new entries
// start again from the first syllable.
void TKaraokePainter::Forget() {
    FCache.clear();
    FSpriteLow = 0;
}

// Erases by copying the same spot of the background. The empty test matters, as Qt takes an empty
// source rectangle for the whole image. Source mode copies the pixels without blending, and the
// painter's own mode is put back afterwards.
void TKaraokePainter::RestoreFromBackground(QPainter& painter, const QRect& rect) {
    const QRect r = rect & FBackground.rect();
    if (r.isEmpty()) return;
    const auto mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(r.topLeft(), FBackground, r);
    painter.setCompositionMode(mode);
}

// Paints nothing itself: it cuts the rectangle to the page and hands it to the callback. With no
// callback set, or a rectangle off the page, nothing happens.
void TKaraokePainter::Show(const QRect& rect) {
    const QRect r = rect & FCompose.rect();
    if (!r.isEmpty() && OnPageChanged) OnPageChanged(r);
}

void TKaraokePainter::ShowPage() {
    Show(FCompose.rect());
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

void TKaraokePainter::DrawBackground(const std::function<void(QImage&)>& draw) {
    // The background is not changed while a canvas is open, since the page being composed is
    // restored from it and would mix old and new parts. A given draw function replaces the plain
    // fill and the gradient completely.
    if (FBackground.isNull() || FComposePainter != nullptr) return;
    if (draw) {
        draw(FBackground);
        return;
    }
    QPainter painter(&FBackground);
    painter.fillRect(FBackground.rect(), ToQColor(FOptions.BackColor));
    if (FOptions.Gradient)
        DrawGradient(painter, FOptions.GradientColor, FOptions.VerticalGradient, FOptions.BackColor,
                     FBackground.rect());
}

// Scrolls part of the page by copying rows. With top 100, bottom 199 and shift 10, rows 110 to 199
// move to 100 to 189. The last 10 rows keep their old contents, so the caller has to restore and
// redraw them.
void TKaraokePainter::MoveBandUp(int top, int bottom, int shift) {
    top = std::max(0, top);
    bottom = std::min(FCompose.height() - 1, bottom);
    const int rows = bottom - top + 1 - shift;
    if (FCompose.isNull() || shift <= 0 || rows <= 0) return;
    // Rows are contiguous in the image: one move shifts the whole band.
    const auto stride = static_cast<std::size_t>(FCompose.bytesPerLine());
    // Source and target overlap whenever the shift is smaller than the moved part, so this must be
    // memmove and not memcpy.
    std::memmove(FCompose.scanLine(top), FCompose.constScanLine(top + shift),
                 stride * static_cast<std::size_t>(rows));
}

void TKaraokePainter::RestoreBand(TCanvas& canvas, const QRect& band) {
    // The clip set after this stays on the canvas, so later texts cannot leave the band. It ends
    // when the canvas is destroyed.
    RestoreFromBackground(*canvas, band);
    (*canvas).setClipRect(band & FCompose.rect());
}

void TKaraokePainter::ShowRect(const QRect& rect) {
    Show(rect);
}

// Prepares the part of the bar that does not move, the background and the now mark.
// RestoreSynchroBar copies it for each picture, so it has to be redrawn when its colours change.
void TKaraokePainter::DrawSynchroBackground() {
    if (FSynchroBack.isNull()) return;
    QPainter painter(&FSynchroBack);
    painter.fillRect(FSynchroBack.rect(), ToQColor(FOptions.BackColor));
    if (FOptions.Gradient)
        DrawGradient(painter, FOptions.GradientColor, FOptions.VerticalGradient, FOptions.BackColor,
                     FSynchroBack.rect());
    const int w = FSynchroBack.width();
    const QColor active = ToQColor(FTimeline.ActiveColor);
    painter.setPen(active);
    painter.setBrush(active);
    // The outline reaches one pixel past the rectangle, hence the height less 1; otherwise the
    // lower edge would be cut off.
    painter.drawRoundedRect(
        QRect(TSynchroBar::NowMark(w), 0, TSynchroBar::kBlockWidth, FSynchroBack.height() - 1), 45,
        45);
}

void TKaraokePainter::ComposePage(const TPageGeometry& geometry, TGuideLine hovered) {
    // Wipes the whole page back to the background and adds the guide lines. The texts are drawn
    // afterwards by other calls, and nothing is reported as changed here.
    if (FCompose.isNull()) return;
    TCanvas canvas(*this);
    RestoreFromBackground(*canvas, FCompose.rect());
    DrawGuideLines(*canvas, geometry, hovered);
}

void TKaraokePainter::DrawGuideLines(QPainter& painter, const TPageGeometry& g,
                                     TGuideLine hovered) {
    // The lines invert what lies below them, so drawing them twice would remove them. They belong
    // on a freshly restored page.
    if (!FOptions.ShowMargins && !FOptions.ShowTriggers) return;
    painter.save();
    // Inverted, so that the lines show on any background.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    const int w = FCompose.width();
    auto line = [&](TGuideLine which, int x1, int y1, int x2, int y2) {
        // The pen's colour has no effect in this mode, only its style: the line under the mouse is
        // dotted, the others solid.
        QPen pen(ToQColor(FOptions.BackColor));
        pen.setStyle(hovered == which ? Qt::DotLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLine(x1, y1, x2, y2);
    };
    if (FOptions.ShowMargins) {
        line(TGuideLine::Top, 0, g.Top, w - 1, g.Top);
        line(TGuideLine::Bottom, 0, g.Bottom, w - 1, g.Bottom);
        // The page's paint clears the bands above and below the margins again.
        line(TGuideLine::Left, g.Left, g.Top, g.Left, g.Bottom);
        line(TGuideLine::Right, g.Right, g.Top, g.Right, g.Bottom);
    }
    if (FOptions.ShowTriggers) {
        line(TGuideLine::TriggerTop, 0, g.TriggerTop, w - 1, g.TriggerTop);
        line(TGuideLine::TriggerBottom, 0, g.TriggerBottom, w - 1, g.TriggerBottom);
    }
    painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Texts

TKaraokePainter::TElementCache& TKaraokePainter::CacheFor(int index) {
    // Keeps one entry per syllable. A change of the chain's length may move the entries, so a
    // returned reference must not be held across one.
    if (FCache.size() != FTimeline.Chain.size()) FCache.resize(FTimeline.Chain.size());
    TElementCache& c = FCache[static_cast<std::size_t>(index)];
    const IChain& e = FTimeline.Chain[static_cast<std::size_t>(index)];
    // The entry is checked on every use instead of being cleared by whoever changes a text, font
    // or charset.
    if (!c.Valid || c.Charset != FTimeline.WindowsCharset || c.Source != e.Text ||
        !SameFace(c.Font, e.Font)) {
        c.Valid = true;
        c.Charset = FTimeline.WindowsCharset;
        c.Source = e.Text;
        c.Font = e.Font;
        c.Display = QString::fromStdString(FLayout.DisplayText(index));
        c.Width = FLayout.TextWidth(index);
        const TLyricFonts::TEntry& font = FFonts.For(e.Font);
        // Plain text is set explicitly, otherwise Qt could read lyrics with angle brackets as
        // markup. The layout is prepared with the font that DrawLyricText sets later, so it need
        // not be made again.
        c.Prepared.setText(c.Display);
        c.Prepared.setTextFormat(Qt::PlainText);
        c.Prepared.setPerformanceHint(QStaticText::AggressiveCaching);
        c.Prepared.prepare(QTransform(), font.Font);
        // Pictures of the old text are dropped. Their null images no longer match, so the next
        // draw makes new ones.
        for (auto& sprite : c.Sprites) sprite.Image = QImage();
    }
    return c;
}

// Draws a syllable by copying a ready picture, which is made first if none fits. x and y are the
// top-left corner of the text, not of the picture, which may begin further left or higher.
void TKaraokePainter::DrawElement(QPainter& painter, int index, int x, int y, QColor color) {
    TElementCache& cache = CacheFor(index);
    if (cache.Display.isEmpty()) return;
    const QRgb rgb = color.rgb();
    const QRgb boxColor = ToQColor(FOptions.TextBoxColor).rgb();
    // A picture fits only if colour, shadow and box are the same. The box colour is ignored
    // without a box, so changing it then costs nothing.
    auto matches = [&](const TElementCache::TSprite& s) {
        return !s.Image.isNull() && s.Color == rgb && s.Shadow == FOptions.Shadow &&
               s.Box == FOptions.TextBox && (!s.Box || s.BoxColor == boxColor);
    };
    int slot = -1;
    for (int k = 0; k < 2; ++k)
        if (matches(cache.Sprites[k])) slot = k;
    if (slot < 0) {
        // Draw the text once on a picture large enough for glyphs that reach outside their
        // advance, the shadow and the box.
        slot = 1 - cache.Newest;
        // The slot not used last is taken. A syllable that alternates between two colours, as
        // during a wipe, thus finds both ready instead of being drawn anew each time.
        TElementCache::TSprite& sprite = cache.Sprites[slot];
        const TLyricFonts::TEntry& font =
            FFonts.For(FTimeline.Chain[static_cast<std::size_t>(index)].Font);
        // Asking for the rectangle at 0,0 gives the margins as negative coordinates. For a glyph
        // reaching 3 pixels to the left, x is -3 and ox is 3, and the picture is later placed at x
        // - 3.
        const QRect bounds = SpriteRect(index, 0, 0);
        const int ox = -bounds.x();
        const int oy = -bounds.y();
        sprite.Image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        sprite.Image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the picture is itself drawn onto the page.
            QPainter p(&sprite.Image);
            DrawLyricText(p, ox, oy, cache.Display, color, font, &cache.Prepared);
        }
        sprite.Color = rgb;
        sprite.Shadow = FOptions.Shadow;
        sprite.Box = FOptions.TextBox;
        sprite.BoxColor = boxColor;
        sprite.Origin = QPoint(ox, oy);
    }
    cache.Newest = slot;
    const TElementCache::TSprite& sprite = cache.Sprites[slot];
    painter.drawImage(QPoint(x - sprite.Origin.x(), y - sprite.Origin.y()), sprite.Image);
}

// Frees the pictures of syllables before index but keeps their text layouts. FSpriteLow avoids
// repeated work: after a call with 10, a call with 14 looks at 10 to 13 only. A smaller index,
// such as 5 after a jump back, frees nothing but lowers the mark, so those syllables are covered
// again later.
void TKaraokePainter::ReleasePicturesBefore(int index) {
    const int end = std::min(index, static_cast<int>(FCache.size()));
    for (int i = std::max(0, std::min(FSpriteLow, end)); i < end; ++i)
        for (auto& sprite : FCache[static_cast<std::size_t>(i)].Sprites) sprite.Image = QImage();
    FSpriteLow = index;
}

// Paints from back to front: box, shadow, text. An empty text draws nothing, not even a box.
void TKaraokePainter::DrawLyricText(QPainter& painter, int x, int y, const QString& text,
                                    QColor color, const TLyricFonts::TEntry& font,
                                    const QStaticText* prepared) {
    if (text.isEmpty()) return;
    painter.setFont(font.Font);
    // Text is placed by the top of its line; a prepared text is placed the same way.
    auto draw = [&](int left, int top) {
        if (prepared != nullptr)
            painter.drawStaticText(left, top, *prepared);
        else
            painter.drawText(left, top + font.Metrics.ascent(), text);
    };
    // The box has the size of the text's advance and line height; the shadow may reach beyond it.
    if (FOptions.TextBox)
        painter.fillRect(x, y, font.Metrics.horizontalAdvance(text), font.Metrics.height(),
                         ToQColor(FOptions.TextBoxColor));
    if (FOptions.Shadow) {
        painter.setPen(Qt::black);
        draw(x + font.Shadow, y + font.Shadow);
    }
    painter.setPen(color);
    draw(x, y);
}

// ---------------------------------------------------------------------------------------------
// The page

void TKaraokePainter::DrawTitlePage(
    TCanvas& canvas, const std::array<TPlacedText, TLyricTimeline::kTitleLines>& lines) {
    // The title lines use the timeline's common font and are drawn directly, without the syllable
    // cache. Unused lines are empty and are skipped by DrawLyricText.
    const TLyricFonts::TEntry& font = FFonts.For(FTimeline.Font);
    for (const TPlacedText& line : lines)
        DrawLyricText(*canvas, line.X, line.Y, QString::fromStdString(line.Text),
                      ToQColor(line.Color), font);
}

void TKaraokePainter::DrawPlacedElement(TCanvas& canvas, const TPlacedElement& placed) {
    if (!placed.Placed || !placed.Drawn) return;
    // Without runs the syllable has one colour and can use its cached picture. With runs each
    // piece has its own position and colour and is drawn directly.
    if (placed.Runs.empty()) {
        DrawElement(*canvas, placed.Index, placed.X, placed.Y, ToQColor(placed.Color));
        return;
    }
    const std::string& text = FLayout.DisplayText(placed.Index);
    const TLyricFonts::TEntry& font =
        FFonts.For(FTimeline.Chain[static_cast<std::size_t>(placed.Index)].Font);
    // Offset and Length count bytes of the UTF-8 text, not characters: after a leading "é", which
    // takes two bytes, the next run starts at offset 2. Runs must not split a character.
    for (const TTextRun& run : placed.Runs)
        DrawLyricText(
            *canvas, run.X, placed.Y,
            QString::fromUtf8(text.data() + run.Offset, static_cast<qsizetype>(run.Length)),
            ToQColor(run.Color), font);
}

void TKaraokePainter::ClearOutsideMargins(TCanvas& canvas, const TPageGeometry& g, int firstLineY) {
    // The page was composed on the background, so only the rows the lines can have reached
    // need restoring.
    const int h = g.LineHeight;
    const int w = FCompose.width();
    // One line height above the higher of the first line and the margin is enough. With the top
    // margin at 100, a first line at 70 and a line height of 40, rows 30 to 99 are restored.
    const int above = std::max(0, std::min(firstLineY, g.Top) - h);
    RestoreFromBackground(*canvas, QRect(0, above, w, g.Top - above));
    // Bottom itself belongs to the page, so clearing starts one row below. With Bottom 400 and a
    // line height of 40, rows 401 to 520 are restored, or fewer if the page ends earlier.
    const int below = std::min(FCompose.height(), g.Bottom + 1 + 3 * h);
    RestoreFromBackground(*canvas, QRect(0, g.Bottom + 1, w, below - g.Bottom - 1));
}

void TKaraokePainter::DrawChordRow(
    const TPageGeometry& geometry, int bandHeight,
    const std::array<TPlacedText, TPageLayout::kChordEntries>& entries) {
    if (FCompose.isNull()) return;
    const QRect band(0, geometry.ChordTop, FCompose.width(), bandHeight);
    {
        // The canvas has its own block so that its painter is finished before Show reports the
        // row.
        TCanvas canvas(*this);
        RestoreFromBackground(*canvas, band);
        const TLyricFonts::TEntry& font = FFonts.For(FTimeline.Font);
        for (const TPlacedText& entry : entries)
            DrawLyricText(*canvas, entry.X, entry.Y, QString::fromStdString(entry.Text),
                          ToQColor(entry.Color), font);
    }
    Show(band);
}

void TKaraokePainter::ClearChordRow(const TPageGeometry& geometry, int bandHeight) {
    if (FCompose.isNull()) return;
    // The same band that DrawChordRow uses; the heights passed to both must agree or parts of old
    // chords remain.
    const QRect band(0, geometry.ChordTop, FCompose.width(), bandHeight);
    {
        TCanvas canvas(*this);
        RestoreFromBackground(*canvas, band);
    }
    Show(band);
}

// ---------------------------------------------------------------------------------------------
// Singing

void TKaraokePainter::DrawActiveSyllable(int index, const TPageGeometry& g, int wipePercent) {
    // Draws the syllable being sung. A negative wipePercent colours it as a whole; from 0 to 100
    // the active colour covers that share of its width from the left.
    if (FCompose.isNull()) return;
    const IChain& e = FTimeline.Chain[static_cast<std::size_t>(index)];
    const int tw = FLayout.TextWidth(index);
    const TLyricFonts::TEntry& font = FFonts.For(e.Font);
    const int th = font.Metrics.height();
    const QRect box(e.X, e.Y, tw, th);
    // Reports more than the text box: one pixel to the left, and the shadow's width to the right
    // and below.
    const QRect shown(e.X - 1, e.Y, tw + 1 + font.Shadow, th + font.Shadow);
    {
        TCanvas canvas(*this);
        QPainter& painter = *canvas;
        // Keeps a syllable that is partly scrolled out from painting over the margins. Bottom is
        // inside the page, hence the added 1.
        painter.setClipRect(QRect(0, g.Top, FCompose.width(), g.Bottom - g.Top + 1));
        // The order matters: restoring the box also removes what the previous syllable had drawn
        // in it, so that is put back before this syllable goes on top.
        RestoreFromBackground(painter, box);
        DrawPreviousInto(painter, index, box, QPoint(0, 0));
        if (wipePercent < 0) {
            DrawElement(painter, index, e.X, e.Y, ToQColor(e.ActiveColor));
        } else {
            // The text in its normal colour, then the left part of it in the active colour,
            // taken from a scratch image where the whole text was drawn active.
            DrawElement(painter, index, e.X, e.Y, ToQColor(e.Font.Color));
            const int wipeWidth = std::max(g.WindowWidth, tw);
            // The scratch image only grows and is at least as wide as the window, so it is seldom
            // allocated anew while a song runs.
            if (FWipe.width() < wipeWidth || FWipe.height() < th)
                FWipe = QImage(std::max(FWipe.width(), wipeWidth), std::max(FWipe.height(), th),
                               QImage::Format_RGB32);
            {
                QPainter wipe(&FWipe);
                // A new QImage has undefined contents and an old one holds the last syllable, so
                // the part in use is overwritten completely first.
                wipe.setCompositionMode(QPainter::CompositionMode_Source);
                wipe.fillRect(QRect(0, 0, tw, th), ToQColor(FOptions.BackColor));
                // The scratch image gets the same background as the page, so the copied strip
                // shows no seam between the letters.
                wipe.drawImage(QPoint(0, 0), FBackground, box);
                wipe.setCompositionMode(QPainter::CompositionMode_SourceOver);
                // The offset moves page coordinates to the scratch image, where the syllable's
                // corner is at 0,0.
                DrawPreviousInto(wipe, index, QRect(0, 0, tw, th), QPoint(-e.X, -e.Y));
                DrawElement(wipe, index, 0, 0, ToQColor(e.ActiveColor));
            }
            // Qt reads an empty source rectangle as "the whole image": a wipe that has not
            // reached a whole column yet draws nothing, rather than the scratch image's width.
            const int strip = wipePercent * tw / 100;
            // At 30 percent a syllable 50 pixels wide gets a strip of 15 columns.
            if (strip > 0) {
                // The strip replaces the normal-coloured text. Blending two smoothed texts would
                // leave the normal colour visible at the letters' edges.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QPoint(e.X, e.Y), FWipe, QRect(0, 0, strip, th));
            }
        }
    }
    Show(shown);
}

// The rectangle that a syllable's picture covers when its text is placed at x, y. DrawElement
// sizes the picture with it and DrawSungSyllable the area to restore, so both always agree.
QRect TKaraokePainter::SpriteRect(int index, int x, int y) {
    TElementCache& cache = CacheFor(index);
    const TLyricFonts::TEntry& font =
        FFonts.For(FTimeline.Chain[static_cast<std::size_t>(index)].Font);
    const QRect ink = font.Metrics.boundingRect(cache.Display);
    const int ascent = font.Metrics.ascent();
    // The ink rectangle is relative to the baseline. With an ascent of 20 and ink starting 23
    // above the baseline, oy is 3, the extra rows needed above the line's top.
    const int ox = std::max(0, -ink.left());
    const int oy = std::max(0, -(ascent + ink.top()));
    // The larger of advance and ink is taken, plus the shadow. QRect's right() is the last column
    // inside, so 1 is added to get a width.
    const int w = std::max(ox + cache.Width, ox + ink.right() + 1) + font.Shadow + 1;
    const int h =
        std::max(oy + font.Metrics.height(), oy + ascent + ink.bottom() + 1) + font.Shadow + 1;
    return QRect(x - ox, y - oy, w, h);
}

void TKaraokePainter::DrawPreviousInto(QPainter& painter, int index, const QRect& box,
                                       QPoint offset) {
    // The syllable before, sung already, may reach into this one's box with its last glyph
    // or its shadow: what the box's restore took away is drawn again.
    if (index <= 0) return;
    const IChain& e = FTimeline.Chain[static_cast<std::size_t>(index)];
    const IChain& before = FTimeline.Chain[static_cast<std::size_t>(index - 1)];
    // Only a syllable to the left on the same line can reach into the box. After a line break Y
    // differs and there is nothing to redraw.
    if (before.Text.empty() || before.Y != e.Y || before.X >= e.X) return;
    painter.save();
    // The clip is narrowed, not replaced, so the caller's margin clip still holds. The box is in
    // the painter's own coordinates, the offset applies to the text alone.
    painter.setClipRect(box, Qt::IntersectClip);
    DrawElement(painter, index - 1, before.X + offset.x(), before.Y + offset.y(),
                ToQColor(before.PostColor));
    painter.restore();
}

void TKaraokePainter::DrawSungSyllable(int index, const TPageGeometry& g) {
    // Changes a syllable from the active to the sung colour. Unlike DrawActiveSyllable it restores
    // the whole picture area, so the following syllable may need redrawing as well.
    if (FCompose.isNull()) return;
    const IChain& e = FTimeline.Chain[static_cast<std::size_t>(index)];
    const int tw = FLayout.TextWidth(index);
    const TLyricFonts::TEntry& font = FFonts.For(e.Font);
    const int th = font.Metrics.height();
    // Everything the syllable's picture covers is drawn again from the background, with the
    // neighbours that reach into it, so the page is the one a whole paint would give.
    const QRect area = QRect(e.X, e.Y, tw, th) | SpriteRect(index, e.X, e.Y);
    {
        TCanvas canvas(*this);
        QPainter& painter = *canvas;
        painter.setClipRect(QRect(0, g.Top, FCompose.width(), g.Bottom - g.Top + 1));
        RestoreFromBackground(painter, area);
        DrawPreviousInto(painter, index, area, QPoint(0, 0));
        DrawElement(painter, index, e.X, e.Y, ToQColor(e.PostColor));
        const int next = index + 1;
        if (next < FTimeline.Count()) {
            const IChain& n = FTimeline.Chain[static_cast<std::size_t>(next)];
            if (!n.Text.empty() && n.Y == e.Y && n.X > e.X) {
                painter.save();
                painter.setClipRect(area, Qt::IntersectClip);
                // The neighbour keeps the colour of its own state. With NextSyllable at 5,
                // syllable 5 is still to come and is drawn in its normal colour; with 7 it has
                // been sung and gets its PostColor.
                DrawElement(painter, next, n.X, n.Y,
                            ToQColor(next < FTimeline.NextSyllable ? n.PostColor : n.Font.Color));
                painter.restore();
            }
        }
    }
    Show(area.adjusted(-1, 0, font.Shadow, font.Shadow));
}

// ---------------------------------------------------------------------------------------------
// Synchro bar

bool TKaraokePainter::RestoreSynchroBar() {
    // Starts a new picture of the bar by copying the prepared background over the blocks of the
    // last one. False means that there is no image to draw on yet.
    if (FSynchroScreen.isNull() || FSynchroBack.size() != FSynchroScreen.size()) return false;
    std::memcpy(FSynchroScreen.bits(), FSynchroBack.constBits(),
                static_cast<std::size_t>(FSynchroBack.sizeInBytes()));
    return true;
}

void TKaraokePainter::DrawSynchroBlocks(const std::vector<TSynchroBlock>& blocks) {
    // RestoreSynchroBar has to succeed first, as the blocks are added to whatever the bar shows.
    // They cover the now mark where they meet it, and a later block covers an earlier one.
    QPainter painter(&FSynchroScreen);
    painter.setPen(Qt::black);
    const QColor toCome = ToQColor(FTimeline.Font.Color);
    const QColor sung = ToQColor(FTimeline.PostColor);
    const int barH = FSynchroScreen.height();
    for (const TSynchroBlock& block : blocks) {
        painter.setBrush(block.Sung ? sung : toCome);
        painter.drawRoundedRect(QRect(block.Left, 0, TSynchroBar::kBlockWidth, barH - 1), 45, 45);
    }
}

}  // namespace trovela
