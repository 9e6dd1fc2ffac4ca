/*
 * Connects the playback dispatcher to the windows, song lists and players. FDispatcher decides
 * what plays; it calls back here to start and stop songs, show positions and captions, ask
 * questions and wait, while the delay timer, the video's end and the position bar report to it
 * from this side. FPositionTimer refreshes the display and ends a MIDI song that has overrun. The
 * console and the karaoke window come from SetWindows and may be null, so their users test them
 * first. Functions set in FLinks take the place of built-in actions or add to them. Once Close has
 * set FClosed, neither timer can be started again through its method here.
 */
#include "library/ui/play_control.h"

#include <QApplication>
#include <QDial>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <chrono>
#include <random>

#include "console/mp3_commands.h"
#include "console/ui/player_console.h"
#include "library/extraction.h"
#include "library/song_picture.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/directory_panes.h"
#include "library/ui/main_window.h"
#include "library/song_info_cache.h"
#include "library/ui/path_text.h"
#include "lyrics/lyric_timeline.h"
#include "library/ui/play_log_page.h"
#include "library/ui/song_encoding_memory.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "library/ui/transport_bar.h"
#include "lyrics/lyric_timeline.h"
#include "lyrics/mp3_sync.h"
#include "lyrics/ui/karaoke_encoding.h"
#include "lyrics/ui/karaoke_media.h"
#include "lyrics/ui/karaoke_window.h"
#include "settings/library_settings.h"
#include "settings/program_frame.h"
#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// One generator for the whole program, seeded from the clock at the first call. Random and
// PictureOf draw from the same sequence, so a draw by one moves the other on.
std::mt19937& Generator() {
    static std::mt19937 generator(static_cast<std::uint32_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return generator;
}

}  // namespace

TPlayControl::TPlayControl(TKDf1& main, LibrarySettings& settings, TTransportBar& transport,
                           TPlayLogPage& log)
    : QObject(&main), FMain(main), FSettings(settings), FTransport(transport), FLog(log) {
    // One delay starts one song; the next song needs a new StartDelay.
    FDelayTimer.setSingleShot(true);
    connect(&FDelayTimer, &QTimer::timeout, this, [this] {
        if (!FClosed) FDispatcher.PlayNextFromJukebox();
    });
    FPositionTimer.setInterval(kPositionTimerMs);
    connect(&FPositionTimer, &QTimer::timeout, this, &TPlayControl::PositionTick);
    FMp3LyricTimer.setSingleShot(true);
    FMp3LyricTimer.setTimerType(Qt::PreciseTimer);
    // The conditions are tested when the timer fires, not when it is set, because the song may
    // have ended or changed in between.
    connect(&FMp3LyricTimer, &QTimer::timeout, this, [this] {
        if (FDispatcher.Mp3Playing() && FXSync && FCdg.isNull()) FollowMp3Lyrics(FMp3TimeMs);
    });
}

TPlayControl::~TPlayControl() = default;

// May be called again with other windows, or with null. The old video connection is dropped first,
// so that only the present karaoke window can report a video's end.
void TPlayControl::SetWindows(TKFPlayer* console, TKara* kara) {
    FConsole = console;
    FKara = kara;
    disconnect(FVideoEnd);
    // The video player's stopped state ends a video song; queued, so that a stop asked for
    // inside the player's own report does not run into it.
    if (kara != nullptr)
        FVideoEnd = connect(kara, &TKara::VideoStopped, this, [this] {
            if (!FClosed) FDispatcher.VideoEnded();
        }, Qt::QueuedConnection);
    if (kara != nullptr) {
        if (!FEncodingMemory)
            FEncodingMemory = std::make_unique<TSongEncodingMemory>(SongInfoCache::DefaultFolder());
        // The memory is created once and kept; each further karaoke window only has its encoding
        // attached to it.
        FEncodingMemory->Attach(kara->Encoding());
    }
}

// Names the playing file to the karaoke encoding: the path alone for a plain file, the archive's
// path and the member name for a member. LoadMidi does this before the console loads the song.
void TPlayControl::AnnounceSongFile() {
    if (FKara == nullptr) return;
    const TKItem& entry = FDispatcher.PlayingEntry();
    FKara->Encoding().SetSongFile(entry.Path, entry.IsMember() ? entry.MemberName : "");
}

// Plays a file that need not be in any list, by way of a list of one row. FPathList is emptied
// first, so a second call replaces the song instead of adding to it. Returns false without
// touching that list while the dispatcher is busy.
bool TPlayControl::PlayPath(const std::string& path) {
    if (FDispatcher.DispatchBusy()) return false;
    SongRow row;
    row.entry = TKItem::FromPath(path);
    row.caption = CaptionOfName(path);
    FPathList.Clear();
    FPathList.Append(std::move(row));
    return FDispatcher.PlayEntry(FPathList);
}

void TPlayControl::Close() {
    // This call is a toggle, so it is made only while the jukebox runs; otherwise it would start
    // one.
    if (FDispatcher.JukeboxActive()) FDispatcher.StartStopJukebox(FMain.CurrentList().Model().List());
    // Closed first: the stop's end report must neither schedule a song nor show the window.
    FClosed = true;
    FDelayTimer.stop();
    FDispatcher.StopPlayback();
    FDelayTimer.stop();
    FPositionTimer.stop();
    FScreenSaver.Release();
    if (FLinks.Closing) FLinks.Closing();
}

// Redraws the position at once, so the time shown changes direction without waiting for the next
// tick.
void TPlayControl::ToggleCountUp() {
    FDispatcher.ToggleCountUp();
    FTransport.SetCountUp(FDispatcher.CountUp());
    emit CountDirectionChanged(FDispatcher.CountUp());
    if (FDispatcher.MidiPlaying()) PositionTick();
    if (FDispatcher.Mp3Playing()) ShowMp3Position();
}

// `bar` counts in 200 parts of the song. An MP3 player takes the position as that fraction, while
// a MIDI song needs it turned into a tick of its own length.
void TPlayControl::PositionMoved(int bar) {
    if (FDispatcher.Mp3Playing()) {
        TMp3Commands* player = Mp3();
        if (player == nullptr || !player->Playing()) return;
        TMp3HeardTime before;
        // Read before the seek, so that the jump count noted is the one from before this move.
        // When no heard time is available, no seek is marked as pending.
        FMp3SeekPending = player->HeardTimeNow(before);
        FMp3SeekJumps = before.Jumps;
        player->Seek(bar, 200);
        // The lyric timer was set for the old position and would fire at the wrong place after the
        // jump.
        FMp3LyricTimer.stop();
        if (FXSync) FXSync->ResetMp3Schedule();
        return;
    }
    if (!FDispatcher.MidiPlaying() || FConsole == nullptr) return;
    const std::int32_t lastTick = FConsole->Session().Player().MaxPosition();
    FConsole->SeekTo(TickOfBar(bar, lastTick));
}

// Serves video and MIDI songs. Video only has its position shown here, as its end is reported by
// the window; for MIDI this tick is also what notices that the song has run over its end.
void TPlayControl::PositionTick() {
    if (FDispatcher.VideoPlaying()) {
        ShowVideoPosition();
        return;
    }
    if (!FDispatcher.MidiPlaying() || FConsole == nullptr) return;
    TMidiSession& session = FConsole->Session();
    const TMidiPlayer& player = session.Player();
    const TPositionShown shown = ShowPosition(player.GetPosition(), player.MaxPosition(),
                                              player.GetTime(), session.SongLength(),
                                              FDispatcher.CountUp());
    FTransport.ShowPosition(shown.bar, shown.current, shown.total);
    emit PositionShown(shown.bar, shown.current, shown.total);
    if (shown.overrun) {
        // The timer stops first, so no further tick can ask for a second stop while StopPlayback
        // is at work.
        FPositionTimer.stop();
        FDispatcher.StopPlayback();
    }
}

// ---------------------------------------------------------------------------------------------
// The host of the dispatcher

TDispatchOptions TPlayControl::Options() {
    // Built anew from the settings at each call, so a changed setting counts from the next time
    // the dispatcher asks.
    TDispatchOptions options;
    options.songDelay = FSettings.songDelay;
    options.fadeStep = FSettings.fade;
    options.internalPlayer = FSettings.internalPlayer;
    options.extPlayer = FSettings.extPlayer;
    return options;
}

// The preset lists in their order, then the catalogue. FPathList is left out, as no view shows it.
// The pointers lead to the models' own lists, so changes made through them are changes to what the
// views show.
std::vector<SongList*> TPlayControl::AllLists() {
    std::vector<SongList*> lists;
    for (int p = 0; p < TDirectoryPanes::kPresets; ++p)
        lists.push_back(&FMain.Panes().Model(p).List());
    lists.push_back(&FMain.Catalogues().Model().List());
    return lists;
}

// Lists are told apart by address, not by content. A list without a view, such as FPathList, gives
// nullptr, which callers have to expect.
TSongListView* TPlayControl::ViewOf(const SongList& list) {
    for (int p = 0; p < TDirectoryPanes::kPresets; ++p)
        if (&FMain.Panes().Model(p).List() == &list) return &FMain.Panes().ListView(p);
    if (&FMain.Catalogues().Model().List() == &list) return &FMain.Catalogues().ListView();
    return nullptr;
}

std::vector<std::size_t> TPlayControl::SelectedRows(SongList& list) {
    // The one-row list has no view to select in, so its row always counts as selected.
    if (&list == &FPathList) return {0};
    TSongListView* view = ViewOf(list);
    if (view == nullptr) return {};
    std::vector<std::size_t> rows = view->SelectedRows();
    // The row the dispatcher plays first: the current one when it is selected.
    if (const std::optional<std::size_t> row = view->SelectedRow()) {
        // Moves that row to the front and keeps the order of the others: rows 2, 5, 7 with 5
        // current become 5, 2, 7.
        std::erase(rows, *row);
        rows.insert(rows.begin(), *row);
    }
    return rows;
}

void TPlayControl::SelectRows(SongList& list, const std::vector<std::size_t>& rows) {
    TSongListView* view = ViewOf(list);
    if (view == nullptr) return;
    if (rows.size() == 1)
        view->SelectOnly(rows.front());
    else if (rows.empty())
        view->ClearSelection();
    else
        view->SelectRows(rows);
}

void TPlayControl::LoadMidi(const std::string& path, int kind, const std::string& picture,
                            bool startPaused) {
    // Thrown because the method has no result: a quiet return would look like a song that was
    // loaded.
    if (FConsole == nullptr) throw std::runtime_error("no player console");
    AnnounceSongFile();
    FConsole->LoadSong(path, kind, picture, startPaused);
}

void TPlayControl::StopMidi() {
    if (FConsole != nullptr) FConsole->StopSong();
}

void TPlayControl::SilenceNotes() {
    if (FConsole != nullptr) FConsole->SilenceNotes();
}

int TPlayControl::ExpressionKnob() {
    return FConsole != nullptr ? FConsole->ExpressionKnobControl()->value() : 0;
}

void TPlayControl::SetExpression(int value) {
    // The value is narrowed to 16 bits, so it has to lie between -32768 and 32767.
    if (FConsole != nullptr) FConsole->Session().Player().ExpressionSet(static_cast<std::int16_t>(value));
}

bool TPlayControl::MidiPaused() {
    return FConsole != nullptr && FConsole->Session().Player().GetPaused();
}

void TPlayControl::MidiPauseToggle() {
    if (FConsole != nullptr) FConsole->PauseToggle();
}

// ---------------------------------------------------------------------------------------------
// Video songs in the karaoke window

bool TPlayControl::StartVideo(const std::string& path) {
    // Both failures are shown to the user here, before false goes back to the caller.
    if (FKara == nullptr) {
        ShowError("No window to show the video in");
        return false;
    }
    if (FKara->PlayVideoSong(QFile::decodeName(QByteArray::fromStdString(path)))) return true;
    ShowError("The video cannot be opened: " + path);
    return false;
}

void TPlayControl::CloseVideo() {
    if (FKara != nullptr) FKara->Media().Close();
}

bool TPlayControl::VideoBusy() {
    return FKara != nullptr && FKara->Media().Busy();
}

bool TPlayControl::VideoPaused() {
    return FKara != nullptr && FKara->Media().Paused();
}

void TPlayControl::PlayVideo() {
    if (FKara != nullptr) FKara->Media().Play();
}

void TPlayControl::PauseVideo() {
    if (FKara != nullptr) FKara->Media().Pause();
}

void TPlayControl::VideoSongClosed() {
    if (FKara != nullptr) FKara->EndVideoSong();
}

void TPlayControl::ShowVideoPosition() {
    if (FKara == nullptr) return;
    const qint64 total = FKara->Media().Duration();
    const qint64 now = FKara->Media().Position();
    // The position in 200 parts: 90000 of 240000 gives 75, and counting down shows 150000 as the
    // current time. An unknown length of 0 gives bar 0 instead of a division by zero, and the
    // clamp holds a position past the end at 200.
    const int bar = total > 0 ? static_cast<int>(std::clamp<qint64>(now * 200 / total, 0, 200)) : 0;
    const qint64 current = FDispatcher.CountUp() ? now : total - now;
    FTransport.ShowPosition(bar, current, total);
    emit PositionShown(bar, current, total);
}

// Starts the program with the file as its only argument. Without `wait` it runs detached and this
// returns at once; with `wait` this returns when the program has ended or could not be started.
void TPlayControl::RunExternal(const std::string& program, const std::string& path, bool wait) {
    if (FLinks.RunExternal) {
        FLinks.RunExternal(program, path, wait);
        return;
    }
    const QString exe = FromPath(program);
    const QStringList arguments{FromPath(path)};
    if (!wait) {
        if (!QProcess::startDetached(exe, arguments))
            ShowError("Unable to start " + program);
        return;
    }
    // The jukebox waits for the program's end, the window keeps answering meanwhile.
    QProcess process;
    // The loop lets events be handled during the wait, so other methods of this object can run
    // before this one returns. The connections are made before the start, so that an early end is
    // not missed.
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        // A program that failed to start never sends `finished`, so this is the only way out of
        // the loop then. After a crash `finished` does come, and quitting here is not needed.
        if (error == QProcess::FailedToStart) loop.quit();
    });
    process.start(exe, arguments);
    // The failure may be reported inside start() already, when quit() has no running loop to end;
    // entering the loop after that would wait forever.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    if (process.error() == QProcess::FailedToStart) ShowError("Unable to start " + program);
}

void TPlayControl::ShowSongCaption(const std::string& caption) {
    const QString text = QFile::decodeName(QByteArray::fromStdString(caption));
    FMain.setWindowTitle(text);
    if (FKara != nullptr) {
        FKara->SetCaption(caption);
        FKara->SetStatusLabel(caption);
    }
}

void TPlayControl::SongPicture(const std::string& picture, const std::string& currentPicture) {
    emit SongPictureChosen(QString::fromStdString(picture), QString::fromStdString(currentPicture));
}

void TPlayControl::ShowIdle() {
    FMain.setWindowTitle(QString::fromUtf8(kIdleCaption));
    FTransport.ShowPosition(0, 0, 0);
    emit PositionShown(0, 0, 0);
}

void TPlayControl::ShowBetweenSongs(bool front) {
    // The main window must not come up over a full-screen karaoke window, nor reappear after
    // Close.
    if (front && !FClosed && (FKara == nullptr || !FKara->FullScreen())) {
        FMain.show();
        FMain.raise();
    }
    ResetPositionBars();
    if (FConsole != nullptr) FConsole->setWindowTitle(QString());
    if (FKara != nullptr) {
        FKara->SetCaption("");
        FKara->SetStatusLabel("");
    }
    ClearLyrics();
}

void TPlayControl::ClearLyrics() {
    if (FKara == nullptr) return;
    FKara->ClearLyrics();
    FKara->Timeline().TitleLines = DefaultTitleLines();
    FKara->SetTitlePage(false);
    FKara->ResetLyricPosition();
    // Comes last, so that the redraw finds the text cleared, the title lines at their default and
    // the position reset.
    FKara->RefreshLyrics();
}

void TPlayControl::ResetPositionBars() {
    FTransport.ShowPosition(0, 0, 0);
    emit PositionShown(0, 0, 0);
}

// Switching off always works; switching on is refused after Close.
void TPlayControl::PositionTimer(bool on) {
    if (on && !FClosed)
        FPositionTimer.start();
    else
        FPositionTimer.stop();
}

// Qt keeps override cursors on a stack, so each one set needs one restore. The count stops a
// surplus "off" from removing a cursor that was set elsewhere.
void TPlayControl::BusyCursor(bool on) {
    if (on) {
        ++FBusyCursors;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (FBusyCursors > 0) {
        --FBusyCursors;
        QGuiApplication::restoreOverrideCursor();
    }
}

void TPlayControl::JukeboxButtons(bool down) {
    FTransport.SetJukeboxDown(down);
    emit JukeboxStateChanged(down);
}

void TPlayControl::LogSong(const std::string& path) {
    FLog.AddSong(path);
}

void TPlayControl::ShowError(const std::string& text) {
    const QString message = QString::fromUtf8(text);
    if (FMain.Links().ShowError)
        FMain.Links().ShowError(message);
    else
        WarningBox(message);
}

void TPlayControl::ShowLoadFailure() {
    const QString text = UiText("ifngood", "Erreur. Fichier non valide ou erreur systeme");
    if (FMain.Links().ShowInfo)
        FMain.Links().ShowInfo(text);
    else
        InfoBox(text);
}

bool TPlayControl::AskStopJukebox() {
    if (FLinks.AskStopJukebox) return FLinks.AskStopJukebox();
    return AskYesNo(UiText("qjactif", "Juke actif. Le stopper?")) == QMessageBox::Yes;
}

// Chooses the song's picture from the settings and from what the links supply. `currentPicture`
// may be null when the caller has no use for it.
std::string TPlayControl::PictureOf(const SongRow& row, std::string* currentPicture) {
    TPictureOptions options;
    options.order = FSettings.choiceImage;
    options.first = FSettings.firstImages;
    options.ignore = FSettings.ignoreImages;
    if (FLinks.SongBackground) options.songBackground = FLinks.SongBackground();
    // The link returns whether random pictures are on and fills in the folder and the names
    // through the two pointers.
    if (FLinks.RandomPictures)
        options.random = FLinks.RandomPictures(&options.randomFolder, &options.randomNames);
    TPictureChoice choice = ChooseSongPicture(row, options, [] { return Generator()(); });
    if (currentPicture != nullptr) *currentPicture = choice.currentPicture;
    return choice.picture;
}

void TPlayControl::WaveSongStarted() {
    if (FLinks.WaveSongStarted) FLinks.WaveSongStarted();
}

void TPlayControl::WaveNextScheduled() {
    if (FLinks.WaveNextScheduled) FLinks.WaveNextScheduled();
}

void TPlayControl::ApplyKeyTempo(bool midi, const TSongKeyTempo& keyTempo) {
    if (FLinks.ApplyKeyTempo) FLinks.ApplyKeyTempo(midi, keyTempo);
}

void TPlayControl::ShowNextSinger(const std::string& caption, int seconds) {
    if (FLinks.ShowNextSinger) FLinks.ShowNextSinger(caption, seconds);
}

// ReleaseScreenSaver tests the same link, so a hold is given up on the side that took it, provided
// the link does not change in between.
bool TPlayControl::InhibitScreenSaver() {
    if (FLinks.ScreenSaver) return FLinks.ScreenSaver(true);
    return FScreenSaver.Inhibit();
}

void TPlayControl::ReleaseScreenSaver() {
    if (FLinks.ScreenSaver) {
        FLinks.ScreenSaver(false);
        return;
    }
    FScreenSaver.Release();
}

// Handlers of waiting events run inside this call, so playback may have changed by the time it
// returns.
void TPlayControl::ProcessMessages() {
    QCoreApplication::processEvents();
}

// Waits in an event loop, so the windows keep answering. For 0 or less it returns at once and
// handles no events.
void TPlayControl::Sleep(int ms) {
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns when the condition turns false or after stepMs * steps milliseconds, whichever comes
// first; 300 and 10 give at most about 3 seconds. The caller is not told which it was and has to
// test the condition again if that matters.
void TPlayControl::WaitWhile(const std::function<bool()>& condition, int stepMs, int steps) {
    if (!condition()) return;
    // Checked often, so a stop confirmed at once costs no 300 ms step.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QElapsedTimer clock;
    clock.start();
    // Widened before the multiplication, so that large values do not overflow an int.
    const qint64 limit = static_cast<qint64>(stepMs) * steps;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!condition() || clock.elapsed() >= limit) loop.quit();
    });
    poll.start();
    loop.exec();
}

// A delay already running starts over with the new time, so no more than one next song is ever
// waiting.
void TPlayControl::StartDelay(int ms) {
    if (FClosed) return;
    FDelayTimer.setTimerType(Qt::PreciseTimer);
    FDelayTimer.start(ms);
}

void TPlayControl::CancelDelay() {
    FDelayTimer.stop();
}

std::uint32_t TPlayControl::Random() {
    return Generator()();
}

std::string TPlayControl::PlayFileOf(TKItem& entry) {
    // The full name is needed because this class has a PlayPath of its own, which would hide the
    // library function. Errors are shown one by one, and the path is returned even when there were
    // some.
    const ResolvedFile resolved = ::trovela::PlayPath(entry);
    for (const std::string& error : resolved.errors) ShowError(error);
    return resolved.path;
}

// Unlike PlayFileOf, this shows no errors; the caller gets just the path, and an empty one means
// there is no file to read.
std::string TPlayControl::InfoFileOf(TKItem& entry) {
    return InfoPath(entry).path;
}

void TPlayControl::CleanFilesOf(const TKItem& entry) {
    CleanExtracted(entry);
}

}  // namespace trovela
