#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace trovela {

// The splash window of a start without a song: borderless, on top, centred on the screen,
// a 269 x 105 client area with two pictures of the same size in the same place (Image1
// shown, Image2 hidden; the start swaps them as a progress cue) over a 15-pixel status line
// (Label1, centred, "Initialisation" at first). Its texts are never translated.
//
// Threads: UI thread only.
class TSplash : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 269;
    static constexpr int kClientHeight = 105;
    static constexpr int kStatusHeight = 15;

    explicit TSplash(QWidget* parent = nullptr);

    // Sets the status line and lets the window paint.
    void SetStatus(const QString& text);
    QString Status() const;
    // Every status text shown, in order (the start's progress, for anyone who asks).
    const QStringList& Statuses() const { return FStatuses; }
    // true: Image2 shown instead of Image1.
    void ShowSecondImage(bool second);
    bool SecondImageShown() const;

    // The pictures: the program's name over the karaoke colours, before and after singing.
    static QPixmap Picture(bool sung, QSize size);

  private:
    QLabel* FImage1 = nullptr;
    QLabel* FImage2 = nullptr;
    QLabel* FLabel1 = nullptr;
    QStringList FStatuses;
};

}  // namespace trovela
