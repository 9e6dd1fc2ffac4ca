// The karaoke window's settings, menu, control panel and backgrounds, driven as a user would
// and checked in pixels of the window's images, off screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "lyrics/background_layout.h"
#include "lyrics/karaoke_menu_model.h"
#include "lyrics/ui/control_panel.h"
#include "lyrics/ui/karaoke_window.h"
#include "lyrics/ui/picture_chooser.h"
#include "platform/log.h"
#include "platform/registry_store.h"
#include "settings/karaoke_settings.h"
#include "settings/language.h"
#include "settings/library_settings.h"

namespace trovela {
namespace {

// Each test drives one real karaoke window through its menu commands, panel buttons and mouse or
// key events, then reads the result from its options, its signals or the pixels of its images. The
// fixture builds the window at a fixed size with gradient and shadow off, so solid colours can be
// compared exactly. Dialogs are replaced by callbacks that answer at once, and pictures are
// generated into a temporary folder. Tests that change shared state, such as the language or the
// log handler, put it back before they end.
constexpr QRgb kNavy = 0xFF000080;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;

// The rectangle holding every pixel of `color`; null when there is none.
QRect BoundsOf(const QImage& image, QRgb color) {
    // The comparison is exact, so blended edge pixels do not count. The result is only a bounding
    // box: lone pixels at (2,3) and (5,7) give QRect(2, 3, 4, 5) even though nothing between them
    // matches. Starting from a null rectangle works because uniting it with another rectangle
    // gives that other one.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// An animated GIF of solid frames (red, green, ...), looping, 100 ms a frame. Its pixels are
// coded with a clear code before each one, so the code size never grows.
QByteArray AnimatedGif(int w, int h, const std::vector<int>& frames) {
    // The entries of `frames` are indexes into the 4-colour table below, so they must stay within
    // 0 to 3; a 4 or 5 would be taken as a control code of the pixel data.
    QByteArray gif("GIF89a");
    // GIF stores 16-bit numbers low byte first: 600 is 0x0258 and goes out as 58 02.
    auto word = [&](int v) {
        gif.append(static_cast<char>(v & 0xFF));
        gif.append(static_cast<char>((v >> 8) & 0xFF));
    };
    word(w);
    word(h);
    gif.append(static_cast<char>(0xF1));  // a global table of 4 colours
    gif.append('\0');
    gif.append('\0');
    const unsigned char table[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    gif.append(reinterpret_cast<const char*>(table), sizeof table);
    // The length is passed because the block holds zero bytes; without it the append would stop at
    // the first one. The count is 3 bytes of header, 11 of name and 5 of loop data, 19 in all.
    // This block makes the animation repeat.
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int colour : frames) {
        gif.append("\x21\xF9\x04\x00", 4);
        // The frame delay is in hundredths of a second, so 10 gives the 100 ms.
        word(10);
        gif.append("\x00\x00", 2);
        gif.append('\x2C');
        word(0);
        word(0);
        word(w);
        word(h);
        gif.append('\0');
        gif.append('\x02');  // minimum code size: codes are 3 bits
        QByteArray data;
        std::uint32_t bits = 0;
        int count = 0;
        // Codes are packed from the lowest bit up, and full bytes are moved out as soon as there
        // are 8 bits. Two pixels of index 0 send 4, 0, 4, 0: after the third code `bits` is 4 + (4
        // << 6) = 0x104 with 9 bits, so byte 04 goes out and one bit stays for the next byte.
        auto code = [&](int c) {
            bits |= static_cast<std::uint32_t>(c) << count;
            count += 3;
            while (count >= 8) {
                data.append(static_cast<char>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        for (int p = 0; p < w * h; ++p) {
            // A decoder adds a table entry only from the second colour code after a clear. With a
            // clear before each pixel it never adds one, so codes stay 3 bits wide at the price of
            // two codes a pixel.
            code(4);  // clear
            code(colour);
        }
        code(5);  // end
        // The last code rarely ends on a byte boundary. An 8 x 8 frame has 64 * 2 + 1 = 129 codes,
        // or 387 bits: 48 full bytes and 3 bits left, which need a 49th byte.
        if (count > 0) data.append(static_cast<char>(bits & 0xFF));
        // Image data is cut into blocks that begin with their own length in one byte, hence the
        // limit of 255: 300 bytes become blocks of 255 and 45. A block of length zero then closes
        // the frame.
        for (int at = 0; at < data.size(); at += 255) {
            const int n = std::min(255, static_cast<int>(data.size()) - at);
            gif.append(static_cast<char>(n));
            gif.append(data.mid(at, n));
        }
        gif.append('\0');
    }
    gif.append('\x3B');
    return gif;
}

// Fixture that gives each test a fresh temporary folder and a shown window. Tests that need lyrics
// call Load; those that need image files call Picture and pass on the path it returns.
class KaraSettingsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        kara = std::make_unique<TKara>();
        // `Options` hands out the live options by reference. Writing to them is only half of a
        // change: ApplyOptions has to follow for the window to take them up, whereas RunCommand is
        // enough by itself.
        auto& o = kara->Options();
        o.Gradient = false;
        o.Shadow = false;
        kara->ApplyOptions();
        kara->resize(600, 417);  // a 600 x 400 paint box under the synchro bar
        kara->show();
        // Lets the resize and show events arrive, so a test starts with the window laid out at its
        // final size.
        QCoreApplication::processEvents();
    }

    // A picture file of one colour.
    QString Picture(const QString& name, int w, int h, QRgb color) {
        // The file format follows from the extension of `name`. The tests use PNG, which is
        // lossless, so a colour read back from the window can be compared exactly.
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(image.save(path));
        return path;
    }

    const QImage& Background() const { return kara->BackgroundImage(); }

    // Replaces the lyrics with `lines` copies of one line of five syllables. Each syllable lasts
    // 100 ticks and the next starts where it ends: the first line runs from 100 to 600, the second
    // from 600 to 1100. The position is reset and the title page turned off before the refresh, so
    // that the page is drawn from the new state.
    void Load(int lines) {
        kara->ClearLyrics();
        std::int32_t tick = 100;
        for (int line = 0; line < lines; ++line) {
            kara->AddLineBreak();
            for (const char* syllable : {"Au ", "clair ", "de ", "la ", "lune"}) {
                const int i = kara->AddTimedSyllable(syllable, tick);
                kara->SetSyllableEnd(i, tick + 100);
                tick += 100;
            }
        }
        kara->ResetLyricPosition();
        kara->SetTitlePage(false);
        kara->RefreshLyrics();
    }

    // Declared before the window so that it is destroyed after it: the folder and its pictures
    // outlast the window that uses them.
    QTemporaryDir dir;
    std::unique_ptr<TKara> kara;
};

// ---------------------------------------------------------------------------------------------
// Control panel

TEST_F(KaraSettingsTest, TheControlPanelFitsTheDefaultWindowWithoutOverlaps) {
    // A smaller window than the fixture's, with the panel pinned and a caption too long for it, is
    // the tight case for the layout.
    kara->resize(543, 326);
    kara->Options().Pin = true;
    kara->ApplyOptions();
    kara->Panel()->SetCaption("A very long song caption that cannot fit into the panel at all");
    QCoreApplication::processEvents();
    TKaraControlPanel* panel = kara->Panel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(kara->rect().contains(panel->geometry())) << panel->geometry().x();

    std::vector<QWidget*> children;
    // isVisibleTo leaves out children that are hidden by themselves. Menus are children too, but
    // they open as windows of their own and their geometry is not in the panel's coordinates.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(panel) && !qobject_cast<QMenu*>(child)) children.push_back(child);
    // Guards against an empty pass: with few or no children found, the overlap loop below would
    // prove nothing.
    ASSERT_GE(children.size(), 15u);
    for (QWidget* a : children) {
        EXPECT_TRUE(panel->rect().contains(a->geometry()))
            << a->objectName().toStdString() << " leaves the panel";
        EXPECT_GT(a->width(), 0) << a->objectName().toStdString();
        for (QWidget* b : children) {
            if (a == b) continue;
            // Rectangles that only touch do not intersect, so buttons may stand edge to edge: x 0
            // to 9 beside x 10 to 19 is accepted.
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
        }
    }
    for (const char* name : {"TimeDisplay1", "TimeDisplay2"}) {
        auto* time = panel->findChild<QLabel*>(name);
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->text(), "00:00:00.00");
        // The text must fit inside the label's frame, or its last digits would be cut off.
        EXPECT_GE(time->contentsRect().width(), time->fontMetrics().horizontalAdvance(time->text()))
            << name;
    }
    for (const char* name : {"Play", "Pause", "Stop", "JukeNext", "JukePreviews"})
        EXPECT_FALSE(panel->findChild<QToolButton*>(name)->icon().isNull()) << name;
    auto* caption = panel->findChild<QLabel*>("LPanel");
    // A caption that does not fit is shortened and ends in the ellipsis character. The next check
    // makes sure the shortened text, ellipsis included, really fits the label.
    EXPECT_TRUE(caption->text().endsWith(QChar(0x2026))) << caption->text().toStdString();
    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width());

    // Times are given in milliseconds and shown in hundredths: 3723450 is 3600000 + 120000 + 3000
    // + 450, so 1 hour, 2 minutes, 3 seconds and 45 hundredths.
    kara->SetPanelTimes(3723450, 59990);
    EXPECT_EQ(panel->findChild<QLabel*>("TimeDisplay1")->text(), "01:02:03.45");
    EXPECT_EQ(panel->findChild<QLabel*>("TimeDisplay2")->text(), "00:00:59.99");
}

// The buttons do not act on a player themselves; the window passes each click on as a signal. The
// count must be exactly 1, so a button connected twice fails as well as one not connected.
TEST_F(KaraSettingsTest, PanelButtonsBecomeTheWindowsRequests) {
    struct Case {
        const char* button;
        void (TKara::*signal)();
    };
    const Case cases[] = {
        {"PlayJuke", &TKara::JukeboxToggleRequested},
        {"Play", &TKara::PlayRequested},
        {"Pause", &TKara::PauseRequested},
        {"Stop", &TKara::StopRequested},
        {"JukeNext", &TKara::NextSongRequested},
        {"JukePreviews", &TKara::PreviousSongRequested},
        {"Piano", &TKara::PianoRequested},
        {"UpDownCount", &TKara::CountDirectionToggled},
    };
    for (const Case& c : cases) {
        QSignalSpy spy(kara.get(), c.signal);
        kara->Panel()->findChild<QToolButton*>(c.button)->click();
        EXPECT_EQ(spy.count(), 1) << c.button;
    }
    QSignalSpy volume(kara.get(), &TKara::VolumeNudged);
    kara->Panel()->findChild<QToolButton*>("VolumeDown")->click();
    ASSERT_EQ(volume.count(), 1);
    EXPECT_EQ(volume.at(0).at(0).toInt(), -1);
    // The slider reports the user's moves, not the library's.
    QSignalSpy moved(kara.get(), &TKara::PositionSliderMoved);
    kara->SetPanelPosition(50);
    EXPECT_EQ(moved.count(), 0);
    // setValue stands for the user's drag here. The panel therefore has to tell its own update
    // through SetPanelPosition from other changes of the slider's value. 120 differs from the 50
    // set before, as a slider does not signal an unchanged value.
    kara->Panel()->findChild<QSlider*>("TrackBar1")->setValue(120);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 120);
}

TEST_F(KaraSettingsTest, DirectoriesAndMidiButtonsHideAShownWindowAndShowAHiddenOne) {
    // The two flags stand for the windows and start in opposite states, so the four clicks cover
    // hiding and showing for both buttons. The links hold them by reference: the second click must
    // see what the first one did.
    bool library = true, console = false;
    TKaraLinks& links = kara->Links();
    links.LibraryVisible = [&] { return library; };
    links.ConsoleVisible = [&] { return console; };
    links.ShowLibrary = [&] { library = true; };
    links.HideLibrary = [&] { library = false; };
    links.ShowConsole = [&] { console = true; };
    links.HideConsole = [&] { console = false; };
    auto click = [&](const char* name) { kara->Panel()->findChild<QToolButton*>(name)->click(); };
    click("Directories");
    EXPECT_FALSE(library);
    click("Directories");
    EXPECT_TRUE(library);
    click("Midi");
    EXPECT_TRUE(console);
    click("Midi");
    EXPECT_FALSE(console);
}

// ---------------------------------------------------------------------------------------------
// Menu

TEST_F(KaraSettingsTest, EveryOnOffItemTogglesItsValueAndCheckMark) {
    for (const TKaraMenuItem& item : KaraMenuItems()) {
        QAction* action = kara->MenuAction(item.Command);
        ASSERT_NE(action, nullptr) << item.Name;
        EXPECT_EQ(action->objectName(), item.Name);
        // The slideshow item is left out because it asks for an interval before it turns on; it
        // has a test of its own.
        if (!item.Checkable || item.Command == TKaraCommand::Slideshow) continue;
        // Points at the flag itself, in the options or in the timeline depending on the command,
        // so the same pointer shows the value after each trigger.
        bool* value = ToggleValue(item.Command, kara->Options(), kara->Timeline());
        const bool before = *value;
        action->trigger();
        EXPECT_EQ(*value, !before) << item.Name;
        EXPECT_EQ(action->isChecked(), !before) << item.Name;
        // The second trigger checks the way back and also restores the value, so that each item is
        // tested from the window's initial state.
        action->trigger();
        EXPECT_EQ(*value, before) << item.Name;
        EXPECT_EQ(action->isChecked(), before) << item.Name;
    }
    // The modes of one picture exclude one another.
    kara->RunCommand(TKaraCommand::SongTile);
    kara->RunCommand(TKaraCommand::SongStretch);
    EXPECT_FALSE(kara->Options().SongTile);
    EXPECT_FALSE(kara->MenuAction(TKaraCommand::SongTile)->isChecked());
    EXPECT_TRUE(kara->MenuAction(TKaraCommand::SongStretch)->isChecked());
    // The first of two items with one shortcut gets it.
    EXPECT_EQ(kara->MenuAction(TKaraCommand::SecondVoiceColor)->shortcut(), QKeySequence("Ctrl+V"));
    EXPECT_TRUE(kara->MenuAction(TKaraCommand::GradientVertical)->shortcut().isEmpty());
    EXPECT_EQ(kara->MenuAction(TKaraCommand::SlideshowDelay)->shortcut(), QKeySequence("Ctrl+F4"));
}

// Captions start in French and change only when ApplyLanguage runs after the file and the locale
// are set. Several items share one entry and add their own ending: `delay` serves both the Midi
// and the Mp3 item, and the Mp3 one drops the ampersand, so the two do not claim the same access
// key.
TEST_F(KaraSettingsTest, MenuCaptionsAndPanelHintsFollowTheLanguage) {
    EXPECT_EQ(kara->MenuAction(TKaraCommand::Fonts)->text(), "&Polices");
    EXPECT_EQ(kara->MenuAction(TKaraCommand::DelayMp3)->text(), "Delai paroles Mp3");
    EXPECT_EQ(kara->MenuAction(TKaraCommand::GradientColor)->text(), "Couleur de &Fond Gradient");
    SetLanguageFile(std::make_shared<IniFile>(
        IniFile::FromText("[English]\nfont=&Fonts\ndelay=&Lyrics delay\ncolor=Back&ground colour\n"
                          "picture=&Pictures\nplay=Play\n")));
    SetCurrentLocale("English");
    kara->ApplyLanguage();
    EXPECT_EQ(kara->MenuAction(TKaraCommand::Fonts)->text(), "&Fonts");
    EXPECT_EQ(kara->MenuAction(TKaraCommand::DelayMidi)->text(), "&Lyrics delay Midi");
    EXPECT_EQ(kara->MenuAction(TKaraCommand::DelayMp3)->text(), "Lyrics delay Mp3");
    EXPECT_EQ(kara->MenuAction(TKaraCommand::GradientColor)->text(), "Back&ground colour Gradient");
    EXPECT_EQ(kara->PopupMenu()->findChild<QMenu*>("Image")->title(), "&Pictures");
    EXPECT_EQ(kara->Panel()->findChild<QToolButton*>("Play")->toolTip(), "Play");
    // The language is shared by the whole process. Without this reset, later tests would find
    // English captions. The checks above are all EXPECT, so a failure does not skip it.
    SetCurrentLocale("");
    SetLanguageFile(nullptr);
}

TEST_F(KaraSettingsTest, SharedShortcutsOpenTheEarlierItemsDialog) {
    std::vector<QString> titles;
    // Returning an empty optional is the answer of a cancelled dialog: the test records that the
    // dialog was opened and leaves the settings alone.
    kara->Dialogs().ChooseColor = [&](TLyricColor, const QString& title) {
        titles.push_back(title);
        return std::optional<TLyricColor>();
    };
    std::vector<int> delays;
    kara->Dialogs().ChooseSlideshowSeconds = [&](int seconds) {
        delays.push_back(seconds);
        return std::optional<int>();
    };
    // Qt matches a window's shortcuts only while that window is active, so without these two lines
    // the key presses could reach no menu item.
    kara->activateWindow();
    QApplication::setActiveWindow(kara.get());
    const bool verticalBefore = kara->Options().VerticalGradient;
    const bool autoCloseBefore = kara->Options().AutoClose;
    QTest::keyClick(kara.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(kara.get(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(titles, (std::vector<QString>{"Second voice"}));
    EXPECT_EQ(delays.size(), 1u);
    // The vertical gradient and auto close items share these keys. Their unchanged values show
    // that one press ran one item only.
    EXPECT_EQ(kara->Options().VerticalGradient, verticalBefore);
    EXPECT_EQ(kara->Options().AutoClose, autoCloseBefore);
}

TEST_F(KaraSettingsTest, ThePanelsPopupSetsItsColourAndWallpaper) {
    kara->Dialogs().ChooseColor = [](TLyricColor, const QString&) {
        return std::optional<TLyricColor>(0x336699);
    };
    QMenu* popup = kara->Panel()->PopupMenu();
    popup->findChild<QAction*>("Color1")->trigger();
    EXPECT_EQ(kara->Options().PanelColor, 0x336699u);
    // Lyric colours are 0xRRGGBB, so 0x336699 has red 0x33 and blue 0x99. The three parts differ,
    // which would expose a swap of red and blue.
    EXPECT_EQ(kara->Panel()->palette().color(QPalette::Window), QColor(0x33, 0x66, 0x99));
    const QString wallpaper = Picture("wall.png", 8, 8, kGreen);
    // Replaces the modal chooser: it picks the file as a user would and returns the code of the OK
    // button, so the command's own handling of the result still runs.
    kara->Dialogs().RunChooser = [&](Tlisti& chooser) {
        chooser.SelectFile(wallpaper);
        return static_cast<int>(QDialog::Accepted);
    };
    popup->findChild<QAction*>("Wallpaper1")->trigger();
    EXPECT_EQ(kara->Options().PanelWallpaper, wallpaper.toStdString());
    EXPECT_TRUE(kara->Panel()->HasWallpaper());
    popup->findChild<QAction*>("Erase1")->trigger();
    EXPECT_TRUE(kara->Options().PanelWallpaper.empty());
    EXPECT_FALSE(kara->Panel()->HasWallpaper());
}

TEST_F(KaraSettingsTest, ColourDialogsChangeTheElementsThatHadTheOldColour) {
    Load(1);
    std::optional<TLyricColor> answer = 0x123456;
    // `answer` is captured by reference, so this one callback serves as OK, as Cancel once it is
    // reset, and as OK with another colour later.
    kara->Dialogs().ChooseColor = [&](TLyricColor, const QString&) { return answer; };
    TLyricTimeline& t = kara->Timeline();
    // Set before the command, because an element follows the change only if it still has the old
    // common colour.
    t.Chain[2].Font.Color = 0xABCDEF;  // an element of its own colour keeps it
    kara->RunCommand(TKaraCommand::NormalColor);
    EXPECT_EQ(t.Font.Color, 0x123456u);
    EXPECT_EQ(t.UserColors.Normal, 0x123456u);
    EXPECT_EQ(t.Chain[1].Font.Color, 0x123456u);
    EXPECT_EQ(t.Chain[2].Font.Color, 0xABCDEFu);
    // Cancel changes nothing.
    answer.reset();
    kara->RunCommand(TKaraCommand::ActiveColor);
    EXPECT_EQ(t.ActiveColor, kLyricRed);
    // The background colour reaches the background's pixels.
    answer = 0x00FF00;
    kara->RunCommand(TKaraCommand::BackColor);
    EXPECT_EQ(Background().pixel(5, 5), kGreen);
}

TEST_F(KaraSettingsTest, TheFontDialogGivesEveryElementTheChosenFace) {
    Load(2);
    kara->Dialogs().ChooseFont = [](const TLyricFont& f) {
        // Starts from the font that is passed in, so only the fields set below differ and the
        // check on the colour afterwards has meaning.
        TLyricFont chosen = f;
        chosen.Name = "DejaVu Sans";
        chosen.Bold = true;
        chosen.Size = 30;
        chosen.Height = -40;
        return std::optional<TLyricFont>(chosen);
    };
    kara->RunCommand(TKaraCommand::Fonts);
    for (const IChain& e : kara->Timeline().Chain) {
        EXPECT_EQ(e.Font.Name, "DejaVu Sans");
        EXPECT_TRUE(e.Font.Bold);
        EXPECT_EQ(e.Font.Height, -40);
    }
    EXPECT_EQ(kara->Timeline().Font.Color, kLyricYellow);  // the colour is not the dialog's
    const TPageGeometry& g = kara->Geometry();
    EXPECT_GE(g.TriggerBottom - g.TriggerTop, 30 + 10);
}

TEST_F(KaraSettingsTest, SaveLyricsWritesTheTextAndRemembersTheFolder) {
    Load(2);
    const QString path = dir.filePath("song.txt");
    kara->Dialogs().ChooseLyricsFile = [&](const QString&, const QString&) {
        return std::optional<QString>(path);
    };
    kara->RunCommand(TKaraCommand::SaveLyrics);
    QFile file(path);
    // Opened without the text flag, so the line ends are compared as written, \r\n, on every
    // platform.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.endsWith("\r\nAu clair de la lune\r\nAu clair de la lune\r\n"))
        << text.toStdString();
    // The folder is kept, not the file's full path.
    EXPECT_EQ(kara->Options().LyricsFolder, dir.path().toStdString());
}

TEST_F(KaraSettingsTest, ClicksOnThePageAndOneClickMode) {
    QSignalSpy next(kara.get(), &TKara::NextSongRequested);
    QWidget* box = kara->PaintBox();
    // Sends the event straight to the paint box, at the middle of its 600 x 400 area. sendEvent
    // returns after the event was handled, so the count can be read at once.
    auto press = [&](QEvent::Type type) {
        QMouseEvent event(type, QPointF(300, 200), box->mapToGlobal(QPointF(300, 200)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &event);
    };
    press(QEvent::MouseButtonPress);
    EXPECT_EQ(next.count(), 0);
    press(QEvent::MouseButtonDblClick);
    EXPECT_EQ(next.count(), 1);
    // In one click mode the press alone asks for the next song. A real double click begins with a
    // press, so the double click event that follows must add nothing, or two songs would be
    // skipped.
    kara->RunCommand(TKaraCommand::OneClick);
    press(QEvent::MouseButtonPress);
    EXPECT_EQ(next.count(), 2);
    press(QEvent::MouseButtonDblClick);
    EXPECT_EQ(next.count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

TEST_F(KaraSettingsTest, GradientRunsFromTheStartColourInItsDirection) {
    auto& o = kara->Options();
    o.Gradient = true;
    o.GradientColor = 0x0000FF;
    o.BackColor = 0x000080;
    o.VerticalGradient = false;
    kara->ApplyOptions();
    const QImage& back = Background();
    const int w = back.width();
    EXPECT_EQ(back.pixel(0, 10), kBlue);
    EXPECT_EQ(back.pixel(0, 300), kBlue);
    EXPECT_EQ(back.pixel(w - 1, 10), kNavy);
    // The values between the ends are not fixed by the test; it only asks that blue fades from the
    // gradient colour, 255 at the left, to the back colour, 128 at the right.
    EXPECT_GT(qBlue(back.pixel(w / 4, 10)), qBlue(back.pixel(3 * w / 4, 10)));
    // Equal pixels at the top and bottom of one column show that the colour changes across the
    // page only. After the command the same is checked along a row.
    EXPECT_EQ(back.pixel(w / 2, 0), back.pixel(w / 2, back.height() - 1));

    kara->RunCommand(TKaraCommand::GradientVertical);
    EXPECT_EQ(Background().pixel(w - 1, 0), kBlue);
    EXPECT_EQ(Background().pixel(0, Background().height() - 1), kNavy);
    EXPECT_EQ(Background().pixel(0, 100), Background().pixel(w - 1, 100));
}

TEST_F(KaraSettingsTest, SongPictureInEveryPlacement) {
    const QString path = Picture("red.png", 100, 50, 0xFFFF0000);
    // The song picture belongs to playing and the idle picture to the time when nothing plays, so
    // playing has to be on before the background is read.
    kara->SetPlaying(true);
    kara->SetSongPicture(path);
    ASSERT_TRUE(kara->HasSongPicture());
    // Describes the window's page to PlaceSongPicture: a paint box of 600 x 400 and the margins of
    // the live geometry. The expected rectangle comes from that function, so the loop checks that
    // the window draws where the layout says, not the layout's own numbers.
    TBackPage page;
    page.BufferWidth = page.PaintWidth = 600;
    page.BufferHeight = page.PaintHeight = 400;
    page.Top = kara->Geometry().Top;
    page.Bottom = kara->Geometry().Bottom;
    struct Case {
        TKaraCommand command;  // none of the mode commands for plain
        bool centered;
        TPictureMode mode;
    };
    const Case cases[] = {
        {TKaraCommand::Dir, false, TPictureMode::Plain},
        {TKaraCommand::Centered, true, TPictureMode::Plain},
        {TKaraCommand::SongStretch, false, TPictureMode::Stretched},
        {TKaraCommand::SongStretchProportional, false, TPictureMode::Proportional},
    };
    for (const Case& c : cases) {
        auto& o = kara->Options();
        // Each case starts from plain and not centred, so that the mode left by the case before
        // cannot change the result.
        SetSongPictureMode(o, TPictureMode::Plain);
        o.Centered = false;
        if (c.command != TKaraCommand::Dir) kara->RunCommand(c.command);
        const TBackRect r = PlaceSongPicture(c.mode, c.centered, 100, 50, page).at(0);
        EXPECT_EQ(BoundsOf(Background(), kRed), QRect(r.X, r.Y, r.W, r.H))
            << static_cast<int>(c.mode);
    }
    kara->RunCommand(TKaraCommand::SongTile);
    EXPECT_EQ(BoundsOf(Background(), kRed), Background().rect());
    // The frame keeps the margins' rectangle plain over a stretched picture.
    kara->RunCommand(TKaraCommand::SongStretch);
    kara->RunCommand(TKaraCommand::Frame);
    const TPageGeometry& g = kara->Geometry();
    // A point just inside the margins shows the back colour, while one in the corner, outside
    // them, still shows the picture.
    EXPECT_EQ(Background().pixel(g.Left + 5, g.Top + 5), kNavy);
    EXPECT_EQ(Background().pixel(2, 2), kRed);
    kara->SetPlaying(false);
}

TEST_F(KaraSettingsTest, IdlePictureShowsWhileNothingPlays) {
    const QString path = Picture("green.png", 60, 40, kGreen);
    kara->SetIdlePicture(path);
    // Centred in the page: (600 - 60) / 2 = 270 and (400 - 40) / 2 = 180. The window has not been
    // told that anything plays.
    EXPECT_EQ(BoundsOf(Background(), kGreen), QRect(270, 180, 60, 40));
    kara->RunCommand(TKaraCommand::IdleStretch);
    EXPECT_EQ(BoundsOf(Background(), kGreen), Background().rect());
    kara->RunCommand(TKaraCommand::EraseIdlePicture);
    EXPECT_FALSE(kara->HasIdlePicture());
    EXPECT_TRUE(BoundsOf(Background(), kGreen).isNull());
    EXPECT_TRUE(kara->Options().DefaultImage.empty());
}

TEST_F(KaraSettingsTest, APictureThatCannotBeReadLeavesTheColourAndIsReportedOnce) {
    std::vector<std::string> lines;
    // The handler is a plain function pointer, so the lambda cannot capture; the vector reaches it
    // through the context pointer.
    SetLogHandler([](const char* line,
                     void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); },
                  &lines);
    // A line already logged is not logged again. Forgetting them first keeps an earlier test from
    // using up the one report that is counted here.
    ForgetLoggedLines();
    QFile bad(dir.filePath("broken.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture at all");
    bad.close();
    QSignalSpy failed(kara.get(), &TKara::PictureFailed);
    kara->SetPlaying(true);
    kara->SetSongPicture(bad.fileName());
    // The second attempt separates the two reports: the signal comes for each failure, the log
    // line only once. Playing goes on and the back colour stays.
    kara->SetSongPicture(bad.fileName());
    EXPECT_FALSE(kara->HasSongPicture());
    EXPECT_TRUE(kara->Playing());
    EXPECT_EQ(Background().pixel(300, 200), kNavy);
    EXPECT_EQ(failed.count(), 2);
    EXPECT_EQ(lines.size(), 1u);
    if (!lines.empty()) {
        EXPECT_NE(lines[0].find("broken.jpg"), std::string::npos);
    }
    // The handler must go before the test ends, since it writes to a vector that is local to it.
    SetLogHandler(nullptr, nullptr);
    kara->SetPlaying(false);
}

TEST_F(KaraSettingsTest, AnAnimatedPictureRedrawsItsBackgroundOnEveryFrame) {
    QFile file(dir.filePath("anim.gif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AnimatedGif(8, 8, {0, 1}));
    file.close();
    // Stretched, the 8 x 8 picture covers the page, so the pixel in the middle shows the colour of
    // the current frame.
    SetSongPictureMode(kara->Options(), TPictureMode::Stretched);
    kara->SetPlaying(true);
    kara->SetSongPicture(file.fileName());
    ASSERT_TRUE(kara->HasSongPicture());
    EXPECT_EQ(Background().pixel(300, 200), kRed);
    // The frames loop: green comes, then red again.
    std::vector<QRgb> seen{kRed};
    QElapsedTimer clock;
    clock.start();
    // Polls while events are processed, since the frames advance on timers. A colour is added only
    // when it changes, so three entries need two changes, about 200 ms at 100 ms a frame; 3000 ms
    // is the limit for a slow machine. The last red comes only if the animation repeats.
    while (seen.size() < 3 && clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QRgb now = Background().pixel(300, 200);
        if (now != seen.back()) seen.push_back(now);
    }
    EXPECT_EQ(seen, (std::vector<QRgb>{kRed, kGreen, kRed}));
    kara->SetPlaying(false);
}

TEST_F(KaraSettingsTest, ThePictureChooserListsPicturesAndPreviewsThemInProportion) {
    Picture("wide.png", 400, 100, kRed);
    Picture("small.png", 20, 10, kGreen);
    QFile other(dir.filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    Tlisti chooser;
    chooser.SetFolder(dir.path());
    // Three files are in the folder, but the text file is not listed.
    ASSERT_EQ(chooser.Files().size(), 2);
    chooser.SelectFile(dir.filePath("wide.png"));
    EXPECT_EQ(chooser.FileName(), dir.filePath("wide.png"));
    const QPixmap preview = chooser.Preview()->pixmap();
    // 400 x 100 is scaled by 0.4 to 160 x 40. The 20 x 10 picture below keeps its size: small
    // pictures are not enlarged.
    EXPECT_EQ(preview.width(), 160);  // scaled to fit, proportions kept
    EXPECT_EQ(preview.height(), 40);
    chooser.SelectFile(dir.filePath("small.png"));
    EXPECT_EQ(chooser.Preview()->pixmap().size(), QSize(20, 10));
}

TEST_F(KaraSettingsTest, ApplyInTheChooserAppliesAndOpensItAgain) {
    const QString red = Picture("a.png", 600, 400, kRed);
    const QString green = Picture("b.png", 600, 400, kGreen);
    SetSongPictureMode(kara->Options(), TPictureMode::Stretched);
    kara->SetPlaying(true);
    std::vector<QRgb> shown;
    int opened = 0;
    // Plays the user over two rounds. Round one picks red and answers Apply, so the command must
    // apply it and run the chooser again; round two first reads the page, which must already be
    // red, then picks green and answers OK, which ends the loop.
    kara->Dialogs().RunChooser = [&](Tlisti& chooser) {
        ++opened;
        if (opened > 1) shown.push_back(Background().pixel(300, 200));
        chooser.SetFolder(dir.path());
        chooser.SelectFile(opened == 1 ? red : green);
        return opened == 1 ? Tlisti::kApplied : static_cast<int>(QDialog::Accepted);
    };
    kara->RunCommand(TKaraCommand::SongPicture);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(shown, (std::vector<QRgb>{kRed}));  // applied before the chooser came back
    EXPECT_EQ(Background().pixel(300, 200), kGreen);
    EXPECT_EQ(kara->Options().BackImage, green.toStdString());
    EXPECT_EQ(kara->Options().BackPath, dir.path().toStdString());
    EXPECT_EQ(kara->Options().PictureFolder, dir.path().toStdString());
    kara->SetPlaying(false);
}

TEST_F(KaraSettingsTest, SlideshowCyclesThePicturesOfTheFolderOnItsTimer) {
    const QString first = Picture("a.png", 600, 400, kRed);
    Picture("b.png", 600, 400, kGreen);
    QFile broken(dir.filePath("c.png"));  // a file that fails only moves the index on
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("x");
    broken.close();
    Picture("d.png", 600, 400, kBlue);
    auto& o = kara->Options();
    // The options are set before playing starts, and the timer is then found running with the 2000
    // ms given here.
    o.Slideshow = true;
    o.BackDelay = 2000;
    SetSongPictureMode(o, TPictureMode::Stretched);
    kara->SetSongPicture(first);
    kara->SetPlaying(true);
    EXPECT_TRUE(kara->SlideshowRunning());
    EXPECT_EQ(kara->SlideshowInterval(), 2000);
    std::vector<QRgb> shown;
    for (int tick = 0; tick < 5; ++tick) {
        // Calls the timer's handler directly, so five steps do not take ten seconds.
        kara->Timer2Timer();
        QCoreApplication::processEvents();  // the queued background message
        EXPECT_TRUE(kara->SlideshowRunning());
        shown.push_back(Background().pixel(300, 200));
    }
    // In order: a.png is red, b.png green, c.png cannot be read and leaves green in place, d.png
    // is blue, and the fifth step wraps round to a.png. The timer keeps running after the failure.
    EXPECT_EQ(shown, (std::vector<QRgb>{kRed, kGreen, kGreen, kBlue, kRed}));
    kara->SetPlaying(false);
    EXPECT_FALSE(kara->SlideshowRunning());
}

TEST_F(KaraSettingsTest, SlideshowItemAsksForTheIntervalFirst) {
    kara->Dialogs().ChooseSlideshowSeconds = [](int) { return std::optional<int>(3); };
    kara->SetPlaying(true);
    kara->RunCommand(TKaraCommand::Slideshow);
    EXPECT_TRUE(kara->Options().Slideshow);
    // The dialog answers in seconds and the option holds milliseconds: 3 becomes 3000.
    EXPECT_EQ(kara->Options().BackDelay, 3000);
    EXPECT_TRUE(kara->SlideshowRunning());
    EXPECT_EQ(kara->SlideshowInterval(), 3000);
    kara->RunCommand(TKaraCommand::Slideshow);
    EXPECT_FALSE(kara->SlideshowRunning());
    kara->SetPlaying(false);
}

TEST_F(KaraSettingsTest, EraseDeletesTheFolderPictureOnlyWhenOneIsSet) {
    const QString kept = Picture("user.png", 10, 10, kRed);
    const QString folderPicture = Picture("folder.png", 10, 10, kGreen);
    // This picture is the user's own choice, known only from the options. Erasing it clears the
    // option and must leave the file on disk.
    kara->Options().BackImage = kept.toStdString();
    kara->RunCommand(TKaraCommand::EraseSongPicture);
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(kara->Options().BackImage.empty());
    // With a folder picture set, the same command deletes the file itself. This is the one case
    // where erasing touches the disk, so the two halves of the test belong together.
    kara->SetFolderPicturePath(folderPicture);
    kara->RunCommand(TKaraCommand::EraseSongPicture);
    EXPECT_FALSE(QFile::exists(folderPicture));
    EXPECT_TRUE(kara->FolderPicturePath().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Smooth scroll

TEST_F(KaraSettingsTest, TheMovedPageIsTheDrawnPage) {
    for (bool gradient : {false, true}) {
        auto& o = kara->Options();
        o.Gradient = gradient;
        o.VerticalGradient = false;
        o.Smooth = false;
        o.SmoothScroll = true;
        o.Shadow = true;
        kara->ApplyOptions();
        std::int32_t clock = 0;
        kara->SetSongKind(TKara::TSongKind::Midi);
        kara->SetSongClock([&] { return clock; });
        Load(30);
        int steps = 0;
        // Two limits: 60 scroll steps are enough, and 400 rounds end the loop even if no scroll
        // ever starts.
        for (int n = 0; n < 400 && steps < 60; ++n) {
            // No scroll is under way, so the song is moved on to the next syllable until one is
            // needed. These rounds do not count as steps.
            if (kara->Timeline().ScrollTarget == 0) {
                clock = kara->SyllableStart(kara->Timeline().NextSyllable);
                kara->OnKaraSynchro(0x60);
                kara->OnKaraSynchro(0x61);
                continue;
            }
            kara->Timer1Timer();
            ++steps;
            // Laid out and drawn whole at the same place, the page is the same.
            const QImage moved = kara->ScreenImage().copy();
            const int offset = kara->Timeline().ScrollOffset;
            // The redraw is done with no offset, and the offset is put back afterwards so that the
            // next step continues the same scroll.
            kara->Timeline().ScrollOffset = 0;
            kara->RefreshLyrics();
            kara->Timeline().ScrollOffset = offset;
            QRect diff;
            const QImage& drawn = kara->ScreenImage();
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (moved.pixel(x, y) != drawn.pixel(x, y)) diff |= QRect(x, y, 1, 1);
            // Stops at the first differing step and reports the rectangle of the differences,
            // rather than repeating the failure for each later step.
            ASSERT_TRUE(diff.isNull())
                << "step " << steps << " gradient " << gradient << " differs in " << diff.x() << ","
                << diff.y() << " " << diff.width() << "x" << diff.height() << " offset " << offset
                << " top " << kara->Geometry().Top << " bottom " << kara->Geometry().Bottom;
        }
        // Makes sure the comparison really ran: without enough scroll steps the test would pass
        // having compared little or nothing.
        EXPECT_GE(steps, 20);
        // The clock callback refers to a variable of this round of the loop, so it is removed
        // before that variable goes away.
        kara->SetSongClock(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Settings

TEST_F(KaraSettingsTest, TheWindowTakesItsValuesAndGivesThemBack) {
    const QString picture = Picture("back.png", 40, 40, kRed);
    KaraSettings s;
    s.backColor = 0x00FF00;  // 0x00BBGGRR: green
    s.gradient = false;
    s.backImage = picture.toStdString();
    s.defaultImage = picture.toStdString();
    s.idleStretch = true;
    s.panelColor = 0x0000FF;
    s.oneClick = true;
    s.chordRow = false;
    s.vocalAmount = 33;  // the MP3 player's, kept as it was
    kara->ApplyKaraSettings(s);
    EXPECT_TRUE(kara->HasIdlePicture());
    EXPECT_TRUE(kara->HasSongPicture());
    EXPECT_EQ(Background().pixel(300, 200), kRed);  // the idle picture, stretched
    EXPECT_TRUE(kara->MenuAction(TKaraCommand::OneClick)->isChecked());
    EXPECT_FALSE(kara->MenuAction(TKaraCommand::ChordRow)->isChecked());
    // Starts as a copy of the settings, because StoreKaraSettings writes only what the window
    // owns. The vocal amount of 33 is not the window's; in a default object it would be lost and
    // the comparison would fail.
    KaraSettings back = s;
    kara->StoreKaraSettings(back);
    EXPECT_EQ(back, s);
    // A change made in the window is given back.
    kara->RunCommand(TKaraCommand::ChordRow);
    kara->StoreKaraSettings(back);
    EXPECT_TRUE(back.chordRow);
    // The settings reset's defaults name no picture: none stays.
    kara->ApplyKaraSettings(KaraSettings{});
    EXPECT_FALSE(kara->HasSongPicture());
    EXPECT_FALSE(kara->HasIdlePicture());
}

TEST_F(KaraSettingsTest, AnOlderKeyWithoutScrollKeepsItsDefault) {
    RegistryStore store;
    KaraSettings written;
    // False is the opposite of the default, so the true found at the end can only come from the
    // default and not from the written value.
    written.smoothScroll = false;
    written.smooth = false;
    written.shadow = false;
    WriteKaraSettings(store, written);
    // Removes one value from an otherwise complete key. The values around it must still be read as
    // written.
    store.DeleteValue(kKaraKey, "Scroll");
    KaraSettings read;
    ReadKaraSettings(store, read);
    kara->ApplyKaraSettings(read);
    EXPECT_FALSE(kara->Options().Smooth);  // read: before the gap
    EXPECT_FALSE(kara->Options().Shadow);
    EXPECT_TRUE(kara->Options().SmoothScroll);  // missing: the default
    EXPECT_TRUE(kara->MenuAction(TKaraCommand::SmoothScroll)->isChecked());
}

}  // namespace
}  // namespace trovela
