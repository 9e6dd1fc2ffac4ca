#include "app/window_wiring.h"

#include <QAction>
#include <QDial>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSlider>

#include "console/ui/mp3_page.h"
#include "console/ui/piano_window.h"
#include "console/ui/player_console.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "library/ui/row_edit_dialog.h"
#include "library/ui/song_list_view.h"
#include "lyrics/ui/karaoke_window.h"
#include "lyrics/ui/picture_chooser.h"

namespace trovela {

TWindowWiring::TWindowWiring(TKDf1* main, TKFPlayer& console, TPiano1& piano, TKara& kara)
    : FMain(main), FConsole(console), FPiano(piano), FKara(kara) {
    TMidiSession& session = console.Session();
    session.SetLyricHost(&kara);
    session.AddObserver(this);
    // Keys typed in the karaoke window drive the console.
    console.TakeKeysFrom(&kara);

    TConsoleLinks& consoleLinks = console.Links();
    consoleLinks.TogglePiano = [&piano] { piano.Toggle(); };
    consoleLinks.Closing = [&kara] { kara.close(); };
    // The row editor's picture chooser opens where the karaoke window's background is.
    TFEdit::SetBackgroundFolder([&kara] {
        const TKaraOptions& options = kara.Options();
        if (!options.BackImage.empty())
            return QFileInfo(QString::fromStdString(options.BackImage)).absolutePath();
        return QString::fromStdString(options.PictureFolder);
    });

    TKaraLinks& karaLinks = kara.Links();
    karaLinks.RefreshConsoleFields = [&console] { console.RefreshTempoFields(); };
    karaLinks.ConsoleAutoClose = [&console] { return console.AutoClose(); };
    karaLinks.ShowConsole = [&console] {
        console.show();
        console.raise();
    };
    karaLinks.HideConsole = [&console] { console.hide(); };
    karaLinks.ShiftSynchro = [&session](std::int32_t ticks) { session.ShiftSynchro(ticks); };
    karaLinks.ConsoleVisible = [&console] { return console.isVisible(); };

    // The karaoke window's control panel: the buttons that reach the console and the piano.
    // Pause is the library's pause and resume when there is a library, else the console's.
    FKaraConnections.push_back(
        QObject::connect(&kara, &TKara::PauseRequested, &console, [&console, main] {
            if (main != nullptr)
                main->PauseClick();
            else
                console.PauseToggle();
        }));
    FKaraConnections.push_back(
        QObject::connect(&kara, &TKara::PianoRequested, &piano, [&piano] { piano.Toggle(); }));
    FKaraConnections.push_back(
        QObject::connect(&kara, &TKara::VolumeNudged, &console, [&console](int step) {
            if (QDial* knob = console.VolumeKnob()) knob->setValue(knob->value() + step);
        }));

    if (main == nullptr) return;
    main->SetWindows(&console, &piano, &kara);
    // The console's stop buttons stop as the library's does, with the fade.
    consoleLinks.Stop = [main] { main->StopPlayback(); };
    consoleLinks.StopWithFadeOut = consoleLinks.Stop;
    // Its play, pause, next and previous buttons (and keys N and P) are the library's.
    consoleLinks.Play = [main] { main->PlayClick(); };
    consoleLinks.Pause = [main] { main->PauseClick(); };
    consoleLinks.JukeNext = [main] { main->NextSongClick(); };
    consoleLinks.JukePrevious = [main] { main->PreviousSongClick(); };
    // While an MP3 song plays the console's pause button and volume knob act on its player.
    consoleLinks.Mp3Playing = [main] { return main->Player().Dispatcher().Mp3Playing(); };
    consoleLinks.Mp3PauseToggle = [main] { main->PauseClick(); };
    consoleLinks.Mp3Volume = [&console](int value) { console.Mp3Page()->VolumeFader()->setValue(value); };
    karaLinks.ShowLibrary = [main] {
        main->showNormal();
        main->raise();
    };
    karaLinks.HideLibrary = [main] { main->hide(); };
    karaLinks.LibraryVisible = [main] { return main->isVisible(); };
    // Play: the selected song of the list on show; Stop: the library's stop with its fade.
    // The panel's transport is the library's: play, jukebox, next and previous go through the
    // play dispatcher; the position slider and the count direction are the library's own.
    FKaraConnections.push_back(
        QObject::connect(&kara, &TKara::PlayRequested, main, [main] { main->PlayClick(); }));
    FKaraConnections.push_back(
        QObject::connect(&kara, &TKara::StopRequested, main, [main] { main->StopPlayback(); }));
    FKaraConnections.push_back(QObject::connect(&kara, &TKara::JukeboxToggleRequested, main,
                                                [main] { main->JukeboxClick(); }));
    FKaraConnections.push_back(QObject::connect(&kara, &TKara::NextSongRequested, main,
                                                [main] { main->NextSongClick(); }));
    FKaraConnections.push_back(QObject::connect(&kara, &TKara::PreviousSongRequested, main,
                                                [main] { main->PreviousSongClick(); }));
    // "Multimedia" on the menu bar and in "Voir": the karaoke window's multimedia window.
    for (const char* name : {"Multimedia1", "Multimedia2"}) {
        if (QAction* action = main->Action(name)) {
            action->setEnabled(true);
            FKaraConnections.push_back(QObject::connect(action, &QAction::triggered, &kara,
                                                        [&kara] { kara.ToggleMultimedia(); }));
        }
    }
    TPlayControl& player = main->Player();
    // The picture order's sources held by the karaoke window: the user's song background, and
    // the slideshow chooser's random choice with its folder's pictures.
    player.Links().SongBackground = [&kara] { return kara.Options().BackImage; };
    player.Links().RandomPictures = [&kara](std::string* folder, std::vector<std::string>* names) {
        Tlisti& chooser = kara.SlideshowChooser();
        if (!chooser.Randomize()) return false;
        *folder = QFile::encodeName(chooser.Folder()).toStdString();
        names->clear();
        for (const QString& path : chooser.Files())
            names->push_back(QFile::encodeName(QFileInfo(path).fileName()).toStdString());
        return true;
    };
    FKaraConnections.push_back(QObject::connect(&kara, &TKara::CountDirectionToggled, &player,
                                                [&player] { player.ToggleCountUp(); }));
    FKaraConnections.push_back(QObject::connect(&kara, &TKara::PositionSliderMoved, &player,
                                                [&player](int bar) { player.PositionMoved(bar); }));
    // The 200 ms position display reaches the panel's twins of the library's fields.
    FKaraConnections.push_back(QObject::connect(
        &player, &TPlayControl::PositionShown, &kara,
        [&kara](int bar, qint64 currentMs, qint64 totalMs) {
            kara.SetPanelPosition(bar);
            kara.SetPanelTimes(currentMs, totalMs);
        }));
    // The song's picture itself comes with the song's loading; the window learns which folder
    // picture it shows, so that "erase" can delete that file.
    FKaraConnections.push_back(QObject::connect(
        main, &TKDf1::SongPictureChosen, &kara,
        [&kara](const QString&, const QString& current) { kara.SetFolderPicturePath(current); }));
    // The "Image" menu's actions on the karaoke window's pictures.
    FKaraConnections.push_back(
        QObject::connect(main, &TKDf1::KaraPictureAction, &kara, [&kara](const QString& action) {
            if (action == QLatin1String("File"))
                kara.RunCommand(TKaraCommand::SongPicture);
            else if (action == QLatin1String("defaut"))
                kara.RunCommand(TKaraCommand::IdlePicture);
            else if (action == QLatin1String("erase"))
                kara.RunCommand(TKaraCommand::EraseSongPicture);
            else if (action == QLatin1String("erased"))
                kara.RunCommand(TKaraCommand::EraseIdlePicture);
        }));
}

TWindowWiring::~TWindowWiring() {
    TMidiSession& session = FConsole.Session();
    session.RemoveObserver(this);
    session.SetLyricHost(nullptr);
    FConsole.StopTakingKeysFrom(&FKara);

    TConsoleLinks& consoleLinks = FConsole.Links();
    consoleLinks.TogglePiano = nullptr;
    consoleLinks.Closing = nullptr;
    TFEdit::SetBackgroundFolder(nullptr);

    TKaraLinks& karaLinks = FKara.Links();
    karaLinks.RefreshConsoleFields = nullptr;
    karaLinks.ConsoleAutoClose = nullptr;
    karaLinks.ShowConsole = nullptr;
    karaLinks.HideConsole = nullptr;
    karaLinks.ShiftSynchro = nullptr;
    karaLinks.ConsoleVisible = nullptr;
    karaLinks.LibraryVisible = nullptr;
    for (const QMetaObject::Connection& connection : FKaraConnections)
        QObject::disconnect(connection);
    FKaraConnections.clear();
    FKara.SetSongClock(nullptr);
    FKara.SetMidiSong(nullptr);

    if (FMain == nullptr) return;
    FMain->Player().Links().SongBackground = nullptr;
    FMain->Player().Links().RandomPictures = nullptr;
    consoleLinks.Stop = nullptr;
    consoleLinks.StopWithFadeOut = nullptr;
    consoleLinks.Play = nullptr;
    consoleLinks.Pause = nullptr;
    consoleLinks.JukeNext = nullptr;
    consoleLinks.JukePrevious = nullptr;
    consoleLinks.Mp3Playing = nullptr;
    consoleLinks.Mp3PauseToggle = nullptr;
    consoleLinks.Mp3Volume = nullptr;
    karaLinks.ShowLibrary = nullptr;
    karaLinks.HideLibrary = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The console's session

void TWindowWiring::SongOpening(const std::string& picture) {
    // The piano's own device closes while the song changes.
    FPiano.CloseKeyboardDevice();
    TMidiSession& session = FConsole.Session();
    FKara.ClearLyrics();
    FKara.SetSongKind(TKara::TSongKind::Midi);
    FKara.SetMidiSong(&session.Song());
    FKara.SetSongClock([&session] { return session.Player().GetPosition(); });
    // The picture the dispatcher chose ("0" none, empty the user's song background).
    FKara.SetSongPicture(QString::fromStdString(picture));
}

void TWindowWiring::SongLoaded() {
    FPiano.SongLoaded(FConsole.Session().LyricChannel());
    // The lyric builder gave the karaoke window the song's title.
    FConsole.setWindowTitle(FKara.windowTitle());
}

void TWindowWiring::KaraokeDisplayStarted() {
    FKara.SetPlaying(true);
}

void TWindowWiring::LyricsToBeginning() {
    FKara.SeekLyrics(0, 0);
    FKara.RefreshLyrics();
}

void TWindowWiring::PositionJumped(std::int32_t tick, std::int32_t lastTick) {
    FKara.JumpLyrics(tick, lastTick);
}

void TWindowWiring::ChannelMessage(std::uint32_t message) {
    FPiano.ShowPlayerEvent(message);
}

void TWindowWiring::SongStopped() {
    FKara.SetPlaying(false);
    if (FKara.Options().AutoClose && !FKara.FullScreen()) FKara.hide();
    FPiano.SongStopped();
}

}  // namespace trovela
