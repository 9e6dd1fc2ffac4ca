#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lyrics/background_layout.h"
#include "lyrics/karaoke_menu_model.h"
#include "lyrics/karaoke_options.h"
#include "lyrics/lyric_timeline.h"
#include "lyrics/margin_drag.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/page_geometry.h"
#include "lyrics/page_layout.h"
#include "lyrics/page_scroll.h"
#include "lyrics/synchro_bar.h"
#include "lyrics/ui/karaoke_painter.h"
#include "lyrics/ui/lyric_fonts.h"

class QAction;
class QFrame;
class QMenu;
class QPainter;

namespace trovela {

class TBackgroundPicture;
class TKaraMedia;
class Tmmedia;
class TKaraControlPanel;
class TKaraEncoding;
class TMidiData;
class Tlisti;
struct KaraSettings;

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
    // Whether the library window and the console are shown (the panel's "Directories" and
    // "Midi" buttons hide a shown window and show a hidden one).
    std::function<bool()> LibraryVisible;
    std::function<bool()> ConsoleVisible;
    // The window closes: the "Kara" settings are written.
    std::function<void()> WriteSettings;
};

// The dialogs the window opens, replaceable by tests. Each returns nothing when the user
// cancels. The defaults are the standard colour, font and save dialogs and the picture
// chooser.
struct TKaraDialogs {
    std::function<std::optional<TLyricColor>(TLyricColor initial, const QString& title)>
        ChooseColor;
    std::function<std::optional<TLyricFont>(const TLyricFont& initial)> ChooseFont;
    // Save dialog for the lyrics: the path chosen, starting in `folder` with `name`.
    std::function<std::optional<QString>(const QString& folder, const QString& name)>
        ChooseLyricsFile;
    // Whole seconds of the slideshow interval, starting from `seconds`.
    std::function<std::optional<int>(int seconds)> ChooseSlideshowSeconds;
    // Runs the picture chooser (already set up by the caller): its result.
    std::function<int(Tlisti& chooser)> RunChooser;
};

// The karaoke window: shows the lyric timeline as a page between four margins, colours each
// syllable as it is sung, scrolls or turns the page at the trigger lines, and draws the
// synchro bar, the chord row and the title page. The page model (page_layout.h,
// page_scroll.h, margin_drag.h, synchro_bar.h) decides where things go and when the page
// moves; the painter (karaoke_painter.h) draws into off-screen images, and only the changed
// rectangle reaches the screen. This class wires them to the widgets, the timers and the
// other windows.
//
// Threads: UI thread only. The sequencer's timer thread and the MP3 lyric scheduler post
// WM_KARA_SYNCHRO and WM_KARA_CHORD; their handlers, on the UI thread, call OnKaraSynchro
// and OnKaraChord.
class TKara : public QWidget, public TLyricBuildHost {
    Q_OBJECT

  public:
    using TSongKind = TLyricSongKind;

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
    // The slideshow interval from the options dialog; a running slideshow takes it at once.
    void SetSlideshowDelay(int ms);
    // Applies changed options and fonts: geometry, backgrounds, page.
    void ApplyOptions();
    TKaraLinks& Links() { return FLinks; }
    TKaraDialogs& Dialogs() { return FDialogs; }

    // --- The "Kara" settings: the window's values taken at creation and given back at close
    // (the console's, piano's and MP3 values in the same group are not the window's).
    void ApplyKaraSettings(const KaraSettings& settings);
    void StoreKaraSettings(KaraSettings& settings) const;

    // --- The popup menu ("PopupMenu1") and its commands.
    QMenu* PopupMenu() const { return FPopup; }
    // The panel's "Midi" button (also the library's "Midi" tool button): hides a shown
    // console, shows a hidden one.
    void MidiClick();
    // Menu captions and panel hints again from the language in use.
    void ApplyLanguage();
    QAction* MenuAction(TKaraCommand command) const;
    // Runs a menu command as its item would (an on/off item toggles its value).
    void RunCommand(TKaraCommand command);
    // Saves the lyrics as text to `path` (the folder becomes "initidir"); false on failure.
    bool SaveLyricsTo(const QString& path);
    // A click or double click on the page (one-click mode swaps the two).
    void PageClicked();
    void PageDoubleClicked();

    // --- The song's text encoding: its menu, the choice per song file (karaoke_encoding.h).
    TKaraEncoding& Encoding() { return *FEncoding; }

    // --- Backgrounds and slideshow
    // The song picture chosen by the play dispatcher: "0" none, empty the user's song
    // background, otherwise the file. A picture that cannot be read leaves the colour
    // background and is reported once in the log; the song goes on.
    Q_INVOKABLE void SetSongPicture(const QString& path);
    Q_INVOKABLE void ClearSongPicture();
    QString SongPicturePath() const;
    bool HasSongPicture() const;
    // The idle picture (shown while nothing plays); empty clears it.
    void SetIdlePicture(const QString& path);
    bool HasIdlePicture() const;
    // The picture named by the song folder's "image.txt" or the folder's first picture,
    // which "erase" deletes from the disk.
    void SetFolderPicturePath(const QString& path) { FFolderPicture = path; }
    QString FolderPicturePath() const { return FFolderPicture; }
    // Draws the background for a playing song (only when forced or a song plays), or for no
    // song, then the page.
    void DrawSongBackground(bool forced);
    void DrawIdleBackground();
    // One tick of the slideshow timer: the next picture of the current picture's folder.
    void Timer2Timer();
    bool SlideshowRunning() const;
    int SlideshowInterval() const;
    // The chooser whose folder and "Randomize" the slideshow uses.
    Tlisti& SlideshowChooser();
    // Random numbers of the slideshow's "Randomize" (tests give a fixed sequence).
    void SetRandomSource(std::function<unsigned()> random) { FRandom = std::move(random); }

    // --- The picture area's modes: camera, video file, picture (multimedia_window.h holds
    // their controls).
    TMediaMode MediaMode() const { return FOptions.MediaMode; }
    // Leaves the current mode and enters `mode`, the picture area taking that mode's share
    // of the height; false when the camera did not start (no mode is on then).
    bool ChooseMediaMode(TMediaMode mode);
    TKaraMedia& Media() { return *FMedia; }
    int CameraIndex() const { return FCameraIndex; }
    // A new camera: a running capture restarts on it.
    void SetCameraIndex(int index);
    // A video song (the play dispatcher's): opened, played once and shown in the window;
    // false when the file cannot be opened. Its stopped state is reported by VideoStopped.
    bool PlayVideoSong(const QString& path);
    bool VideoSong() const { return FVideoSong; }
    // The video song ended: the video goes, the window hides when it closes by itself.
    void EndVideoSong();
    // "Control" and "Display" of the video page changed: the picture is drawn again.
    void RefreshMedia() { OnMediaFrame(); }
    // Where the video or the camera is drawn on the page (empty when nothing shows).
    QRect MediaRect() const;
    // The multimedia window: made and shown when there is none, else closed ("Multimedia",
    // Ctrl+U, and the library's two menu entries).
    void ToggleMultimedia();
    Tmmedia* MultimediaWindow() const;

    // --- The control panel
    TKaraControlPanel* Panel() const { return FPanel; }
    // Time fields (milliseconds) and the position slider (0 to 200), set by the library.
    void SetPanelTimes(std::int64_t current, std::int64_t total);
    void SetPanelPosition(int position);

    // One tick of the 7 ms display timer: synchro bar, colour wipe, smooth scroll, console
    // fields. The timer calls it while a song plays; tests and benchmarks that own the song
    // clock call it by hand.
    void Timer1Timer();

    // --- What the window shows
    // The page in pixels: margins, trigger lines and line height.
    const TPageGeometry& Geometry() const { return FGeometry; }
    int LineHeight() const { return FGeometry.LineHeight; }
    // The page (the paint box shows this image as every drawing step leaves it) and the
    // synchro bar.
    const QImage& ScreenImage() const { return FPainter.Page(); }
    const QImage& SynchroImage() const { return FPainter.SynchroBar(); }
    // The page background the text is drawn on (tests compare the page with it).
    const QImage& BackgroundImage() const { return FPainter.Background(); }
    // The text of an element as drawn (character set applied) and its width in its font.
    QString DisplayText(int index);
    int TextWidth(int index);
    QWidget* PaintBox() const { return FPaint; }
    QFrame* ControlPanel() const;
    bool FullScreen() const { return FFullScreen; }
    bool CursorTimerRunning() const { return FCursorTimer.isActive(); }
    QRect RememberedPlace() const { return FPlace; }

  signals:
    // The control panel's and the page's requests for the library window and the console.
    void JukeboxToggleRequested();  // "PlayJuke": start or stop the jukebox
    void PlayRequested();           // play the library's current song
    void PauseRequested();
    void StopRequested();
    void NextSongRequested();      // "JukeNext", and the page's (double) click
    void PreviousSongRequested();  // "JukePreviews"
    void PianoRequested();
    void CountDirectionToggled();            // elapsed or remaining time
    void PositionSliderMoved(int position);  // 0 to 200
    void VolumeNudged(int step);             // +1 or -1 on the console's volume knob
    void MultimediaRequested();              // "Multimedia", Ctrl+U
    // A song or idle picture could not be read (said once per file).
    void PictureFailed(const QString& path, const QString& why);
    // The video player went to the stopped state (a video song's end).
    void VideoStopped();
    // The picture area's mode changed (the multimedia window follows it).
    void MediaModeChanged();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildWidgets();
    void BuildMenu();
    void ConnectPanel();
    void Redraw(TKaraRedraw what);
    void ColorCommand(TKaraCommand command);
    void FontsCommand();
    void SaveLyricsCommand();
    void SongPictureCommand();
    void IdlePictureCommand();
    void EraseSongPictureCommand();
    void EraseIdlePictureCommand();
    void SlideshowCommand();
    void SlideshowDelayCommand();
    void WallpaperCommand();
    void WallpaperEraseCommand();
    void PanelColorCommand();
    void DirectoriesClick();
    int RunChooser(Tlisti& chooser);
    void StartSlideshow();
    void OnKaraBackground();
    bool LoadPicture(TBackgroundPicture& picture, const QString& path);
    TBackPage BackPage() const;
    void UpdateBandUniform();
    bool ScrollMovedPage(int offset);
    void FormResize();
    void FormShow();
    void FulS1Click();
    void Delay1Click();
    void Delaymp3Click();
    void ShowControlPanel(bool visible);
    void PlaceControlPanel();
    void DrawBackground();
    void EncodingChanged();
    // The video or camera frame over the background (multimedia).
    void DrawMediaOver(QImage& buffer) const;
    void DrawMediaOverlay(QPainter& painter, const QRect& box) const;
    void OnMediaFrame();

    // Drawing steps of the page.
    void ComposePage();
    void Paint2Paint();
    void SPaintPaint();
    void SyllableOn();
    void SyllableOff();
    void DrawActiveSyllable();
    void ScrollStep();
    void ShowChordRow();
    void ProcessPendingTimer();
    std::int32_t SongNow() const;

    // Mouse over the page (the paint box forwards its events).
    void PaintMouseMove(QPoint pos, Qt::MouseButtons buttons);
    void PaintMouseDown(QPoint pos, Qt::MouseButton button);
    void PaintMouseUp(QPoint pos, Qt::MouseButton button);

    TLyricTimeline FTimeline;
    TKaraOptions FOptions;
    TKaraLinks FLinks;
    TKaraDialogs FDialogs;
    std::string FCaption;
    std::string FStatusText;
    std::unique_ptr<TKaraEncoding> FEncoding;
    bool FConstructed = false;
    bool FTitlePage = false;

    // Song state.
    std::function<std::int32_t()> FSongClock;
    TSongKind FSongKind = TSongKind::None;
    TMidiData* FMidiSong = nullptr;
    bool FPlaying = false;

    // The page model and its painter.
    TPageGeometry FGeometry;
    TLyricFonts FFonts;
    TPageLayout FLayout{FTimeline, FFonts};
    TPageScroll FScroll{FTimeline, FGeometry};
    TMarginDrag FDrag;
    TSynchroBar FSynchroBar;
    TKaraokePainter FPainter{FOptions, FTimeline, FFonts, FLayout};

    // Widgets.
    QWidget* FPaint = nullptr;    // "Paint": the page
    QWidget* FSynchro = nullptr;  // "Synchro" panel holding "SPaint"
    QWidget* FSPaint = nullptr;
    TKaraControlPanel* FPanel = nullptr;
    QMenu* FPopup = nullptr;
    std::vector<QAction*> FActions;  // in the order of KaraMenuItems()

    // Backgrounds.
    std::unique_ptr<TBackgroundPicture> FSongPicture;
    std::unique_ptr<TBackgroundPicture> FIdlePicture;
    QString FFolderPicture;
    std::unique_ptr<Tlisti> FChooser;  // the slideshow's, made on first use
    TSlideshowOrder FSlideshow;
    QTimer FTimer2;  // slideshow
    std::function<unsigned()> FRandom;
    bool FBandUniform = false;  // the text band's background is the same in every row

    // Multimedia: the players, the camera chosen and the control window.
    std::unique_ptr<TKaraMedia> FMedia;
    int FCameraIndex = 0;
    bool FVideoSong = false;
    QPointer<Tmmedia> FMultimedia;  // cleared when it is freed

    QRect FPlace;        // last place seen while the window did not cover the monitor height
    QRect FNormalPlace;  // place before full screen
    bool FFullScreen = false;

    // Re-entry marks and the display timer. Drawing steps mark the rectangles they change
    // and no event is handled in the middle of a step, so the screen never shows a half-drawn
    // page; a long paint still lets the display timer run between elements.
    bool FPainting = false;
    bool FTimerBusy = false;
    bool FScrolling = false;
    bool FDrawingBackground = false;
    int FTickCount = 0;
    QTimer FTimer1;
    QElapsedTimer FSinceTick;
    QTimer FCursorTimer;
};

}  // namespace trovela
