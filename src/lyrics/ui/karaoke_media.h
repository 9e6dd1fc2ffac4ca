#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QAudioOutput;
class QCamera;
class QMediaCaptureSession;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

namespace trovela {

// The karaoke window's media: a video file played by a QMediaPlayer (GStreamer) and the live
// picture of a camera in a QMediaCaptureSession. Neither draws itself: each new frame is
// kept as an image and announced, and the karaoke window paints it under the lyrics.
//
// Threads: UI thread only (the sinks deliver their frames there).
class TKaraMedia : public QObject {
    Q_OBJECT

  public:
    explicit TKaraMedia(QObject* parent = nullptr);
    ~TKaraMedia() override;

    // --- The video file
    // Opens the text of the file box (VideoSourceOf: an existing file or a disc); false when
    // the text names nothing to open (the file open before is kept).
    bool Open(const QString& text);
    // Closes the file: the player stops (reporting it) and the picture goes.
    void Close();
    void Play();
    void Pause();
    void Stop();
    // A video song plays once whatever the "Loop" box says.
    void SetSong(bool song);
    bool Song() const { return FSong; }
    void SetLoop(bool loop);
    bool Loop() const { return FLoop; }
    void SetMuted(bool muted);
    bool Muted() const;
    // What is drawn over the video: a position bar ("Control") and its information line, the
    // file's name and times ("Display").
    void SetShowControl(bool on) { FShowControl = on; }
    bool ShowControl() const { return FShowControl; }
    void SetShowDisplay(bool on) { FShowDisplay = on; }
    bool ShowDisplay() const { return FShowDisplay; }
    // A file is open (its opening completed) and not closed since.
    bool HasFile() const { return FOpen; }
    // Playing or paused.
    bool Busy() const;
    bool Paused() const;
    qint64 Position() const;
    qint64 Duration() const;
    QString Source() const { return FSource; }
    int FramesShown() const { return FFrames; }

    // --- The camera
    // The cameras of the system by name (empty when there is none).
    static QStringList CameraNames();
    // Starts camera `index`; false when there is no such camera or it did not start.
    bool StartCamera(int index);
    void StopCamera();
    bool CameraActive() const;

    // The newest frame of the file or the camera (null when there is none).
    const QImage& Frame() const { return FFrame; }
    void ClearFrame();

  signals:
    void FrameChanged();
    // The opening of a file completed; the file was closed.
    void Opened();
    void FileClosed();
    // The player went to the stopped state (the end of the file, a stop, a close, an error).
    void Stopped();
    // Why a file could not be played.
    void Failed(const QString& why);

  private:
    void TakeFrame(const QVideoFrame& frame);

    std::unique_ptr<QMediaPlayer> FPlayer;
    std::unique_ptr<QAudioOutput> FAudio;
    std::unique_ptr<QVideoSink> FPlayerSink;
    std::unique_ptr<QMediaCaptureSession> FCapture;
    std::unique_ptr<QCamera> FCamera;
    std::unique_ptr<QVideoSink> FCameraSink;
    QImage FFrame;
    QString FSource;
    bool FOpen = false;
    bool FSong = false;
    bool FLoop = false;
    bool FClosing = false;
    bool FShowControl = false;
    bool FShowDisplay = false;
    int FFrames = 0;
};

}  // namespace trovela
