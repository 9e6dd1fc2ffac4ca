#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lyrics/karaoke_options.h"
#include "lyrics/lyric_timeline.h"
#include "lyrics/midi_lyrics.h"

class QFrame;
class QLabel;
class QMenu;
class QPainter;
class QSlider;
class QToolButton;

namespace trovela {

class TMidiData;

// What the karaoke window asks of the other windows (all optional).
struct TKaraLinks {
    std::function<void()> ShowLibrary;  // restore and show the library window
    std::function<void()> HideLibrary;
    std::function<void()> ShowConsole;
    std::function<void()> HideConsole;
    std::function<bool()> ConsoleAutoClose;
    // Every fifth display tick while a MIDI song is current: bar, beat and tempo fields.
    std::function<void()> RefreshConsoleFields;
    // Moves the synchro track's markers of the loaded song by a number of ticks (the
    // console's ShiftSynchro); without it the window shifts the song set by SetMidiSong.
    std::function<void(std::int32_t)> ShiftSynchro;
};

// The karaoke window: shows the lyric timeline as a page between four margins, colours each
// syllable as it is sung, scrolls or turns the page at the trigger lines, and draws the
// synchro bar, the chord row and the title page. Everything is drawn into off-screen images
// and only the changed rectangle reaches the screen.
//
// Threads: UI thread only. The sequencer's timer thread reaches it through posted events
// whose handlers call OnKaraSynchro and OnKaraChord.
class TKara : public QWidget, public TLyricBuildHost {
    Q_OBJECT

  public:
    enum class TSongKind { None, Midi, Mp3 };
    enum class TGuideLine { None, Top, Bottom, Left, Right, TriggerTop, TriggerBottom };

    static constexpr int kSynchroHeight = 17;
    static constexpr int kPanelHeight = 25;
    static constexpr int kTimerInterval = 7;   // ms
    static constexpr int kCursorDelay = 2000;  // ms

    explicit TKara(QWidget* parent = nullptr);
    ~TKara() override;

    // --- The lyric builder's view of the window
    TLyricTimeline& Timeline() override { return FTimeline; }
    const TLyricTimeline& Timeline() const { return FTimeline; }
    std::string Caption() const override { return FCaption; }
    void SetCaption(const std::string& caption) override;
    void SetTitlePage(bool on) override { FTitlePage = on; }
    bool TitlePage() const { return FTitlePage; }
    void SetStatusLabel(const std::string& text) override;
    void ShowKaraoke() override;
    void ProcessMessages() override;
    void RefreshLyrics() override;
    void ResetLyricPosition() override;
    int TitleDelay() const override { return FOptions.TitleDelay; }
    void Pause(int milliseconds) override;
    void NoLyricsFound() override;

    // --- Timeline operations of the builders
    void ClearLyrics();
    int AddSyllable(std::string_view text) { return FTimeline.AddSyllable(text); }
    int AddTimedSyllable(std::string_view text, std::int32_t start) {
        return FTimeline.AddTimedSyllable(text, start);
    }
    int AddLineBreak() { return FTimeline.AddLineBreak(); }
    int TimeNextSyllable(std::int32_t time) { return FTimeline.TimeNextSyllable(time); }
    void SetSyllableEnd(int index, std::int32_t time) { FTimeline.SetSyllableEnd(index, time); }
    std::int32_t SyllableStart(int index) const { return FTimeline.SyllableStart(index); }
    std::int32_t SyllableEnd(int index) const { return FTimeline.SyllableEnd(index); }
    // Moves the reading position (the caller then calls RefreshLyrics).
    void SeekLyrics(int index, std::int32_t time);
    // The position slider jumps to `tick`: returns the tick the sequencer goes to, and moves
    // the lyrics to the first element at or after it (left alone when there is none).
    std::int32_t JumpLyrics(std::int32_t tick, std::int32_t lastTick);

    // --- Marker messages (WM_KARA_SYNCHRO, WM_KARA_CHORD)
    void OnKaraSynchro(int markerType);
    void OnKaraChord(int index);

    // --- The song being played
    // The clock read by the wipe and the synchro bar: the sequencer's tick position for a
    // MIDI song, the MP3 lyric time in milliseconds for an MP3 song.
    void SetSongClock(std::function<std::int32_t()> clock) { FSongClock = std::move(clock); }
    void SetSongKind(TSongKind kind) { FSongKind = kind; }
    TSongKind SongKind() const { return FSongKind; }
    // The MIDI song whose synchro track follows changes of the lyric delay (may be null).
    void SetMidiSong(TMidiData* song) { FMidiSong = song; }
    // Playback started or stopped: the 7 ms display timer runs while a song plays.
    void SetPlaying(bool playing);
    bool Playing() const { return FPlaying; }
    void SetMidiDelay(std::int32_t delay);
    std::int32_t MidiDelay() const { return FTimeline.MidiDelay; }
    void SetMp3Delay(int tenths) { FOptions.Mp3Delay = tenths; }

    // --- Options and links
    TKaraOptions& Options() { return FOptions; }
    // Applies changed options and fonts: geometry, backgrounds, page.
    void ApplyOptions();
    TKaraLinks& Links() { return FLinks; }

    // --- Drawing (public so that the window can be driven directly)
    void ComposePage();
    void Paint2Paint();
    void SPaintPaint();
    void Timer1Timer();
    void SyllableOn();
    void SyllableOff();
    void DrawActiveSyllable();
    void TurnPage();
    void ScrollStep();
    void ShowChordRow();
    void DrawBackground();
    void DrawSynchroBackground();
    void FormResize();
    void FormShow();
    void FulS1Click();
    void Delay1Click();
    void Delaymp3Click();
    void ShowControlPanel(bool visible);
    void PlaceControlPanel();

    // --- Mouse over the page (the paint box forwards its events)
    void PaintMouseMove(QPoint pos, Qt::MouseButtons buttons);
    void PaintMouseDown(QPoint pos, Qt::MouseButton button);
    void PaintMouseUp(QPoint pos, Qt::MouseButton button);
    TGuideLine HoveredLine() const { return FHovered; }
    TGuideLine DraggedLine() const { return FDragged; }

    // --- Geometry in pixels of the paint box
    int TopMargin() const { return FTop; }
    int BottomMargin() const { return FBottom; }
    int LeftMargin() const { return FLeft; }
    int RightMargin() const { return FRight; }
    int TriggerTopLine() const { return FTriggerTop; }
    int TriggerBottomLine() const { return FTriggerBottom; }
    int LineHeight() const { return FLineHeight; }
    int ChordRowTop() const { return FChordTop; }
    int SynchroScale() const { return FSynchroScale; }
    int TickCount() const { return FTickCount; }
    QWidget* PaintBox() const { return FPaint; }
    QWidget* SynchroPanel() const { return FSynchro; }
    QFrame* ControlPanel() const { return FPanel; }
    bool FullScreen() const { return FFullScreen; }
    bool CursorTimerRunning() const { return FCursorTimer.isActive(); }
    QRect RememberedPlace() const { return FPlace; }

    // What the window shows: the page (the paint box shows the compose image as every drawing
    // step leaves it) and the synchro bar.
    const QImage& ScreenImage() const { return FCompose; }
    const QImage& SynchroImage() const { return FSynchroScreen; }
    const QImage& BackgroundImage() const { return FBackground; }
    // The text of an element as drawn (character set applied) and its width in its font.
    QString DisplayText(int index);
    int TextWidth(int index);

    // The font a TLyricFont stands for.
    static QFont ToQFont(const TLyricFont& font);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    enum class TLineState { Empty, HasText, OverWide };
    struct TFontEntry;
    struct TElementCache;
    class TCanvas;
    friend class TCanvas;

    void BuildWidgets();
    void RecomputeGeometry();
    void ResizeBuffers();
    void LayOutElement(QPainter& painter, int index);
    // Draws (painter not null) or only scans the text of element `index` for the second voice.
    void DrawElementText(QPainter* painter, int index, int x, int y, QColor color,
                         const TFontEntry& font);
    // `prepared`, when given, is `text` laid out in advance (the cached element texts).
    void DrawLyricText(QPainter& painter, int x, int y, const QString& text, QColor color,
                       const TFontEntry& font, const QStaticText* prepared = nullptr);
    // DrawLyricText of a whole element's text, from a picture of it kept while the element
    // is on the page.
    void DrawElement(QPainter& painter, int index, int x, int y, QColor color);
    void ReleaseSpritesBefore(int index);
    void DrawGuideLines(QPainter& painter);
    void RestoreFromBackground(QPainter& painter, const QRect& rect);
    void CopyToScreen(const QRect& rect);
    void ProcessPendingTimer();
    void StartNewLine();
    bool SecondVoiceBefore(int index) const;
    std::int32_t SongNow() const;
    int ElementY(int index) const;
    const TFontEntry& FontFor(const TLyricFont& font);
    TElementCache& CacheFor(int index);
    QString ToDisplay(const std::string& bytes) const;
    TGuideLine LineAt(QPoint pos) const;
    void DragLineTo(QPoint pos);

    TLyricTimeline FTimeline;
    TKaraOptions FOptions;
    TKaraLinks FLinks;
    std::string FCaption;
    bool FConstructed = false;
    bool FTitlePage = false;

    // Song state.
    std::function<std::int32_t()> FSongClock;
    TSongKind FSongKind = TSongKind::None;
    TMidiData* FMidiSong = nullptr;
    bool FPlaying = false;

    // Widgets.
    QWidget* FPaint = nullptr;    // "Paint": the page
    QWidget* FSynchro = nullptr;  // "Synchro" panel holding "SPaint"
    QWidget* FSPaint = nullptr;
    QFrame* FPanel = nullptr;  // "Panel1": the control panel
    QLabel* FLPanel = nullptr;
    QToolButton* FPinButton = nullptr;
    QMenu* FPopup = nullptr;

    // Off-screen images: the background only, and background plus text. The paint box shows
    // the compose image; drawing steps mark the rectangles they change, and no event is
    // handled in the middle of a step, so the screen never shows a half-drawn page.
    QImage FBackground;
    QImage FCompose;
    QImage FSynchroBack;
    QImage FSynchroScreen;
    QImage FWipe;
    QPainter* FComposePainter = nullptr;  // open while a drawing step runs (see TCanvas)

    // Geometry.
    int FTop = 0, FBottom = 0, FLeft = 0, FRight = 0, FTriggerTop = 0, FTriggerBottom = 0;
    int FLineHeight = 1;
    int FChordTop = 1;
    QRect FPlace;        // last place seen while the window did not cover the monitor height
    QRect FNormalPlace;  // place before full screen
    bool FFullScreen = false;

    // Layout cursor and the states that outlive one element.
    int FX = 0, FY = 0;
    TLineState FLineState = TLineState::Empty;
    bool FSecondVoice = false;
    int FSynchroScale = 4;

    // Re-entry marks and the display timer.
    bool FPainting = false;
    bool FTimerBusy = false;
    bool FScrolling = false;
    bool FDrawingBackground = false;
    int FTickCount = 0;
    QTimer FTimer1;
    QElapsedTimer FSinceTick;
    QTimer FCursorTimer;

    // Mouse.
    TGuideLine FHovered = TGuideLine::None;
    TGuideLine FDragged = TGuideLine::None;

    std::vector<std::unique_ptr<TFontEntry>> FFonts;
    std::vector<TElementCache> FCache;
    int FSpriteLow = 0;  // elements before this index hold no text picture
};

}  // namespace trovela
