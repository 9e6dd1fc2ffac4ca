// The console's keys: typed in the console or one of its controls, or forwarded from the
// windows whose keys it takes (the karaoke window). Letters choose a mode that +, - and =
// then act on; Enter, Esc, Space and the cursor keys act at once.

#include <QDial>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

#include "console/ui/player_console.h"

namespace trovela {

void TKFPlayer::TakeKeysFrom(QWidget* window) {
    if (window == nullptr) return;
    FKeySources.emplace_back(window);
    window->installEventFilter(this);
}

void TKFPlayer::StopTakingKeysFrom(QWidget* window) {
    if (window == nullptr) return;
    window->removeEventFilter(this);
    std::erase_if(FKeySources,
                  [window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
}

bool TKFPlayer::eventFilter(QObject* watched, QEvent* event) {
    // The open list keeps its own keys (arrows to move, Enter to choose).
    const bool inList = FCool != nullptr && (watched == FCool || watched == FCool->viewport());
    if (event->type() == QEvent::KeyPress && watched != this && !inList) {
        const bool forwarded =
            std::any_of(FKeySources.begin(), FKeySources.end(),
                        [watched](const QPointer<QWidget>& w) { return w == watched; });
        if (KeyDown(static_cast<QKeyEvent*>(event), forwarded)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TKFPlayer::keyPressEvent(QKeyEvent* event) {
    if (!KeyDown(event, false)) QWidget::keyPressEvent(event);
}

// Qt hands a key and its character over in one event, so a key typed in another window can
// never arrive here half way: every key that reaches this handler is taken, whether the
// console saw it go down or another window forwarded it.
bool TKFPlayer::KeyDown(QKeyEvent* event, bool /*forwarded*/) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (FDigitEntry) {
            FinishChannelEntry();
        } else if (isVisible()) {
            hide();
        } else {
            show();
            raise();
        }
        return true;
    }
    if (key == Qt::Key_Escape) {
        FDigitEntry = false;
        if (FLinks.StopWithFadeOut)
            FLinks.StopWithFadeOut();
        else
            StopSong();
        return true;
    }
    if (mods == Qt::NoModifier) {
        const std::int32_t max = FSession.Player().MaxPosition();
        switch (key) {
            case Qt::Key_PageUp:
                FSession.SeekBy(-max / 10);
                return true;
            case Qt::Key_PageDown:
                FSession.SeekBy(max / 10);
                return true;
            case Qt::Key_Left:
                FSession.SeekBy(-10);
                return true;
            case Qt::Key_Right:
                FSession.SeekBy(10);
                return true;
            case Qt::Key_Up:
                FSession.SeekBy(-100);
                return true;
            case Qt::Key_Down:
                FSession.SeekBy(100);
                return true;
            default:
                break;
        }
    }
    if ((mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) return false;
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const QChar ch = text.at(0);
    if (FDigitEntry) {
        if (ch.isPrint()) FKeyDigits += ch;
        return true;
    }
    if (ch == QLatin1Char(' ')) {
        PauseToggle();
        return true;
    }
    switch (ch.toUpper().toLatin1()) {
        case 'E':
        case 'R':
        case 'T':
        case 'V':
            FKeyMode = ch.toUpper().toLatin1();
            return true;
        case 'M':
            FKeyMode = 'M';
            ToggleMute(FSession.LyricChannel());
            return true;
        case 'S':
            FDigitEntry = true;
            FKeyDigits.clear();
            return true;
        case 'G':
            if (FLinks.GoTo) FLinks.GoTo();
            return true;
        case 'N':
            if (FLinks.JukeNext) FLinks.JukeNext();
            return true;
        case 'P':
            if (FLinks.JukePrevious) FLinks.JukePrevious();
            return true;
        case '+':
        case '-':
        case '=':
            HandleModeKey(ch);
            return true;
        default:
            return false;
    }
}

void TKFPlayer::HandleModeKey(QChar key) {
    const int step = key == QLatin1Char('+') ? 1 : key == QLatin1Char('-') ? -1 : 0;
    const bool zero = key == QLatin1Char('=');
    switch (FKeyMode) {
        case 'E':
            FExpression->setValue(zero ? 0 : FExpression->value() + step);
            break;
        case 'V':
            FVolume->setValue(zero ? 0 : FVolume->value() + step);
            break;
        case 'R':
            if (!zero) FTempoOffset->setValue(FTempoOffset->value() + step);
            break;
        case 'T':
            if (zero)
                FTransp.Reset->click();
            else
                FTransp.Slider->setValue(FTransp.Slider->value() + step);
            break;
        case 'M': {
            if (zero) break;
            // The mute walks to the next (previous) channel: the current one is let go.
            const int current = FSession.LyricChannel();
            ToggleMute(current);
            ToggleMute((current + step + 16) % 16);
            break;
        }
        default:
            break;
    }
}

// S, then digits, then Enter: a number n from 1 makes channel n current (numbers above 16
// wrap) and toggles its mute; anything else is ignored.
void TKFPlayer::FinishChannelEntry() {
    FDigitEntry = false;
    bool ok = false;
    const int n = FKeyDigits.trimmed().toInt(&ok);
    FKeyDigits.clear();
    if (!ok || n < 1) return;
    ToggleMute((n - 1) % 16);
}

}  // namespace trovela
