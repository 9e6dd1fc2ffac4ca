// The console's song loading, transport, notifications, saving and keyboard.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDial>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <filesystem>

#include "console/instrument_names.h"
#include "console/ui/bar_indicator.h"
#include "console/ui/note_display.h"
#include "console/ui/piano_window.h"
#include "console/ui/player_console.h"
#include "library/song_kind.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/ui/karaoke_window.h"
#include "midi/midi_track.h"
#include "platform/ui/qt_message_poster.h"
#include "platform/ui/window_message_event.h"
#include "sequencer/midi_position.h"

namespace trovela {

TLyricBuildHost& TKFPlayer::LyricHost() {
    if (FKara != nullptr) return *FKara;
    if (!FPlainHost) FPlainHost = std::make_unique<TPlainLyricHost>();
    return *FPlainHost;
}

// A stop of the previous song may still wait in the queues; it must be handled before the
// next song's routing is activated, or it would close the new song's devices.
void TKFPlayer::HandleQueuedStops() {
    FPoster.Drain();
    QCoreApplication::sendPostedEvents(this, TWindowMessageEvent::EventType());
}

void TKFPlayer::LoadSong(const std::string& fileName, int songKind, const std::string& picture,
                         bool startPaused) {
    HandleQueuedStops();
    if (Player().State() != TMidiPlayerState::stStopped) {
        Player().Stop();
        HandleQueuedStops();
    }
    TrackOutputs1.SetActive(false);
    // 1. The previous song closes, and so does the piano's own device.
    FTempoMap.SetMidiData(nullptr);
    MidiData1.SetActive(false);
    if (FPiano != nullptr) FPiano->CloseKeyboardDevice();
    // 2.
    if (FLinks.SetSongPicture) FLinks.SetSongPicture(picture);
    // 3.
    ResetConsole();
    FStarted = false;
    FPauseModeSong = false;
    // 4.
    MidiData1.SetFileName(fileName);
    if (FKara != nullptr) {
        FKara->ClearLyrics();
        FKara->SetSongKind(TKara::TSongKind::Midi);
        FKara->SetMidiSong(&MidiData1);
        FKara->SetSongClock([this] { return Player().GetPosition(); });
    } else {
        FPlainHost = std::make_unique<TPlainLyricHost>();
    }
    TLyricBuildHost& host = LyricHost();
    // 5.
    if (songKind == skTxk) {
        FLyricChannel = 0;
        MidiData1.SetActive(true);
        std::string txk = fileName.size() >= 3 ? fileName.substr(0, fileName.size() - 3) : "";
        txk += "TXK";
        if (FLinks.LoadTxkLyrics)
            FLyricChannel = FLinks.LoadTxkLyrics(MidiData1, LyricHost(), txk) & 0x0F;
        TrackOutputs1.SetActive(true);
    } else {
        FLyricChannel = kDefaultLyricChannel;
        MidiData1.SetActive(true);
        const TMidiLyricsResult lyrics = BuildMidiLyrics(MidiData1, host);
        FLyricChannel = lyrics.LyricChannel & 0x0F;
        TrackOutputs1.SetActive(true);
    }
    // 6. The tempo at the start of the song.
    FTempoMap.SetMidiData(&MidiData1);
    FTempoMap.MoveTo(0);
    FBpm->setText(QString::number(
        TMidiPosition::BeatsPerMinute(FTempoMap.FileTempo(), FTempoMap.Denominator())));
    if (FPiano != nullptr) FPiano->SongLoaded(FLyricChannel);
    if (FKara != nullptr) setWindowTitle(FKara->windowTitle());
    // 7.
    FPauseModeSong = StartPausedOption() && startPaused;
    FPlayerThread->StartSong(startPaused);
}

bool TKFPlayer::WaitingInStartPause() {
    return FPauseModeSong && !FStarted && Player().GetPaused();
}

void TKFPlayer::LyricsToBeginning() {
    if (FKara == nullptr) return;
    FKara->SeekLyrics(0, 0);
    FKara->RefreshLyrics();
}

void TKFPlayer::SeekTo(std::int32_t tick) {
    if (!MidiData1.Active()) return;
    FNoteDisplay->Clear();
    if (WaitingInStartPause()) {
        // The timer starts and holds at once, so that the next pause toggle plays on; a
        // song prepared paused has never run and would otherwise stop.
        Player().PlayIt(1);
        Player().SetPaused(true);
        FStarted = true;
        StartKaraokeDisplay();
    }
    const std::int32_t max = Player().MaxPosition();
    if (tick >= max - 10) tick = max - 400;
    tick = std::max<std::int32_t>(tick, 0);
    Player().SetPosition(tick);
    if (FKara != nullptr) FKara->JumpLyrics(tick, max);
}

void TKFPlayer::SeekBy(std::int32_t ticks) {
    SeekTo(Player().GetPosition() + ticks);
}

void TKFPlayer::PauseToggle() {
    if (FLinks.Mp3Playing && FLinks.Mp3Playing()) {
        if (FLinks.Mp3PauseToggle) FLinks.Mp3PauseToggle();
        return;
    }
    SilenceNotes();
    // A stopped song has nothing to pause; toggling it would report a second end of song.
    if (Player().State() == TMidiPlayerState::stStopped) return;
    if (WaitingInStartPause()) {
        Player().PlayIt(1);
        FStarted = true;
        StartKaraokeDisplay();
        LyricsToBeginning();
    } else {
        Player().SetPaused(!Player().GetPaused());
    }
}

void TKFPlayer::StopSong() {
    Player().Stop();
    FStarted = false;
}

void TKFPlayer::ShiftSynchro(std::int32_t ticks) {
    if (!MidiData1.Active()) return;
    ::trovela::ShiftSynchro(MidiData1, ticks);
}

void TKFPlayer::PlayerPauseHandler() {
    if (Player().GetPosition() != 0) return;
    LyricsToBeginning();
    FStarted = false;
}

void TKFPlayer::PostLibraryStop() {
    FPoster.Post(TMessageTarget::Library, WM_PLAYER_STOP, 0, 0);
}

void TKFPlayer::PlayerStopHandler() {
    FLyricChannel = 0;
    FPercussionChannel = kPercussionChannel;
    Player().ResetAllControllers();
    if (FKara != nullptr) FKara->SetPlaying(false);
    FBpm->setText("0");
    FBar->setText("0");
    FBeat->setText("1");
    TrackOutputs1.SetActive(false);
    if (FKara != nullptr && FKara->Options().AutoClose && !FKara->FullScreen()) FKara->hide();
    if (FPiano != nullptr) FPiano->SongStopped();
    if (FAutoclose->isChecked()) hide();
    PostLibraryStop();
}

void TKFPlayer::ShowChannelEvent(std::uint32_t message) {
    const int status = static_cast<int>(message & 0xFF);
    const int channel = status & 0x0F;
    const int d1 = static_cast<int>((message >> 8) & 0x7F);
    const int d2 = static_cast<int>((message >> 16) & 0x7F);
    const auto c = static_cast<std::size_t>(channel);
    switch (status & 0xF0) {
        case 0x80:
        case 0x90:
            if (isVisible()) FNoteDisplay->ShowNote(message);
            if (FPiano != nullptr) FPiano->ShowPlayerEvent(message);
            break;
        case 0xC0:
            FProgramOf[c] = static_cast<std::uint8_t>(d1);
            if (channel != FPercussionChannel)
                FInstrument[c]->setText(QString::fromUtf8(
                    InstrumentName(d1).data(), static_cast<qsizetype>(InstrumentName(d1).size())));
            break;
        case 0xE0:
            FPitchBar[c]->SetPosition(d2 * 128 + d1);
            break;
        case 0xB0:
            if (d1 == 10)
                FPanBar[c]->SetPosition(d2);
            else if (d1 == 7)
                FVolumeBar[c]->SetPosition(d2);
            else if (d1 == 1)
                FModBar[c]->SetPosition(d2);
            break;
        default:
            break;
    }
}

void TKFPlayer::SendReset(int kind) {
    SilenceNotes();
    Player().OutLongMessage(SynthResetMessage(kind));
}

void TKFPlayer::RefreshTempoFields() {
    std::int32_t tempo = TMidiPosition::kDefaultTempo;
    std::int32_t denominator = 2;
    if (MidiData1.Active()) {
        FTempoMap.MoveTo(Player().GetPosition());
        tempo = FTempoMap.FileTempo();
        denominator = FTempoMap.Denominator();
    }
    std::int32_t bar = 0;
    std::int32_t beat = 0;
    std::int32_t tick = 0;
    Player().GetBarPos(bar, beat, tick);
    FBar->setText(QString::number(bar));
    FBeat->setText(QString::number(beat + 1));
    QString bpm = QString::number(TMidiPosition::BeatsPerMinute(std::max(1, tempo), denominator));
    const std::int32_t offset = Player().GetDeltaT();
    if (offset > 0)
        bpm += QString(" (+%1)").arg(offset);
    else if (offset < 0)
        bpm += QString(" (%1)").arg(offset);
    FBpm->setText(bpm);
}

// ---------------------------------------------------------------------------------------------
// Saving the mixed song

void TKFPlayer::SaveClick() {
    if (!MidiData1.Active()) return;
    const QString proposed = QString::fromStdString(MidiData1.FileName());
    QString chosen;
    if (FLinks.ChooseSaveFile)
        chosen = FLinks.ChooseSaveFile(proposed);
    else
        chosen = QFileDialog::getSaveFileName(this, "Save", proposed,
                                              "Midi (*.mid *.kar *.MID *.KAR);;* (*)");
    if (chosen.isEmpty()) return;
    try {
        SaveMixedSong(chosen.toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TKFPlayer::SaveMixedSong(const std::string& fileName) {
    if (!MidiData1.Active()) return;
    for (std::size_t c = 0; c < 16; ++c) {
        MidiData1.FTranspose[c] = Player().FTranspose[c].load();
        // A muted channel's notes are kept, at velocity 1.
        MidiData1.FVelocityOffset[c] =
            Player().FMute[c].load() ? std::int16_t{-127} : Player().FVelocityOffset[c].load();
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool existed = fs::exists(fileName, ec);
    fs::perms old = fs::perms::unknown;
    if (existed) {
        // A read-only file is replaced too; it keeps its permissions.
        old = fs::status(fileName, ec).permissions();
        fs::permissions(fileName, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    MidiData1.SetFileName(fileName);
    try {
        MidiData1.Save();
    } catch (...) {
        if (existed && old != fs::perms::unknown)
            fs::permissions(fileName, old, fs::perm_options::replace, ec);
        throw;
    }
    if (existed && old != fs::perms::unknown)
        fs::permissions(fileName, old, fs::perm_options::replace, ec);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

// Qt hands a key and its character over in one event, so a key typed in another window can
// never arrive here half way: every key that reaches this handler is taken, whether the
// console saw it go down or another window forwarded it.
bool TKFPlayer::KeyDown(QKeyEvent* event, bool /*forwarded*/) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (FDigitEntry) {
            FinishChannelEntry();
        } else if (isVisible()) {
            hide();
        } else {
            show();
            raise();
        }
        return true;
    }
    if (key == Qt::Key_Escape) {
        FDigitEntry = false;
        if (FLinks.StopWithFadeOut)
            FLinks.StopWithFadeOut();
        else
            StopSong();
        return true;
    }
    if (mods == Qt::NoModifier) {
        const std::int32_t max = Player().MaxPosition();
        switch (key) {
            case Qt::Key_PageUp:
                SeekBy(-max / 10);
                return true;
            case Qt::Key_PageDown:
                SeekBy(max / 10);
                return true;
            case Qt::Key_Left:
                SeekBy(-10);
                return true;
            case Qt::Key_Right:
                SeekBy(10);
                return true;
            case Qt::Key_Up:
                SeekBy(-100);
                return true;
            case Qt::Key_Down:
                SeekBy(100);
                return true;
            default:
                break;
        }
    }
    if ((mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) return false;
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const QChar ch = text.at(0);
    if (FDigitEntry) {
        if (ch.isPrint()) FKeyDigits += ch;
        return true;
    }
    if (ch == QLatin1Char(' ')) {
        PauseToggle();
        return true;
    }
    switch (ch.toUpper().toLatin1()) {
        case 'E':
        case 'R':
        case 'T':
        case 'V':
            FKeyMode = ch.toUpper().toLatin1();
            return true;
        case 'M':
            FKeyMode = 'M';
            ToggleMute(FLyricChannel);
            return true;
        case 'S':
            FDigitEntry = true;
            FKeyDigits.clear();
            return true;
        case 'G':
            if (FLinks.GoTo) FLinks.GoTo();
            return true;
        case 'N':
            if (FLinks.JukeNext) FLinks.JukeNext();
            return true;
        case 'P':
            if (FLinks.JukePrevious) FLinks.JukePrevious();
            return true;
        case '+':
        case '-':
        case '=':
            HandleModeKey(ch);
            return true;
        default:
            return false;
    }
}

void TKFPlayer::HandleModeKey(QChar key) {
    const int step = key == QLatin1Char('+') ? 1 : key == QLatin1Char('-') ? -1 : 0;
    const bool zero = key == QLatin1Char('=');
    switch (FKeyMode) {
        case 'E':
            FExpression->setValue(zero ? 0 : FExpression->value() + step);
            break;
        case 'V':
            FVolume->setValue(zero ? 0 : FVolume->value() + step);
            break;
        case 'R':
            if (!zero) FTempoOffset->setValue(FTempoOffset->value() + step);
            break;
        case 'T':
            if (zero)
                RTranspClick();
            else
                FTranspA->setValue(FTranspA->value() + step);
            break;
        case 'M':
            if (zero) break;
            // The mute walks to the next (previous) channel: the current one is let go.
            ToggleMute(FLyricChannel);
            ToggleMute((FLyricChannel + step + 16) % 16);
            break;
        default:
            break;
    }
}

void TKFPlayer::FinishChannelEntry() {
    FDigitEntry = false;
    bool ok = false;
    const int n = FKeyDigits.trimmed().toInt(&ok);
    FKeyDigits.clear();
    if (!ok || n < 1) return;
    ToggleMute((n - 1) % 16);
}

}  // namespace trovela
