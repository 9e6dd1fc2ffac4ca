/*
 * Plays a video file or address, or shows a camera, and turns both into one current image that the
 * window draws. Frames from the player's sink and the camera's sink meet in TakeFrame, which
 * converts them, stores the image and emits FrameChanged. Open only starts loading: the player's
 * status, state and error signals report the outcome later as Opened, Failed, Stopped and
 * FileClosed. FOpen and FClosing keep those signals and late frames in step with what the caller
 * asked for.
 */
#include "lyrics/ui/karaoke_media.h"

#include <QAudioOutput>
#include <QCamera>
#include <QCameraDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include "lyrics/media_background.h"
#include "lyrics/yuv_convert.h"

namespace trovela {

TKaraMedia::TKaraMedia(QObject* parent)
    : QObject(parent),
      FPlayer(std::make_unique<QMediaPlayer>()),
      FAudio(std::make_unique<QAudioOutput>()),
      FPlayerSink(std::make_unique<QVideoSink>()) {
    FPlayer->setAudioOutput(FAudio.get());
    FPlayer->setVideoSink(FPlayerSink.get());
    connect(FPlayerSink.get(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) {
                // Frames still queued from a file just closed are not shown.
                if (!FClosing && FOpen) TakeFrame(frame);
            });
    connect(FPlayer.get(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                switch (status) {
                    case QMediaPlayer::LoadedMedia:
                    case QMediaPlayer::BufferedMedia:
                        // One file can report both Loaded and Buffered, the latter more than once;
                        // FOpen lets Opened go out only the first time. The source test ignores a
                        // status that arrives after Close.
                        if (!FOpen && !FSource.isEmpty()) {
                            FOpen = true;
                            emit Opened();
                        }
                        break;
                    case QMediaPlayer::NoMedia:
                        if (FOpen) {
                            FOpen = false;
                            emit FileClosed();
                        }
                        break;
                    default:
                        break;
                }
            });
    connect(FPlayer.get(), &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                // Sent for an explicit stop as well as for the natural end, so a listener cannot
                // tell the two apart from this signal.
                if (state == QMediaPlayer::StoppedState) emit Stopped();
            });
    connect(FPlayer.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& text) {
                if (error == QMediaPlayer::NoError) return;
                emit Failed(text.isEmpty() ? QStringLiteral("the video cannot be played") : text);
                // A file that never started sends no state change: its end is this.
                if (FPlayer->playbackState() == QMediaPlayer::StoppedState) emit Stopped();
            });
}

TKaraMedia::~TKaraMedia() {
    // Set first, so that frames delivered while the player shuts down are ignored.
    FClosing = true;
    if (FCamera) FCamera->stop();
    FPlayer->stop();
    // The player lets its sink and output go before they are freed.
    FPlayer->setVideoSink(nullptr);
    FPlayer->setAudioOutput(nullptr);
}

bool TKaraMedia::Open(const QString& text) {
    const QByteArray name = QFile::encodeName(text);
    const bool exists = QFileInfo(text).isFile();
    // Decided before Close, so text that is no video source returns false and leaves the present
    // file playing.
    const std::string source = VideoSourceOf(name.toStdString(), exists);
    if (source.empty()) return false;
    Close();
    FSource = text;
    FPlayer->setLoops(VideoPlayCount(FLoop, FSong));
    // An existing file is passed by its absolute path, independent of the working directory;
    // anything else uses the address that VideoSourceOf returned.
    const QUrl url = exists ? QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath())
                            : QUrl(QString::fromStdString(source));
    FPlayer->setSource(url);
    return true;
}

void TKaraMedia::Close() {
    // Holds back frames while the player stops and drops its source.
    FClosing = true;
    FPlayer->stop();
    FPlayer->setSource(QUrl());
    FClosing = false;
    FSource.clear();
    // The player may already have reported NoMedia during setSource, and that handler clears
    // FOpen. Testing it here makes FileClosed go out once, whichever comes first.
    if (FOpen) {
        FOpen = false;
        emit FileClosed();
    }
    // Video and camera share FFrame, so a running camera keeps its picture when the file closes.
    if (!CameraActive()) ClearFrame();
}

void TKaraMedia::Play() {
    if (!FSource.isEmpty()) FPlayer->play();
}

void TKaraMedia::Pause() {
    if (!FSource.isEmpty()) FPlayer->pause();
}

void TKaraMedia::Stop() {
    FPlayer->stop();
}

void TKaraMedia::SetSong(bool song) {
    FSong = song;
    // The play count depends on both the song and the loop flag, so either setter computes it
    // again, as does Open for a new file.
    FPlayer->setLoops(VideoPlayCount(FLoop, FSong));
}

void TKaraMedia::SetLoop(bool loop) {
    FLoop = loop;
    FPlayer->setLoops(VideoPlayCount(FLoop, FSong));
}

void TKaraMedia::SetMuted(bool muted) {
    FAudio->setMuted(muted);
}

bool TKaraMedia::Muted() const {
    return FAudio->isMuted();
}

bool TKaraMedia::Busy() const {
    // A paused video counts as busy; only the stopped state is free.
    return FPlayer->playbackState() != QMediaPlayer::StoppedState;
}

bool TKaraMedia::Paused() const {
    return FPlayer->playbackState() == QMediaPlayer::PausedState;
}

qint64 TKaraMedia::Position() const {
    return FPlayer->position();
}

qint64 TKaraMedia::Duration() const {
    return FPlayer->duration();
}

QStringList TKaraMedia::CameraNames() {
    QStringList names;
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) names << device.description();
    return names;
}

bool TKaraMedia::StartCamera(int index) {
    // The old camera stops before the index is checked, so a bad index returns false with no
    // camera running. The index follows the order of CameraNames, and the list is read again
    // because devices can come and go.
    StopCamera();
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (index < 0 || index >= devices.size()) return false;
    FCamera = std::make_unique<QCamera>(devices[index]);
    if (!FCapture) FCapture = std::make_unique<QMediaCaptureSession>();
    // The sink is made once and reused by later cameras, so its signal is connected once and a
    // frame is not taken twice.
    if (!FCameraSink) {
        FCameraSink = std::make_unique<QVideoSink>();
        connect(FCameraSink.get(), &QVideoSink::videoFrameChanged, this,
                [this](const QVideoFrame& frame) {
                    if (CameraActive()) TakeFrame(frame);
                });
    }
    FCapture->setCamera(FCamera.get());
    FCapture->setVideoSink(FCameraSink.get());
    FCamera->start();
    // A camera that is not active right after start counts as failed and is taken down, leaving
    // the state as if none had been asked for.
    if (!FCamera->isActive() || FCamera->error() != QCamera::NoError) {
        StopCamera();
        return false;
    }
    return true;
}

void TKaraMedia::StopCamera() {
    if (!FCamera) return;
    FCamera->stop();
    // The session keeps a plain pointer to the camera, so it must let go before the camera is
    // freed.
    FCapture->setCamera(nullptr);
    FCamera.reset();
    ClearFrame();
}

bool TKaraMedia::CameraActive() const {
    return FCamera && FCamera->isActive();
}

void TKaraMedia::ClearFrame() {
    // Nothing is emitted when there was no picture, which spares the window a useless redraw.
    if (FFrame.isNull()) return;
    FFrame = QImage();
    emit FrameChanged();
}

namespace {

// The frame as an image, converted on the processor: Qt's own conversion goes through the
// graphics card where the display has one, and stalls the player on some (a virtual X
// server's software GL). Layouts not handled here still take Qt's way.
QImage FrameImage(QVideoFrame frame) {
    using F = QVideoFrameFormat;
    const F::PixelFormat format = frame.pixelFormat();
    const QImage::Format direct = F::imageFormatFromPixelFormat(format);
    const bool planar = format == F::Format_YUV420P || format == F::Format_YV12 ||
                        format == F::Format_YUV422P || format == F::Format_NV12;
    // Formats with a matching QImage layout are copied directly, and the four planar ones are
    // converted below.
    if (direct == QImage::Format_Invalid && !planar) return frame.toImage();
    // A frame that cannot be mapped gives a null image; TakeFrame drops it and the previous
    // picture stays.
    if (!frame.map(QVideoFrame::ReadOnly)) return {};
    const int w = frame.width();
    const int h = frame.height();
    QImage image;
    if (direct != QImage::Format_Invalid) {
        // The QImage built on the mapped bytes does not own them, so the deep copy must be made
        // before unmap.
        image = QImage(frame.bits(0), w, h, frame.bytesPerLine(0), direct).copy();
    } else {
        image = QImage(w, h, QImage::Format_RGB32);
        const TYuvPlane y{frame.bits(0), frame.bytesPerLine(0)};
        if (format == F::Format_NV12) {
            // NV12 has two planes: brightness, then both colour values interleaved, so one colour
            // plane is passed.
            ConvertNv12(y, {frame.bits(1), frame.bytesPerLine(1)}, w, h, image.bits(),
                        static_cast<int>(image.bytesPerLine()));
        } else {
            TYuvPlane u{frame.bits(1), frame.bytesPerLine(1)};
            TYuvPlane v{frame.bits(2), frame.bytesPerLine(2)};
            // YV12 stores V before U; the swap gives the converter one fixed order.
            if (format == F::Format_YV12) std::swap(u, v);
            // 4:2:2 halves the colour planes in width only, 4:2:0 in both directions: for a 640 by
            // 480 frame, 320 by 480 against 320 by 240. The wrong choice would read the wrong
            // colour rows.
            ConvertPlanarYuv(y, u, v,
                             format == F::Format_YUV422P ? TChroma::Yuv422 : TChroma::Yuv420, w, h,
                             image.bits(), static_cast<int>(image.bytesPerLine()));
        }
    }
    frame.unmap();
    return image;
}

}  // namespace

void TKaraMedia::TakeFrame(const QVideoFrame& frame) {
    if (!frame.isValid()) return;
    QImage image = FrameImage(frame);
    if (image.isNull()) return;
    FFrame = std::move(image);
    // Counts only frames that were converted and stored, not invalid or failed ones.
    ++FFrames;
    emit FrameChanged();
}

}  // namespace trovela
