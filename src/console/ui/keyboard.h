#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>
#include <bitset>
#include <functional>

namespace trovela {

// A piano keyboard control: white keys of NoteWidth pixels side by side from note
// BaseOctave * 12 upward, as many as fit, black keys over them. Keys can be shown pressed
// (drawn inverted) by the program, without any event, and played with the mouse, which fires
// OnNoteOn / OnNoteOff.
//
// Threads: UI thread only.
class TKeys : public QWidget {
    Q_OBJECT

  public:
    enum class TOrientation { Horizontal = 0, Vertical = 1 };

    // Sender, note, velocity.
    using TNoteEvent = std::function<void(TKeys* sender, int note, int velocity)>;

    explicit TKeys(QWidget* parent = nullptr);

    TOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TOrientation value);
    int NoteWidth() const { return FNoteWidth; }
    void SetNoteWidth(int value);
    int BaseOctave() const { return FBaseOctave; }
    void SetBaseOctave(int value);
    QColor BlackBrush() const { return FBlackBrush; }
    void SetBlackBrush(QColor value);
    QColor WhiteBrush() const { return FWhiteBrush; }
    void SetWhiteBrush(QColor value);
    QColor Pen() const { return FPen; }
    void SetPen(QColor value);
    bool VelocityMode() const { return FVelocityMode; }
    void SetVelocityMode(bool value) { FVelocityMode = value; }
    bool AlphaNum() const { return FAlphaNum; }
    void SetAlphaNum(bool value);

    TNoteEvent OnNoteOn;
    TNoteEvent OnNoteOff;
    // The mouse moved onto another key without a button held (velocity 0).
    TNoteEvent OnMouseOn;

    // Shows a key pressed or released; fires nothing. Notes outside the keyboard are ignored.
    void SetKeyShown(int note, bool pressed);
    bool KeyShown(int note) const;
    // Releases every shown key, without events.
    void ReleaseAll();
    // The key the mouse holds down, -1 when none.
    int HeldKey() const { return FHeldKey; }

    // Geometry, in widget coordinates.
    int FirstNote() const { return FBaseOctave * 12; }
    int LastNote() const;  // -1 when not one white key fits
    int WhiteKeyCount() const;
    // The key's area (a black key's own, a white key's whole column), empty when not shown.
    QRect KeyRect(int note) const;
    // The key under a point (black keys first, they lie on top), -1 when none.
    int NoteAt(QPoint point) const;
    // The velocity a click at `point` on `note` plays.
    int VelocityAt(int note, QPoint point) const;
    static bool IsBlack(int note);

  protected:
    // Where a mouse-played note starts and ends; the base fires OnNoteOn / OnNoteOff.
    virtual void DoNoteOn(int note, int velocity);
    virtual void DoNoteOff(int note, int velocity);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Keyboard length (along the keys' row) and depth (along a key).
    int Length() const;
    int Depth() const;
    // A rectangle in keyboard coordinates (along, across) mapped to the widget.
    QRect ToWidget(int along, int across, int alongSize, int acrossSize) const;
    // Left edge, along the row, of the black key after white key index i (note n).
    int BlackKeyStart(int whiteIndex, int whiteNote) const;
    int BlackKeyWidth() const;
    int BlackKeyDepth() const;
    int WhiteIndexOf(int note) const;
    int WhiteNoteAt(int whiteIndex) const;
    void PressByMouse(int note, QPoint point);
    void ReleaseByMouse();

    TOrientation FOrientation = TOrientation::Horizontal;
    int FNoteWidth = 10;
    int FBaseOctave = 3;
    QColor FBlackBrush = Qt::black;
    QColor FWhiteBrush = Qt::white;
    QColor FPen = Qt::black;
    bool FVelocityMode = true;
    bool FAlphaNum = false;

    std::bitset<128> FShown;
    int FHeldKey = -1;
    int FLastKey = -1;  // the key last under the mouse
};

}  // namespace trovela
