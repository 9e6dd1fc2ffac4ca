/*
 * Loads background pictures and paints the karaoke window's backdrop into an image buffer.
 * TBackgroundPicture holds the current frame, which an animation replaces as it plays, and the
 * drawing functions receive such a frame as a plain QImage. They work from back to front: colour
 * or gradient, then the picture at the rectangles the layout code returns, then for a song the
 * optional panel. A null picture is allowed and leaves the plain fill.
 */
#include "lyrics/ui/background_painter.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMovie>
#include <QPainter>

#include "lyrics/ui/lyric_fonts.h"
#include "platform/log.h"

namespace trovela {

void DrawGradient(QPainter& painter, TLyricColor start, bool vertical, TLyricColor end,
                  const QRect& rect) {
    // Each step is one pixel thick, so this count is also how many rows or columns get painted;
    // zero or less paints nothing.
    const int n = GradientSteps(vertical, rect.width(), rect.height());
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
        const QColor c = ToQColor(GradientStep(start, end, n, i));
        if (vertical)
            painter.fillRect(rect.left(), rect.top() + i, rect.width(), 1, c);
        else
            painter.fillRect(rect.left() + i, rect.top(), 1, rect.height(), c);
    }
}

TBackgroundPicture::TBackgroundPicture(QObject* parent) : QObject(parent) {}

TBackgroundPicture::~TBackgroundPicture() = default;

bool TBackgroundPicture::Load(const QString& path, QString* why) {
    // The picture shown stays until the new one has been read.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QString reason;
    // An animated format holding a single image takes the still branch and needs no movie.
    if (reader.supportsAnimation() && reader.imageCount() > 1) {
        auto movie = std::make_unique<QMovie>(path);
        movie->setCacheMode(QMovie::CacheAll);
        // Starting shows the first frame at once; the next ones follow on the movie's timer.
        if (movie->isValid()) movie->start();
        // The old picture is dropped only once the new movie has delivered a frame, so a failed
        // load changes nothing on screen.
        if (movie->isValid() && !movie->currentImage().isNull()) {
            Clear();
            FFrame = movie->currentImage();
            FPath = path;
            FMovie = std::move(movie);
            // Connected after start(), so the first frame sends no FrameChanged; the caller learns
            // of it from the return value. The lambda reads FMovie, which must be set by then.
            connect(FMovie.get(), &QMovie::frameChanged, this, [this] {
                FFrame = FMovie->currentImage();
                emit FrameChanged();
            });
            return true;
        }
        reason = QStringLiteral("not a readable animation");
    } else {
        QImage image = reader.read();
        if (!image.isNull()) {
            Clear();
            // These are the formats QPainter handles fastest. Alpha is kept where the picture has
            // it, so the colour beneath shows through.
            FFrame =
                image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
            FPath = path;
            return true;
        }
        reason = reader.errorString();
    }
    const QString message =
        QStringLiteral("Trovela: background picture %1 not shown: %2").arg(path, reason);
    LogOnce(message.toUtf8().constData());
    if (why != nullptr) *why = reason;
    return false;
}

void TBackgroundPicture::Clear() {
    if (FMovie) {
        // Disconnecting comes first: the frame handler dereferences FMovie and must not run once
        // it is gone.
        FMovie->disconnect(this);
        FMovie->stop();
        FMovie.reset();
    }
    FFrame = QImage();
    FPath.clear();
}

QStringList PictureNameFilters() {
    QStringList filters;
    // The list comes from Qt's installed image plugins, so it can differ between machines.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        filters << QStringLiteral("*.") + QString::fromLatin1(format);
    return filters;
}

std::vector<std::string> PictureExtensions() {
    std::vector<std::string> extensions;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        extensions.push_back(format.toLower().toStdString());
    return extensions;
}

namespace {

void FillPlain(QPainter& painter, const TKaraOptions& o, const QRect& rect) {
    // The solid fill goes first, so any row or column the gradient does not reach still has the
    // back colour.
    painter.fillRect(rect, ToQColor(o.BackColor));
    if (o.Gradient) DrawGradient(painter, o.GradientColor, o.VerticalGradient, o.BackColor, rect);
}

void DrawPicture(QPainter& painter, const QImage& picture, const std::vector<TBackRect>& rects) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TBackRect& r : rects) {
        const QRect target(r.X, r.Y, r.W, r.H);
        // A rectangle of the picture's own size is copied without scaling; the smoothing hint
        // matters only for the other branch.
        if (r.W == picture.width() && r.H == picture.height())
            painter.drawImage(target.topLeft(), picture);
        else
            painter.drawImage(target, picture);
    }
}

}  // namespace

void DrawSongBackground(QImage& buffer, const TKaraOptions& o, const QImage& picture,
                        const TBackPage& page) {
    // QPainter cannot begin on a null image.
    if (buffer.isNull()) return;
    QPainter painter(&buffer);
    const TPictureMode mode = SongPictureMode(o);
    // A tiled or stretched picture covers the buffer; otherwise the colour shows around it.
    if ((mode != TPictureMode::Tiled && mode != TPictureMode::Stretched) || picture.isNull())
        FillPlain(painter, o, buffer.rect());
    if (!picture.isNull())
        DrawPicture(painter, picture,
                    PlaceSongPicture(mode, o.Centered, picture.width(), picture.height(), page));
    // Drawn last, so it covers the picture. Right and Bottom belong to the panel, hence the + 1:
    // Left 10 and Right 629 make 620 pixels. A gradient runs afresh over the panel's own size.
    if (o.Frame) {
        // A plain panel under the lyrics.
        FillPlain(
            painter, o,
            QRect(page.Left, page.Top, page.Right - page.Left + 1, page.Bottom - page.Top + 1));
    }
}

void DrawIdleBackground(QImage& buffer, const TKaraOptions& o, const QImage& picture,
                        const TBackPage& page) {
    if (buffer.isNull()) return;
    QPainter painter(&buffer);
    // Filled whatever the mode, so a picture smaller than the buffer has the colour around it.
    FillPlain(painter, o, buffer.rect());
    if (!picture.isNull())
        DrawPicture(painter, picture,
                    PlaceIdlePicture(IdlePictureMode(o), picture.width(), picture.height(), page));
}

}  // namespace trovela
