// The karaoke window's picture area modes: the camera, the video file and the picture, the
// video songs of the library, and the frames painted under the lyrics.
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

#include "lyrics/media_background.h"
#include "lyrics/ui/control_panel.h"
#include "lyrics/ui/karaoke_media.h"
#include "lyrics/ui/karaoke_window.h"
#include "lyrics/ui/multimedia_window.h"
#include "platform/time_display.h"

namespace trovela {

namespace {

QRect ToQRect(const TBackRect& r) {
    return QRect(r.X, r.Y, r.W, r.H);
}

}  // namespace

bool TKara::ChooseMediaMode(TMediaMode mode) {
    FMedia->Stop();
    const int pictureHeight = FGeometry.Top;
    const int clientHeight = FPaint->height();
    switch (FOptions.MediaMode) {
        case TMediaMode::Tv:
            FMedia->StopCamera();
            break;
        case TMediaMode::Video:
            FMedia->Close();
            break;
        case TMediaMode::Img:
        case TMediaMode::None:
            break;
    }
    bool entered = true;
    if (mode == TMediaMode::Tv) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        entered = FMedia->StartCamera(FCameraIndex);
        QGuiApplication::restoreOverrideCursor();
    }
    SwitchMediaMode(FOptions, mode, entered, pictureHeight, clientHeight);
    // The lyrics are laid out again below the new picture area, which is drawn anew.
    FormResize();
    // A camera or a video is there to be seen: the window comes up if it was hidden.
    if (entered && (mode == TMediaMode::Tv || mode == TMediaMode::Video)) ShowKaraoke();
    emit MediaModeChanged();
    return entered;
}

void TKara::SetCameraIndex(int index) {
    FCameraIndex = index;
    if (!FMedia->CameraActive()) return;
    FMedia->StopCamera();
    if (!FMedia->StartCamera(index)) ChooseMediaMode(TMediaMode::None);
    FormResize();
}

bool TKara::PlayVideoSong(const QString& path) {
    FMedia->SetSong(true);
    if (!FMedia->Open(path)) {
        FMedia->SetSong(false);
        return false;
    }
    FVideoSong = true;
    ShowKaraoke();
    FMedia->Play();
    return true;
}

void TKara::EndVideoSong() {
    if (!FVideoSong) return;
    FVideoSong = false;
    FMedia->SetSong(false);
    FMedia->Close();
    if (FOptions.AutoClose && !FFullScreen) hide();
    FormResize();
}

QRect TKara::MediaRect() const {
    // The picture area starts under a control panel shown at the top.
    const int areaTop =
        FOptions.ControlTop && FPanel->isVisible() ? TKaraControlPanel::kHeight + 1 : 0;
    const int pageWidth = FPaint->width();
    if (FOptions.MediaMode == TMediaMode::Tv && FMedia->CameraActive())
        return ToQRect(PlaceCapture(areaTop, FGeometry.Top, pageWidth));
    const bool song = FVideoSong && FMedia->Busy();
    if (FOptions.MediaMode != TMediaMode::Video && !song) return {};
    return ToQRect(PlaceMediaControl(FOptions.MediaMode, song, areaTop, FGeometry.Top, pageWidth,
                                     FPaint->height()));
}

void TKara::DrawMediaOver(QImage& buffer) const {
    const QImage& frame = FMedia->Frame();
    if (frame.isNull()) return;
    const QRect box = MediaRect();
    if (box.isEmpty()) return;
    const TBackRect fit = FitKeepingAspect({box.x(), box.y(), box.width(), box.height()},
                                           frame.width(), frame.height());
    QPainter painter(&buffer);
    // The video's own window is black around a picture of another shape.
    painter.fillRect(box, Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ToQRect(fit), frame);
    DrawMediaOverlay(painter, box);
}

void TKara::DrawMediaOverlay(QPainter& painter, const QRect& box) const {
    const qint64 total = FMedia->Duration();
    const qint64 now = std::clamp<qint64>(FMedia->Position(), 0, std::max<qint64>(total, 0));
    int bottom = box.bottom();
    if (FMedia->ShowControl() && box.height() > 12) {
        // The position within the file, as the player's own bar would show it.
        const QRect bar(box.left() + 4, bottom - 7, box.width() - 8, 5);
        painter.fillRect(bar, QColor(64, 64, 64));
        if (total > 0)
            painter.fillRect(QRect(bar.left(), bar.top(),
                                   static_cast<int>(bar.width() * now / total), bar.height()),
                             Qt::white);
        bottom = bar.top() - 2;
    }
    if (FMedia->ShowDisplay()) {
        const QString text = QStringLiteral("%1  %2 / %3")
                                 .arg(QFileInfo(FMedia->Source()).fileName(),
                                      QString::fromStdString(FormatTimeDisplay(now)),
                                      QString::fromStdString(FormatTimeDisplay(total)));
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        const int h = QFontMetrics(font).height();
        const QRect line(box.left() + 4, bottom - h, box.width() - 8, h);
        painter.fillRect(line, QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void TKara::OnMediaFrame() {
    // A frame that comes while the page is being drawn waits for the next one.
    if (!FConstructed || FPainter.Drawing() || FPainting || FDrawingBackground) return;
    DrawBackground();
    ComposePage();
    Paint2Paint();
}

void TKara::ToggleMultimedia() {
    if (FMultimedia != nullptr) {
        FMultimedia->close();
        return;
    }
    FMultimedia = new Tmmedia(*this);
    FMultimedia->show();
}

Tmmedia* TKara::MultimediaWindow() const {
    return FMultimedia;
}

}  // namespace trovela
