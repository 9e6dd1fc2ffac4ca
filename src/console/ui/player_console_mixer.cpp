// The console's channel mixer: mutes, transposition, velocity, instruments, devices and the
// indicator bars.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>

#include "console/instrument_names.h"
#include "console/ui/bar_indicator.h"
#include "console/ui/note_display.h"
#include "console/ui/player_console.h"
#include "midi/midi_track.h"
#include "platform/midi_device.h"

namespace trovela {

namespace {

QString NameOf(int program) {
    const std::string_view name = InstrumentName(program);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

void TKFPlayer::SilenceNotes() {
    FNoteDisplay->Clear();
    Player().AllNotesOff();
}

void TKFPlayer::ResetConsole() {
    const bool all = FMute[16]->isChecked();
    for (int c = 0; c < 16; ++c) {
        SetMuteBox(c, all);
        SetMute(c, all);
    }
    RTranspClick();
    RVelocClick();
    FNoteDisplay->Clear();
    for (std::size_t c = 0; c < 16; ++c) {
        FPitchBar[c]->SetPosition(8192);
        FPanBar[c]->SetPosition(64);
        FModBar[c]->SetPosition(0);
        FInstrument[c]->setText(kDashes);
        // The label shows entry 128, no program; a change then inserts its own.
        FProgramOf[c] = kNoProgram;
    }
    FInstrument[static_cast<std::size_t>(FPercussionChannel)]->setText(kPercussions);
    FTempoOffset->setValue(0);
    Player().SetDeltaT(0);
}

// ---------------------------------------------------------------------------------------------
// Mutes

void TKFPlayer::SetMuteBox(int channel, bool checked) {
    QCheckBox* box = FMute[static_cast<std::size_t>(channel)];
    const bool blocked = box->blockSignals(true);
    box->setChecked(checked);
    box->blockSignals(blocked);
}

void TKFPlayer::SetMute(int channel, bool muted) {
    Player().FMute[static_cast<std::size_t>(channel)] = muted;
}

void TKFPlayer::MuteClick(int tag) {
    if (tag == 16) {
        const bool all = FMute[16]->isChecked();
        for (int c = 0; c < 16; ++c) {
            SetMuteBox(c, all);
            SetMute(c, all);
        }
        if (all) SilenceNotes();
        return;
    }
    const bool muted = FMute[static_cast<std::size_t>(tag)]->isChecked();
    SetMute(tag, muted);
    if (muted) SilenceNotes();
    FLyricChannel = tag;
}

void TKFPlayer::ToggleMute(int channel) {
    channel &= 0x0F;
    SetMuteBox(channel, !FMute[static_cast<std::size_t>(channel)]->isChecked());
    MuteClick(channel);
}

// ---------------------------------------------------------------------------------------------
// Transposition and velocity

int TKFPlayer::DrumChannel() const {
    const TMidiTrack* first = MidiData1.GetTrack(0);
    return first == nullptr ? kPercussionChannel : (first->FDrumChannel & 0x0F);
}

void TKFPlayer::ApplyTransposition(int choice, int position) {
    FTranspValue[static_cast<std::size_t>(choice)] = position;
    const int all = FTranspValue[0];
    auto set = [this](int c, int value) {
        Player().FTranspose[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(value);
        MidiData1.FTranspose[c] = static_cast<std::int16_t>(value);
    };
    if (choice == 0) {
        FLTranspA->setText(QString::number(all));
        // The drum channel keeps its transposition: its keys are instruments, not pitches.
        const int drum = DrumChannel();
        for (int c = 0; c < 16; ++c) {
            if (c != drum) set(c, FTranspValue[static_cast<std::size_t>(c + 1)] + all);
        }
    } else {
        const int sum = position + all;
        set(choice - 1, sum);
        FLTranspA->setText(QString::number(sum));
    }
}

void TKFPlayer::TranspAChange() {
    if (FMoving) return;
    // No note may stay sounding at its old pitch.
    SilenceNotes();
    if (FCanalTransp->currentIndex() < 0) {
        FMoving = true;
        FCanalTransp->setCurrentIndex(0);
        FMoving = false;
    }
    ApplyTransposition(FCanalTransp->currentIndex(), FTranspA->value());
}

void TKFPlayer::CanalTranspChange() {
    if (FMoving) return;
    const int choice = std::max(0, FCanalTransp->currentIndex());
    const int own = FTranspValue[static_cast<std::size_t>(choice)];
    FMoving = true;
    FTranspA->setValue(own);
    FMoving = false;
    FLTranspA->setText(QString::number(choice == 0 ? own : own + FTranspValue[0]));
}

// The reset clears the "All" value and every channel's own value, so that no hidden offset
// comes back at the next move of the slider.
void TKFPlayer::RTranspClick() {
    SilenceNotes();
    FTranspValue.fill(0);
    FMoving = true;
    FTranspA->setValue(0);
    FCanalTransp->setCurrentIndex(0);
    FMoving = false;
    FLTranspA->setText("0");
    for (int c = 0; c < 16; ++c) {
        Player().FTranspose[static_cast<std::size_t>(c)] = 0;
        MidiData1.FTranspose[c] = 0;
    }
}

void TKFPlayer::ApplyVelocity(int choice, int position) {
    FVelocValue[static_cast<std::size_t>(choice)] = position;
    const int all = FVelocValue[0];
    auto set = [this](int c, int value) {
        Player().FVelocityOffset[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(value);
        MidiData1.FVelocityOffset[c] = static_cast<std::int16_t>(value);
    };
    if (choice == 0) {
        FLVelocA->setText(QString::number(all));
        for (int c = 0; c < 16; ++c) set(c, FVelocValue[static_cast<std::size_t>(c + 1)] + all);
    } else {
        const int sum = position + all;
        set(choice - 1, sum);
        FLVelocA->setText(QString::number(sum));
    }
}

void TKFPlayer::VelocAChange() {
    if (FMoving) return;
    if (FCanalVeloc->currentIndex() < 0) {
        FMoving = true;
        FCanalVeloc->setCurrentIndex(0);
        FMoving = false;
    }
    ApplyVelocity(FCanalVeloc->currentIndex(), FVelocA->value());
}

void TKFPlayer::CanalVelocChange() {
    if (FMoving) return;
    const int choice = std::max(0, FCanalVeloc->currentIndex());
    const int own = FVelocValue[static_cast<std::size_t>(choice)];
    FMoving = true;
    FVelocA->setValue(own);
    FMoving = false;
    FLVelocA->setText(QString::number(choice == 0 ? own : own + FVelocValue[0]));
}

void TKFPlayer::RVelocClick() {
    FVelocValue.fill(0);
    FMoving = true;
    FVelocA->setValue(0);
    FCanalVeloc->setCurrentIndex(0);
    FMoving = false;
    FLVelocA->setText("0");
    for (int c = 0; c < 16; ++c) {
        Player().FVelocityOffset[static_cast<std::size_t>(c)] = 0;
        MidiData1.FVelocityOffset[c] = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Instruments and devices

void TKFPlayer::Highlight(QLabel* label) {
    if (FHighlighted != nullptr) FHighlighted->setBackgroundRole(QPalette::Window);
    FHighlighted = label;
    if (label != nullptr) label->setBackgroundRole(QPalette::Highlight);
}

void TKFPlayer::HideCool() {
    Highlight(nullptr);
    FCool->hide();
    FCoolMode = TCoolMode::None;
    FCoolChannel = -1;
}

static void ShowBeside(QListWidget* list, QLabel* label, const QString& current) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == current) {
            list->setCurrentRow(row);
            list->scrollToItem(list->item(row));
            break;
        }
    }
    QWidget* host = list->parentWidget();
    const QPoint at = label->mapTo(host, QPoint(label->width(), 0));
    const int height = std::min(220, host->height());
    list->setGeometry(std::max(0, std::min(at.x(), host->width() - 170)),
                      std::max(0, std::min(at.y(), host->height() - height)), 170, height);
    list->show();
    list->raise();
}

void TKFPlayer::InstrumentLabelClick(int channel) {
    FCool->clear();
    for (std::string_view name : InstrumentNames())
        FCool->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    FCoolMode = TCoolMode::Instrument;
    FCoolChannel = channel;
    QLabel* label = FInstrument[static_cast<std::size_t>(channel)];
    Highlight(label);
    ShowBeside(FCool, label, label->text());
}

void TKFPlayer::PortLabelClick(int channel) {
    FCool->clear();
    for (int i = 0; i < FOutputChoice->count(); ++i) FCool->addItem(FOutputChoice->itemText(i));
    FCoolMode = TCoolMode::Port;
    FCoolChannel = channel;
    QLabel* label = FPort[static_cast<std::size_t>(channel)];
    Highlight(label);
    ShowBeside(FCool, label, label->text());
}

void TKFPlayer::CoolClick(int row) {
    const int c = FCoolChannel;
    const TCoolMode mode = FCoolMode;
    HideCool();
    if (c < 0 || c > 15 || row < 0) return;
    if (mode == TCoolMode::Instrument) {
        // Entry 128 (the dashes) is no program: choosing it changes nothing.
        if (row >= kNoProgram) return;
        const auto channel = static_cast<std::uint8_t>(c);
        const auto program = static_cast<std::uint8_t>(row);
        if (TrackOutputs1.Active())
            Player().ChangePatch(channel, program, FProgramOf[static_cast<std::size_t>(c)]);
        else
            MidiData1.ReplacePatch(channel, program, FProgramOf[static_cast<std::size_t>(c)]);
        FProgramOf[static_cast<std::size_t>(c)] = program;
        FInstrument[static_cast<std::size_t>(c)]->setText(NameOf(row));
    } else if (mode == TCoolMode::Port) {
        const int last = FOutputChoice->count() - 1;
        TrackOutputs1.FChannelPort[static_cast<std::size_t>(c)] = row >= last ? -1 : row;
        OutputChoiceChange();
    }
}

int TKFPlayer::ChannelDevice(int channel) const {
    return TrackOutputs1.FChannelPort[static_cast<std::size_t>(channel & 0x0F)];
}

void TKFPlayer::OutputChoiceChange() {
    const int index = std::max(0, FOutputChoice->currentIndex());
    const int device = index == FOutputChoice->count() - 1 ? -1 : index;
    const int previous = TrackOutputs1.DefaultOutputPort();
    // Channels that followed the default follow it to the new device; the others keep theirs.
    for (auto& port : TrackOutputs1.FChannelPort) {
        if (port == previous) port = device;
    }
    TrackOutputs1.SetDefaultOutputPort(device);
    ShowChannelPorts();
    WritePorts();
}

void TKFPlayer::SelectOutput(int index) {
    if (index < 0 || index >= FOutputChoice->count()) return;
    FOutputChoice->setCurrentIndex(index);
    OutputChoiceChange();
}

void TKFPlayer::ShowChannelPorts() {
    for (std::size_t c = 0; c < 16; ++c) {
        const int device = TrackOutputs1.FChannelPort[c];
        FPort[c]->setText(device == -1 ? QString(TMidiDeviceList::kMapperName)
                                       : FOutputChoice->itemText(device));
    }
}

}  // namespace trovela
