// The console's channel mixer: the note display, mute boxes, transposition and velocity
// controls, instrument and port labels with their list, and the indicator bars. The rules
// are the session's channel mix; the controls show it.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/instrument_names.h"
#include "console/ui/bar_indicator.h"
#include "console/ui/note_display.h"
#include "console/ui/player_console.h"
#include "platform/midi_device.h"
#include "platform/window_messages.h"

namespace trovela {

namespace {

// A label that reports clicks (instrument and port labels of the mixer).
class TClickLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // Stays empty until the owner sets it, and an empty callback leaves an ordinary label. A plain
    // std::function does here what a signal would, so the class needs no Q_OBJECT.
    std::function<void()> OnClick;

  protected:
    // Any mouse button counts as a click. The callback runs before the base handler, which still
    // uses this label afterwards, so a callback must not delete the label it was called from.
    void mousePressEvent(QMouseEvent* event) override {
        if (OnClick) OnClick();
        QLabel::mousePressEvent(event);
    }
};

QString NameOf(int program) {
    // The name comes as a view, which need not end in a zero byte, so its length goes along with
    // the pointer when the QString is made.
    const std::string_view name = InstrumentName(program);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Selects the row whose text equals current, then places the list at the label's right edge, moved
// as needed to stay inside its parent. If two rows have the same text the first one wins; if none
// matches, the selection is left as it was.
void ShowBeside(QListWidget* list, QLabel* label, const QString& current) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == current) {
            list->setCurrentRow(row);
            list->scrollToItem(list->item(row));
            break;
        }
    }
    QWidget* host = list->parentWidget();
    // mapTo needs host to be an ancestor of the label. That holds here because the list and the
    // channel rows both live under the mixer box.
    const QPoint at = label->mapTo(host, QPoint(label->width(), 0));
    const int height = std::min(220, host->height());
    // The list is 170 wide and at most 220 high. In a host of 600 by 400, a label ending at x 500,
    // y 300 gives min(500, 430) = 430 and min(300, 180) = 180, so the list ends exactly at the
    // host's edges. The outer max keeps the corner at 0 when the host is smaller than the list.
    list->setGeometry(std::max(0, std::min(at.x(), host->width() - 170)),
                      std::max(0, std::min(at.y(), host->height() - height)), 170, height);
    list->show();
    list->raise();
}

}  // namespace

// Builds the page's mixer and fills the control arrays that the Show and Click methods index by
// channel. FTransp and FVeloc have to be filled before ConnectOffset is called on them, since it
// connects to the widgets they hold.
QWidget* TKFPlayer::BuildMixer(QWidget* page) {
    auto* box = new QWidget(page);
    box->setObjectName("Mixer");
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);

    // Note display with its scale, then the channel captions and mute boxes under it.
    auto* notes = new QWidget(box);
    auto* notesGrid = new QGridLayout(notes);
    notesGrid->setContentsMargins(0, 0, 0, 0);
    notesGrid->setSpacing(0);
    auto* top = new QLabel("127->", notes);
    auto* bottom = new QLabel("0->", notes);
    FNoteDisplay = new TNoteDisplay(notes);
    notesGrid->addWidget(top, 0, 0, Qt::AlignTop);
    notesGrid->addWidget(bottom, 0, 0, Qt::AlignBottom);
    // Spans the 17 columns used below it by the captions and mute boxes: channels 1 to 16 in grid
    // columns 1 to 16, and All in column 17.
    notesGrid->addWidget(FNoteDisplay, 0, 1, 1, 17);
    // Tags 0 to 15 are channels counted from 0 and tag 16 means all of them. MuteClick and
    // ShowMutes rely on the same numbering.
    for (int tag = 0; tag <= 16; ++tag) {
        const QString caption =
            tag == 16 ? QString("All") : QString("%1").arg(tag + 1, 2, 10, QChar('0'));
        auto* label = new QLabel(caption, notes);
        QFont small = label->font();
        // pointSize() is -1 for a font sized in pixels; the lower bound then gives 5 instead of an
        // invalid size.
        small.setPointSize(std::max(5, small.pointSize() - 3));
        label->setFont(small);
        notesGrid->addWidget(label, 1, 1 + tag, Qt::AlignHCenter);
        auto* mute = new QCheckBox(notes);
        mute->setObjectName(tag == 16 ? QString("MuteA") : QString("Mute%1").arg(tag + 1));
        mute->setProperty("Tag", tag);
        notesGrid->addWidget(mute, 2, 1 + tag, Qt::AlignHCenter);
        // clicked comes from the user, not from setChecked, so ShowMutes can update the boxes
        // without coming back here.
        connect(mute, &QCheckBox::clicked, this, [this, tag] { MuteClick(tag); });
        FMute[static_cast<std::size_t>(tag)] = mute;
    }
    grid->addWidget(notes, 0, 0, Qt::AlignTop);

    // Per channel: instrument, device and the four bars.
    auto* channels = new QWidget(box);
    auto* chGrid = new QGridLayout(channels);
    chGrid->setContentsMargins(0, 0, 0, 0);
    chGrid->setVerticalSpacing(1);
    chGrid->addWidget(new QLabel("Instruments", channels), 0, 1);
    chGrid->addWidget(new QLabel("Ports", channels), 0, 2);
    chGrid->addWidget(new QLabel("Pan / Pitch", channels), 0, 3);
    chGrid->addWidget(new QLabel("Volume / Modulation", channels), 0, 4);
    // Widgets and callbacks count channels from 0, while the number shown in the first column is c
    // + 1. Grid row 0 holds the headings, hence the c + 1 rows.
    for (int c = 0; c < 16; ++c) {
        const auto i = static_cast<std::size_t>(c);
        chGrid->addWidget(new QLabel(QString::number(c + 1), channels), c + 1, 0);
        auto* instrument = new TClickLabel("--", channels);
        instrument->setObjectName(QString("I%1").arg(c));
        instrument->setProperty("Tag", c);
        instrument->setMinimumWidth(130);
        // Highlight marks a label by changing its background role, which is painted only when the
        // label fills its own background.
        instrument->setAutoFillBackground(true);
        instrument->OnClick = [this, c] { InstrumentLabelClick(c); };
        FInstrument[i] = instrument;
        chGrid->addWidget(instrument, c + 1, 1);
        auto* port = new TClickLabel("--", channels);
        port->setObjectName(QString("P%1").arg(c));
        port->setProperty("Tag", c);
        port->setMinimumWidth(100);
        port->setAutoFillBackground(true);
        port->OnClick = [this, c] { PortLabelClick(c); };
        FPort[i] = port;
        chGrid->addWidget(port, c + 1, 2);

        auto bar = [channels](const QString& name, int min, int max, int position, QColor color) {
            auto* b = new TControlleur(channels);
            b->setObjectName(name);
            b->SetRange(min, max);
            b->SetPosition(position);
            b->SetColors(color, Qt::black, Qt::gray);
            b->setFixedSize(48, 6);
            return b;
        };
        FPanBar[i] = bar(QString("Pan%1").arg(c), 0, 127, 64, Qt::yellow);
        // A pitch bend value has 14 bits, 0 to 16383, and rests at 8192, the middle of this range.
        FPitchBar[i] = bar(QString("Pitch%1").arg(c), 0, 16384, 8192, Qt::cyan);
        FVolumeBar[i] = bar(QString("Vol%1").arg(c), 0, 127, 100, Qt::green);
        FModBar[i] = bar(QString("Mod%1").arg(c), 0, 127, 50, Qt::magenta);
        auto* left = new QVBoxLayout;
        left->setSpacing(1);
        left->addWidget(FPanBar[i]);
        left->addWidget(FPitchBar[i]);
        auto* right = new QVBoxLayout;
        right->setSpacing(1);
        right->addWidget(FVolumeBar[i]);
        right->addWidget(FModBar[i]);
        chGrid->addLayout(left, c + 1, 3);
        chGrid->addLayout(right, c + 1, 4);
    }
    // Spans three rows beside the note display and the sliders. The stretch on row 2 takes the
    // spare height, so those two stay together at the top of their column.
    grid->addWidget(channels, 0, 1, 3, 1, Qt::AlignTop);
    grid->setRowStretch(2, 1);

    // Transposition and velocity, under the note display.
    auto* sliders = new QGridLayout;
    sliders->addWidget(new QLabel("Transpose", box), 0, 0);
    FTransp = BuildOffsetControls(box, "TranspA", "canalTransp", "LTranspA", "RTransp", -20, 20);
    sliders->addWidget(new QLabel("Velocity", box), 1, 0);
    FVeloc = BuildOffsetControls(box, "VelocA", "canalVeloc", "LVelocA", "rVeloc", -127, 128);
    int row = 0;
    // The loop variable row gives transposition row 0 and velocity row 1, matching the captions
    // added above.
    for (const TOffsetControls* controls : {&FTransp, &FVeloc}) {
        sliders->addWidget(controls->Slider, row, 1);
        sliders->addWidget(controls->Choice, row, 2);
        sliders->addWidget(controls->Label, row, 3);
        sliders->addWidget(controls->Reset, row, 4);
        ++row;
    }
    auto* save2 = new QToolButton(box);
    save2->setObjectName("SaveButton2");
    save2->setText("Save");
    save2->setToolTip("Save");
    connect(save2, &QToolButton::clicked, this, &TKFPlayer::SaveClick);
    sliders->addWidget(save2, 2, 4);
    grid->addLayout(sliders, 1, 0, Qt::AlignTop);
    // The mix's offset objects are passed by reference and remembered by address, so they must
    // stay where they are for as long as the console's controls can signal.
    ConnectOffset(FTransp, FSession.Mix().Transposition());
    ConnectOffset(FVeloc, FSession.Mix().Velocity());

    // The list that opens beside a clicked instrument or port label.
    FCool = new QListWidget(box);
    FCool->setObjectName("Cool");
    FCool->hide();
    connect(FCool, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { CoolClick(FCool->row(item)); });
    // One click can send both itemClicked and itemActivated where the desktop activates on a
    // single click. The second call does no harm: CoolClick has already set the channel to -1 and
    // returns early.
    connect(FCool, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { CoolClick(FCool->row(item)); });
    return box;
}

// ---------------------------------------------------------------------------------------------
// Transposition and velocity: one set of controls each over the mix's offset.

TKFPlayer::TOffsetControls TKFPlayer::BuildOffsetControls(QWidget* box, const char* slider,
                                                          const char* choice, const char* label,
                                                          const char* reset, int min, int max) {
    TOffsetControls controls;
    controls.Slider = new QSlider(Qt::Horizontal, box);
    controls.Slider->setObjectName(slider);
    controls.Slider->setRange(min, max);
    controls.Choice = new QComboBox(box);
    controls.Choice->setObjectName(choice);
    controls.Choice->setToolTip("Channel Select");
    // Index 0 is All and index n is channel n. The same number is passed to the offset's Choose
    // and comes back from its Choice.
    controls.Choice->addItem("All");
    for (int i = 1; i <= 16; ++i) controls.Choice->addItem(QString::number(i));
    controls.Choice->setCurrentIndex(0);
    controls.Label = new QLabel("0", box);
    controls.Label->setObjectName(label);
    controls.Reset = new QPushButton("0", box);
    controls.Reset->setObjectName(reset);
    controls.Reset->setToolTip("Reset");
    return controls;
}

// Joins one set of controls to one offset. Each handler changes the offset first and then lets
// ShowOffset redraw the controls from it, so they show what the offset holds and not what was
// asked for. The lambdas keep pointers to both arguments, so a local or temporary set of controls
// must not be passed.
void TKFPlayer::ConnectOffset(TOffsetControls& controls, TChannelOffset& offset) {
    const TOffsetControls* shown = &controls;
    TChannelOffset* target = &offset;
    connect(controls.Slider, &QSlider::valueChanged, this, [this, shown, target](int value) {
        if (FMoving) return;
        target->Move(value);
        ShowOffset(*shown, *target);
    });
    // Another choice moves the slider to that choice's stored value without applying it.
    connect(controls.Choice, &QComboBox::currentIndexChanged, this,
            [this, shown, target](int index) {
                // FMoving is set while ShowOffset moves the controls itself; reacting then would
                // feed the displayed values back into the offset.
                if (FMoving) return;
                target->Choose(std::max(0, index));
                ShowOffset(*shown, *target);
            });
    connect(controls.Reset, &QPushButton::clicked, this, [this, shown, target] {
        target->Reset();
        ShowOffset(*shown, *target);
    });
}

// Both setters send signals as if the user had acted. Without the flag, switching from a channel
// stored at 5 to one stored at -3 would move the slider to -3 and pass that to Move as a new
// input.
void TKFPlayer::ShowOffset(const TOffsetControls& controls, const TChannelOffset& offset) {
    FMoving = true;
    controls.Choice->setCurrentIndex(offset.Choice());
    controls.Slider->setValue(offset.Position());
    FMoving = false;
    controls.Label->setText(QString::number(offset.Shown()));
}

// ---------------------------------------------------------------------------------------------
// Mutes

void TKFPlayer::ShowMutes() {
    for (int tag = 0; tag <= 16; ++tag) {
        QCheckBox* box = FMute[static_cast<std::size_t>(tag)];
        // setChecked would send toggled to whoever listens; the blocker keeps this a pure display
        // update and ends with each turn of the loop.
        const QSignalBlocker blocker(box);
        box->setChecked(tag == 16 ? FSession.Mix().AllMuted() : FSession.Mix().Muted(tag));
    }
}

// The box has already changed when clicked arrives, so isChecked() is the state the user wants.
// The boxes are then read back from the mix, because one click on All can change the channel
// boxes, and a channel click the All box.
void TKFPlayer::MuteClick(int tag) {
    const bool checked = FMute[static_cast<std::size_t>(tag)]->isChecked();
    if (tag == 16)
        FSession.Mix().SetAllMuted(checked);
    else
        FSession.SetChannelMute(tag, checked);
    ShowMutes();
}

// The keyboard's way to a mute: channel is 0 to 15 and there is no value for All.
void TKFPlayer::ToggleMute(int channel) {
    FSession.ToggleChannelMute(channel);
    ShowMutes();
}

// ---------------------------------------------------------------------------------------------
// The mixer before each song

void TKFPlayer::ResetConsole() {
    FSession.ResetMix();
    ShowMixerReset();
}

void TKFPlayer::SongOpening(const std::string& picture) {
    if (FLinks.SetSongPicture) FLinks.SetSongPicture(picture);
    ShowMixerReset();
}

void TKFPlayer::ShowMixerReset() {
    ShowMutes();
    ShowOffset(FTransp, FSession.Mix().Transposition());
    ShowOffset(FVeloc, FSession.Mix().Velocity());
    FNoteDisplay->Clear();
    // Puts the bars in their neutral places: bend 8192 and pan 64 are the centres, modulation 0 is
    // off.
    for (std::size_t c = 0; c < 16; ++c) {
        FPitchBar[c]->SetPosition(8192);
        FPanBar[c]->SetPosition(64);
        FModBar[c]->SetPosition(0);
        // The label shows entry 128, no program; a change then inserts its own.
        FInstrument[c]->setText(kDashes);
    }
    // Has to follow the loop, which writes dashes on this channel too. ChannelMessage skips
    // program changes for it, so the text stays during the song.
    FInstrument[static_cast<std::size_t>(TMidiSession::kPercussionChannel)]->setText(kPercussions);
    // The value comes from the session; unblocked, the spin box would send it straight back
    // through SetTempoOffset.
    const QSignalBlocker blocker(FTempoOffset);
    FTempoOffset->setValue(FSession.TempoOffset());
}

// ---------------------------------------------------------------------------------------------
// What the sequencer plays

void TKFPlayer::ShowChannelEvent(std::uint32_t message) {
    FSession.HandlePlayerMessage(WM_PLAYER_EVENT, static_cast<std::intptr_t>(message));
}

void TKFPlayer::NotesReleased() {
    FNoteDisplay->Clear();
}

// Shows one short MIDI message packed with the status in the low byte and the two data bytes above
// it. For 0x00643C90 the status is 0x90, a note on for channel 0, d1 is 0x3C (note 60) and d2 is
// 0x64 (velocity 100).
void TKFPlayer::ChannelMessage(std::uint32_t message) {
    const int status = static_cast<int>(message & 0xFF);
    const int channel = status & 0x0F;
    const int d1 = static_cast<int>((message >> 8) & 0x7F);
    const int d2 = static_cast<int>((message >> 16) & 0x7F);
    const auto c = static_cast<std::size_t>(channel);
    switch (status & 0xF0) {
        case 0x80:
        case 0x90:
            // Notes are drawn only while the console is visible. The labels and bars below are
            // updated even when it is hidden, so they are right when it is shown again.
            if (isVisible()) FNoteDisplay->ShowNote(message);
            break;
        case 0xC0:
            if (channel != TMidiSession::kPercussionChannel) FInstrument[c]->setText(NameOf(d1));
            break;
        case 0xE0:
            // The low seven bits come first. Data bytes 0 and 64 give 64 * 128 + 0 = 8192, the
            // centre; 127 and 127 give 16383.
            FPitchBar[c]->SetPosition(d2 * 128 + d1);
            break;
        case 0xB0:
            // Controllers 10, 7 and 1 are pan, volume and modulation; others have no bar and
            // change nothing.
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

// ---------------------------------------------------------------------------------------------
// Instruments and devices

void TKFPlayer::Highlight(QLabel* label) {
    // The earlier label is restored first, so one label at most is marked, and clicking the marked
    // label again leaves it marked. A null label just clears the mark.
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

// Refills the shared list with the instrument names, so a row number is the program number that
// CoolClick passes on. Mode and channel must be set here, because the list itself does not know
// what it was opened for.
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
    // Copies the output choice row for row, so a chosen row can be turned into a device by
    // DeviceOfChoice.
    for (int i = 0; i < FOutputChoice->count(); ++i) FCool->addItem(FOutputChoice->itemText(i));
    FCoolMode = TCoolMode::Port;
    FCoolChannel = channel;
    QLabel* label = FPort[static_cast<std::size_t>(channel)];
    Highlight(label);
    ShowBeside(FCool, label, label->text());
}

void TKFPlayer::CoolClick(int row) {
    // Channel and mode are copied first because HideCool clears them. Closing before acting also
    // makes the list go away when the choice turns out to be invalid.
    const int c = FCoolChannel;
    const TCoolMode mode = FCoolMode;
    HideCool();
    if (c < 0 || c > 15 || row < 0) return;
    if (mode == TCoolMode::Instrument) {
        // The label changes only if the mix accepts the instrument.
        if (FSession.Mix().ChooseInstrument(c, row))
            FInstrument[static_cast<std::size_t>(c)]->setText(NameOf(row));
    } else if (mode == TCoolMode::Port) {
        // The row is limited to the last entry in case the output choice has become shorter since
        // the list was filled.
        FSession.Mix().SetChannelDevice(c,
                                        DeviceOfChoice(std::min(row, FOutputChoice->count() - 1)));
        // Refreshes the port labels and writes the ports; it also sets the default device again
        // from the combo box, which this choice did not change.
        OutputChoiceChange();
    }
}

// The output choice lists the devices in device order, then the MIDI mapper (-1).
int TKFPlayer::DeviceOfChoice(int index) const {
    // With three devices and the mapper there are four entries: index 1 gives device 1, index 3
    // gives -1. The mapper must therefore remain the last entry.
    return index == FOutputChoice->count() - 1 ? -1 : index;
}

void TKFPlayer::OutputChoiceChange() {
    // currentIndex() is -1 when nothing is selected; the first entry is used then.
    FSession.Mix().SetDefaultDevice(DeviceOfChoice(std::max(0, FOutputChoice->currentIndex())));
    ShowChannelPorts();
    WritePorts();
}

// Selects an output from code. setCurrentIndex does not send activated, the signal the combo box
// is connected by, so the change has to be applied explicitly. An index outside the list is
// ignored.
void TKFPlayer::SelectOutput(int index) {
    if (index < 0 || index >= FOutputChoice->count()) return;
    FOutputChoice->setCurrentIndex(index);
    OutputChoiceChange();
}

void TKFPlayer::ShowChannelPorts() {
    for (int c = 0; c < 16; ++c) {
        const int device = FSession.Mix().ChannelDevice(c);
        // The mapper's -1 is no row of the combo box and gets its name from the constant. For
        // other devices the number is the row; one that is not in the list gives an empty label.
        FPort[static_cast<std::size_t>(c)]->setText(
            device == -1 ? QString(TMidiDeviceList::kMapperName) : FOutputChoice->itemText(device));
    }
}

}  // namespace trovela
