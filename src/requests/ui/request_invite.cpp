/*
 * Lays a translucent panel over a host window, with an asking line, a QR code, the address and an
 * optional code. Show fills the labels and the QR view, then Place derives font sizes, module size
 * and position from the window's size. An event filter on the window runs Place again after a
 * resize while the panel is not hidden. The panel is a child of the window, which therefore owns
 * it.
 */
#include "requests/ui/request_invite.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "requests/ui/qr_code_view.h"
#include "settings/ui/ui_text.h"

namespace trovela {

TRequestInvite::TRequestInvite(QWidget& over) : QObject(&over), FOver(&over) {
    FPanel = new QFrame(&over);
    FPanel->setObjectName(QStringLiteral("RequestInvite"));
    // Clicks pass through to the window underneath.
    FPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FPanel->setStyleSheet(QStringLiteral(
        "QFrame#RequestInvite { background: rgba(0, 0, 0, 190); border-radius: 10px; }"
        " QLabel { color: white; background: transparent; }"));
    auto* layout = new QVBoxLayout(FPanel);
    FAsk = new QLabel(FPanel);
    FAsk->setObjectName(QStringLiteral("InviteAsk"));
    FAsk->setAlignment(Qt::AlignCenter);
    FAsk->setWordWrap(true);
    FQr = new TQrCodeView(FPanel);
    FAddress = new QLabel(FPanel);
    FAddress->setObjectName(QStringLiteral("InviteAddress"));
    FAddress->setAlignment(Qt::AlignCenter);
    FCode = new QLabel(FPanel);
    FCode->setObjectName(QStringLiteral("InviteCode"));
    FCode->setAlignment(Qt::AlignCenter);
    layout->addWidget(FAsk);
    layout->addWidget(FQr, 1, Qt::AlignHCenter);
    layout->addWidget(FAddress);
    layout->addWidget(FCode);
    ApplyLanguage();
    FPanel->hide();
    over.installEventFilter(this);
}

// When the window is being destroyed it deletes this child itself; the QPointer is null by then,
// so the filter is removed only from a living window.
TRequestInvite::~TRequestInvite() {
    if (FOver != nullptr) FOver->removeEventFilter(this);
}

// Order matters: the QR matrix, both texts and the code label's visibility must be set before
// Place, which measures them, and placing before show() keeps the panel from appearing at its old
// spot.
void TRequestInvite::Show(const QString& url, const QString& code) {
    if (url.isEmpty() || !FQr->SetText(url)) {
        Hide();
        return;
    }
    FAddress->setText(url);
    FCodeValue = code;
    ShowCode();
    FCode->setVisible(!code.isEmpty());
    Place();
    FPanel->show();
    FPanel->raise();
}

void TRequestInvite::ApplyLanguage() {
    FAsk->setText(UiText("reqinvite", "Chantez avec nous ! Demandez une chanson depuis votre téléphone"));
    ShowCode();
    if (FPanel->isVisible()) Place();
}

// Builds the label from FCodeValue, not from its present text, so a change of language can redo
// it.
void TRequestInvite::ShowCode() {
    FCode->setText(FCodeValue.isEmpty()
                       ? QString()
                       : UiText("reqcode", "Code : %s").replace(QStringLiteral("%s"), FCodeValue));
}

void TRequestInvite::Hide() {
    FPanel->hide();
}

bool TRequestInvite::Showing() const {
    // Shown on the window, whether or not the window itself is on screen now.
    return !FPanel->isHidden();
}

QString TRequestInvite::Address() const {
    return FAddress->text();
}

QString TRequestInvite::CodeText() const {
    return FCode->text();
}

void TRequestInvite::Place() {
    if (FOver == nullptr) return;
    const int w = FOver->width();
    const int h = FOver->height();
    // The code takes about a third of the window's height: a phone reads it from the back of
    // a room on a television, and the lyrics' middle and the banner at the bottom stay clear.
    const int margin = std::max(8, h / 40);
    // Worked example at 1920 x 1080: margin 27, text 36 pixels; with 33 modules, min(388, 768) /
    // 33 = 11 pixels a module, a side of 363.
    const int text = std::max(12, h / 30);
    const int modules = std::max(FQr->ModulesWithQuietZone(), 1);
    // Whole pixels a module, at least 3, the code no wider than 40 % of the window.
    const int module = std::max(3, std::min(h * 36 / 100, w * 40 / 100) / modules);
    const int side = module * modules;
    FQr->setFixedSize(side, side);
    // The address is never cut: on a small window its letters get smaller instead.
    const int widest = std::max(side, w * 45 / 100);
    QFont font = FAsk->font();
    font.setPixelSize(text);
    int addressWidth = QFontMetrics(font).horizontalAdvance(FAddress->text());
    if (addressWidth > widest) {
        // Scales in proportion: an address 1000 pixels wide at size 36 with 864 allowed gets 36 *
        // 864 / 1000 = 31. It is measured again because the panel's width depends on it.
        font.setPixelSize(std::max(8, text * widest / addressWidth));
        addressWidth = QFontMetrics(font).horizontalAdvance(FAddress->text());
    }
    FAsk->setFont(font);
    FAddress->setFont(font);
    QFont big = font;
    big.setPixelSize(font.pixelSize() * 3 / 2);
    big.setBold(true);
    FCode->setFont(big);
    const int codeWidth = QFontMetrics(big).horizontalAdvance(FCode->text());
    const QMargins inside = FPanel->layout()->contentsMargins();
    const int inner = std::max({side, addressWidth + 4, codeWidth + 4});
    // Makes the asking line wrap within the width of the other rows instead of widening the panel.
    FAsk->setMaximumWidth(inner);
    FPanel->setFixedWidth(inner + inside.left() + inside.right());
    FPanel->adjustSize();
    FPanel->move(w - FPanel->width() - margin, margin);
}

// Only listens: the event goes on to the window as usual. A hidden panel is skipped because Show
// places it anyway.
bool TRequestInvite::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FOver && event->type() == QEvent::Resize && !FPanel->isHidden()) Place();
    return QObject::eventFilter(watched, event);
}

}  // namespace trovela
