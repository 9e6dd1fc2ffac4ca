/*
 * Offers a small floating window to choose and control what the karaoke window shows: camera,
 * video or pictures. It holds no mode of its own: a click asks TKara for a mode, and FollowMode
 * then copies TKara's actual mode to the check boxes and the tabs. The video page drives the
 * TKaraMedia player, whose signals in turn enable or disable the transport buttons. The pages are
 * filled from the current state before their controls are connected, so building them sends no
 * commands back.
 */
#include "lyrics/ui/multimedia_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "lyrics/karaoke_options.h"
#include "lyrics/ui/karaoke_media.h"
#include "lyrics/ui/karaoke_window.h"
#include "settings/ui/ui_text.h"

namespace trovela {

// The karaoke window is the parent, so it destroys this one with itself; Qt::Window still makes it
// a separate top-level window.
Tmmedia::Tmmedia(TKara& kara)
    : QWidget(&kara, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FKara(kara) {
    setObjectName("mmedia");
    // Closing destroys the window and what its fields hold, so a new one has to read its state
    // from TKara and the player.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(StripAccelerator(UiText("multimedia", "Multimedia")));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* group = new QGroupBox(UiText("multimedia", "Multimedia"), this);
    group->setObjectName("CoolGroupBox1");
    auto* modes = new QVBoxLayout(group);
    FCam = new QCheckBox(UiText("hcamtv", "CAM-TV"), group);
    FCam->setObjectName("CAM");
    FVideoBox = new QCheckBox(UiText("hvideo", "VIDEO"), group);
    FVideoBox->setObjectName("VIDEO");
    FImage = new QCheckBox(UiText("himage", "IMAGE"), group);
    FImage->setObjectName("IMAGE");
    for (QCheckBox* box : {FCam, FVideoBox, FImage}) modes->addWidget(box);
    modes->addStretch();
    auto* close = new QPushButton(QStringLiteral("X"), group);
    close->setObjectName("BClose");
    modes->addWidget(close);
    layout->addWidget(group);

    FPages = new QTabWidget(this);
    auto* cam = new QWidget;
    cam->setObjectName("TScam");
    auto* video = new QWidget;
    video->setObjectName("TSvideo");
    auto* image = new QWidget;
    image->setObjectName("TSimg");
    FPages->addTab(cam, UiText("hcamtv", "CAM-TV"));
    FPages->addTab(video, UiText("hvideo", "VIDEO"));
    FPages->addTab(image, UiText("himage", "IMAGE"));
    // The mode boxes must exist by now, since the camera page may disable the one for the camera.
    BuildCameraPage(cam);
    BuildVideoPage(video);
    BuildImagePage(image);
    layout->addWidget(FPages, 1);

    // Needs the boxes and all three tabs in place.
    FollowMode();
    // The controls act only once they show the window's state.
    connect(FCam, &QCheckBox::clicked, this, [this] { ModeClicked(int(TMediaMode::Tv)); });
    // The clicked signal comes from the user's clicks and not from setChecked, so FollowMode can
    // set the boxes without asking for a mode again.
    connect(FVideoBox, &QCheckBox::clicked, this, [this] { ModeClicked(int(TMediaMode::Video)); });
    connect(FImage, &QCheckBox::clicked, this, [this] { ModeClicked(int(TMediaMode::Img)); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The mode can also change outside this window; this keeps the boxes and the tab in step.
    connect(&FKara, &TKara::MediaModeChanged, this, &Tmmedia::FollowMode);

    // Centred on the screen.
    if (const QScreen* screen = FKara.screen() ? FKara.screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tmmedia::~Tmmedia() = default;

void Tmmedia::BuildCameraPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(StripAccelerator(UiText("device", "device")), page);
    label->setObjectName("CoolLabel1");
    FDevices = new QComboBox(page);
    FDevices->setObjectName("Devices");
    // The position in this list is used as the camera index, so the names must keep the order in
    // which CameraNames gives them.
    FDevices->addItems(TKaraMedia::CameraNames());
    FDeviceNote = new QLabel(page);
    FDeviceNote->setObjectName("DeviceNote");
    FDeviceNote->setWordWrap(true);
    if (FDevices->count() == 0) {
        // Nothing to capture from: the mode cannot be turned on, and the page says why.
        FDeviceNote->setText(UiText("nocamera", "Aucune caméra"));
        FDevices->setEnabled(false);
        FCam->setEnabled(false);
    } else {
        // Limits a stored index to the cameras present: index 3 with two cameras selects 1. The
        // signal is connected further down, so this does not overwrite the index in TKara.
        FDevices->setCurrentIndex(std::min(FKara.CameraIndex(), FDevices->count() - 1));
    }
    auto* overlay = new QCheckBox(UiText("overlay", "Overlay"), page);
    overlay->setObjectName("Overlay");
    overlay->setChecked(true);
    // The camera's picture is always drawn by the window: overlay is its only way.
    overlay->setEnabled(false);
    auto* dialogs = new QHBoxLayout;
    for (const auto& [key, text] : {std::pair{"format", "Format"}, std::pair{"source", "Source"},
                                    std::pair{"display", "Display"}}) {
        // No driver dialogs exist behind the camera interface: the buttons do nothing.
        auto* button = new QPushButton(UiText(key, text), page);
        button->setObjectName(QString::fromLatin1(text));
        button->setEnabled(false);
        dialogs->addWidget(button);
    }
    layout->addWidget(label);
    layout->addWidget(FDevices);
    layout->addWidget(FDeviceNote);
    layout->addWidget(overlay);
    layout->addLayout(dialogs);
    layout->addStretch();
    connect(FDevices, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The box reports -1 when nothing is selected, which is no camera.
        if (index >= 0) FKara.SetCameraIndex(index);
    });
}

void Tmmedia::BuildVideoPage(QWidget* page) {
    TKaraMedia& media = FKara.Media();
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(StripAccelerator(UiText("file", "File")), page);
    label->setObjectName("CoolLabel3");
    auto* fileRow = new QHBoxLayout;
    FVideo = new QLineEdit(page);
    FVideo->setObjectName("FVideo");
    // While the player holds a song, its source is not a file chosen here, so the field starts
    // empty.
    FVideo->setText(media.Song() ? QString() : media.Source());
    auto* browse = new QPushButton(QStringLiteral("..."), page);
    browse->setObjectName("Browse");
    fileRow->addWidget(FVideo, 1);
    fileRow->addWidget(browse);

    auto* options = new QHBoxLayout;
    FLoop = new QCheckBox(UiText("loop", "Loop"), page);
    FLoop->setObjectName("VMLoop");
    FLoop->setChecked(media.Loop());
    FMute = new QCheckBox(UiText("mute", "Mute"), page);
    FMute->setObjectName("VMute");
    FMute->setChecked(media.Muted());
    FControl = new QCheckBox(UiText("control", "Control"), page);
    FControl->setObjectName("MCtrl");
    FControl->setChecked(media.ShowControl());
    FDisplay = new QCheckBox(UiText("display", "Display"), page);
    FDisplay->setObjectName("MDisplay");
    FDisplay->setChecked(media.ShowDisplay());
    for (QCheckBox* box : {FLoop, FMute, FControl, FDisplay}) options->addWidget(box);

    auto* transport = new QHBoxLayout;
    FPlay = new QPushButton(UiText("play", "Lecture"), page);
    FPlay->setObjectName("BPlay");
    FPause = new QPushButton(UiText("pause", "Pause"), page);
    FPause->setObjectName("BPause");
    FPause->setToolTip(QStringLiteral("Rewind"));
    FStop = new QPushButton(UiText("stop", "Arret"), page);
    FStop->setObjectName("BStop");
    for (QPushButton* b : {FPlay, FPause, FStop}) transport->addWidget(b);
    // Sets the buttons for the file that may already be open; the Opened and FileClosed signals
    // keep them right afterwards.
    EnableTransport(media.HasFile());

    layout->addWidget(label);
    layout->addLayout(fileRow);
    layout->addLayout(options);
    layout->addLayout(transport);
    layout->addStretch();

    // Connected only after the field was filled, or showing the current source would open it
    // again.
    connect(FVideo, &QLineEdit::textChanged, this, &Tmmedia::FileChanged);
    connect(browse, &QPushButton::clicked, this, &Tmmedia::BrowseClick);
    // Loop and mute concern the player alone, while the next two options also have the karaoke
    // window refresh its media.
    connect(FLoop, &QCheckBox::toggled, &media, &TKaraMedia::SetLoop);
    connect(FMute, &QCheckBox::toggled, &media, &TKaraMedia::SetMuted);
    connect(FControl, &QCheckBox::toggled, this, [this](bool on) {
        FKara.Media().SetShowControl(on);
        FKara.RefreshMedia();
    });
    connect(FDisplay, &QCheckBox::toggled, this, [this](bool on) {
        FKara.Media().SetShowDisplay(on);
        FKara.RefreshMedia();
    });
    connect(FPlay, &QPushButton::clicked, &media, &TKaraMedia::Play);
    connect(FPause, &QPushButton::clicked, &media, &TKaraMedia::Pause);
    connect(FStop, &QPushButton::clicked, &media, &TKaraMedia::Stop);
    // With `this` as context the connection ends with this window, although the player lives on
    // and keeps sending signals.
    connect(&media, &TKaraMedia::Opened, this, [this] { EnableTransport(true); });
    connect(&media, &TKaraMedia::FileClosed, this, [this] { EnableTransport(false); });
    // The reason of a failure is shown as the tool tip of the file name; FileChanged clears it at
    // the next file that opens.
    connect(&media, &TKaraMedia::Failed, this, [this](const QString& why) { FVideo->setToolTip(why); });
}

void Tmmedia::BuildImagePage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    const std::pair<TKaraCommand, std::pair<const char*, const char*>> items[] = {
        {TKaraCommand::SongPicture, {"backsong", "&Fond sous les paroles"}},
        {TKaraCommand::IdlePicture, {"backdef", "&Fond a l'arret"}},
        {TKaraCommand::Slideshow, {"diaporama", "Diaporama"}},
    };
    for (const auto& [command, text] : items) {
        auto* button = new QPushButton(StripAccelerator(UiText(text.first, text.second)), page);
        // The command is copied into the lambda, as the loop variable is gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this, [this, c = command] { FKara.RunCommand(c); });
        layout->addWidget(button);
    }
    layout->addStretch();
}

// Gives null for None and for a number outside the enum, so a caller has to check the result.
QCheckBox* Tmmedia::ModeBox(int mode) const {
    switch (static_cast<TMediaMode>(mode)) {
        case TMediaMode::Tv:
            return FCam;
        case TMediaMode::Video:
            return FVideoBox;
        case TMediaMode::Img:
            return FImage;
        case TMediaMode::None:
            break;
    }
    return nullptr;
}

// The click has already flipped the box when this runs, so each path ends in FollowMode, which
// sets the boxes to the mode TKara really has.
void Tmmedia::ModeClicked(int mode) {
    const auto wanted = static_cast<TMediaMode>(mode);
    if (FKara.MediaMode() == wanted) {
        FollowMode();  // one mode is always the one on: a click on it keeps it
        return;
    }
    FKara.ChooseMediaMode(wanted);
    // Comes after the mode change because FileChanged starts playing only when the mode is already
    // Video.
    if (wanted == TMediaMode::Video && !FVideo->text().isEmpty()) FileChanged(FVideo->text());
    FollowMode();
}

// Shows TKara's mode without changing it. With None all three boxes are cleared and the current
// tab stays.
void Tmmedia::FollowMode() {
    const TMediaMode mode = FKara.MediaMode();
    // Silences the boxes until the method returns, so that setting them sets off nothing.
    const QSignalBlocker blockCam(FCam), blockVideo(FVideoBox), blockImage(FImage);
    FCam->setChecked(mode == TMediaMode::Tv);
    FVideoBox->setChecked(mode == TMediaMode::Video);
    FImage->setChecked(mode == TMediaMode::Img);
    if (mode == TMediaMode::Tv) FPages->setCurrentIndex(0);
    if (mode == TMediaMode::Video) FPages->setCurrentIndex(1);
    if (mode == TMediaMode::Img) FPages->setCurrentIndex(2);
}

// Runs at each change of the field, so half-typed names arrive here as well.
void Tmmedia::FileChanged(const QString& text) {
    TKaraMedia& media = FKara.Media();
    // A video song owns the player until it ends.
    if (FKara.VideoSong()) return;
    // A name that does not open ends here, before the tool tip with the last failure is cleared.
    if (!media.Open(text)) return;
    FVideo->setToolTip(QString());
    // In another mode the file is opened but not started; choosing the video mode later opens it
    // again through ModeClicked and plays it.
    if (FKara.MediaMode() == TMediaMode::Video) media.Play();
}

void Tmmedia::BrowseClick() {
    const QString filter = QStringLiteral(
        "Media  avi mpg mpeg mov (*.avi *.mpg *.mpeg *.mov *.cda *.dat);;All Files (*)");
    const QString file = QFileDialog::getOpenFileName(this, QString(), FBrowseFolder, filter);
    // An empty name means the dialog was cancelled; field and folder stay as they were.
    if (file.isEmpty()) return;
    FBrowseFolder = QFileInfo(file).absolutePath();
    // Opens the file by way of textChanged and FileChanged. Picking the file already named in the
    // field changes no text and so opens nothing.
    FVideo->setText(file);
}

void Tmmedia::EnableTransport(bool on) {
    for (QPushButton* b : {FPlay, FPause, FStop}) b->setEnabled(on);
}

void Tmmedia::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Reads the state again, as it can have changed while the window was hidden.
    EnableTransport(FKara.Media().HasFile());
    FollowMode();
}

void Tmmedia::mousePressEvent(QMouseEvent* event) {
    // Keeps the distance from the window's corner to the pointer: a press at (500, 300) on a
    // window at (450, 280) stores (50, 20). Moving the pointer to (600, 350) then puts the window
    // at (550, 330), so the grabbed point stays under the pointer.
    if (event->button() == Qt::LeftButton) FDragStart = event->globalPosition().toPoint() - pos();
    QWidget::mousePressEvent(event);
}

void Tmmedia::mouseMoveEvent(QMouseEvent* event) {
    // The window has no frame: dragging its face moves it.
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - FDragStart);
    QWidget::mouseMoveEvent(event);
}

}  // namespace trovela
