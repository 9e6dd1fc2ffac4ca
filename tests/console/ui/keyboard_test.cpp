// The piano keyboard control and the piano window.

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "console/ui/midi_keyboard.h"
#include "console/ui/piano_window.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_device_service.h"

namespace trovela {
namespace {

// Drives the piano keyboard control with synthetic mouse events and checks key geometry, drawing
// and the notes reported, then checks the piano window on a capture device. The first fixture sets
// a bare control's callbacks to append to one list, so a test can compare both the kind and the
// order of the calls. The second switches the shared device service to recording and reads back
// the messages the window sent. Events are sent synchronously, so results can be checked right
// after each one.
struct TNoteCall {
    char Kind;  // 'n' note on, 'f' note off, 'm' mouse on
    int Note;
    int Velocity;
    bool operator==(const TNoteCall&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. A failed comparison then prints n(36, 114) instead of raw bytes.
void PrintTo(const TNoteCall& c, std::ostream* os) {
    *os << c.Kind << "(" << c.Note << ", " << c.Velocity << ")";
}

// The keyboard of the piano window: 421 x 50 pixels, 10 pixels per white key.
class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 42 white keys of 10 pixels take 420 of the 421 pixels; the last column lies outside the
        // key rectangles.
        keys.setGeometry(0, 0, 421, 50);
        // An off-white brush makes the inverted colour differ from plain black, so the drawing
        // test can tell inversion from black paint.
        keys.SetWhiteBrush(QColor(0xF4, 0xF3, 0xEE));
        keys.OnNoteOn = [this](TKeys*, int note, int velocity) {
            calls.push_back({'n', note, velocity});
        };
        keys.OnNoteOff = [this](TKeys*, int note, int velocity) {
            calls.push_back({'f', note, velocity});
        };
        keys.OnMouseOn = [this](TKeys*, int note, int velocity) {
            calls.push_back({'m', note, velocity});
        };
    }

    // Grabbing renders the widget into an image without it having to be shown on screen.
    QImage Picture() { return keys.grab().toImage(); }

    // Qt separates the button that caused the event from the buttons held after it. A release
    // therefore names the left button but holds none, and a move names none.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), keys.mapToGlobal(QPointF(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&keys, &event);
    }
    void Press(QPoint at) { Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    // The held left button is all that distinguishes a drag from a hover.
    void Drag(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void Hover(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void Release(QPoint at) { Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    TKeys keys;
    std::vector<TNoteCall> calls;
};

// Six octaves hold 6 * 7 = 42 white keys and 6 * 12 = 72 notes, so the last note is 36 + 71 = 107.
TEST_F(KeysTest, SixOctavesFromNote36FitTheWindowKeyboard) {
    EXPECT_EQ(keys.FirstNote(), 36);
    EXPECT_EQ(keys.WhiteKeyCount(), 42);
    EXPECT_EQ(keys.LastNote(), 107);
}

TEST_F(KeysTest, BlackKeysSitOnTheBoundariesNudgedLikeARealKeyboard) {
    // Black keys are 7 pixels wide (3/5 of 10, made odd) and 30 deep (3/5 of 50); each row
    // is the black key after C, D, F, G or A of the first octave and its nudge.
    const std::vector<std::tuple<int, int>> cases = {
        {37, 10 - 3 - 1},  // C#: boundary 10, one pixel left
        {39, 20 - 3 + 1},  // D#: one pixel right
        {42, 40 - 3 - 1},  // F#: one pixel left
        {44, 50 - 3 + 0},  // G#: on the boundary
        {46, 60 - 3 + 1},  // A#: one pixel right
    };
    for (auto [note, left] : cases) {
        // Subtracting 3 centres the 7 pixels on the boundary before the nudge. C# starts at 10 - 3
        // - 1 = 6 and covers x 6 to 12, over parts of both C and D.
        EXPECT_EQ(keys.KeyRect(note), QRect(left, 0, 7, 30)) << note;
    }
    // White rectangles keep their full width and length even where a black key overlaps them.
    EXPECT_EQ(keys.KeyRect(36), QRect(0, 0, 10, 50));
    EXPECT_EQ(keys.KeyRect(107), QRect(410, 0, 10, 50));
}

TEST_F(KeysTest, NotesOutsideTheKeyboardAreNeitherPlacedNorDrawn) {
    const QImage before = Picture();
    keys.SetKeyShown(35, true);   // below the first key
    keys.SetKeyShown(108, true);  // above the last key
    EXPECT_TRUE(keys.KeyRect(35).isEmpty());
    EXPECT_TRUE(keys.KeyRect(108).isEmpty());
    // Comparing whole pictures also catches stray paint outside the places of the two notes.
    EXPECT_EQ(Picture(), before);
}

TEST_F(KeysTest, AShownKeyIsDrawnInvertedAndReleasingRestoresIt) {
    const QPoint whiteBottom(5, 45);  // key 36 below the black keys
    const QPoint blackMiddle(9, 15);  // key 37
    QImage image = Picture();
    EXPECT_EQ(image.pixelColor(whiteBottom), QColor(0xF4, 0xF3, 0xEE));
    EXPECT_EQ(image.pixelColor(blackMiddle), QColor(Qt::black));

    keys.SetKeyShown(36, true);
    keys.SetKeyShown(37, true);
    image = Picture();
    // Each colour component is subtracted from 255: F4 becomes 0B, F3 becomes 0C and EE becomes
    // 11.
    EXPECT_EQ(image.pixelColor(whiteBottom), QColor(0x0B, 0x0C, 0x11));
    EXPECT_EQ(image.pixelColor(blackMiddle), QColor(Qt::white));
    EXPECT_TRUE(calls.empty()) << "showing a key plays nothing";

    keys.ReleaseAll();
    image = Picture();
    EXPECT_EQ(image.pixelColor(whiteBottom), QColor(0xF4, 0xF3, 0xEE));
    EXPECT_EQ(image.pixelColor(blackMiddle), QColor(Qt::black));
}

TEST_F(KeysTest, ClickingLowerOnAKeyPlaysLouder) {
    // Velocity is the distance from the key's top edge * 127 / the key's length.
    Press({2, 45});
    Release({2, 45});
    Press({2, 5});
    Release({2, 5});
    // This point is inside the rectangles of both key 36 and key 37; the black key lies on top and
    // must win.
    Press({8, 15});  // black key 37, 30 pixels long
    Release({8, 15});
    // Fatal on a mismatch, because the indexing below would otherwise run past the end of the
    // list.
    ASSERT_EQ(calls.size(), 6u);
    // Integer division truncates: 45 * 127 / 50 is 114, against 12 for the click at height 5 and
    // 63 for the black key.
    EXPECT_EQ(calls[0], (TNoteCall{'n', 36, 45 * 127 / 50}));
    EXPECT_EQ(calls[1], (TNoteCall{'f', 36, 0}));
    EXPECT_EQ(calls[2], (TNoteCall{'n', 36, 5 * 127 / 50}));
    EXPECT_GT(calls[0].Velocity, calls[2].Velocity);
    EXPECT_EQ(calls[4], (TNoteCall{'n', 37, 15 * 127 / 30}));
}

TEST_F(KeysTest, TheTopEdgeOfAKeyStillPlaysSoftly) {
    // Velocity 0 would be a note-off: the softest click plays velocity 1.
    Press({2, 0});
    ASSERT_EQ(calls.size(), 1u);
    // The formula gives 0 * 127 / 50 = 0, which has to be raised to 1.
    EXPECT_EQ(calls[0], (TNoteCall{'n', 36, 1}));
}

TEST_F(KeysTest, WithoutVelocityModeEveryClickPlays127) {
    keys.SetVelocityMode(false);
    Press({2, 5});
    Release({2, 5});
    Press({15, 45});
    // Two presses but one release: the second key is still held, which leaves three calls.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (TNoteCall{'n', 36, 127}));
    EXPECT_EQ(calls[2], (TNoteCall{'n', 38, 127}));
}

TEST_F(KeysTest, DraggingPlaysOneNoteAtATime) {
    Press({2, 45});   // C 36
    Drag({4, 40});    // same key: nothing
    Drag({15, 45});   // D 38
    Drag({25, 45});   // E 40
    Drag({500, 45});  // outside the control: the held key stays
    Release({25, 45});
    // The old key's note-off comes before the new key's note-on, so two notes never overlap. The
    // move within key 36 and the one outside the control add nothing.
    const std::vector<TNoteCall> expected = {
        {'n', 36, 45 * 127 / 50}, {'f', 36, 0}, {'n', 38, 45 * 127 / 50}, {'f', 38, 0},
        {'n', 40, 45 * 127 / 50}, {'f', 40, 0},
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(keys.HeldKey(), -1);
    EXPECT_FALSE(keys.KeyShown(40));
}

TEST_F(KeysTest, HoveringOntoAnotherKeyReportsIt) {
    Hover({2, 45});
    Hover({3, 45});  // still key 36
    Hover({15, 45});
    // The first hover counts as a change too, from no key to key 36. With no button held, no note
    // is played.
    const std::vector<TNoteCall> expected = {{'m', 36, 0}, {'m', 38, 0}};
    EXPECT_EQ(calls, expected);
}

// --- TMIDIKeys and the piano window, on the capture device

class PianoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The service is shared by the whole process, so the record is cleared to drop what an
        // earlier test left in it, and the switch is undone afterwards.
        TMidiDeviceService::Instance().UseCaptureDevice(true);
        Capture().Clear();
    }
    void TearDown() override { TMidiDeviceService::Instance().UseCaptureDevice(false); }
    static TMidiCapture& Capture() { return TMidiDeviceService::Instance().Capture(); }
    static std::vector<TCapturedMessage> Record() { return Capture().Messages(); }

    void Click(TKeys& keys, QPoint at) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), keys.mapToGlobal(QPointF(at)),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&keys, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), keys.mapToGlobal(QPointF(at)),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&keys, &up);
    }
};

TEST_F(PianoTest, MousePlayedNotesSoundOnChannelOneOfTheMapper) {
    TPiano1 piano;
    TMIDIKeys& keys = piano.MIDIKeys();
    EXPECT_EQ(keys.MIDIDevice(), -1);
    EXPECT_EQ(keys.MIDIPortName(), "Microsoft MIDI Mapper");
    // Building the window does not open the port; the first played note does.
    EXPECT_FALSE(keys.MIDIPortOk());
    Click(keys, {2, 45});
    EXPECT_TRUE(keys.MIDIPortOk());
    keys.CloseDevice();

    const auto record = Record();
    ASSERT_EQ(record.size(), 5u);
    EXPECT_EQ(record[0].kind, TCapturedMessage::Kind::Open);
    EXPECT_EQ(record[0].device, -1);
    // Packed as status, key and velocity from the low byte up. Status 0x90 is a note-on for
    // channel one, and 114 is 45 * 127 / 50.
    EXPECT_EQ(record[1].message, 0x90u | (36u << 8) | (114u << 16));
    EXPECT_EQ(record[2].message, 0x80u | (36u << 8));
    // The device is reset before it is closed.
    EXPECT_EQ(record[3].kind, TCapturedMessage::Kind::Reset);
    EXPECT_EQ(record[4].kind, TCapturedMessage::Kind::Close);
}

TEST_F(PianoTest, ShownOnChannelTwoItLightsOnlyThatChannelsNotesSilently) {
    TPiano1 piano;
    int played = 0;
    piano.MIDIKeys().OnNoteOn = [&](TKeys*, int, int) { ++played; };
    piano.show();
    // Channel indexes start at 0, so index 1 matches status bytes 0x91 and 0x81.
    piano.SongLoaded(1);
    EXPECT_TRUE(piano.Canal().isEnabled());
    EXPECT_EQ(piano.SelectedChannel(), 1);

    const auto msg = [](int status, int key, int velocity) {
        return static_cast<std::uint32_t>(status | (key << 8) | (velocity << 16));
    };
    piano.ShowPlayerEvent(msg(0x91, 60, 100));  // channel 2: shown
    piano.ShowPlayerEvent(msg(0x92, 62, 100));  // channel 3: not shown
    piano.ShowPlayerEvent(msg(0x91, 64, 90));
    EXPECT_TRUE(piano.MIDIKeys().KeyShown(60));
    EXPECT_FALSE(piano.MIDIKeys().KeyShown(62));
    piano.ShowPlayerEvent(msg(0x91, 60, 0));  // note-on with velocity 0 releases
    piano.ShowPlayerEvent(msg(0x81, 64, 0));  // note-off releases
    EXPECT_FALSE(piano.MIDIKeys().KeyShown(60));
    EXPECT_FALSE(piano.MIDIKeys().KeyShown(64));
    EXPECT_EQ(played, 0);
    EXPECT_TRUE(Record().empty()) << "following the song sends nothing";
}

TEST_F(PianoTest, ChangingChannelOrStoppingReleasesTheShownKeys) {
    TPiano1 piano;
    piano.show();
    piano.SongLoaded(0);
    piano.ShowPlayerEvent(0x90u | (60u << 8) | (100u << 16));
    ASSERT_TRUE(piano.MIDIKeys().KeyShown(60));
    // Index 4 is the channel of status 0x94, which the next event uses. Without the release, key
    // 60 would stay lit, since its note-off on the old channel would now be filtered out.
    piano.Canal().setCurrentIndex(4);
    EXPECT_FALSE(piano.MIDIKeys().KeyShown(60));

    piano.ShowPlayerEvent(0x94u | (61u << 8) | (100u << 16));
    ASSERT_TRUE(piano.MIDIKeys().KeyShown(61));
    piano.SongStopped();
    EXPECT_FALSE(piano.MIDIKeys().KeyShown(61));
    EXPECT_FALSE(piano.Canal().isEnabled());
}

TEST_F(PianoTest, AHiddenWindowShowsNothingAndGivesItsDeviceBack) {
    TPiano1 piano;
    piano.SongLoaded(0);
    // The channel matches, so only the hidden window can be what keeps the key unlit.
    piano.ShowPlayerEvent(0x90u | (60u << 8) | (100u << 16));
    EXPECT_FALSE(piano.MIDIKeys().KeyShown(60));

    piano.Toggle();
    EXPECT_TRUE(piano.isVisible());
    Click(piano.MIDIKeys(), {2, 45});
    EXPECT_TRUE(piano.MIDIKeys().MIDIPortOk());
    // Hiding the window closes the port that the click opened.
    piano.Toggle();
    EXPECT_FALSE(piano.isVisible());
    EXPECT_FALSE(piano.MIDIKeys().MIDIPortOk());
    EXPECT_EQ(Record().back().kind, TCapturedMessage::Kind::Close);
}

}  // namespace
}  // namespace trovela
