#pragma once

#include <QWidget>
#include <optional>

#include "requests/qr_code.h"

namespace trovela {

// A QR code drawn crisp: every module the same whole number of pixels, light quiet zone of
// kQrQuietZone modules around, centred in the widget. Empty (nothing drawn) without a text.
//
// Threads: UI thread only.
class TQrCodeView : public QWidget {
    Q_OBJECT

  public:
    explicit TQrCodeView(QWidget* parent = nullptr);

    // The code of `text`; false (and nothing shown) when no code can hold it.
    bool SetText(const QString& text);
    QString Text() const { return FText; }
    const std::optional<TQrMatrix>& Matrix() const { return FMatrix; }
    // Modules on a side, quiet zone included (0 without a code).
    int ModulesWithQuietZone() const;
    // The pixels of one module at the widget's present size (0 without a code).
    int ModulePixels() const;
    // The square the code takes, quiet zone included.
    QRect CodeRect() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString FText;
    std::optional<TQrMatrix> FMatrix;
};

}  // namespace trovela
