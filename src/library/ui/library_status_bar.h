#pragma once

#include <QStatusBar>

class QLabel;
class QTimer;

namespace trovela {

// The library window's status bar: the clock, the size of the current song ("Size ") and its
// path ("PathName ", shortened with an ellipsis when it does not fit). UI thread.
class TLibraryStatusBar : public QStatusBar {
    Q_OBJECT

  public:
    explicit TLibraryStatusBar(QWidget* parent = nullptr);
    void SetSong(const QString& size, const QString& path);
    QString SizeText() const;
    QString PathText() const { return FPath; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ShowPath();
    void Tick();

    QLabel* FClock = nullptr;
    QLabel* FSize = nullptr;
    QLabel* FPathLabel = nullptr;
    QString FPath;
    QTimer* FTimer = nullptr;
};

}  // namespace trovela
