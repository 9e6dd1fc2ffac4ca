#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

#include "lyrics/background_layout.h"
#include "lyrics/karaoke_options.h"

class QMovie;
class QPainter;

namespace trovela {

// Fills `rect` with the two-colour gradient: one row (vertical) or one column (horizontal)
// per step from `start` towards `end` (see GradientStep).
void DrawGradient(QPainter& painter, TLyricColor start, bool vertical, TLyricColor end,
                  const QRect& rect);

// One background picture: a still image, or an animated GIF played by a QMovie that loops
// for as long as the picture is kept. A picture that cannot be read leaves the picture as it
// was and says why once in the log.
//
// Threads: UI thread only.
class TBackgroundPicture : public QObject {
    Q_OBJECT

  public:
    explicit TBackgroundPicture(QObject* parent = nullptr);
    ~TBackgroundPicture() override;

    // Loads the file; false (and `why` set) when it cannot be read.
    bool Load(const QString& path, QString* why = nullptr);
    void Clear();
    bool Empty() const { return FFrame.isNull(); }
    const QImage& Frame() const { return FFrame; }
    const QString& Path() const { return FPath; }
    bool Animated() const { return FMovie != nullptr; }

  signals:
    // A new frame of an animated picture.
    void FrameChanged();

  private:
    QImage FFrame;
    QString FPath;
    std::unique_ptr<QMovie> FMovie;
};

// The file name filters of every picture format the loader reads ("*.png", "*.jpg", ...),
// and the same extensions without "*.".
QStringList PictureNameFilters();
std::vector<std::string> PictureExtensions();

// Draws the karaoke window's background image: the colour or gradient, and the song or idle
// picture in its mode, with the frame over the margins for a song.
//
// Threads: UI thread only.
void DrawSongBackground(QImage& buffer, const TKaraOptions& options, const QImage& picture,
                        const TBackPage& page);
void DrawIdleBackground(QImage& buffer, const TKaraOptions& options, const QImage& picture,
                        const TBackPage& page);

}  // namespace trovela
