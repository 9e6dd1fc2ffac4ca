#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace trovela {

class TQrCodeView;

// The invite to request songs from a phone, laid over the top right corner of a window (the
// karaoke window) between songs: a line asking, the QR code of the page's address, the
// address itself and, when one must be typed, the 4-digit code. A child of that window that
// follows its size, clear of the next-singer banner at the bottom; the window itself is not
// changed.
//
// Threads: UI thread only.
class TRequestInvite : public QObject {
    Q_OBJECT

  public:
    explicit TRequestInvite(QWidget& over);
    ~TRequestInvite() override;

    // Shows the invite for `url`; an empty `code` shows none. An empty url hides it.
    void Show(const QString& url, const QString& code);
    void Hide();
    bool Showing() const;
    // Texts in the language in use.
    void ApplyLanguage();

    QFrame* Panel() const { return FPanel; }
    TQrCodeView* Code() const { return FQr; }
    QString Address() const;
    QString CodeText() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place();
    void ShowCode();

    QPointer<QWidget> FOver;
    QFrame* FPanel = nullptr;
    QLabel* FAsk = nullptr;
    TQrCodeView* FQr = nullptr;
    QLabel* FAddress = nullptr;
    QLabel* FCode = nullptr;
    QString FCodeValue;
};

}  // namespace trovela
