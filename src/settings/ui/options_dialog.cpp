/*
 * Builds a modal window of settings controls and ties each one to a TOptionsHost, which holds the
 * values. The constructor creates the widgets, fills the language box, sets the texts and connects
 * the handlers last, so nothing it does to the controls reaches the host. Each show then runs
 * Refresh, which copies the host's values into the controls while FRefreshing is up; handlers of
 * signals that also fire on changes made by code test that flag before writing back. Where the
 * host may refuse or alter a choice, as with the player or the synthesizer, the controls are read
 * from it again afterwards.
 */
#include "settings/ui/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/language.h"
#include "settings/program_options.h"
#include "settings/ui/language_box.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// The dialog's width; its height follows its groups (the synthesizer's group comes on top
// of the classic layout).
constexpr int kClientWidth = 342;

// The title goes through UTF-8 because "Synthétiseur" is not ASCII. It stands only until
// ApplyLanguage replaces it at the end of construction.
QGroupBox* Group(QWidget* parent, const char* name, const char* title) {
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    group->setObjectName(name);
    return group;
}

// The page step is lowered from Qt's default of 10 so that a click beside the slider moves one
// second, like the arrows.
QScrollBar* Bar(QWidget* parent, const char* name, int low, int high) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(low, high);
    bar->setPageStep(1);
    return bar;
}

QLineEdit* ReadOnlyBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFixedWidth(36);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// Returns the widget with its own type, so that creating, naming and storing it in a typed member
// fit in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

TOptions::TOptions(TOptionsHost& host, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FHost(host) {
    setObjectName("TOptions");
    setModal(true);
    // A cancelled file dialog returns a null string, which ChooseSoundFont takes as "change
    // nothing". SetFileChooser can replace this function later.
    FChooseFile = [this](const QString& start) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("SoundFont"), start,
                                            QStringLiteral("SoundFont (*.sf2 *.sf3 *.SF2 *.SF3)"));
    };
    BuildWidgets();
    // The language box offers the language file's sections; the language in use shows when
    // the file has it, else "Default".
    FLocale->SetLanguages(LanguageNames());
    // MatchFixedString compares whole texts without regard to case, so a stored "english" would
    // select "English"; findText gives -1 when no entry matches.
    const int current =
        FLocale->findText(QString::fromStdString(CurrentLocale()), Qt::MatchFixedString);
    if (!CurrentLocale().empty() && current >= 0)
        FLocale->setCurrentIndex(current);
    else
        FLocale->setEditText(QStringLiteral("Default"));
    ApplyLanguage();
    ConnectHandlers();
}

// Creates and lays out the controls without connecting any of them. The grid has two columns: the
// jukebox and background delays share row 4, every other group spans both columns.
void TOptions::BuildWidgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 4);
    outer->setSpacing(2);

    // The close button at the top right stands for the missing caption bar.
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    FClose = Named(new QToolButton(this), "Close");
    FClose->setText(QStringLiteral("X"));
    FClose->setAutoRaise(true);
    top->addWidget(FClose);
    outer->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    FGrid = grid;
    outer->addLayout(grid);

    FGeneral = Group(this, "ZoraOptions", "General");
    auto* general = new QGridLayout(FGeneral);
    FAutoSave = Named(new QCheckBox(FGeneral), "AutoSaveOption");
    general->addWidget(FAutoSave, 0, 0, 1, 3);
    FFontButton = Named(new QPushButton(QStringLiteral("..."), FGeneral), "btFonte");
    FFontButton->setFixedWidth(28);
    FFontLabel = Named(new QLabel(FGeneral), "Fonte2");
    general->addWidget(FFontButton, 1, 0);
    general->addWidget(FFontLabel, 1, 1, 1, 2);
    FLocaleLabel = Named(new QLabel(FGeneral), "Locale1");
    FLocale = new TLanguageBox(FGeneral);
    general->addWidget(FLocaleLabel, 2, 0, 1, 2);
    general->addWidget(FLocale, 2, 2);
    FSeparatorLabel = Named(new QLabel(FGeneral), "LisSep");
    FSeparator = Named(new QLineEdit(FGeneral), "Separ");
    FSeparator->setFixedWidth(24);
    general->addWidget(FSeparatorLabel, 3, 0, 1, 2);
    general->addWidget(FSeparator, 3, 2, Qt::AlignLeft);
    grid->addWidget(FGeneral, 0, 0, 1, 2);

    FFolders = Group(this, "DirOption", "Repertoires");
    auto* folders = new QVBoxLayout(FFolders);
    FZip = Named(new QCheckBox(FFolders), "ZipRepOption");
    folders->addWidget(FZip);
    grid->addWidget(FFolders, 1, 0, 1, 2);

    FMidi = Group(this, "Midi", "Midi");
    auto* midi = new QVBoxLayout(FMidi);
    FOutput = Named(new QComboBox(FMidi), "OutputChoice");
    midi->addWidget(FOutput);
    grid->addWidget(FMidi, 2, 0, 1, 2);

    FPlayer = Group(this, "PlayerOption", "Lecteur Midi");
    auto* player = new QGridLayout(FPlayer);
    FInternal = Named(new QRadioButton(FPlayer), "InterneOption");
    FExternal = Named(new QRadioButton(FPlayer), "ExterneOption");
    FPlayerName = Named(new QLineEdit(FPlayer), "PlayerName");
    FChangeExt = Named(new QPushButton(QStringLiteral("..."), FPlayer), "ChangeExt");
    FChangeExt->setFixedWidth(28);
    player->addWidget(FInternal, 0, 0);
    player->addWidget(FExternal, 0, 1);
    player->addWidget(FPlayerName, 1, 0, 1, 2);
    player->addWidget(FChangeExt, 1, 2);
    grid->addWidget(FPlayer, 3, 0, 1, 2);

    // The title delay passes no label because its group title carries the text; row 0 then stays
    // empty and takes no height.
    auto delayGroup = [](QGroupBox* group, QLabel* label, QScrollBar* bar, QLineEdit* box) {
        auto* layout = new QGridLayout(group);
        if (label != nullptr) {
            label->setWordWrap(true);
            layout->addWidget(label, 0, 0, 1, 2);
        }
        layout->addWidget(bar, 1, 0);
        layout->addWidget(box, 1, 1);
    };
    FJukeGroup = Group(this, "GroupBox1", "JukeBox");
    FJukeLabel = Named(new QLabel(FJukeGroup), "JukeLabelOption");
    FJukeBar = Bar(FJukeGroup, "ScrollBar1", kJukeDelayMinSeconds, kJukeDelayMaxSeconds);
    FJukeDelay = ReadOnlyBox(FJukeGroup, "Delay");
    delayGroup(FJukeGroup, FJukeLabel, FJukeBar, FJukeDelay);
    grid->addWidget(FJukeGroup, 4, 0);

    FBackGroup = Group(this, "GroupBox2", "BackGround");
    FBackLabel = Named(new QLabel(FBackGroup), "BackLabelOption");
    // The bar counts whole seconds while the host keeps this delay in milliseconds; Refresh and
    // the bar's handler convert between the two.
    FBackBar = Bar(FBackGroup, "ScrollBar2", 0, kBackDelayMaxSeconds);
    FBackDelay = ReadOnlyBox(FBackGroup, "DelBack1");
    delayGroup(FBackGroup, FBackLabel, FBackBar, FBackDelay);
    grid->addWidget(FBackGroup, 4, 1);

    FTitleGroup = Group(this, "TitreLabelOption", "Titre");
    FTitleBar = Bar(FTitleGroup, "ScrollBar3", 0, kTitleDelayMaxSeconds);
    FTitleDelay = ReadOnlyBox(FTitleGroup, "deltitre");
    delayGroup(FTitleGroup, nullptr, FTitleBar, FTitleDelay);
    grid->addWidget(FTitleGroup, 5, 0, 1, 2);

    FResetGroup = Group(this, "GSysex", "Reset Midi");
    auto* reset = new QHBoxLayout(FResetGroup);
    FReset = Named(new QComboBox(FResetGroup), "ComboReset");
    // The position in this list is the number handed to SetResetKind, so reordering kResetNames
    // would change what a stored reset kind means.
    for (const char* name : kResetNames) FReset->addItem(QString::fromLatin1(name));
    reset->addWidget(FReset);
    // The fade buttons get a parent of their own: Qt makes radio buttons with the same parent
    // exclude each other, which keeps these three apart from the player's pair.
    FFadeGroup = Group(FResetGroup, "TrRadioGroup1", "Fade");
    auto* fade = new QHBoxLayout(FFadeGroup);
    FFadeNo = Named(new QRadioButton(FFadeGroup), "FadeNo");
    FFadeSlow = Named(new QRadioButton(FFadeGroup), "FadeSlow");
    FFadeFast = Named(new QRadioButton(FFadeGroup), "FadeFast");
    for (QRadioButton* b : {FFadeNo, FFadeSlow, FFadeFast}) fade->addWidget(b);
    reset->addWidget(FFadeGroup);
    grid->addWidget(FResetGroup, 6, 0, 1, 2);

    // The embedded synthesizer: its SoundFont and the audio output it sounds through.
    FSynthGroup = Group(this, "SynthOption", "Synthétiseur");
    auto* synth = new QGridLayout(FSynthGroup);
    FSoundFontLabel = Named(new QLabel(FSynthGroup), "SoundFontLabel");
    FSoundFont = Named(new QLineEdit(FSynthGroup), "SoundFontName");
    FSoundFont->setReadOnly(true);
    FSoundFontButton = Named(new QToolButton(FSynthGroup), "ChangeSoundFont");
    FSoundFontButton->setText(QStringLiteral("..."));
    synth->addWidget(FSoundFontLabel, 0, 0);
    synth->addWidget(FSoundFont, 0, 1, 1, 2);
    synth->addWidget(FSoundFontButton, 0, 3);
    FAudioLabel = Named(new QLabel(FSynthGroup), "AudioLabel");
    FAudioDriver = Named(new QComboBox(FSynthGroup), "AudioDriverChoice");
    FAudioDevice = Named(new QComboBox(FSynthGroup), "AudioDeviceChoice");
    FAudioDevice->setEditable(true);
    // Typed device names must not become list entries: FillAudioDevices decides by the entry count
    // whether a driver has devices.
    FAudioDevice->setInsertPolicy(QComboBox::NoInsert);
    // The box takes its width from eight characters instead of its longest entry, since the
    // dialog's width is fixed and device names can be long.
    FAudioDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FAudioDevice->setMinimumContentsLength(8);
    synth->addWidget(FAudioLabel, 1, 0);
    synth->addWidget(FAudioDriver, 1, 1);
    synth->addWidget(FAudioDevice, 1, 2, 1, 2);
    FSynthMessage = Named(new QLabel(FSynthGroup), "SynthMessage");
    FSynthMessage->setWordWrap(true);
    FSynthMessage->setStyleSheet(QStringLiteral("color: #a00000"));
    FSynthMessage->hide();
    synth->addWidget(FSynthMessage, 2, 0, 1, 4);
    grid->addWidget(FSynthGroup, 7, 0, 1, 2);

    setFixedWidth(kClientWidth);
}

// Signals such as clicked, activated and textEdited come only from the user, so their handlers
// write to the host directly. Signals such as toggled and valueChanged also fire when Refresh sets
// a control, and their handlers must test FRefreshing first.
void TOptions::ConnectHandlers() {
    connect(FClose, &QToolButton::clicked, this, &QDialog::accept);
    connect(FAutoSave, &QCheckBox::toggled, this, [this](bool on) {
        if (!FRefreshing) FHost.SetAutoSave(on);
    });
    connect(FZip, &QCheckBox::toggled, this, [this](bool on) {
        if (!FRefreshing) FHost.SetZipAsFolders(on);
    });
    connect(FFontButton, &QPushButton::clicked, this, [this] { FHost.ChooseListFont(); });
    connect(FLocale, &TLanguageBox::Completed, this, &TOptions::LanguageCompleted);
    connect(FSeparator, &QLineEdit::textEdited, this, &TOptions::SeparatorEdited);
    connect(FOutput, &QComboBox::activated, this, [this](int index) { FHost.SelectOutput(index); });
    connect(FInternal, &QRadioButton::clicked, this, [this] { PlayerClicked(true); });
    connect(FExternal, &QRadioButton::clicked, this, [this] { PlayerClicked(false); });
    connect(FPlayerName, &QLineEdit::textEdited, this,
            [this](const QString& text) { FHost.SetExternalPlayer(text.toStdString()); });
    // The host may have stored another program, so the name and the player buttons are read again
    // from it.
    connect(FChangeExt, &QPushButton::clicked, this, [this] {
        FHost.ChangeExternalPlayer();
        ShowPlayer();
    });
    // The number beside the bar follows every change, also during Refresh; only the write to the
    // host is held back.
    connect(FJukeBar, &QScrollBar::valueChanged, this, [this](int seconds) {
        FJukeDelay->setText(QString::number(seconds));
        if (!FRefreshing) FHost.SetJukeDelaySeconds(seconds);
    });
    connect(FBackBar, &QScrollBar::valueChanged, this, [this](int seconds) {
        FBackDelay->setText(QString::number(seconds));
        // 7 on the bar is stored as 7000. Without the test, opening the dialog on a stored delay
        // that is no whole number of seconds would overwrite it.
        if (!FRefreshing) FHost.SetBackDelayMs(seconds * 1000);
    });
    connect(FTitleBar, &QScrollBar::valueChanged, this, [this](int seconds) {
        FTitleDelay->setText(QString::number(seconds));
        if (!FRefreshing) FHost.SetTitleDelayMs(seconds * 1000);
    });
    connect(FReset, &QComboBox::activated, this, [this](int index) { FHost.SetResetKind(index); });
    const std::pair<QRadioButton*, FadeChoice> fades[] = {
        {FFadeNo, FadeChoice::None}, {FFadeSlow, FadeChoice::Slow}, {FFadeFast, FadeChoice::Fast}};
    for (const auto& [button, choice] : fades) {
        // The choice is copied into the lambda: the array it comes from is local and gone by the
        // time a button is clicked.
        connect(button, &QRadioButton::clicked, this,
                [this, choice = choice] { FHost.SetFade(FadeMsOf(choice)); });
    }
    connect(FSoundFontButton, &QToolButton::clicked, this, &TOptions::ChooseSoundFont);
    // The listed devices belong to the previous driver, so they are replaced before
    // ApplyAudioOutput reads the device box. The automatic entry has empty data, which leaves the
    // box empty and disabled.
    connect(FAudioDriver, &QComboBox::activated, this, [this] {
        FillAudioDevices(FAudioDriver->currentData().toString().toStdString());
        ApplyAudioOutput();
    });
    connect(FAudioDevice, &QComboBox::activated, this, [this] { ApplyAudioOutput(); });
    // editingFinished comes on Return and on loss of focus, even when nothing was typed;
    // ApplyAudioOutput drops the repeats. The line edit is an object of its own, so blocking the
    // combo box's signals does not silence it.
    connect(FAudioDevice->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!FRefreshing) ApplyAudioOutput();
    });
}

void TOptions::showEvent(QShowEvent* event) {
    Refresh();
    QDialog::showEvent(event);
}

// Handlers run inside setChecked and setValue, so they see the flag still up. A return added
// before the end would have to lower it too, or the check boxes and delay bars would stop writing
// to the host.
void TOptions::Refresh() {
    FRefreshing = true;
    FAutoSave->setChecked(FHost.AutoSave());
    ShowPlayer();
    FZip->setChecked(FHost.ZipAsFolders());
    // A stored delay outside the bar's range is shown clamped, but the host keeps its own value
    // until the user moves the bar.
    FJukeBar->setValue(
        ClampToRange(FHost.JukeDelaySeconds(), kJukeDelayMinSeconds, kJukeDelayMaxSeconds));
    FJukeDelay->setText(QString::number(FJukeBar->value()));
    FBackBar->setValue(SecondsOfMilliseconds(FHost.BackDelayMs(), kBackDelayMaxSeconds));
    // The text is set here as well because setValue emits nothing when the value stays the same:
    // on the first show with a delay of 0 the bar is already at 0, and the field would stay blank.
    FBackDelay->setText(QString::number(FBackBar->value()));
    FTitleBar->setValue(SecondsOfMilliseconds(FHost.TitleDelayMs(), kTitleDelayMaxSeconds));
    FTitleDelay->setText(QString::number(FTitleBar->value()));
    // The list has the kinds 0 to 3; a number outside them is brought into range, where
    // setCurrentIndex would otherwise leave the box without a selection.
    FReset->setCurrentIndex(ClampToRange(FHost.ResetKind(), 0, 3));
    // A copy of the console's list with the console's selection.
    FOutput->clear();
    for (const std::string& output : FHost.Outputs()) FOutput->addItem(QString::fromStdString(output));
    FOutput->setCurrentIndex(FHost.Output());
    FSeparator->setText(QString::fromStdString(FHost.Separator()));
    // Removes the red that a refused separator may have left from an earlier showing.
    FSeparator->setStyleSheet(QString());
    // A stored value other than the three shows "None" and stays until a button is clicked.
    switch (FadeChoiceOf(FHost.Fade())) {
        case FadeChoice::Fast:
            FFadeFast->setChecked(true);
            break;
        case FadeChoice::Slow:
            FFadeSlow->setChecked(true);
            break;
        case FadeChoice::None:
            FFadeNo->setChecked(true);
            break;
    }
    ShowSynth();
    FRefreshing = false;
}

// Shows the player the host has settled on. The buttons share a parent, so checking one unchecks
// the other, and setText does not emit textEdited, so the path is not written back.
void TOptions::ShowPlayer() {
    const QSignalBlocker internalBlock(FInternal);
    const QSignalBlocker externalBlock(FExternal);
    (FHost.InternalPlayer() ? FInternal : FExternal)->setChecked(true);
    FPlayerName->setText(QString::fromStdString(FHost.ExternalPlayer()));
}

// Rebuilds the synthesizer's controls from the host. Both callers raise FRefreshing around it,
// because the blockers used here and in FillAudioDevices do not cover the device box's line edit.
void TOptions::ShowSynth() {
    FSoundFont->setText(QString::fromStdString(FHost.SoundFont()));
    // Long paths show their beginning instead of their end; the tool tip holds the whole path.
    FSoundFont->setCursorPosition(0);
    FSoundFont->setToolTip(FSoundFont->text());
    const QSignalBlocker block(FAudioDriver);
    FAudioDriver->clear();
    // Entry 0 carries an empty string as its data, so findData below lands on it when the host's
    // driver is empty, whatever the language of its text.
    FAudioDriver->addItem(UiText("automatic", "Automatique"), QString());
    for (const std::string& driver : FHost.AudioDrivers())
        FAudioDriver->addItem(QString::fromStdString(driver), QString::fromStdString(driver));
    const std::string driver = FHost.AudioDriver();
    int index = FAudioDriver->findData(QString::fromStdString(driver));
    if (index < 0) {
        // A stored driver this FluidSynth does not offer still shows what is stored.
        FAudioDriver->addItem(QString::fromStdString(driver), QString::fromStdString(driver));
        index = FAudioDriver->count() - 1;
    }
    FAudioDriver->setCurrentIndex(index);
    FillAudioDevices(driver);
    // This comes after FillAudioDevices, which selects the first device. An empty stored device
    // leaves the field blank, and a stored name that is not in the list is still shown.
    FAudioDevice->setEditText(QString::fromStdString(FHost.AudioDevice()));
}

// Fills the device box for one driver and ends on its first device. An empty driver is the
// automatic choice, for which the host is not asked.
void TOptions::FillAudioDevices(const std::string& driver) {
    const QSignalBlocker block(FAudioDevice);
    FAudioDevice->clear();
    if (!driver.empty())
        for (const std::string& device : FHost.AudioDevices(driver))
            FAudioDevice->addItem(QString::fromStdString(device));
    // The automatic choice, and drivers without devices, take no device.
    FAudioDevice->setEnabled(FAudioDevice->count() > 0);
    FAudioDevice->setCurrentIndex(FAudioDevice->count() > 0 ? 0 : -1);
}

// Hands the driver and device now shown to the host, and puts the host's own back into the
// controls when it refuses them.
void TOptions::ApplyAudioOutput() {
    // The entry's data is read, not its text, because the automatic entry's text is translated.
    const std::string driver = FAudioDriver->currentData().toString().toStdString();
    std::string device = FAudioDevice->isEnabled() ? FAudioDevice->currentText().toStdString() : "";
    // "default" is the driver's default: stored as such, it follows the driver.
    if (device == "default") device.clear();
    // One choice can arrive through both activated and editingFinished; the second call ends here.
    // The comparison needs "default" already turned into an empty name, as the host stores it.
    if (driver == FHost.AudioDriver() && device == FHost.AudioDevice()) return;
    std::string why;
    if (FHost.ChangeAudioOutput(driver, device, &why)) {
        ShowSynthMessage(QString());
    } else {
        ShowSynthMessage(QString::fromStdString(why));
        // The message set above survives this, since ShowSynth does not touch the message line.
        FRefreshing = true;
        ShowSynth();
        FRefreshing = false;
    }
}

// A chooser that was set to an empty function counts as a cancel.
void TOptions::ChooseSoundFont() {
    const QString path = FChooseFile ? FChooseFile(QString::fromStdString(FHost.SoundFont()))
                                     : QString();
    if (!path.isEmpty()) ApplySoundFont(path);
}

void TOptions::ApplySoundFont(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    std::string why = SoundFontProblem(file);
    // The host is asked only when SoundFontProblem found nothing. Either step can leave its reason
    // in the same string, which is shown below.
    if (why.empty() && FHost.ChangeSoundFont(file, &why)) {
        ShowSynthMessage(QString());
    } else {
        ShowSynthMessage(QString::fromStdString(why));
    }
    // The host's path is shown in both cases, so after a refusal the field names the SoundFont
    // still in use and not the one just chosen.
    FSoundFont->setText(QString::fromStdString(FHost.SoundFont()));
    FSoundFont->setCursorPosition(0);
    FSoundFont->setToolTip(FSoundFont->text());
}

QString TOptions::SynthMessage() const {
    return FSynthMessage->text();
}

void TOptions::ShowSynthMessage(const QString& text) {
    FSynthMessage->setText(text);
    FSynthMessage->setVisible(!text.isEmpty());
}

void TOptions::LanguageCompleted(const QString& language) {
    // Each letter typed completes again; the windows switch only when the language changes.
    if (language.toStdString() == CurrentLocale()) return;
    // The locale must change before the other two calls: the host's windows and this dialog then
    // look up their texts in the new language.
    SetCurrentLocale(language.toStdString());
    FHost.LanguageChanged();
    ApplyLanguage();
}

void TOptions::SeparatorEdited(const QString& text) {
    // A separator of more or less than one character is refused (shown red) and the stored
    // one stays until the field holds one character again.
    if (const std::optional<std::string> separator = ValidSeparator(text.toStdString())) {
        // Replacing ";" by "," passes through an empty field: the text turns red while the host
        // keeps ";", and the "," turns it black and is stored.
        FSeparator->setStyleSheet(QStringLiteral("color: black"));
        FHost.SetSeparator(*separator);
    } else {
        FSeparator->setStyleSheet(QStringLiteral("color: red"));
    }
}

// The click has already moved the mark, but the host may end up on the other player, so the
// buttons are set again from it.
void TOptions::PlayerClicked(bool internal) {
    FHost.ChoosePlayer(internal);
    ShowPlayer();
}

void TOptions::ApplyLanguage() {
    FClose->setToolTip(UiText("close", "Fermer"));
    // The captions the main window and the console show for the same choices.
    FZip->setText(UiText("zip", "Ouvre les &Zip"));
    // A label without a buddy would show the "&" itself, so "&Fontes" becomes "Fontes"; check
    // boxes and buttons keep theirs as a keyboard shortcut.
    FFontLabel->setText(StripAccelerator(UiText("font", "&Fontes")));
    FFolders->setTitle(StripAccelerator(UiText("folder", "&Répertoires")));
    FPlayer->setTitle(StripAccelerator(UiText("mplayer", "&Lecteur midi")));
    FInternal->setText(UiText("intplayer", "&Interne"));
    FExternal->setText(UiText("extplayer", "&Externe"));
    FLocaleLabel->setText(UiText("locale", "Locale"));
    FJukeLabel->setText(UiText("jukedelay", "Secondes entres chansons"));
    FBackLabel->setText(UiText("backdelay", "Secondes entres images"));
    FTitleGroup->setTitle(UiText("titledelay", "Secondes pour voir les titres"));
    FAutoSave->setText(UiText("autosave", "Sauvegarde &automatique du bureau"));
    FMidi->setTitle(UiText("outport", "Port Midi"));
    FBackGroup->setTitle(UiText("backgroundd", "Délai entres images"));
    FSeparatorLabel->setText(UiText("listingseparator", "Listing separator"));
    FResetGroup->setTitle(UiText("resetmidi", "Reset Midi"));
    FJukeGroup->setTitle(UiText("jukebox", "Juke-Box"));
    FFadeNo->setText(UiText("no", "None"));
    FFadeSlow->setText(UiText("slow", "Slow"));
    FFadeFast->setText(UiText("fast", "Fast"));
    FGeneral->setTitle(UiText("general", "General"));
    FFadeGroup->setTitle(UiText("fade", "Fade"));
    FSynthGroup->setTitle(UiText("synth", "Synthétiseur"));
    FSoundFontLabel->setText(UiText("soundfont", "SoundFont"));
    FAudioLabel->setText(UiText("audioout", "Sortie audio"));
    // The driver list is still empty when the constructor calls this; once ShowSynth has filled
    // it, entry 0 is the automatic choice. Only the text changes, so the selection and the empty
    // data stay.
    if (FAudioDriver->count() > 0) FAudioDriver->setItemText(0, UiText("automatic", "Automatique"));
    emit LanguageApplied();
}

// The dialog takes ownership of the group. With two columns in the grid the first group goes into
// column 2 over all rows, and the dialog widens from 342 to 684; a second one goes into column 3
// and makes it 1026.
void TOptions::AddSideGroup(QWidget* group) {
    group->setParent(this);
    const int column = FGrid->columnCount();
    FGrid->addWidget(group, 0, column, FGrid->rowCount(), 1);
    FSideWidth += kClientWidth;
    group->setFixedWidth(kClientWidth - 6);
    setFixedWidth(kClientWidth + FSideWidth);
}

}  // namespace trovela
