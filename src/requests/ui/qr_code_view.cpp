/*
 * Turns a text into a QR matrix and paints it as black squares on a white, centred square. SetText
 * keeps the text and matrix; the size methods work everything else out from the matrix and the
 * present widget size when asked, so a resize leaves no stale numbers behind.
 */
#include "requests/ui/qr_code_view.h"

#include <QPainter>

namespace trovela {

TQrCodeView::TQrCodeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QrCode"));
}

bool TQrCodeView::SetText(const QString& text) {
    FText = text;
    FMatrix = EncodeQr(text.toUtf8().toStdString());
    updateGeometry();
    update();
    return FMatrix.has_value();
}

int TQrCodeView::ModulesWithQuietZone() const {
    return FMatrix ? FMatrix->size + 2 * kQrQuietZone : 0;
}

// The division rounds down so that the code fits: 33 modules in a 200 x 150 widget give 150 / 33 =
// 4 pixels, a 132-pixel square at (34, 9). A widget with fewer pixels than modules gives 0, and
// paintEvent then draws nothing.
int TQrCodeView::ModulePixels() const {
    const int modules = ModulesWithQuietZone();
    return modules > 0 ? std::min(width(), height()) / modules : 0;
}

QRect TQrCodeView::CodeRect() const {
    const int side = ModulePixels() * ModulesWithQuietZone();
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

QSize TQrCodeView::sizeHint() const {
    const int side = std::max(ModulesWithQuietZone(), 1) * 4;
    return {side, side};
}

void TQrCodeView::paintEvent(QPaintEvent*) {
    const int module = ModulePixels();
    if (!FMatrix || module == 0) return;
    QPainter painter(this);
    // Whole pixels, no smoothing: a blurred edge between modules is what readers miss.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect code = CodeRect();
    painter.fillRect(code, Qt::white);
    const int left = code.left() + kQrQuietZone * module;
    const int top = code.top() + kQrQuietZone * module;
    for (int y = 0; y < FMatrix->size; ++y)
        for (int x = 0; x < FMatrix->size; ++x)
            if (FMatrix->Dark(x, y))
                painter.fillRect(left + x * module, top + y * module, module, module, Qt::black);
}

}  // namespace trovela
