#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

namespace trovela {

// "Next: singer — song" with the seconds left, laid over the bottom of a window (the karaoke
// window) between songs. It is a child label of that window and follows its size; the
// window itself is not changed.
//
// Threads: UI thread only.
class TNextSingerBanner : public QObject {
    Q_OBJECT

  public:
    explicit TNextSingerBanner(QWidget& over);
    ~TNextSingerBanner() override;

    // Shows "Next: `caption`" counting `seconds` down (the count after the caption's first
    // line); an empty caption hides the banner.
    void Show(const QString& caption, int seconds);
    void Hide();
    bool Showing() const;
    // The text on show.
    QString Text() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Tick();
    void Place();

    QPointer<QWidget> FOver;
    QLabel* FLabel = nullptr;
    QTimer* FTimer = nullptr;
    QString FCaption;
    int FSecondsLeft = 0;
};

}  // namespace trovela
