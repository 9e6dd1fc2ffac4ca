#include "lyrics/ui/karaoke_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <cstring>

#include "lyrics/ui/delay_dialog.h"
#include "platform/text_encoding.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// Default text of the delay items before the language file is read.
constexpr const char* kDelayText = "&Delai paroles";

QColor ToQColor(TLyricColor rgb) {
    return QColor::fromRgb(0xFF000000u | rgb);
}

bool SameFace(const TLyricFont& a, const TLyricFont& b) {
    return a.Height == b.Height && a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.StrikeOut == b.StrikeOut && a.Name == b.Name;
}

// Fills `rect` with the two-colour gradient of the background: one row (vertical) or one
// column (horizontal) per step from `start` to `end`.
void DrawGradient(QPainter& painter, TLyricColor start, bool vertical, TLyricColor end,
                  const QRect& rect) {
    const int n = vertical ? rect.height() - 1 : rect.width() - 1;
    if (n <= 0) return;
    auto channel = [n](TLyricColor c1, TLyricColor c2, int shift, int i) {
        const int a = static_cast<int>((c1 >> shift) & 0xFF);
        const int b = static_cast<int>((c2 >> shift) & 0xFF);
        return (a * (n - i) + b * i) / n;
    };
    for (int i = 0; i < n; ++i) {
        const QColor c(channel(start, end, 16, i), channel(start, end, 8, i),
                       channel(start, end, 0, i));
        if (vertical)
            painter.fillRect(rect.left(), rect.top() + i, rect.width(), 1, c);
        else
            painter.fillRect(rect.left() + i, rect.top(), 1, rect.height(), c);
    }
}

// A widget that shows one off-screen image and reports the mouse to its owner.
class TImageBox : public QWidget {
  public:
    TImageBox(QWidget* parent, const QImage* image) : QWidget(parent), FImage(image) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

    std::function<void(QMouseEvent*)> OnMove, OnPress, OnRelease;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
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

  private:
    const QImage* FImage;
};

}  // namespace

struct TKara::TFontEntry {
    TLyricFont Key;
    QFont Font;
    QFontMetrics Metrics;
    int Shadow;  // shadow offset: the size in points / 10

    explicit TFontEntry(const TLyricFont& key)
        : Key(key), Font(TKara::ToQFont(key)), Metrics(Font), Shadow(key.Size / 10) {}
};

struct TKara::TElementCache {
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
        QImage Image;
        QRgb Color = 0;
        bool Shadow = false;
        bool Box = false;
        QRgb BoxColor = 0;
        QPoint Origin;  // where the text's top-left corner lies in the picture
    };
    TSprite Sprites[2];
    int Newest = 0;
};

// The painter on the compose image. Drawing steps nest (a long paint runs timer work between
// elements), and an image takes one painter at a time, so nested steps share the outer one
// and restore its state when they end.
class TKara::TCanvas {
  public:
    explicit TCanvas(TKara& kara) : FKara(kara) {
        if (kara.FComposePainter == nullptr) {
            FOwn = std::make_unique<QPainter>(&kara.FCompose);
            kara.FComposePainter = FOwn.get();
        }
        FPainter = kara.FComposePainter;
        FPainter->save();
    }
    ~TCanvas() {
        FPainter->restore();
        if (FOwn) {
            FOwn->end();
            FKara.FComposePainter = nullptr;
        }
    }
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    QPainter& operator*() const { return *FPainter; }

  private:
    TKara& FKara;
    std::unique_ptr<QPainter> FOwn;
    QPainter* FPainter;
};

// ---------------------------------------------------------------------------------------------
// Construction

TKara::TKara(QWidget* parent) : QWidget(parent) {
    setObjectName("Kara");
    BuildWidgets();
    FTimer1.setInterval(kTimerInterval);
    FTimer1.setTimerType(Qt::PreciseTimer);
    connect(&FTimer1, &QTimer::timeout, this, &TKara::Timer1Timer);
    FCursorTimer.setInterval(kCursorDelay);
    FCursorTimer.setSingleShot(true);
    connect(&FCursorTimer, &QTimer::timeout, this, [this] {
        if (isActiveWindow()) FPaint->setCursor(Qt::BlankCursor);
    });
    resize(543, 326);
    FConstructed = true;
    FormResize();
}

TKara::~TKara() {
    FTimer1.stop();
    FCursorTimer.stop();
}

QFont TKara::ToQFont(const TLyricFont& font) {
    QFont f(QString::fromStdString(font.Name));
    if (font.Height != 0)
        f.setPixelSize(std::abs(font.Height));
    else
        f.setPointSize(font.Size > 0 ? font.Size : 12);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.StrikeOut);
    return f;
}

void TKara::BuildWidgets() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFont(ToQFont(FTimeline.Font));

    auto* paint = new TImageBox(this, &FCompose);
    paint->setObjectName("Paint");
    paint->OnMove = [this](QMouseEvent* e) {
        PaintMouseMove(e->position().toPoint(), e->buttons());
    };
    paint->OnPress = [this](QMouseEvent* e) {
        PaintMouseDown(e->position().toPoint(), e->button());
    };
    paint->OnRelease = [this](QMouseEvent* e) {
        PaintMouseUp(e->position().toPoint(), e->button());
    };
    paint->setContextMenuPolicy(Qt::CustomContextMenu);
    FPaint = paint;

    FSynchro = new QWidget(this);
    FSynchro->setObjectName("Synchro");
    FSPaint = new TImageBox(FSynchro, &FSynchroScreen);
    FSPaint->setObjectName("SPaint");

    // The control panel: its buttons are wired by the console and the library window.
    FPanel = new QFrame(this);
    FPanel->setObjectName("Panel1");
    FPanel->setAutoFillBackground(true);
    QPalette panelPal = FPanel->palette();
    panelPal.setColor(QPalette::Window, ToQColor(FOptions.PanelColor));
    panelPal.setColor(QPalette::WindowText, Qt::white);
    FPanel->setPalette(panelPal);
    auto* row = new QHBoxLayout(FPanel);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    auto button = [this, row](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(FPanel);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        row->addWidget(b);
        return b;
    };
    button("PlayJuke", "Juke", "Juke-Box");
    button("JukePreviews", "|<", "Chanson précédente");
    button("Play", ">", "Lecture");
    button("Pause", "||", "Pause");
    button("Stop", "[]", "Arret");
    button("JukeNext", ">|", "Chanson suivante");
    button("Directories", "Dir", "Directories");
    button("Midi", "Midi", "Midi");
    button("Piano", "Piano", "Piano");
    FPinButton = button("Top", "Top", "Top");
    FPinButton->setCheckable(true);
    FPinButton->setChecked(FOptions.Pin);
    connect(FPinButton, &QToolButton::toggled, this, [this](bool on) {
        FOptions.Pin = on;
        if (on) ShowControlPanel(true);
    });
    button("UpDownCount", "+/-", "up/down Count");
    auto* track = new QSlider(Qt::Horizontal, FPanel);
    track->setObjectName("TrackBar1");
    track->setRange(0, 200);
    row->addWidget(track, 1);
    auto label = [this, row](const char* name, const QString& text) {
        auto* l = new QLabel(text, FPanel);
        l->setObjectName(name);
        row->addWidget(l);
        return l;
    };
    label("TimeDisplay1", "00:00:00.00");
    label("TimeDisplay2", "00:00:00.00");
    button("VolumeDown", "-", "Volume");
    button("VolumeUp", "+", "Volume");
    FLPanel = label("LPanel", "");
    FPanel->setFixedHeight(kPanelHeight);
    FPanel->hide();

    // The page's menu: the items of the display; the settings menu joins them later.
    FPopup = new QMenu(this);
    FPopup->setObjectName("PopupMenu1");
    auto* full = FPopup->addAction("Full");
    full->setObjectName("FulS1");
    full->setShortcut(QKeySequence(Qt::Key_F10));
    connect(full, &QAction::triggered, this, &TKara::FulS1Click);
    addAction(full);
    auto* delayMidi = FPopup->addAction(QString(kDelayText) + " Midi");
    delayMidi->setObjectName("Delay1");
    connect(delayMidi, &QAction::triggered, this, &TKara::Delay1Click);
    auto* delayMp3 = FPopup->addAction(StripAccelerator(QString(kDelayText)) + " Mp3");
    delayMp3->setObjectName("Delaymp3");
    connect(delayMp3, &QAction::triggered, this, &TKara::Delaymp3Click);
    connect(FPaint, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        FCursorTimer.stop();
        FPopup->exec(FPaint->mapToGlobal(pos));
    });
}

// ---------------------------------------------------------------------------------------------
// Lyric builder host

void TKara::SetCaption(const std::string& caption) {
    FCaption = caption;
    setWindowTitle(QString::fromStdString(SongTextToUtf8(caption)));
}

void TKara::SetStatusLabel(const std::string& text) {
    FLPanel->setText(QString::fromStdString(SongTextToUtf8(text)));
}

void TKara::ShowKaraoke() {
    show();
    raise();
    activateWindow();
    if (FFullScreen) {
        if (FLinks.HideLibrary) FLinks.HideLibrary();
        if (FLinks.ConsoleAutoClose && FLinks.ConsoleAutoClose() && FLinks.HideConsole)
            FLinks.HideConsole();
    }
}

void TKara::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TKara::Pause(int milliseconds) {
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void TKara::NoLyricsFound() {
    hide();
    if (FLinks.ShowConsole) FLinks.ShowConsole();
}

void TKara::RefreshLyrics() {
    ComposePage();
    Paint2Paint();
    FormShow();
}

void TKara::ResetLyricPosition() {
    FTimeline.ResetLyricPosition(FTop);
    FLineState = TLineState::Empty;
    FSynchroScale = 4;
    FSecondVoice = false;
}

void TKara::ClearLyrics() {
    FTimeline.ClearLyrics();
    FCache.clear();
    FSpriteLow = 0;
}

void TKara::SeekLyrics(int index, std::int32_t time) {
    const bool midiPlays = FSongKind == TSongKind::Midi && FPlaying;
    FTimeline.SeekLyrics(index, time, midiPlays ? FTimeline.GapWindow : 0);
    if (FCompose.isNull()) return;
    // The chord row shows the old position until the next chord marker: clear it.
    const QRect band(0, FChordTop, FCompose.width(), FontFor(FTimeline.Font).Metrics.height());
    {
        TCanvas canvas(*this);
        RestoreFromBackground(*canvas, band);
    }
    CopyToScreen(band);
}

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
    FTimeline.ChordPosition = index;
    if (FOptions.ChordRow) ShowChordRow();
}

void TKara::SetPlaying(bool playing) {
    FPlaying = playing;
    if (playing) {
        FSinceTick.start();
        FTimer1.start();
    } else {
        FTimer1.stop();
    }
}

void TKara::SetMidiDelay(std::int32_t delay) {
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
    FPinButton->setChecked(FOptions.Pin);
    QPalette panelPal = FPanel->palette();
    panelPal.setColor(QPalette::Window, ToQColor(FOptions.PanelColor));
    FPanel->setPalette(panelPal);
    setFont(ToQFont(FTimeline.Font));
    FormResize();
}

// ---------------------------------------------------------------------------------------------
// Geometry and buffers

void TKara::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TKara::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormResize();
    FormShow();
}

void TKara::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FPaint->unsetCursor();
}

void TKara::RecomputeGeometry() {
    const int paintH = FPaint->height();
    const int w = width();
    FTop = paintH * FOptions.MargeTop / 100;
    FBottom = paintH * FOptions.MargeBottom / 100;
    FLeft = w * FOptions.MargeLeft / 100;
    FRight = w * FOptions.MargeRight / 100;
    FTriggerTop = FTop + FOptions.TriggerTop * (FBottom - FTop) / 100;
    FTriggerBottom = FTop + FOptions.TriggerBottom * (FBottom - FTop) / 100;
    FLineHeight = std::max(1, FontFor(FTimeline.Font).Metrics.height());
    FChordTop = FOptions.ControlTop ? kPanelHeight + 1 : 1;
}

void TKara::ResizeBuffers() {
    const QSize paintSize = FPaint->size();
    if (FCompose.size() != paintSize && paintSize.width() > 0 && paintSize.height() > 0) {
        FBackground = QImage(paintSize, QImage::Format_RGB32);
        FCompose = QImage(paintSize, QImage::Format_RGB32);
        FBackground.fill(ToQColor(FOptions.BackColor));
        FCompose.fill(ToQColor(FOptions.BackColor));
    }
    const QSize barSize = FSPaint->size();
    if (FSynchroBack.size() != barSize && barSize.width() > 0 && barSize.height() > 0) {
        FSynchroBack = QImage(barSize, QImage::Format_RGB32);
        FSynchroScreen = QImage(barSize, QImage::Format_RGB32);
        FSynchroBack.fill(ToQColor(FOptions.BackColor));
        FSynchroScreen.fill(ToQColor(FOptions.BackColor));
    }
}

void TKara::FormResize() {
    if (!FConstructed || FComposePainter != nullptr) return;
    const int w = width();
    const int h = height();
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

    const int oldTop = FTop;
    RecomputeGeometry();
    ResizeBuffers();
    // The page keeps its place relative to the top margin.
    if (!FTimeline.Empty() && FTimeline.PageStart >= 0 && FTimeline.PageStart < FTimeline.Count()) {
        IChain& first = FTimeline.Chain[static_cast<std::size_t>(FTimeline.PageStart)];
        first.Y = FTop + (first.Y - oldTop);
    }
    // A window covering the monitor's height is full screen: its place is not remembered.
    const QScreen* monitor = screen();
    if (monitor == nullptr || h != monitor->geometry().height()) FPlace = geometry();
    PlaceControlPanel();
    DrawBackground();
    DrawSynchroBackground();
    SPaintPaint();
    ComposePage();
    Paint2Paint();
}

void TKara::FormShow() {
    if (FOptions.Pin) ShowControlPanel(true);
}

void TKara::ShowControlPanel(bool visible) {
    FPanel->setVisible(visible);
    PlaceControlPanel();
}

void TKara::PlaceControlPanel() {
    if (!FPanel->isVisible()) return;
    const int barBelow = FOptions.SynchroVisible && FOptions.SynchroAtBottom ? kSynchroHeight : 0;
    const int y = FOptions.ControlTop ? FPaint->y() + 1 : height() - kPanelHeight - barBelow;
    FPanel->setGeometry(6, y, width() - 9, kPanelHeight);
    FPanel->raise();
}

// ---------------------------------------------------------------------------------------------
// Fonts, texts and the low-level drawing helpers

const TKara::TFontEntry& TKara::FontFor(const TLyricFont& font) {
    for (const auto& entry : FFonts)
        if (SameFace(entry->Key, font)) return *entry;
    // A handful of faces at most live at once; forget them all when a song brings many.
    if (FFonts.size() >= 16) FFonts.clear();
    FFonts.push_back(std::make_unique<TFontEntry>(font));
    return *FFonts.back();
}

QString TKara::ToDisplay(const std::string& bytes) const {
    if (FTimeline.WindowsCharset || IsMultiByteUtf8(bytes))
        return QString::fromStdString(SongTextToUtf8(bytes));
    std::string ansi = bytes;
    OemToAnsi(ansi);
    return QString::fromStdString(SongTextToUtf8(ansi));
}

TKara::TElementCache& TKara::CacheFor(int index) {
    if (FCache.size() != FTimeline.Chain.size()) FCache.resize(FTimeline.Chain.size());
    TElementCache& c = FCache[static_cast<std::size_t>(index)];
    const IChain& e = FTimeline.Chain[static_cast<std::size_t>(index)];
    if (!c.Valid || c.Charset != FTimeline.WindowsCharset || c.Source != e.Text ||
        !SameFace(c.Font, e.Font)) {
        c.Valid = true;
        c.Charset = FTimeline.WindowsCharset;
        c.Source = e.Text;
        c.Font = e.Font;
        c.Display = ToDisplay(e.Text);
        const TFontEntry& font = FontFor(e.Font);
        c.Width = font.Metrics.horizontalAdvance(c.Display);
        c.Prepared.setText(c.Display);
        c.Prepared.setTextFormat(Qt::PlainText);
        c.Prepared.setPerformanceHint(QStaticText::AggressiveCaching);
        c.Prepared.prepare(QTransform(), font.Font);
        for (auto& sprite : c.Sprites) sprite.Image = QImage();
    }
    return c;
}

QString TKara::DisplayText(int index) {
    return CacheFor(index).Display;
}

int TKara::TextWidth(int index) {
    return CacheFor(index).Width;
}

void TKara::DrawElement(QPainter& painter, int index, int x, int y, QColor color) {
    if (!FConstructed) return;
    TElementCache& cache = CacheFor(index);
    if (cache.Display.isEmpty()) return;
    const QRgb rgb = color.rgb();
    const QRgb boxColor = ToQColor(FOptions.TextBoxColor).rgb();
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
        TElementCache::TSprite& sprite = cache.Sprites[slot];
        const TFontEntry& font = FontFor(FTimeline.Chain[static_cast<std::size_t>(index)].Font);
        const QRect ink = font.Metrics.boundingRect(cache.Display);
        const int ascent = font.Metrics.ascent();
        const int ox = std::max(0, -ink.left());
        const int oy = std::max(0, -(ascent + ink.top()));
        const int w = std::max(ox + cache.Width, ox + ink.right() + 1) + font.Shadow + 1;
        const int h =
            std::max(oy + font.Metrics.height(), oy + ascent + ink.bottom() + 1) + font.Shadow + 1;
        sprite.Image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        sprite.Image.fill(Qt::transparent);
        {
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

void TKara::ReleaseSpritesBefore(int index) {
    // Pictures of elements above the page are not needed again unless the song goes back.
    const int end = std::min(index, static_cast<int>(FCache.size()));
    for (int i = std::max(0, std::min(FSpriteLow, end)); i < end; ++i)
        for (auto& sprite : FCache[static_cast<std::size_t>(i)].Sprites) sprite.Image = QImage();
    FSpriteLow = index;
}

void TKara::DrawLyricText(QPainter& painter, int x, int y, const QString& text, QColor color,
                          const TFontEntry& font, const QStaticText* prepared) {
    if (!FConstructed || text.isEmpty()) return;
    painter.setFont(font.Font);
    // Text is placed by the top of its line; a prepared text is placed the same way.
    auto draw = [&](int left, int top) {
        if (prepared != nullptr)
            painter.drawStaticText(left, top, *prepared);
        else
            painter.drawText(left, top + font.Metrics.ascent(), text);
    };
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

void TKara::RestoreFromBackground(QPainter& painter, const QRect& rect) {
    const QRect r = rect & FBackground.rect();
    if (r.isEmpty()) return;
    const auto mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(r.topLeft(), FBackground, r);
    painter.setCompositionMode(mode);
}

void TKara::CopyToScreen(const QRect& rect) {
    const QRect r = rect & FCompose.rect();
    if (!r.isEmpty()) FPaint->update(r);
}

void TKara::ProcessPendingTimer() {
    // A long paint lets the 7 ms timer run between elements, as a message loop would.
    if (FTimer1.isActive() && FSinceTick.isValid() && FSinceTick.elapsed() >= kTimerInterval)
        Timer1Timer();
}

int TKara::ElementY(int index) const {
    if (index < 0 || index >= FTimeline.Count()) return 0;
    return FTimeline.Chain[static_cast<std::size_t>(index)].Y;
}

std::int32_t TKara::SongNow() const {
    if (!FSongClock) return 0;
    const std::int32_t now = FSongClock();
    return FSongKind == TSongKind::Mp3 ? now : now - FTimeline.MidiDelay;
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

void TKara::DrawBackground() {
    if (FBackground.isNull() || FComposePainter != nullptr) return;
    FDrawingBackground = true;
    {
        QPainter painter(&FBackground);
        painter.fillRect(FBackground.rect(), ToQColor(FOptions.BackColor));
        if (FOptions.Gradient)
            DrawGradient(painter, FOptions.GradientColor, FOptions.VerticalGradient,
                         FOptions.BackColor, FBackground.rect());
    }
    FDrawingBackground = false;
}

void TKara::DrawSynchroBackground() {
    if (FSynchroBack.isNull()) return;
    QPainter painter(&FSynchroBack);
    painter.fillRect(FSynchroBack.rect(), ToQColor(FOptions.BackColor));
    if (FOptions.Gradient)
        DrawGradient(painter, FOptions.GradientColor, FOptions.VerticalGradient, FOptions.BackColor,
                     FSynchroBack.rect());
    // The fixed "now" mark, one eighth of the width from the left.
    const int w = FSynchroBack.width();
    const QColor active = ToQColor(FTimeline.ActiveColor);
    painter.setPen(active);
    painter.setBrush(active);
    painter.drawRoundedRect(QRect(w / 8, 0, 15, FSynchroBack.height() - 1), 45, 45);
}

// ---------------------------------------------------------------------------------------------
// The page

void TKara::ComposePage() {
    if (FCompose.isNull()) return;
    TCanvas canvas(*this);
    RestoreFromBackground(*canvas, FCompose.rect());
    DrawGuideLines(*canvas);
}

void TKara::DrawGuideLines(QPainter& painter) {
    if (!FOptions.ShowMargins && !FOptions.ShowTriggers) return;
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    const int w = FCompose.width();
    auto line = [&](TGuideLine which, int x1, int y1, int x2, int y2) {
        QPen pen(ToQColor(FOptions.BackColor));
        pen.setStyle(FHovered == which ? Qt::DotLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLine(x1, y1, x2, y2);
    };
    if (FOptions.ShowMargins) {
        line(TGuideLine::Top, 0, FTop, w - 1, FTop);
        line(TGuideLine::Bottom, 0, FBottom, w - 1, FBottom);
        // The page's paint clears the bands above and below the margins again.
        line(TGuideLine::Left, FLeft, FTop, FLeft, FBottom);
        line(TGuideLine::Right, FRight, FTop, FRight, FBottom);
    }
    if (FOptions.ShowTriggers) {
        line(TGuideLine::TriggerTop, 0, FTriggerTop, w - 1, FTriggerTop);
        line(TGuideLine::TriggerBottom, 0, FTriggerBottom, w - 1, FTriggerBottom);
    }
    painter.restore();
}

bool TKara::SecondVoiceBefore(int index) const {
    bool on = false;
    for (int i = 0; i < index && i < FTimeline.Count(); ++i)
        for (char c : FTimeline.Chain[static_cast<std::size_t>(i)].Text) {
            if (!on && c == '[')
                on = true;
            else if (on && c == ']')
                on = false;
        }
    return on;
}

void TKara::Paint2Paint() {
    if (!isVisible() || FPainting || FCompose.isNull()) return;
    FPainting = true;
    {
        TCanvas canvas(*this);
        QPainter& painter = *canvas;
        const int h = FLineHeight;
        FX = FLeft;
        FY = FTop + FTimeline.ScrollOffset;
        if (FTitlePage) {
            const TFontEntry& font = FontFor(FTimeline.Font);
            const QColor color = ToQColor(FTimeline.UserColors.Normal);
            const int step = static_cast<int>(1.2 * h + 0.5);
            int y = FTop;
            for (const std::string& line : FTimeline.TitleLines) {
                const QString text = ToDisplay(line);
                const int x = (FCompose.width() - font.Metrics.horizontalAdvance(text)) / 2;
                DrawLyricText(painter, x, y, text, color, font);
                y += step;
            }
        } else {
            int firstY = FY;
            if (!FTimeline.Empty() && FTimeline.PageStart >= 0 &&
                FTimeline.PageStart < FTimeline.Count()) {
                if (FOptions.SmoothScroll)
                    FY = ElementY(FTimeline.PageStart) + FTimeline.ScrollOffset;
                firstY = FY;
                FLineState = TLineState::Empty;
                // The second voice may have opened on an earlier page.
                FSecondVoice = SecondVoiceBefore(FTimeline.PageStart);
                for (int i = FTimeline.PageStart; i < FTimeline.Count(); ++i) {
                    LayOutElement(painter, i);
                    if (FY > FBottom + 3 * h) break;
                    ProcessPendingTimer();
                }
                ReleaseSpritesBefore(FTimeline.PageStart);
            }
            // Nothing shows outside the top and bottom margins. The page was composed on the
            // background, so only the rows the lines can have reached need restoring.
            const int w = FCompose.width();
            const int above = std::max(0, std::min(firstY, FTop) - h);
            RestoreFromBackground(painter, QRect(0, above, w, FTop - above));
            const int below = std::min(FCompose.height(), FBottom + 1 + 3 * h);
            RestoreFromBackground(painter, QRect(0, FBottom + 1, w, below - FBottom - 1));
            if (FOptions.ChordRow) ShowChordRow();
        }
    }
    CopyToScreen(FCompose.rect());
    FPainting = false;
}

void TKara::StartNewLine() {
    FX = FLeft;
    FY += FLineHeight;
    FLineState = TLineState::Empty;
}

void TKara::LayOutElement(QPainter& painter, int i) {
    const int h = FLineHeight;
    if (FY > FBottom + 2 * h) return;
    const auto index = static_cast<std::size_t>(i);
    const TFontEntry& font = FontFor(FTimeline.Chain[index].Font);
    if (FTimeline.Chain[index].NewLine && i != FTimeline.PageStart) StartNewLine();

    // The word: syllables joined without spaces, at most ten of them, moves as a whole.
    int wordWidth = TextWidth(i);
    if (!FTimeline.Chain[index].NewLine) {
        for (int cur = i;;) {
            const std::string& text = FTimeline.Chain[static_cast<std::size_t>(cur)].Text;
            if (!text.empty() && text.back() == ' ') break;
            const int next = cur + 1;
            if (next >= FTimeline.Count() || next - i > 9) break;
            const IChain& n = FTimeline.Chain[static_cast<std::size_t>(next)];
            if (n.Text.empty() || n.Text.front() == ' ' || n.NewLine) break;
            wordWidth += TextWidth(next);
            cur = next;
        }
    }
    if (FX + wordWidth > FRight) {
        if (FLineState == TLineState::HasText)
            StartNewLine();
        else
            FLineState = TLineState::OverWide;
    }

    const IChain& e = FTimeline.Chain[index];
    const QColor color = ToQColor(i < FTimeline.NextSyllable ? e.PostColor : e.Font.Color);
    const bool draw = FY < FBottom && i != FTimeline.ActiveSyllable;
    DrawElementText(draw ? &painter : nullptr, i, FX, FY, color, font);

    IChain& placed = FTimeline.Chain[index];
    placed.X = FX;
    placed.Y = FY;
    if (i == FTimeline.ActiveSyllable) DrawActiveSyllable();
    FX += TextWidth(i);
    if (FLineState == TLineState::OverWide)
        StartNewLine();
    else if (!placed.Text.empty())
        FLineState = TLineState::HasText;
}

void TKara::DrawElementText(QPainter* painter, int index, int x, int y, QColor color,
                            const TFontEntry& font) {
    const QString& text = CacheFor(index).Display;
    if (!FSecondVoice && !text.contains(u'[')) {
        if (painter != nullptr) DrawElement(*painter, index, x, y, color);
        return;
    }
    // Text between '[' and ']' is the second voice, in its own colour, brackets included;
    // the state carries over from one syllable to the next.
    const QColor second = ToQColor(FTimeline.SecondVoiceColor);
    QStringView rest(text);
    auto part = [&](QStringView piece, QColor c) {
        if (piece.isEmpty()) return;
        const QString s = piece.toString();
        if (painter != nullptr) DrawLyricText(*painter, x, y, s, c, font);
        x += font.Metrics.horizontalAdvance(s);
    };
    while (!rest.isEmpty()) {
        if (!FSecondVoice) {
            const auto open = rest.indexOf(u'[');
            if (open < 0) {
                part(rest, color);
                return;
            }
            part(rest.left(open), color);
            FSecondVoice = true;
            rest = rest.mid(open);
        }
        const auto close = rest.indexOf(u']');
        if (close < 0) {
            part(rest, second);
            return;
        }
        part(rest.left(close + 1), second);
        FSecondVoice = false;
        rest = rest.mid(close + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Singing

void TKara::SyllableOn() {
    if (FTimeline.ActiveSyllable != -1) SyllableOff();
    if (FTimeline.Empty()) return;
    const int found = FTimeline.SkipEmpty(FTimeline.NextSyllable);
    if (FTimeline.Chain[static_cast<std::size_t>(found)].Text.empty()) return;
    FTimeline.ActiveSyllable = found;
    DrawActiveSyllable();
    if (found < FTimeline.LastIndex()) FTimeline.NextSyllable = found + 1;
}

void TKara::DrawActiveSyllable() {
    const int active = FTimeline.ActiveSyllable;
    if (active < 0) return;
    if (active >= FTimeline.Count()) {
        FTimeline.ActiveSyllable = -1;
        return;
    }
    if (FCompose.isNull() || !isVisible()) return;
    const IChain& e = FTimeline.Chain[static_cast<std::size_t>(active)];
    const TFontEntry& font = FontFor(e.Font);
    const int th = font.Metrics.height();
    const int tw = TextWidth(active);
    const QRect box(e.X, e.Y, tw, th);
    const QRect shown(e.X - 1, e.Y, tw + 1 + font.Shadow, th + font.Shadow);
    {
        TCanvas canvas(*this);
        QPainter& painter = *canvas;
        painter.setClipRect(QRect(0, FTop, FCompose.width(), FBottom - FTop + 1));
        RestoreFromBackground(painter, box);
        if (!FOptions.Smooth) {
            DrawElement(painter, active, e.X, e.Y, ToQColor(e.ActiveColor));
        } else {
            // The colour sweeps from left to right as the song moves from start to end.
            const std::int64_t span = static_cast<std::int64_t>(e.EndTime) - e.StartTime + 1;
            std::int64_t percent = 2;
            if (span > 0)
                percent = std::clamp<std::int64_t>(
                    (static_cast<std::int64_t>(SongNow()) - e.StartTime) * 100 / span, 2, 100);
            DrawElement(painter, active, e.X, e.Y, ToQColor(e.Font.Color));
            const int wipeWidth = std::max(width(), tw);
            if (FWipe.width() < wipeWidth || FWipe.height() < th)
                FWipe = QImage(std::max(FWipe.width(), wipeWidth), std::max(FWipe.height(), th),
                               QImage::Format_RGB32);
            {
                QPainter wipe(&FWipe);
                wipe.setCompositionMode(QPainter::CompositionMode_Source);
                wipe.fillRect(QRect(0, 0, tw, th), ToQColor(FOptions.BackColor));
                wipe.drawImage(QPoint(0, 0), FBackground, box);
                wipe.setCompositionMode(QPainter::CompositionMode_SourceOver);
                DrawElement(wipe, active, 0, 0, ToQColor(e.ActiveColor));
            }
            const int strip = static_cast<int>(percent * tw / 100);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(e.X, e.Y), FWipe, QRect(0, 0, strip, th));
        }
    }
    CopyToScreen(shown);
}

void TKara::SyllableOff() {
    const int active = FTimeline.ActiveSyllable;
    if (active < 0) return;
    if (active < FTimeline.Count() && !FCompose.isNull() && isVisible()) {
        const IChain& e = FTimeline.Chain[static_cast<std::size_t>(active)];
        const TFontEntry& font = FontFor(e.Font);
        const int tw = TextWidth(active);
        const int th = font.Metrics.height();
        {
            TCanvas canvas(*this);
            QPainter& painter = *canvas;
            painter.setClipRect(QRect(0, FTop, FCompose.width(), FBottom - FTop + 1));
            RestoreFromBackground(painter, QRect(e.X, e.Y, tw, th));
            DrawElement(painter, active, e.X, e.Y, ToQColor(e.PostColor));
        }
        CopyToScreen(QRect(e.X - 1, e.Y, tw + 1 + font.Shadow, th + font.Shadow));
    }
    FTimeline.ActiveSyllable = -1;
    if (FTimeline.Empty()) return;
    FTimeline.NextSyllable = FTimeline.SkipEmpty(FTimeline.NextSyllable);

    // The next syllable has reached the trigger bottom: the page moves.
    if (ElementY(FTimeline.NextSyllable) + FLineHeight >= FTriggerBottom) {
        if (FOptions.SmoothScroll) {
            FTimeline.ScrollTarget = FTimeline.NextSyllable;
            ScrollStep();
        } else {
            TurnPage();
            ComposePage();
            ProcessPendingTimer();
            Paint2Paint();
        }
    }
}

void TKara::TurnPage() {
    if (FTimeline.Empty()) return;
    const int next = FTimeline.NextSyllable;
    const int last = FTimeline.LastIndex();
    int a = FTriggerTop;
    while (ElementY(next) > a && next != last) {
        a += FLineHeight;
        int start = FTimeline.PageStart;
        const int lineY = ElementY(start);
        while (start < next && start < last && ElementY(start) == lineY) ++start;
        FTimeline.PageStart = start;
    }
    FTimeline.ScrollOffset = 0;
    FTimeline.ScrollTarget = 0;
}

void TKara::ScrollStep() {
    if (FDrawingBackground || FScrolling || FPainting || FTimeline.Empty()) return;
    if (FTimeline.ScrollTarget == 0) return;
    FScrolling = true;
    const int h = FLineHeight;
    const int target = std::min(FTimeline.ScrollTarget, FTimeline.LastIndex());
    const int a = ElementY(FTimeline.PageStart);
    const int b = ElementY(target);
    if (FBottom < b + h) {
        // The target line is below the bottom margin: one jump brings it there.
        FTimeline.ScrollOffset = FBottom - h - b;
    } else {
        // One pixel per whole line between the next syllable and the trigger top, plus one
        // per 40 pixels of line height.
        FTimeline.ScrollOffset = -((ElementY(FTimeline.NextSyllable) - FTriggerTop) / h) - h / 40;
    }
    const int oldStart = FTimeline.PageStart;
    if (FTop - a >= h) {
        while (ElementY(FTimeline.PageStart) < FTop - h &&
               FTimeline.PageStart != FTimeline.LastIndex() && FTimeline.PageStart < target)
            ++FTimeline.PageStart;
    }
    if (FTriggerTop >= b || FTimeline.ScrollOffset == 0) {
        // The target line has arrived (or is closer than one step can move it).
        FTimeline.ScrollOffset = 0;
        FTimeline.ScrollTarget = 0;
    }
    if (FTimeline.ScrollOffset != 0 || FTimeline.PageStart != oldStart) {
        ComposePage();
        Paint2Paint();
    }
    FScrolling = false;
}

void TKara::ShowChordRow() {
    if (FTimeline.Chords.empty() || FCompose.isNull()) return;
    const TFontEntry& font = FontFor(FTimeline.Font);
    const QRect band(0, FChordTop, FCompose.width(), font.Metrics.height());
    {
        TCanvas canvas(*this);
        QPainter& painter = *canvas;
        RestoreFromBackground(painter, band);
        const int gap = font.Metrics.horizontalAdvance(QStringLiteral("   "));
        int x = FLeft;
        for (int k = 0; k < 5; ++k) {
            const int index = FTimeline.ChordPosition + k;
            std::string entry;
            if (index == -1)
                entry = "  ";
            else if (index >= 0 && index < static_cast<int>(FTimeline.Chords.size()))
                entry = FTimeline.Chords[static_cast<std::size_t>(index)];
            DetectOemText(entry);
            entry += ' ';
            const QString text = ToDisplay(entry);
            const TLyricColor color =
                k == 0 ? FTimeline.UserColors.Active : FTimeline.UserColors.Normal;
            DrawLyricText(painter, x, FChordTop, text, ToQColor(color), font);
            x += font.Metrics.horizontalAdvance(text) + gap;
        }
    }
    CopyToScreen(band);
}

// ---------------------------------------------------------------------------------------------
// Synchro bar and timer

void TKara::SPaintPaint() {
    if (FSynchroScreen.isNull() || FSynchroBack.size() != FSynchroScreen.size()) return;
    std::memcpy(FSynchroScreen.bits(), FSynchroBack.constBits(),
                static_cast<std::size_t>(FSynchroBack.sizeInBytes()));
    if (FPlaying && FSongKind != TSongKind::None && FSongClock && !FTimeline.Empty()) {
        const int w = FSynchroScreen.width();
        const int barH = FSynchroScreen.height();
        const std::int32_t clock = FSongClock();
        int scale;
        std::int32_t a;
        if (FSongKind == TSongKind::Mp3) {
            scale = 30;
            a = clock / 30;
        } else {
            scale = FSynchroScale;
            a = (clock - FTimeline.MidiDelay) / scale;
        }
        QPainter painter(&FSynchroScreen);
        painter.setPen(Qt::black);
        const QColor toCome = ToQColor(FTimeline.Font.Color);
        const QColor sung = ToQColor(FTimeline.PostColor);
        int blocks = 0;
        for (int i = std::max(0, FTimeline.PageStart); i < FTimeline.Count(); ++i) {
            const IChain& e = FTimeline.Chain[static_cast<std::size_t>(i)];
            if (e.Text.empty()) continue;
            const int left = e.StartTime / scale + w / 8 - a;
            if (left + 15 >= 0) {
                painter.setBrush(left > w / 8 ? toCome : sung);
                painter.drawRoundedRect(QRect(left, 0, 15, barH - 1), 45, 45);
                ++blocks;
            }
            if (left > w) break;
        }
        // A crowded bar zooms in; the finer scale stays until the next song.
        if (FSongKind == TSongKind::Midi) {
            if (blocks > 100)
                FSynchroScale = 2;
            else if (FSynchroScale > 2)
                FSynchroScale = 4;
        }
    }
    FSPaint->update();
}

void TKara::Timer1Timer() {
    if (FTimerBusy) return;
    FTimerBusy = true;
    FSinceTick.start();
    ++FTickCount;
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

TKara::TGuideLine TKara::LineAt(QPoint pos) const {
    if (FOptions.ShowMargins) {
        if (pos.y() == FTop) return TGuideLine::Top;
        if (pos.y() == FBottom) return TGuideLine::Bottom;
        if (pos.x() == FLeft) return TGuideLine::Left;
        if (pos.x() == FRight) return TGuideLine::Right;
    }
    if (FOptions.ShowTriggers) {
        if (pos.y() == FTriggerTop) return TGuideLine::TriggerTop;
        if (pos.y() == FTriggerBottom) return TGuideLine::TriggerBottom;
    }
    return TGuideLine::None;
}

void TKara::DragLineTo(QPoint pos) {
    const int paintH = std::max(1, FPaint->height());
    const int paintW = std::max(1, FPaint->width());
    const int winW = std::max(1, width());
    switch (FDragged) {
        case TGuideLine::Top: {
            int v = std::max(5, pos.y());
            if (v > FBottom) v = FBottom - 5;
            FTop = v;
            FOptions.MargeTop = v * 100 / paintH;
            FOptions.ImgMargeTop = FOptions.MargeTop;
            break;
        }
        case TGuideLine::Bottom:
            FBottom = std::min(pos.y(), paintH - 6);
            FOptions.MargeBottom = FBottom * 100 / paintH;
            break;
        case TGuideLine::Left: {
            int v = pos.x() < 0 ? 10 : pos.x();
            if (v > FRight) v = FRight - 5;
            FLeft = v;
            FOptions.MargeLeft = v * 100 / winW;
            break;
        }
        case TGuideLine::Right:
            FRight = pos.x() > paintW ? paintW - 10 : pos.x();
            FOptions.MargeRight = FRight * 100 / winW;
            break;
        case TGuideLine::TriggerTop: {
            int v = std::min(pos.y(), FTriggerBottom - FTimeline.Font.Size - 10);
            if (v <= FTop) v = FTop + 5;
            FTriggerTop = v;
            if (FBottom > FTop) FOptions.TriggerTop = (v - FTop) * 100 / (FBottom - FTop);
            return;
        }
        case TGuideLine::TriggerBottom: {
            const int v = std::min(std::max(pos.y(), FTop + 10), FBottom - 5);
            FTriggerBottom = v;
            if (FBottom > FTop) FOptions.TriggerBottom = (v - FTop) * 100 / (FBottom - FTop);
            return;
        }
        case TGuideLine::None:
            return;
    }
    // The trigger lines follow the margins.
    FTriggerTop = FTop + FOptions.TriggerTop * (FBottom - FTop) / 100;
    FTriggerBottom = FTop + FOptions.TriggerBottom * (FBottom - FTop) / 100;
}

void TKara::PaintMouseMove(QPoint pos, Qt::MouseButtons buttons) {
    if (FFullScreen) {
        FPaint->unsetCursor();
        FCursorTimer.start();
    } else {
        FCursorTimer.stop();
    }
    if (!FOptions.Pin) {
        const int pinH = FPinButton->height();
        const bool inZone = FOptions.ControlTop ? pos.y() < pinH + kPanelHeight
                                                : pos.y() > FPaint->height() - kPanelHeight;
        if (inZone != FPanel->isVisible()) ShowControlPanel(inZone);
    }
    if (FPainting) return;
    const bool held = (buttons & Qt::LeftButton) != 0;
    const TGuideLine before = FHovered;
    if (held && FDragged != TGuideLine::None)
        DragLineTo(pos);
    else
        FHovered = LineAt(pos);
    if (FHovered != TGuideLine::None || held || FHovered != before) {
        ComposePage();
        Paint2Paint();
    }
}

void TKara::PaintMouseDown(QPoint /*pos*/, Qt::MouseButton button) {
    if (button == Qt::LeftButton && FHovered != TGuideLine::None) FDragged = FHovered;
}

void TKara::PaintMouseUp(QPoint /*pos*/, Qt::MouseButton button) {
    if (button != Qt::LeftButton || FDragged == TGuideLine::None) return;
    FDragged = TGuideLine::None;
    DrawBackground();
    ComposePage();
    Paint2Paint();
}

}  // namespace trovela
