/*
 * Runs the karaoke window: it turns song markers, a fast timer, resizes and the mouse into drawing
 * steps on off-screen images, which two plain widgets copy to the screen. A page is built in a
 * fixed order: geometry, background, compose image wiped back to that background, then text on
 * top. Syllable markers colour the active text and may scroll or turn the page, while the timer
 * advances the wipe, the scroll and the synchro bar. A long paint runs the timer step between
 * elements, so drawing code can be entered again; the flags FPainting, FScrolling, FTimerBusy and
 * FDrawingBackground keep the nested calls apart.
 */
#include "lyrics/ui/karaoke_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include "lyrics/kara_settings_map.h"
#include "lyrics/ui/background_painter.h"
#include "lyrics/ui/control_panel.h"
#include "lyrics/ui/delay_dialog.h"
#include "lyrics/ui/karaoke_encoding.h"
#include "lyrics/ui/karaoke_media.h"
#include "lyrics/ui/multimedia_window.h"
#include "lyrics/ui/picture_chooser.h"
#include "platform/text_encoding.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// Default text of the delay items before the language file is read.
constexpr const char* kDelayText = "&Delai paroles";

// A widget that shows one off-screen image and reports the mouse to its owner.
class TImageBox : public QWidget {
  public:
    // The image is borrowed and looked at afresh on each paint, so it must outlive the painting
    // but may be resized or remade in place. Opaque painting is allowed because paintEvent covers
    // the whole exposed rectangle. Mouse tracking delivers moves without a held button, which
    // hovering over guide lines and the panel zone depend on.
    TImageBox(QWidget* parent, const QImage* image) : QWidget(parent), FImage(image) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

    // Each handler may stay empty; the synchro bar's box sets none of them and so ignores the
    // mouse.
    std::function<void(QMouseEvent*)> OnMove, OnPress, OnRelease, OnDoubleClick;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        // There is no image before the first resize; black fills the area then, since Qt does not
        // erase an opaque widget.
        if (FImage->isNull())
            painter.fillRect(event->rect(), Qt::black);
        else
            painter.drawImage(event->rect(), *FImage, event->rect());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (OnMove) OnMove(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (OnPress) OnPress(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (OnRelease) OnRelease(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (OnDoubleClick) OnDoubleClick(event);
    }

  private:
    const QImage* FImage;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TKara::TKara(QWidget* parent)
    : QWidget(parent),
      FSongPicture(std::make_unique<TBackgroundPicture>()),
      FIdlePicture(std::make_unique<TBackgroundPicture>()),
      FMedia(std::make_unique<TKaraMedia>()) {
    setObjectName("Kara");
    BuildWidgets();
    connect(FMedia.get(), &TKaraMedia::FrameChanged, this, &TKara::OnMediaFrame);
    connect(FMedia.get(), &TKaraMedia::Stopped, this, &TKara::VideoStopped);
    connect(this, &TKara::MultimediaRequested, this, &TKara::ToggleMultimedia);
    // Each frame of an animated picture redraws its background.
    connect(FSongPicture.get(), &TBackgroundPicture::FrameChanged, this, [this] {
        // DrawBackground chooses the picture by FPlaying, so a frame of the picture that is not on
        // show is ignored.
        if (FPlaying) DrawSongBackground(false);
    });
    connect(FIdlePicture.get(), &TBackgroundPicture::FrameChanged, this, [this] {
        if (!FPlaying) DrawIdleBackground();
    });
    FTimer2.setSingleShot(true);
    connect(&FTimer2, &QTimer::timeout, this, &TKara::Timer2Timer);
    // The engine sits behind a shared pointer, so copies of FRandom go on drawing from one common
    // sequence instead of each repeating the same numbers.
    FRandom = [engine = std::make_shared<std::mt19937>(std::random_device{}())]() {
        return static_cast<unsigned>((*engine)());
    };
    // The compose image has the size of FPaint, so image coordinates serve as widget coordinates.
    // update() only queues the repaint; the pixels reach the screen once the event loop runs.
    FPainter.OnPageChanged = [this](const QRect& rect) { FPaint->update(rect); };
    FTimer1.setInterval(kTimerInterval);
    FTimer1.setTimerType(Qt::PreciseTimer);
    connect(&FTimer1, &QTimer::timeout, this, &TKara::Timer1Timer);
    FCursorTimer.setInterval(kCursorDelay);
    FCursorTimer.setSingleShot(true);
    connect(&FCursorTimer, &QTimer::timeout, this, [this] {
        // The pointer is hidden only over an active window; changeEvent gives it back when the
        // window loses activation.
        if (isActiveWindow()) FPaint->setCursor(Qt::BlankCursor);
    });
    // The song's texts stay as the file holds them and are drawn in the encoding decided
    // for the whole song (or chosen for it in the menu).
    FTimeline.KeepSongBytes = true;
    // Made after BuildWidgets because it takes the popup and one of the menu's actions. Methods
    // that can run before this point test FEncoding for null.
    FEncoding = std::make_unique<TKaraEncoding>(
        FTimeline, FPopup, MenuAction(TKaraCommand::OneClick), [this] { EncodingChanged(); },
        [this] { Redraw(TKaraRedraw::Page); });
    resize(543, 326);
    // Until this flag is set FormResize returns at once, so the resize above draws nothing. The
    // direct call below then does the first full layout.
    FConstructed = true;
    FormResize();
}

TKara::~TKara() {
    // The media's last reports must not reach a window half gone.
    FMedia->disconnect(this);
    // The multimedia window works on this window's media: it goes first.
    delete FMultimedia.data();
    FTimer1.stop();
    FTimer2.stop();
    FCursorTimer.stop();
}

void TKara::BuildWidgets() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFont(TLyricFonts::ToQFont(FTimeline.Font));

    // The box keeps the address of the painter's own image member. That address stays the same
    // when Resize makes a new image, so the box need not be told.
    auto* paint = new TImageBox(this, &FPainter.Page());
    paint->setObjectName("Paint");
    paint->OnMove = [this](QMouseEvent* e) {
        PaintMouseMove(e->position().toPoint(), e->buttons());
    };
    paint->OnPress = [this](QMouseEvent* e) {
        PaintMouseDown(e->position().toPoint(), e->button());
    };
    paint->OnDoubleClick = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton) PageDoubleClicked();
    };
    paint->OnRelease = [this](QMouseEvent* e) {
        PaintMouseUp(e->position().toPoint(), e->button());
    };
    paint->setContextMenuPolicy(Qt::CustomContextMenu);
    FPaint = paint;

    FSynchro = new QWidget(this);
    FSynchro->setObjectName("Synchro");
    FSPaint = new TImageBox(FSynchro, &FPainter.SynchroBar());
    FSPaint->setObjectName("SPaint");

    // The control panel: its clicks become the window's requests.
    FPanel = new TKaraControlPanel(this, FOptions.PanelColor, FOptions.Pin);
    ConnectPanel();
    BuildMenu();
    connect(FPaint, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Otherwise the pointer could vanish while the menu is open, because exec runs its own
        // event loop and timers go on firing in it.
        FCursorTimer.stop();
        FPopup->exec(FPaint->mapToGlobal(pos));
    });
}

QFrame* TKara::ControlPanel() const {
    return FPanel;
}

// ---------------------------------------------------------------------------------------------
// Lyric builder host

void TKara::SetCaption(const std::string& caption) {
    // The caption is kept in the song's own bytes, so EncodingChanged can decode it again when the
    // encoding changes.
    FCaption = caption;
    setWindowTitle(SongCaptionText(caption, FTimeline.Encoding));
}

void TKara::SetStatusLabel(const std::string& text) {
    FStatusText = text;
    FPanel->SetCaption(SongCaptionText(text, FTimeline.Encoding));
}

// Widths in the layout and pictures in the painter were made from text in the former encoding, so
// both are dropped. Nothing is drawn here; the page shows the change at its next paint.
void TKara::EncodingChanged() {
    FLayout.Clear();
    FPainter.Forget();
    setWindowTitle(SongCaptionText(FCaption, FTimeline.Encoding));
    FPanel->SetCaption(SongCaptionText(FStatusText, FTimeline.Encoding));
}

void TKara::ShowKaraoke() {
    show();
    raise();
    activateWindow();
    // In full screen the library is hidden, and the console too if ConsoleAutoClose agrees. Each
    // link is optional and is tested before its call.
    if (FFullScreen) {
        if (FLinks.HideLibrary) FLinks.HideLibrary();
        if (FLinks.ConsoleAutoClose && FLinks.ConsoleAutoClose() && FLinks.HideConsole)
            FLinks.HideConsole();
    }
}

void TKara::ProcessMessages() {
    // Timers, input and other events are handled inside this call, so the caller must expect the
    // window's state to have changed when it returns.
    QCoreApplication::processEvents();
}

void TKara::Pause(int milliseconds) {
    // Blocks the UI thread: no timer, paint or input is handled until the time is over.
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void TKara::NoLyricsFound() {
    hide();
    if (FLinks.ShowConsole) FLinks.ShowConsole();
}

void TKara::RefreshLyrics() {
    // The encoding is brought up to date before the page is painted, since the texts are drawn in
    // it.
    if (FEncoding) FEncoding->Update();
    ComposePage();
    Paint2Paint();
    FormShow();
}

void TKara::ResetLyricPosition() {
    FTimeline.ResetLyricPosition(FGeometry.Top);
    FLayout.Reset();
    FSynchroBar.Reset();
}

// Layout and pictures are addressed by element index. They must go together with the timeline, or
// the next song's elements would meet the old song's texts under the same numbers.
void TKara::ClearLyrics() {
    FTimeline.ClearLyrics();
    FLayout.Clear();
    FPainter.Forget();
    if (FEncoding) FEncoding->SongStarted();
}

void TKara::SeekLyrics(int index, std::int32_t time) {
    // The timeline's gap window applies only while a MIDI song plays; in other cases zero is
    // passed.
    const bool midiPlays = FSongKind == TSongKind::Midi && FPlaying;
    FTimeline.SeekLyrics(index, time, midiPlays ? FTimeline.GapWindow : 0);
    // The chord row shows the old position until the next chord marker: clear it.
    if (!FPainter.Page().isNull()) FPainter.ClearChordRow(FGeometry, FLayout.ChordRowHeight());
}

// Moves the lyrics to the element found for the clamped position and returns that position. When
// no element is found the page stays as it is, yet the caller still gets the clamped value.
std::int32_t TKara::JumpLyrics(std::int32_t tick, std::int32_t lastTick) {
    const std::int32_t target = ClampJumpTick(tick, lastTick);
    const int index = FTimeline.FindJumpElement(target);
    if (index >= 0) {
        SeekLyrics(index, target);
        RefreshLyrics();
    }
    return target;
}

void TKara::OnKaraSynchro(int markerType) {
    if (FTimeline.Empty()) return;
    if (markerType == kSyllableOnMarker)
        SyllableOn();
    else if (markerType == kSyllableOffMarker)
        SyllableOff();
}

void TKara::OnKaraChord(int index) {
    // The position is stored even while the chord row is switched off.
    FTimeline.ChordPosition = index;
    if (FOptions.ChordRow) ShowChordRow();
}

void TKara::SetPlaying(bool playing) {
    // The change is noted before FPlaying is overwritten, and FPlaying is set before any
    // background is drawn because DrawBackground reads it. A repeated call with the same value
    // restarts or stops the timers but leaves background and slideshow alone.
    const bool changed = playing != FPlaying;
    FPlaying = playing;
    if (playing) {
        FSinceTick.start();
        FTimer1.start();
        if (changed) {
            DrawSongBackground(true);
            StartSlideshow();
        }
    } else {
        FTimer1.stop();
        FTimer2.stop();
        if (changed) DrawIdleBackground();
    }
}

void TKara::SetMidiDelay(std::int32_t delay) {
    // Only the difference is applied to the markers, so the old value is read first: going from
    // 100 to 250 moves them by 150. The ShiftSynchro link takes precedence over shifting FMidiSong
    // directly.
    const std::int32_t old = FTimeline.MidiDelay;
    FTimeline.MidiDelay = delay;
    // Markers already in the song move with the delay, so playback in progress follows.
    if (delay == old || FSongKind != TSongKind::Midi) return;
    if (FLinks.ShiftSynchro)
        FLinks.ShiftSynchro(delay - old);
    else if (FMidiSong != nullptr)
        ShiftSynchro(*FMidiSong, delay - old);
}

void TKara::ApplyOptions() {
    FPanel->SetPinned(FOptions.Pin);
    FPanel->SetColor(FOptions.PanelColor);
    for (std::size_t i = 0; i < FActions.size(); ++i) {
        // FActions and KaraMenuItems() run in parallel, so an action's index is also its item's
        // index. ToggleValue gives null for items without an on/off value, and these are skipped.
        const TKaraMenuItem& item = KaraMenuItems()[i];
        if (bool* value = ToggleValue(item.Command, FOptions, FTimeline))
            FActions[i]->setChecked(*value);
    }
    setFont(TLyricFonts::ToQFont(FTimeline.Font));
    FormResize();
}

QString TKara::DisplayText(int index) {
    return QString::fromStdString(FLayout.DisplayText(index));
}

int TKara::TextWidth(int index) {
    return FLayout.TextWidth(index);
}

// ---------------------------------------------------------------------------------------------
// Geometry and panels

void TKara::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TKara::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Paint2Paint does nothing while the window is hidden, so the text has to be painted once it
    // is shown.
    FormResize();
    FormShow();
}

void TKara::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FPaint->unsetCursor();
}

void TKara::FormResize() {
    // A resize during a drawing step waits: the images are in use.
    if (!FConstructed || FPainter.Drawing()) return;
    const int w = width();
    const int h = height();
    // A hidden bar counts as zero high, which gives the page the full height in both arrangements
    // below.
    const int barH = FOptions.SynchroVisible ? kSynchroHeight : 0;
    if (FOptions.SynchroAtBottom) {
        FPaint->setGeometry(0, 0, w, h - barH);
        FSynchro->setGeometry(0, h - barH, w, barH);
    } else {
        FSynchro->setGeometry(0, 0, w, barH);
        FPaint->setGeometry(0, barH, w, h - barH);
    }
    FSynchro->setVisible(FOptions.SynchroVisible);
    FSPaint->setGeometry(0, 0, w, barH);

    // The old top margin must be read before FGeometry is replaced, because FollowTopMargin works
    // from the difference.
    const int oldTop = FGeometry.Top;
    FGeometry = ComputePageGeometry(FOptions, FPaint->width(), FPaint->height(), w,
                                    FFonts.TextHeight(FTimeline.Font), kPanelHeight);
    // The images get their new size before anything is drawn on them. The background follows,
    // since ComposePage copies from it, and the text comes last.
    FPainter.Resize(FPaint->size(), FSPaint->size());
    FScroll.FollowTopMargin(oldTop);
    // A window covering the monitor's height is full screen: its place is not remembered.
    const QScreen* monitor = screen();
    if (monitor == nullptr || h != monitor->geometry().height()) FPlace = geometry();
    PlaceControlPanel();
    DrawBackground();
    FPainter.DrawSynchroBackground();
    SPaintPaint();
    ComposePage();
    Paint2Paint();
}

void TKara::FormShow() {
    if (focusWidget() != nullptr) focusWidget()->clearFocus();
    // This sets the interval only; the slideshow timer is not started here.
    if (FOptions.BackDelay > 0) FTimer2.setInterval(FOptions.BackDelay);
    if (FOptions.Pin) ShowControlPanel(true);
}

void TKara::ShowControlPanel(bool visible) {
    FPanel->setVisible(visible);
    PlaceControlPanel();
}

void TKara::PlaceControlPanel() {
    if (!FPanel->isVisible()) return;
    // At the bottom the panel stays clear of a synchro bar below it. At the top, FPaint's own y
    // already includes a bar above the page.
    const int barBelow = FOptions.SynchroVisible && FOptions.SynchroAtBottom ? kSynchroHeight : 0;
    const int y = FOptions.ControlTop ? FPaint->y() + 1 : height() - kPanelHeight - barBelow;
    // The panel starts 6 pixels in and is 9 narrower than the window, leaving 3 at the right: in a
    // window 543 wide it covers 6 to 539. It is raised because the page is a sibling widget that
    // could cover it.
    FPanel->setGeometry(6, y, width() - 9, kPanelHeight);
    FPanel->raise();
}

void TKara::DrawBackground() {
    // Scroll steps wait while the background is drawn.
    FDrawingBackground = true;
    // The free drawing functions called below carry the trovela:: prefix because members of the
    // same name would hide them. Media is drawn after the picture, so it lies on top.
    const TBackPage page = BackPage();
    if (FPlaying) {
        FPainter.DrawBackground([&](QImage& buffer) {
            trovela::DrawSongBackground(buffer, FOptions, FSongPicture->Frame(), page);
            DrawMediaOver(buffer);
        });
    } else {
        FPainter.DrawBackground([&](QImage& buffer) {
            trovela::DrawIdleBackground(buffer, FOptions, FIdlePicture->Frame(), page);
            DrawMediaOver(buffer);
        });
    }
    // ScrollMovedPage relies on this result, so it has to be renewed with every new background.
    UpdateBandUniform();
    FDrawingBackground = false;
}

// ---------------------------------------------------------------------------------------------
// The page

void TKara::ComposePage() {
    // Wipes all text from the compose image; callers follow it with Paint2Paint to put the text
    // back.
    FPainter.ComposePage(FGeometry, FDrag.Hovered());
}

void TKara::Paint2Paint() {
    if (!isVisible() || FPainting || FPainter.Page().isNull()) return;
    // Timer steps and page turns reached from inside the loop see this flag and do not start a
    // second paint or scroll. The inner braces end the canvas before the page is shown.
    FPainting = true;
    {
        // One painter for the whole page; the steps run inside it share it.
        TKaraokePainter::TCanvas canvas(FPainter);
        if (FTitlePage) {
            FPainter.DrawTitlePage(canvas,
                                   FLayout.LayOutTitlePage(FGeometry, FPainter.Page().width()));
        } else {
            if (FLayout.BeginPage(FGeometry, FOptions.SmoothScroll)) {
                for (int i = FTimeline.PageStart; i < FTimeline.Count(); ++i) {
                    const TPlacedElement placed = FLayout.LayOutElement(i);
                    FPainter.DrawPlacedElement(canvas, placed);
                    // The element was just drawn in its plain colour, so the active colour is put
                    // back at once. Without the smooth wipe no timer step would restore it.
                    if (placed.Placed && i == FTimeline.ActiveSyllable) DrawActiveSyllable();
                    if (FLayout.PageFull()) break;
                    ProcessPendingTimer();
                }
                FPainter.ReleasePicturesBefore(FTimeline.PageStart);
            }
            FPainter.ClearOutsideMargins(canvas, FGeometry, FLayout.FirstLineY());
            if (FOptions.ChordRow) ShowChordRow();
        }
    }
    FPainter.ShowPage();
    FPainting = false;
}

void TKara::ShowChordRow() {
    if (FTimeline.Chords.empty() || FPainter.Page().isNull()) return;
    FPainter.DrawChordRow(FGeometry, FLayout.ChordRowHeight(), FLayout.LayOutChordRow(FGeometry));
}

// With the 7 ms interval, 5 ms since the last tick does nothing and 8 ms runs a step, which
// restarts the count. Called from within a timer step it has no effect, as FTimerBusy is set.
void TKara::ProcessPendingTimer() {
    // A long paint lets the 7 ms timer run between elements, as a message loop would.
    if (FTimer1.isActive() && FSinceTick.isValid() && FSinceTick.elapsed() >= kTimerInterval)
        Timer1Timer();
}

std::int32_t TKara::SongNow() const {
    if (!FSongClock) return 0;
    const std::int32_t now = FSongClock();
    // The MIDI delay is taken off for all but MP3 songs: a clock at 1000 with a delay of 120 gives
    // 880.
    return FSongKind == TSongKind::Mp3 ? now : now - FTimeline.MidiDelay;
}

// ---------------------------------------------------------------------------------------------
// Singing

void TKara::SyllableOn() {
    // A syllable still active is finished first, so two "on" markers without an "off" between them
    // work. That may scroll or turn the page before the next syllable is activated.
    if (FTimeline.ActiveSyllable != -1) SyllableOff();
    if (FScroll.ActivateNext() >= 0) DrawActiveSyllable();
}

void TKara::DrawActiveSyllable() {
    const int active = FTimeline.ActiveSyllable;
    if (active < 0) return;
    // An index past the end of the timeline is reset to none; this check must come before Chain is
    // indexed.
    if (active >= FTimeline.Count()) {
        FTimeline.ActiveSyllable = -1;
        return;
    }
    if (FPainter.Page().isNull() || !isVisible()) return;
    const int percent =
        FOptions.Smooth ? WipePercent(FTimeline.Chain[static_cast<std::size_t>(active)], SongNow())
                        : -1;
    FPainter.DrawActiveSyllable(active, FGeometry, percent);
}

void TKara::SyllableOff() {
    const int active = FTimeline.ActiveSyllable;
    if (active < 0) return;
    // The sung colour is drawn while the syllable still has its place on the page, before
    // FinishActive can move things. A hidden window skips only this drawing; the position still
    // advances.
    if (active < FTimeline.Count() && isVisible()) FPainter.DrawSungSyllable(active, FGeometry);
    switch (FScroll.FinishActive(FOptions.SmoothScroll)) {
        case TPageMove::Scroll:
            ScrollStep();
            break;
        case TPageMove::Turn:
            ComposePage();
            ProcessPendingTimer();
            Paint2Paint();
            break;
        case TPageMove::None:
            break;
    }
}

void TKara::ScrollStep() {
    // A refused step loses nothing: target and offset are untouched, and with smooth scrolling the
    // next tick tries again.
    if (FDrawingBackground || FScrolling || FPainting || FTimeline.Empty()) return;
    if (FTimeline.ScrollTarget == 0) return;
    FScrolling = true;
    // Once the offset has changed, the cheap way of moving the drawn band is tried first; when it
    // declines, the whole page is painted at the new offset.
    if (FScroll.Step() && !ScrollMovedPage(FTimeline.ScrollOffset)) {
        ComposePage();
        Paint2Paint();
    }
    FScrolling = false;
}

bool TKara::ScrollMovedPage(int offset) {
    // The page slides up by -offset pixels. Over a background that is alike in every row of
    // the text band, the drawn band moves up and only the rows it uncovers at the bottom are
    // drawn again; anything else (guide lines, a picture under the text, a chord row inside
    // the band) takes the whole page.
    const int shift = -offset;
    const TPageGeometry& g = FGeometry;
    if (!FBandUniform || FTitlePage || !FOptions.SmoothScroll || FOptions.ShowMargins ||
        FOptions.ShowTriggers || !isVisible() || FPainter.Page().isNull() || FPainting)
        return false;
    // A negative shift would mean moving down, and one as high as the band would leave no row to
    // keep.
    if (shift < 0 || shift >= g.Bottom - g.Top) return false;
    if (FOptions.ChordRow && !FTimeline.Chords.empty() &&
        g.ChordTop + FLayout.ChordRowHeight() > g.Top)
        return false;
    if (!FLayout.BeginPage(g, true)) return false;
    // Set only after the last refusal, so every return of false leaves both the flag and the image
    // untouched for the whole-page paint.
    FPainting = true;
    FPainter.MoveBandUp(g.Top, g.Bottom, shift);
    // Lines that were below the bottom margin (not drawn) may now start just above it.
    const QRect band(0, g.Bottom - shift - 1, FPainter.Page().width(), shift + 2);
    // Both margin rows belong to the band, hence the + 1. With Top 40, Bottom 240 and shift 3,
    // visible covers rows 40 to 240 and band rows 236 to 240, so five rows are drawn again.
    const QRect visible(0, g.Top, FPainter.Page().width(), g.Bottom - g.Top + 1);
    const QRect redraw = band & visible;
    const int h = g.LineHeight;
    {
        TKaraokePainter::TCanvas canvas(FPainter);
        FPainter.RestoreBand(canvas, redraw);
        for (int i = FTimeline.PageStart; i < FTimeline.Count(); ++i) {
            const TPlacedElement placed = FLayout.LayOutElement(i);
            // Glyphs and shadows may reach a little outside their line.
            if (placed.Y + 2 * h >= redraw.top() && placed.Y - h <= redraw.bottom()) {
                FPainter.DrawPlacedElement(canvas, placed);
                // In the order of the page, as a whole paint draws it.
                if (placed.Placed && i == FTimeline.ActiveSyllable) DrawActiveSyllable();
            }
            if (FLayout.PageFull()) break;
        }
        FPainter.ReleasePicturesBefore(FTimeline.PageStart);
    }
    FPainting = false;
    FPainter.ShowRect(visible);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Synchro bar and timer

void TKara::SPaintPaint() {
    if (!FPainter.RestoreSynchroBar()) return;
    // When nothing plays, the restored background alone is shown, which also removes blocks left
    // from before.
    if (FPlaying && FSongKind != TSongKind::None && FSongClock && !FTimeline.Empty())
        FPainter.DrawSynchroBlocks(
            FSynchroBar.Place(FTimeline, FSongKind, FSongClock(), FPainter.SynchroBar().width()));
    FSPaint->update();
}

void TKara::Timer1Timer() {
    // A paint started by this step can call it again through ProcessPendingTimer; the nested call
    // ends here.
    if (FTimerBusy) return;
    FTimerBusy = true;
    FSinceTick.start();
    ++FTickCount;
    // The bar is drawn on every second tick, about every 14 ms, and the console fields below on
    // every fifth, about 35 ms.
    if (FOptions.SynchroVisible && (FTickCount & 1) != 0) SPaintPaint();
    if (FOptions.Smooth) DrawActiveSyllable();
    if (FOptions.SmoothScroll) ScrollStep();
    if (FTickCount % 5 == 0 && FSongKind == TSongKind::Midi && FLinks.RefreshConsoleFields)
        FLinks.RefreshConsoleFields();
    FTimerBusy = false;
}

// ---------------------------------------------------------------------------------------------
// Full screen, delays, mouse

void TKara::FulS1Click() {
    if (!FFullScreen) {
        // The place is saved before showFullScreen changes the geometry, and the flag is set
        // before ShowKaraoke, which reads it to hide the other windows.
        FNormalPlace = geometry();
        FFullScreen = true;
        showFullScreen();
        ShowKaraoke();
        FCursorTimer.start();
    } else {
        FFullScreen = false;
        if (FLinks.ShowLibrary) FLinks.ShowLibrary();
        showNormal();
        setGeometry(FNormalPlace);
        FCursorTimer.stop();
        FPaint->unsetCursor();
    }
    FormResize();
}

void TKara::Delay1Click() {
    const QString title = StripAccelerator(QString(kDelayText)) + " Midi";
    // The dialog is given SetMidiDelay rather than the bare field, so that a new value also shifts
    // the markers of the current song.
    TTDelay dialog(
        title, FTimeline.MidiDelay, [this](int v) { SetMidiDelay(v); }, this);
    dialog.exec();
}

void TKara::Delaymp3Click() {
    const QString title = StripAccelerator(QString(kDelayText)) + " Mp3";
    TTDelay dialog(
        title, FOptions.Mp3Delay, [this](int v) { SetMp3Delay(v); }, this);
    dialog.setWindowTitle(title);
    dialog.exec();
}

void TKara::PaintMouseMove(QPoint pos, Qt::MouseButtons buttons) {
    if (FFullScreen) {
        FPaint->unsetCursor();
        // Starting a running timer begins its delay anew, so the pointer disappears only after the
        // mouse has rested.
        FCursorTimer.start();
    } else {
        FCursorTimer.stop();
    }
    if (!FOptions.Pin) {
        // With an unpinned panel at the bottom, a page 300 high and a panel 30 high, the panel
        // shows while y is above 270 and hides elsewhere.
        const bool inZone = FOptions.ControlTop ? pos.y() < FPanel->PinHeight() + kPanelHeight
                                                : pos.y() > FPaint->height() - kPanelHeight;
        if (inZone != FPanel->isVisible()) ShowControlPanel(inZone);
    }
    // The panel may change during a paint, but a guide line drag may not: it alters the geometry
    // the running paint is using.
    if (FPainting) return;
    const bool held = (buttons & Qt::LeftButton) != 0;
    if (FDrag.Move(pos.x(), pos.y(), held, FGeometry, FOptions, FTimeline.Font.Size)) {
        ComposePage();
        Paint2Paint();
    }
}

void TKara::PaintMouseDown(QPoint /*pos*/, Qt::MouseButton button) {
    // The press is reported for any button, with a flag saying whether it was the left one.
    FDrag.Press(button == Qt::LeftButton);
    // A click that does not take a guide line is a click on the page.
    if (button == Qt::LeftButton && FDrag.Hovered() == TGuideLine::None) PageClicked();
}

void TKara::PaintMouseUp(QPoint /*pos*/, Qt::MouseButton button) {
    // During the drag only the page was redrawn. When it ends, the background is drawn for the
    // final geometry, which also renews the check that ScrollMovedPage needs.
    if (!FDrag.Release(button == Qt::LeftButton)) return;
    DrawBackground();
    ComposePage();
    Paint2Paint();
}

}  // namespace trovela
