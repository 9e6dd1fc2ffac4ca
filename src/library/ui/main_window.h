#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "library/song_kind.h"
#include "library/tk_item.h"
#include "library/ui/library_prompts.h"
#include "library/ui/zip_browser.h"
#include "library/ui/row_shades.h"
#include "platform/paths.h"
#include "platform/ui/window_message_event.h"
#include "settings/library_settings.h"
#include "settings/program_frame.h"

class QAction;
class QKeyEvent;
class QMenu;
class QTabWidget;

namespace trovela {

class RegistryStore;
class TKFPlayer;
class TMp3Commands;
class TKara;
class TPiano1;
class TQtMessagePoster;
class TSplash;
class SComment;
class TDirectoryPanes;
class TCataloguePage;
class TSongSearch;
class TSongFileCommands;
class TFDirZip;
class TLibraryStatusBar;
class TSongCounter;
class TSongListView;
class TPlayControl;
class TTransportBar;
class TJukeboxControls;
class TPlayLogPage;
class TListOutput;

// WM_HANDOVER with the song's path inside the message (a second start, or the main window
// itself for the song named on the command line).
class THandOverEvent : public TWindowMessageEvent {
  public:
    explicit THandOverEvent(QString path);
    const QString& Path() const { return FPath; }

  private:
    QString FPath;
};

// What the main window asks of the program and the desktop (all optional; tests replace
// the boxes and the browser).
struct TMainLinks {
    std::function<void(const QString& text)> ShowError;  // default: WarningBox
    std::function<void(const QString& text)> ShowInfo;   // default: InfoBox
    std::function<bool()> ConfirmReset;                  // default: ConfirmSettingsReset
    std::function<void()> SettingsReset;  // after a confirmed reset: windows re-read "Kara"
    std::function<bool(const QUrl& url)> OpenUrl;  // default: QDesktopServices::openUrl
    // The first-use dialog, run by the first show while no language is chosen; it sets
    // CurrentLocale (and the settings' locale) and the console's output. None: not asked.
    std::function<void()> FirstUse;
    // The karaoke window's picture chooser, started at `start`: the chosen picture, or
    // `start` itself when nothing was chosen (default: an open-file dialog).
    std::function<QString(const QString& start)> ChoosePicture;
    // "Delete im rep" and similar questions (default: AskYesNo).
    std::function<bool(const QString& text)> AskYesNo;
    // The external player's file (default: an open-file dialog).
    std::function<QString(const QString& current)> ChooseExtPlayer;
    // After the language is applied to the library's windows: the other windows' turn.
    std::function<void()> LanguageApplied;
};

// The library window, the program's main window (object name "TKDf1"): the menu bar (entries
// for work not built yet are present and disabled), the tool bar with the song counter, the
// page control with the directory panes (page 0), the catalogue (page 1) and the log
// (page 2), and the status bar. It loads the settings when it is built, runs the first-show
// sequence once (which starts the background title reader), plays the songs handed over
// (WM_HANDOVER) and the rows double-clicked through the player console, and saves the
// settings (with the lists' column layouts) when it closes.
//
// Threads: UI thread only. Window messages from other threads arrive as posted events.
class TKDf1 : public QMainWindow {
    Q_OBJECT

  public:
    // Sets AppDir and the language file from `appDir`, builds the menus and pages with their
    // defaults, reads the settings from `store` and shows the idle caption. `splash`, when given,
    // shows the progress and is freed by the first show. `poster` delivers the messages of
    // the sequencer and the console to this window (may be null in tests).
    TKDf1(RegistryStore& store, const std::string& appDir, std::unique_ptr<TSplash> splash,
          TQtMessagePoster* poster, QWidget* parent = nullptr);
    ~TKDf1() override;

    // The windows created after this one, in their order.
    void SetWindows(TKFPlayer* console, TPiano1* piano, TKara* kara);
    // The built-in MP3 player ("XPlayer"), which the window owns and whose reports it
    // receives (WM_XAUDIO). Without one, MP3 and Ogg songs do not start.
    void SetMp3Player(std::unique_ptr<TMp3Commands> player);
    TMp3Commands* Mp3Player() const { return FXPlayer.get(); }
    TQtMessagePoster* Poster() const { return FPoster; }
    // The zip browser, created right after this window.
    void SetZipBrowser(TFDirZip* zip);
    TMainLinks& Links() { return FLinks; }
    // The questions and file choices of the library (tests answer them).
    TLibraryPrompts& Prompts() { return FPrompts; }
    // Renames, deletes, copies and moves of song files, the lyrics editor (tests reach it here).
    TSongFileCommands& FileCommands() { return *FFileCommands; }

    // --- The lists
    TDirectoryPanes& Panes() { return *FPanes; }
    TCataloguePage& Catalogues() { return *FCataloguePage; }
    TSongSearch& Search() { return *FSearch; }
    SComment& Reader() { return *FReader; }
    TSongCounter& Counter() { return *FCounter; }
    TLibraryStatusBar& Status() { return *FStatus; }
    TFDirZip* ZipBrowser() const { return FZip; }
    // The song list on show: the current pane's, or the catalogue list on page 1.
    TSongListView& CurrentList();
    // Plays a row as a double click does (comment rows are not played).
    void PlayRow(TSongListView& view, int row);
    // Updates the song counter for the current list.
    void ShowCount();
    // The "&ZipOption" check mark and setting.
    void SetArchiveContents(bool on);

    // --- Songs
    // Posts WM_HANDOVER with `path` to this window: the song plays once the message that is
    // being handled (and any before it) is done.
    void PostHandOver(const QString& path);
    // WM_HANDOVER: takes the path from its first non-blank character; a catalogue (".jbk",
    // ".cat", ".m3u", ".m3u8") opens on the catalogue page (and starts the jukebox when the
    // start asked for it), a song shows its folder in the current pane and plays.
    void OpenHandedOverSong(const QString& text);
    // The jukebox starts over the catalogue the command line names.
    void SetJukeboxAtStart(bool on) { FJukeboxAtStart = on; }
    // Stops what plays, fading the expression out by FadeStep ms per step, and clears the
    // lyrics. Returns once the console reported the stop (or after a bounded wait).
    void StopPlayback();
    // WM_PLAYER_STOP from the console: the song has ended.
    void SongEnded();
    bool MidiPlaying() const;
    // The player side: dispatcher, jukebox, timers, transport.
    TPlayControl& Player() { return *FPlay; }
    TTransportBar& Transport() { return *FTransport; }
    TJukeboxControls& JukeboxControls() { return *FJukeboxControls; }
    TPlayLogPage& LogPage() { return *FLogPage; }
    // Listing file, printing and the print preview of the list on show.
    TListOutput& ListOutput() { return *FListOutput; }
    // The transport's commands.
    void PlayClick();
    void PauseClick();
    void JukeboxClick();
    void NextSongClick();
    void PreviousSongClick();
    // The "Image" menu.
    void ImageRepClick();
    void DeleteImageRepClick();
    void PictureOrderClick(int order);
    // The player menu: "&Int", "&Ext", "&Change ".
    void InternalPlayerClick();
    void ExternalPlayerClick();
    bool ChangeExtPlayerClick();

    // --- Closing
    // "&Quitter", closing the window, SIGTERM: stops the song, stops the karaoke timers and
    // saves the settings (when auto-save is on). Runs once.
    void CloseMainWindow();
    bool Closed() const { return FClosed; }
    // The "save changes?" question of a modified catalogue; false when it was cancelled.
    bool CanClose();

    // --- Menu entries built so far
    void Exit1Click();
    void Autosauve1Click();
    void SauveMaintenant1Click();
    void Reset1Click();
    void Contents1Click();
    void About1Click();
    void Midi1Click();
    void Paroles1Click();
    void PianoMClick();
    void Mixer2Click();
    // The "Lyrics" tool button: hides a shown karaoke window, shows a hidden one.
    void LyricsButtonClick();
    // "Options > Lyrics": the karaoke window shown with its pop-up menu a third of the way
    // into it; the menu bar's "Lyrics": that menu where the mouse is.
    void Color1Click();
    void Lyrics3Click();

    // The main window's texts from the language file (also the karaoke window's targets of
    // the same table).
    void ApplyLanguage();

    // --- State, for the program and tests
    LibrarySettings& Settings() { return FSettings; }
    RegistryStore& Registry() { return FStore; }
    bool Started() const { return FStarted; }  // the start-up flag ("Tag")
    const TRowShades& RowShades() const { return FRowShades; }
    QAction* Action(const char* name) const;
    QMenu* Menu(const char* name) const;
    QTabWidget* Pages() const { return FPages; }
    // The help folder's first page: AppDir + "help/index.html".
    QString HelpFile() const;
    // The current pane (0 to 3): the one the settings' Current names, else the first.
    int CurrentPane() const;

  signals:
    void FirstShowDone();
    void MidiStopped();
    // The karaoke window's picture actions the "Image" menu names: "File", "defaut",
    // "erase" and "erased".
    void KaraPictureAction(const QString& action);
    // A song started with this background picture ("0": none; empty: the karaoke window's
    // own song background); `current` is the karaoke window's new current picture path
    // when the song's folder gave the picture, else empty.
    void SongPictureChosen(const QString& picture, const QString& current);

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenus();
    void BuildPages();
    void BuildListOutput();
    void BuildFileCommands();
    void PageChanged(int page);
    void ListKey(TSongListView* view, QKeyEvent* event, bool* handled);
    void FirstShow();
    void ApplySettingsToWindow();
    void StoreWindowInSettings();
    bool SaveSettings(bool write);
    void PlayPath(const std::string& path);
    void BuildPlayer();
    void ConnectImageMenu();
    SongRow* SelectedRowOfCurrentList();
    void SetSplashStatus(const char* text, bool secondImage);
    void ShowError(const QString& text);
    void ShowInfo(const QString& text);

    RegistryStore& FStore;
    LibrarySettings FSettings;
    TMainLinks FLinks;
    std::unique_ptr<TSplash> FSplash;
    TQtMessagePoster* FPoster = nullptr;
    QPointer<TKFPlayer> FConsole;
    QPointer<TPiano1> FPiano;
    QPointer<TKara> FKara;

    bool FStarted = false;
    bool FClosed = false;
    bool FJukeboxAtStart = false;
    std::string FPendingSong;  // a song handed over while another was being started
    TRowShades FRowShades{};

    QTabWidget* FPages = nullptr;
    TLibraryPrompts FPrompts;
    std::unique_ptr<SComment> FReader;
    TDirectoryPanes* FPanes = nullptr;
    TCataloguePage* FCataloguePage = nullptr;
    TSongFileCommands* FFileCommands = nullptr;
    std::unique_ptr<TSongSearch> FSearch;
    TSongCounter* FCounter = nullptr;
    TLibraryStatusBar* FStatus = nullptr;
    QPointer<TFDirZip> FZip;
    TTransportBar* FTransport = nullptr;
    TJukeboxControls* FJukeboxControls = nullptr;
    TPlayLogPage* FLogPage = nullptr;
    TPlayControl* FPlay = nullptr;
    std::unique_ptr<TMp3Commands> FXPlayer;
    TListOutput* FListOutput = nullptr;
};

}  // namespace trovela
