/*
 * Shows a CD+G stream as an opaque overlay on the karaoke page. ShowAt moves the decoder to the
 * song's time, Redraw scales its screen into a cached picture, and paintEvent merely copies that
 * picture. The view watches its parent's resize events to keep covering it.
 */
#include "lyrics/ui/cdg_view.h"

#include <QEvent>
#include <QPainter>
#include <span>

namespace trovela {

TCdgView::TCdgView(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("CdgView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is drawn each time: nothing of the page needs painting beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(page->rect());
    page->installEventFilter(this);
    hide();
}

TCdgView::~TCdgView() = default;

TCdgView* TCdgView::Over(QWidget* page) {
    if (auto* view = page->findChild<TCdgView*>(QString(), Qt::FindDirectChildrenOnly)) return view;
    return new TCdgView(page);
}

void TCdgView::Load(const std::string& path) {
    // The file is read before Show touches any member, so an exception leaves the current song in
    // place.
    Show(CdgStream::Load(path));
}

void TCdgView::Show(CdgStream stream) {
    // The decoder refers to the stream and so has to go before the stream is replaced.
    FDecoder.reset();
    FStream = std::make_unique<CdgStream>(std::move(stream));
    FDecoder = std::make_unique<CdgDecoder>(*FStream);
    FPosition = 0;
    FDecoder->ScreenAt(0);
    Redraw();
    raise();
    show();
    update();
}

void TCdgView::Close() {
    hide();
    FDecoder.reset();
    FStream.reset();
    FPicture = QImage();
}

void TCdgView::ShowAt(std::int64_t ms) {
    if (!FDecoder) return;
    FPosition = ms;
    FDecoder->ScreenAt(ms);
    // An unchanged version means the cached picture is still right, which saves scaling on most
    // calls with a still screen.
    if (FDecoder->Version() == FDrawnVersion && !FPicture.isNull()) return;
    Redraw();
    update();
}

void TCdgView::Redraw() {
    if (!FDecoder) return;
    const qreal ratio = devicePixelRatioF();
    // The picture is in device pixels: a width of 300 at ratio 1.5 gives 450. The minimum of 1
    // avoids a null image.
    const int w = std::max(1, static_cast<int>(width() * ratio));
    const int h = std::max(1, static_cast<int>(height() * ratio));
    if (FPicture.size() != QSize(w, h)) {
        FPicture = QImage(w, h, QImage::Format_RGB32);
        FPicture.setDevicePixelRatio(ratio);
    }
    const CdgScreen& screen = FDecoder->Screen();
    // The bars beside the screen continue its border.
    const std::uint32_t border = screen.palette[screen.IndexAt(0, 0)] | 0xFF000000u;
    // The scaler counts in pixels, and an RGB32 pixel takes 4 bytes.
    const auto stride = static_cast<std::size_t>(FPicture.bytesPerLine()) / 4;
    std::span<std::uint32_t> pixels(reinterpret_cast<std::uint32_t*>(FPicture.bits()),
                                    stride * static_cast<std::size_t>(h));
    FScaler.Draw(screen, pixels, w, h, stride, border);
    FDrawnVersion = FDecoder->Version();
    ++FRedraws;
}

bool TCdgView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        Redraw();
    }
    // The event is passed on, so the page still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TCdgView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (FPicture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QPoint(0, 0), FPicture);
}

}  // namespace trovela
