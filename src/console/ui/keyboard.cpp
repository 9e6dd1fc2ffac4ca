/*
 * Draws a piano keyboard and turns mouse presses and drags into note events. Geometry is worked
 * out in keyboard coordinates, along and across the row, and ToWidget alone turns it for the
 * upright layout. Painting and hit testing both go through KeyRect, so what is seen is what is
 * hit. The shown keys are a set of bits apart from FHeldKey, the one note the mouse plays, which
 * PressByMouse starts and ReleaseByMouse ends.
 */
#include "console/ui/keyboard.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace trovela {

namespace {

// Semitones of the seven white keys of an octave, from C.
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr char kWhiteLetters[7] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};

QColor Inverted(QColor c) {
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

// Pixels the black key after C, D, F, G and A is moved from the boundary of its white keys,
// so the keyboard looks like a real one; 99: no black key after this white key.
int BlackNudge(int semitone) {
    switch (semitone) {
        case 0:
            return -1;
        case 2:
            return 1;
        case 5:
            return -1;
        case 7:
            return 0;
        case 9:
            return 1;
        default:
            return 99;
    }
}

}  // namespace

TKeys::TKeys(QWidget* parent) : QWidget(parent) {
    resize(200, 50);
    // Without tracking, move events come only while a button is down, and OnMouseOn would not
    // fire.
    setMouseTracking(true);
}

void TKeys::SetOrientation(TOrientation value) {
    FOrientation = value;
    update();
}

void TKeys::SetNoteWidth(int value) {
    // WhiteKeyCount divides by this width, so it must not reach 0.
    FNoteWidth = std::max(1, value);
    update();
}

void TKeys::SetBaseOctave(int value) {
    FBaseOctave = std::clamp(value, 0, 10);
    update();
}

void TKeys::SetBlackBrush(QColor value) {
    FBlackBrush = value;
    update();
}

void TKeys::SetWhiteBrush(QColor value) {
    FWhiteBrush = value;
    update();
}

void TKeys::SetPen(QColor value) {
    FPen = value;
    update();
}

void TKeys::SetAlphaNum(bool value) {
    FAlphaNum = value;
    update();
}

int TKeys::Length() const {
    return FOrientation == TOrientation::Horizontal ? width() : height();
}

int TKeys::Depth() const {
    return FOrientation == TOrientation::Horizontal ? height() : width();
}

// In a widget 200 high, the first white key of width 10 gets top 200 - 0 - 10 = 190 when upright.
QRect TKeys::ToWidget(int along, int across, int alongSize, int acrossSize) const {
    if (FOrientation == TOrientation::Horizontal)
        return QRect(along, across, alongSize, acrossSize);
    // Upright: the lowest key at the bottom, the black keys on the left.
    return QRect(across, height() - along - alongSize, acrossSize, alongSize);
}

// With base octave 3, index 9 is one octave and two white keys up: 36 + 12 + 4 = 52.
int TKeys::WhiteNoteAt(int whiteIndex) const {
    return FirstNote() + (whiteIndex / 7) * 12 + kWhiteSemitones[whiteIndex % 7];
}

int TKeys::WhiteKeyCount() const {
    // Only whole keys count: 200 pixels at width 10 give 20. Keys past note 127 are then dropped
    // from the top end.
    int count = Length() / FNoteWidth;
    while (count > 0 && WhiteNoteAt(count - 1) > 127) --count;
    return std::max(0, count);
}

int TKeys::LastNote() const {
    const int count = WhiteKeyCount();
    return count == 0 ? -1 : WhiteNoteAt(count - 1);
}

bool TKeys::IsBlack(int note) {
    switch (((note % 12) + 12) % 12) {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

// The reverse of WhiteNoteAt, -1 for a black key or a note below the first. From base note 36,
// note 52 is 16 semitones up: one octave and semitone 4, the third white key, so 7 + 2 = 9.
int TKeys::WhiteIndexOf(int note) const {
    const int rel = note - FirstNote();
    if (rel < 0) return -1;
    const int semitone = rel % 12;
    const int* found = std::find(std::begin(kWhiteSemitones), std::end(kWhiteSemitones), semitone);
    if (found == std::end(kWhiteSemitones)) return -1;
    return (rel / 12) * 7 + static_cast<int>(found - std::begin(kWhiteSemitones));
}

int TKeys::BlackKeyWidth() const {
    int w = FNoteWidth * 3 / 5;
    // An odd width has a middle pixel to lie on the boundary: note width 10 gives 6, made 7.
    if (w % 2 == 0) ++w;
    return w;
}

int TKeys::BlackKeyDepth() const {
    return Depth() * 3 / 5;
}

int TKeys::BlackKeyStart(int whiteIndex, int whiteNote) const {
    const int boundary = (whiteIndex + 1) * FNoteWidth;
    // For the first C at note width 10 the boundary is 10, so the black key starts at 10 - 3 - 1 =
    // 6 and covers pixels 6 to 12.
    return boundary - BlackKeyWidth() / 2 + BlackNudge(whiteNote % 12);
}

QRect TKeys::KeyRect(int note) const {
    // When no white key fits, LastNote is -1 and every note ends here with an empty area.
    if (note < FirstNote() || note > LastNote()) return {};
    if (!IsBlack(note)) {
        const int i = WhiteIndexOf(note);
        return ToWidget(i * FNoteWidth, 0, FNoteWidth, Depth());
    }
    // A black key sits after the white key one semitone below; the last white key has none.
    const int i = WhiteIndexOf(note - 1);
    if (i < 0 || i + 1 >= WhiteKeyCount()) return {};
    return ToWidget(BlackKeyStart(i, note - 1), 0, BlackKeyWidth(), BlackKeyDepth());
}

// At base note 36, note width 10 and depth 50, the point (11, 5) lies on black key 37, which is 30
// deep. The point (11, 40) is below it and gives white key 38.
int TKeys::NoteAt(QPoint point) const {
    if (!rect().contains(point)) return -1;
    const int count = WhiteKeyCount();
    for (int i = 0; i < count; ++i) {
        const int white = WhiteNoteAt(i);
        if (BlackNudge(white % 12) == 99 || i + 1 >= count) continue;
        if (KeyRect(white + 1).contains(point)) return white + 1;
    }
    for (int i = 0; i < count; ++i) {
        const int white = WhiteNoteAt(i);
        if (KeyRect(white).contains(point)) return white;
    }
    return -1;
}

// The further along the key, the louder: 25 pixels down a white key 50 long gives 25 * 127 / 50 =
// 63, while on a black key 30 long it gives 105.
int TKeys::VelocityAt(int note, QPoint point) const {
    if (!FVelocityMode) return 127;
    const QRect key = KeyRect(note);
    if (key.isEmpty()) return 127;
    const bool horizontal = FOrientation == TOrientation::Horizontal;
    const int distance = horizontal ? point.y() - key.top() : point.x() - key.left();
    const int length = horizontal ? key.height() : key.width();
    // Velocity 0 would be a note-off: the top edge of a key still plays, softly.
    return std::clamp(distance * 127 / std::max(1, length), 1, 127);
}

void TKeys::SetKeyShown(int note, bool pressed) {
    if (note < 0 || note > 127) return;
    if (FShown.test(static_cast<std::size_t>(note)) == pressed) return;
    // The bit is kept even when the key has no area now, so the key appears pressed once the
    // visible range takes it in.
    FShown.set(static_cast<std::size_t>(note), pressed);
    const QRect r = KeyRect(note);
    if (!r.isEmpty()) update(IsBlack(note) ? r : r.adjusted(-FNoteWidth, 0, FNoteWidth, 0));
}

bool TKeys::KeyShown(int note) const {
    return note >= 0 && note <= 127 && FShown.test(static_cast<std::size_t>(note));
}

void TKeys::ReleaseAll() {
    if (FShown.none()) return;
    FShown.reset();
    update();
}

void TKeys::DoNoteOn(int note, int velocity) {
    // Calling an empty std::function throws, so an event without a handler is passed over.
    if (OnNoteOn) OnNoteOn(this, note, velocity);
}

void TKeys::DoNoteOff(int note, int velocity) {
    if (OnNoteOff) OnNoteOff(this, note, velocity);
}

// Expects no key to be held: both callers run ReleaseByMouse first where one may be, else the
// earlier note would lose its note-off.
void TKeys::PressByMouse(int note, QPoint point) {
    FHeldKey = note;
    SetKeyShown(note, true);
    DoNoteOn(note, VelocityAt(note, point));
}

void TKeys::ReleaseByMouse() {
    if (FHeldKey < 0) return;
    const int note = FHeldKey;
    // Cleared before the event goes out, so a handler that asks HeldKey already gets -1.
    FHeldKey = -1;
    SetKeyShown(note, false);
    DoNoteOff(note, 0);
}

void TKeys::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    const int note = NoteAt(p);
    FLastKey = note;
    if (note < 0) return;
    ReleaseByMouse();
    PressByMouse(note, p);
}

void TKeys::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int note = NoteAt(p);
    // A drag that leaves the keys keeps its note sounding, and coming back to the same key does
    // not strike it again. A drag begun off the keys plays nothing.
    if (event->buttons() & Qt::LeftButton) {
        // Dragging plays one note at a time: the previous one ends as the next starts.
        if (FHeldKey >= 0 && note >= 0 && note != FHeldKey) {
            ReleaseByMouse();
            PressByMouse(note, p);
        }
    } else if (note >= 0 && note != FLastKey && OnMouseOn) {
        OnMouseOn(this, note, 0);
    }
    // Also set to -1 off the keys, so returning to the same key counts as a new one for OnMouseOn.
    FLastKey = note;
}

void TKeys::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    ReleaseByMouse();
}

void TKeys::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(FPen);
    const int count = WhiteKeyCount();
    for (int i = 0; i < count; ++i) {
        const int note = WhiteNoteAt(i);
        const QRect r = KeyRect(note);
        painter.setBrush(KeyShown(note) ? Inverted(FWhiteBrush) : FWhiteBrush);
        // A drawn outline reaches one pixel beyond its rectangle. The height is cut to keep the
        // bottom line inside, while neighbouring keys share their side lines.
        painter.drawRect(r.adjusted(0, 0, 0, -1));
        if (FAlphaNum) {
            const bool horizontal = FOrientation == TOrientation::Horizontal;
            // The band is the third of the key that the black keys, three fifths deep, do not
            // reach.
            const QRect band =
                horizontal ? QRect(r.left(), r.bottom() - r.height() / 3, r.width(), r.height() / 3)
                           : QRect(r.right() - r.width() / 3, r.top(), r.width() / 3, r.height());
            // The first key is a C in every base octave, so the index alone gives the letter.
            painter.drawText(band, Qt::AlignCenter, QString(QChar(kWhiteLetters[i % 7])));
        }
    }
    // Black keys are painted after all the white ones because they overlap them.
    for (int i = 0; i + 1 < count; ++i) {
        const int white = WhiteNoteAt(i);
        if (BlackNudge(white % 12) == 99) continue;
        const QRect r = KeyRect(white + 1);
        painter.setBrush(KeyShown(white + 1) ? Inverted(FBlackBrush) : FBlackBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

}  // namespace trovela
