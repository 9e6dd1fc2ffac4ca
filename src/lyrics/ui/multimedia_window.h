#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace trovela {

class TKara;

// The multimedia window: a small borderless window, always on top, that switches the karaoke
// window's picture area between the camera ("CAM/TV"), a video file ("VIDEO") and the
// background picture ("IMAGE"), and holds the controls of each: the camera list, the file
// box with its browse button, "Loop", "Mute" and the transport buttons. The karaoke window
// makes it and keeps a reference; closing it frees it.
//
// Threads: UI thread only.
class Tmmedia : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 416;
    static constexpr int kHeight = 219;

    explicit Tmmedia(TKara& kara);
    ~Tmmedia() override;

    // The controls by their names, for the program's wiring and the tests.
    QCheckBox* ModeBox(int mode) const;  // TMediaMode: Tv, Video, Img
    QComboBox* Devices() const { return FDevices; }
    QLabel* DeviceNote() const { return FDeviceNote; }
    QLineEdit* FileBox() const { return FVideo; }
    QPushButton* PlayButton() const { return FPlay; }
    QPushButton* PauseButton() const { return FPause; }
    QPushButton* StopButton() const { return FStop; }
    QCheckBox* LoopBox() const { return FLoop; }
    QCheckBox* MuteBox() const { return FMute; }
    QCheckBox* ControlBox() const { return FControl; }
    QCheckBox* DisplayBox() const { return FDisplay; }
    QTabWidget* Pages() const { return FPages; }
    // The folder the browse dialog starts in: the last browsed file's.
    QString BrowseFolder() const { return FBrowseFolder; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildCameraPage(QWidget* page);
    void BuildVideoPage(QWidget* page);
    void BuildImagePage(QWidget* page);
    void ModeClicked(int mode);
    void FollowMode();
    void FileChanged(const QString& text);
    void BrowseClick();
    void EnableTransport(bool on);

    TKara& FKara;
    QCheckBox* FCam = nullptr;
    QCheckBox* FVideoBox = nullptr;
    QCheckBox* FImage = nullptr;
    QTabWidget* FPages = nullptr;
    QComboBox* FDevices = nullptr;
    QLabel* FDeviceNote = nullptr;
    QLineEdit* FVideo = nullptr;
    QPushButton* FPlay = nullptr;
    QPushButton* FPause = nullptr;
    QPushButton* FStop = nullptr;
    QCheckBox* FLoop = nullptr;
    QCheckBox* FMute = nullptr;
    QCheckBox* FControl = nullptr;
    QCheckBox* FDisplay = nullptr;
    QString FBrowseFolder;
    QPoint FDragStart;
    bool FFollowing = false;
};

}  // namespace trovela
