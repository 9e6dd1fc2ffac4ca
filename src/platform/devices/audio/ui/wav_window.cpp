/*
 * Runs the wave window: its clicks, its settings and two song hooks drive one TWavRecorderMachine,
 * which works on either the devices passed in or the Qt Multimedia ones created here. A command
 * asks the machine to act, then ShowState redraws the caption and buttons from the machine's
 * state, and Report shows any error text that came back. The widgets themselves hold the settings:
 * CurrentSettings reads them out for recording and saving, and LoadSettings fills them from a
 * store. Device callbacks take the same path when a recording or a playback ends by itself.
 */
#include "platform/devices/audio/ui/wav_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/devices/audio/qt_wave_devices.h"
#include "platform/ini_file.h"
#include "platform/registry_store.h"

namespace trovela {

namespace {

// The object name is a lookup key for findChild, apart from the visible text. The button is
// checkable so that ShowState can show it pressed while its state lasts.
QToolButton* Button(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(true);
    return b;
}

// Each button's id is its index in `texts`, and these ids are the numbers kept in the settings:
// with "11025 ", "22050 ", "44100 " the id 2 means 44100. Reordering the texts would change the
// meaning of stored values. The group is a child of `box`, which Localize relies on to reach the
// caption. `texts` must not be empty, as button 0 is checked at once.
QButtonGroup* Radios(QGroupBox* box, const char* name, const QStringList& texts) {
    auto* group = new QButtonGroup(box);
    group->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 2, 4, 2);
    for (int i = 0; i < texts.size(); ++i) {
        auto* r = new QRadioButton(texts[i], box);
        group->addButton(r, i);
        layout->addWidget(r);
    }
    group->button(0)->setChecked(true);
    return group;
}

// An id with no button, such as a stored number out of range, leaves the present choice as it is.
void Check(QButtonGroup* group, int id) {
    if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

}  // namespace

// The file is read before any text is set, so a file that cannot be opened leaves the window
// untouched. An empty section gives the built-in French texts without looking up a key.
void TWavInit::Localize(const std::string& section, const std::string& languageFile) {
    try {
        const IniFile file = IniFile::FromFile(languageFile);
        auto text = [&](const char* key, const char* french) {
            return QString::fromStdString(section.empty() ? std::string(french)
                                                          : file.ReadString(section, key, french));
        };
        // Finds a box by the object name given in the constructor; the names here and there must
        // match, since the result is used without a null test.
        auto title = [this](const char* name) {
            return findChild<QGroupBox*>(QLatin1String(name));
        };
        FTop->setText(text("top", "Toujours visible"));
        // The radio groups' captions are their boxes' titles.
        static_cast<QGroupBox*>(FBps->parent())->setTitle(text("bps", "Bits/Ech."));
        static_cast<QGroupBox*>(FEps->parent())->setTitle(text("eps", "Ech./Sec."));
        static_cast<QGroupBox*>(FMode->parent())->setTitle(text("mode", "Mode"));
        FSync->setText(text("srecord", "Synchroniser avec la musique"));
        FPlay->setToolTip(text("play", "Lecture"));
        FPause->setToolTip(text("pause", "Pause"));
        FStop->setToolTip(text("stop", "Stop"));
        FRecord->setToolTip(text("record", "Enregistrement"));
        title("rsetup")->setTitle(text("rsetup", "Options d'enregistrement"));
        // The object name and the language key differ here: the box is "dplayer", its key
        // "player".
        title("dplayer")->setTitle(text("player", "Lecteur"));
        title("drecorder")->setTitle(text("recorder", "Enregistreur"));
    } catch (const std::exception&) {
        // The texts stay as they were.
    }
}

TWavInit::TWavInit(QWidget* parent, std::unique_ptr<IWaveDevices> devices)
    : QWidget(parent, Qt::Tool) {
    setObjectName("WavInit");
    if (devices) {
        FDevices = std::move(devices);
    } else {
        auto qt = std::make_unique<TQtWaveDevices>();
        // Stays null when devices are passed in; FillDevices then asks the system for no names.
        FQtDevices = qt.get();
        // A recording that ended by itself holds what was recorded; say why it ended.
        qt->OnRecordingEnded = [this](const std::string& reason) {
            FMachine->RecordingEnded();
            ShowState();
            Report(reason);
        };
        // The devices have already stopped the sink when this is called, so only the machine and
        // the buttons have to follow.
        qt->OnPlayEnded = [this] {
            FMachine->PlayEnded();
            ShowState();
        };
        FDevices = std::move(qt);
    }
    // The machine works on the devices by reference, so FDevices must be set first and outlive it;
    // the callbacks above use FMachine only once they are called from the event loop.
    FMachine = std::make_unique<TWavRecorderMachine>(*FDevices);

    FPlay = Button(this, "JukePlayMedia", "Play", "Lecture");
    FPause = Button(this, "JukePauseMedia", "Pause", "Pause");
    FStop = Button(this, "JukeStopMedia", "Stop", "Stop");
    FRecord = Button(this, "JukeRecordMedia", "Rec", "Enregistrement");
    // Stop is a plain push button: it has no lasting state to show.
    FStop->setCheckable(false);
    FFile = new QLineEdit(this);
    FFile->setObjectName("Edit1");
    auto* browse = new QToolButton(this);
    browse->setObjectName("Cherche");
    browse->setText("...");
    FTop = new QCheckBox("Toujours visible", this);
    FTop->setObjectName("Top1");
    auto* close = new QToolButton(this);
    close->setObjectName("CoolCaptionBtn1");
    close->setText("x");

    auto* player = new QGroupBox("Player Device", this);
    player->setObjectName("dplayer");
    FOutputs = new QComboBox(player);
    FOutputs->setObjectName("outport");
    (new QVBoxLayout(player))->addWidget(FOutputs);
    auto* recorder = new QGroupBox("Record Device", this);
    recorder->setObjectName("drecorder");
    FInputs = new QComboBox(recorder);
    FInputs->setObjectName("inport");
    (new QVBoxLayout(recorder))->addWidget(FInputs);

    auto* setup = new QGroupBox("Record Setup", this);
    setup->setObjectName("rsetup");
    FSync = new QCheckBox("Synchroniser avec la musique", setup);
    FSync->setObjectName("Sbutton");
    auto* bps = new QGroupBox("Bits/Ech.", setup);
    FBps = Radios(bps, "Rbps", {"8 ", "16"});
    auto* eps = new QGroupBox("Ech./Sec.", setup);
    FEps = Radios(eps, "Reps", {"11025 ", "22050 ", "44100 "});
    auto* mode = new QGroupBox("Mode", setup);
    FMode = Radios(mode, "Rmode", {"Mono", "Stereo"});
    auto* setupLayout = new QVBoxLayout(setup);
    setupLayout->addWidget(FSync);
    auto* radios = new QHBoxLayout;
    radios->addWidget(bps);
    radios->addWidget(eps);
    radios->addWidget(mode);
    setupLayout->addLayout(radios);

    auto* top = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(FPlay), static_cast<QWidget*>(FPause),
                       static_cast<QWidget*>(FStop), static_cast<QWidget*>(FRecord)})
        top->addWidget(w);
    top->addWidget(FFile, 1);
    top->addWidget(browse);
    auto* devicesRow = new QHBoxLayout;
    devicesRow->addWidget(player);
    devicesRow->addWidget(recorder);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FTop);
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addLayout(devicesRow);
    layout->addWidget(setup);
    layout->addLayout(bottom);
    resize(380, 179);

    connect(FPlay, &QToolButton::clicked, this, [this] { PlayClick(); });
    connect(FPause, &QToolButton::clicked, this, [this] { PauseClick(); });
    connect(FStop, &QToolButton::clicked, this, [this] { StopClick(); });
    connect(FRecord, &QToolButton::clicked, this, [this] { RecordClick(); });
    connect(browse, &QToolButton::clicked, this, [this] { BrowseClick(); });
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    connect(FTop, &QCheckBox::toggled, this, [this](bool on) {
        // Keeps its place and size: only the stay-on-top flag changes.
        const QRect place = geometry();
        // Changing a window flag hides the widget in Qt, so visibility is read before the change
        // and restored after it.
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        setGeometry(place);
        if (visible) show();
    });

    ChooseFile = [this](const QString& start, bool forRecording) {
        const QString filter = "Waves (*.wav *.WAV);; All (*)";
        QFileDialog dialog(this, QString(), start, filter);
        // A name typed without an extension gets this one: "take1" becomes "take1.WAV".
        dialog.setDefaultSuffix("WAV");
        dialog.setAcceptMode(forRecording ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Recording may name a file that does not exist yet; playing needs one that does.
        dialog.setFileMode(forRecording ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().front();
    };
    Warn = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    // Needs the two lists built above; ShowState needs the machine and the buttons.
    FillDevices();
    ShowState();
}

TWavInit::~TWavInit() {
    // Completes a recording's file before the devices go.
    FMachine->Stop();
}

// The counts kept are those of the system's own names, not of the entries shown, because
// WaveDeviceNumber needs them to turn a list index into a device number. The last entry of each
// list is selected at first.
void TWavInit::FillDevices() {
    const std::vector<std::string> inputs =
        FQtDevices ? TQtWaveDevices::InputNames() : std::vector<std::string>{};
    const std::vector<std::string> outputs =
        FQtDevices ? TQtWaveDevices::OutputNames() : std::vector<std::string>{};
    FSystemInputs = static_cast<int>(inputs.size());
    FSystemOutputs = static_cast<int>(outputs.size());
    FInputs->clear();
    for (const std::string& n : WaveDeviceList(inputs)) FInputs->addItem(QString::fromStdString(n));
    FOutputs->clear();
    for (const std::string& n : WaveDeviceList(outputs))
        FOutputs->addItem(QString::fromStdString(n));
    FInputs->setCurrentIndex(FInputs->count() - 1);
    FOutputs->setCurrentIndex(FOutputs->count() - 1);
}

QString TWavInit::CurrentFile() const {
    return FFile->text();
}

void TWavInit::SetSetup(int bps, int eps, int mode) {
    Check(FBps, bps);
    Check(FEps, eps);
    Check(FMode, mode);
}

// The radio ids and list indexes are taken as they stand: 16 bits, 44100 and Stereo give bps 1,
// eps 2 and mode 1.
TWavSettings TWavInit::CurrentSettings() const {
    TWavSettings s;
    s.bps = FBps->checkedId();
    s.eps = FEps->checkedId();
    s.mode = FMode->checkedId();
    s.file = FFile->text().toStdString();
    s.outport = FOutputs->currentIndex();
    s.inport = FInputs->currentIndex();
    s.srecord = FSync->isChecked();
    return s;
}

void TWavInit::LoadSettings(RegistryStore& store) {
    // The store is kept by pointer for closeEvent, so it must outlive its use by this window.
    FStore = &store;
    const TWavSettings s = TWavSettings::Read(store);
    SetSetup(s.bps, s.eps, s.mode);
    FFile->setText(QString::fromStdString(s.file));
    // A stored index beyond the list (a device removed) leaves no entry selected.
    FOutputs->setCurrentIndex(s.outport < 0                   ? FOutputs->count() - 1
                              : s.outport < FOutputs->count() ? s.outport
                                                              : -1);
    FInputs->setCurrentIndex(s.inport < 0                  ? FInputs->count() - 1
                             : s.inport < FInputs->count() ? s.inport
                                                           : -1);
    FSync->setChecked(s.srecord);
}

// Stopping first completes a running recording before the settings are written.
void TWavInit::SaveSettings(RegistryStore& store) {
    StopClick();
    CurrentSettings().Write(store);
}

void TWavInit::Report(const std::string& error) {
    if (!error.empty() && Warn) Warn(QString::fromStdString(error));
}

// A click toggles a checkable button before its handler runs, whether or not the command succeeds.
// Setting the checks from the machine's state afterwards undoes a wrong toggle, which is why the
// handlers call this even when they refuse or are cancelled.
void TWavInit::ShowState() {
    setWindowTitle(QString::fromStdString(FMachine->Caption()));
    const int s = FMachine->GetState();
    FPlay->setChecked(s == TWavRecorderMachine::Playing || s == TWavRecorderMachine::PlayingPaused);
    FRecord->setChecked(s == TWavRecorderMachine::Recording ||
                        s == TWavRecorderMachine::RecordingPausedOrArmed);
    // A paused and an armed recording share one state; Armed tells them apart. While armed, Record
    // looks pressed and Pause does not.
    FPause->setChecked(s == TWavRecorderMachine::PlayingPaused ||
                       (s == TWavRecorderMachine::RecordingPausedOrArmed && !FMachine->Armed()));
}

void TWavInit::RecordClick() {
    if (!FMachine->CanRecord()) {
        ShowState();
        return;
    }
    // The file is asked for on each recording, with the current name as the starting point; an
    // empty answer means cancelled.
    const QString path = ChooseFile ? ChooseFile(FFile->text(), true) : QString();
    if (path.isEmpty()) {
        ShowState();
        return;
    }
    // Set before the settings are read, so that they carry the new path.
    FFile->setText(path);
    const TWavSettings s = CurrentSettings();
    const std::string error =
        FMachine->Record(path.toStdString(), s.Format(),
                         WaveDeviceNumber(FInputs->currentIndex(), FSystemInputs), s.srecord);
    // The buttons are put right before the warning, as the message box blocks until it is
    // answered.
    ShowState();
    Report(error);
}

void TWavInit::PlayClick() {
    if (!FMachine->CanPlay()) {
        ShowState();
        return;
    }
    // With no file named, the user is asked once; a field still empty after that means the dialog
    // was cancelled.
    if (FFile->text().isEmpty()) BrowseClick();
    if (FFile->text().isEmpty()) {
        ShowState();
        return;
    }
    const std::string error = FMachine->Play(
        FFile->text().toStdString(), WaveDeviceNumber(FOutputs->currentIndex(), FSystemOutputs));
    ShowState();
    Report(error);
}

void TWavInit::PauseClick() {
    FMachine->Pause();
    ShowState();
}

void TWavInit::StopClick() {
    FMachine->Stop();
    ShowState();
}

void TWavInit::BrowseClick() {
    const QString path = ChooseFile ? ChooseFile(FFile->text(), false) : QString();
    if (!path.isEmpty()) FFile->setText(path);
}

// The box is read at the moment the song starts, so a change made after Record was clicked still
// counts.
void TWavInit::SongStarted() {
    const std::string error = FMachine->SongStarted(FSync->isChecked());
    ShowState();
    Report(error);
}

void TWavInit::NextScheduled() {
    FMachine->NextScheduled(FSync->isChecked());
    ShowState();
}

void TWavInit::closeEvent(QCloseEvent* event) {
    // Hidden, not destroyed; the settings are saved after what runs has stopped.
    if (FStore) SaveSettings(*FStore);
    // Ignoring the event keeps Qt from closing the window itself; it is only hidden, and can be
    // shown again with its state.
    event->ignore();
    hide();
}

}  // namespace trovela
