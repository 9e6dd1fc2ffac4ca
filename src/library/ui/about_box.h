#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QWidget;

namespace trovela {

// The about box (menu "&A propos...", F10): a picture, the version line, a text that scrolls
// from bottom to top, and an OK button. Modal; made when opened and freed when closed.
//
// Threads: UI thread only.
class TAbout : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kScrollInterval = 40;  // ms per pixel of scrolling

    explicit TAbout(QWidget* parent = nullptr);

    QString VersionLine() const;
    // The scrolling text's top inside its viewport (it moves up one pixel per tick and starts
    // again from below once it has left the top).
    int ScrollTop() const;
    void ScrollStep();

  private:
    QLabel* FVersion = nullptr;
    QWidget* FViewport = nullptr;
    QLabel* FScrollText = nullptr;
    QTimer FTimer;
};

}  // namespace trovela
