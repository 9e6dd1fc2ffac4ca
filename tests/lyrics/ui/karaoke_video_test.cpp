// The karaoke window's video and camera backgrounds, played for real: the generated test
// video (scripts/make-video-fixture.sh, a white ball moving on black) decoded by Qt
// Multimedia's GStreamer backend and drawn under the lyrics; the multimedia window's modes,
// file box and buttons; and, with no camera on this machine, the camera mode refusing to
// start and saying why.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "lyrics/media_background.h"
#include "lyrics/ui/karaoke_media.h"
#include "lyrics/ui/karaoke_window.h"
#include "lyrics/ui/multimedia_window.h"

namespace trovela {
namespace {

QString Fixture() {
    const char* folder = std::getenv("TROVELA_TEST_DATA");
    return QString::fromLocal8Bit(folder != nullptr ? folder : "tests/data") + "/video-ball.avi";
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Pixels of `rect` that differ between two images.
int Changed(const QImage& a, const QImage& b, const QRect& rect) {
    const QRect r = rect & a.rect() & b.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

// Pixels of `rect` bright enough to be the ball.
int Bright(const QImage& image, const QRect& rect) {
    const QRect r = rect & image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) > 200) ++n;
    return n;
}

class KaraVideoTest : public testing::Test {
  protected:
    void SetUp() override {
        kara = std::make_unique<TKara>();
        auto& o = kara->Options();
        o.Gradient = false;
        o.Pin = false;
        o.SynchroVisible = false;
        kara->ApplyOptions();
        kara->resize(640, 480);
        kara->show();
        ASSERT_TRUE(WaitUntil([&] { return kara->isVisible(); }));
    }
    void TearDown() override { kara.reset(); }

    Tmmedia& OpenMultimedia() {
        kara->ToggleMultimedia();
        Tmmedia* window = kara->MultimediaWindow();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    QRect PictureArea() const { return QRect(0, 0, kara->PaintBox()->width(), kara->Geometry().Top); }
    QRect LyricArea() const {
        const TPageGeometry& g = kara->Geometry();
        return QRect(0, g.Top + 1, kara->PaintBox()->width(), kara->PaintBox()->height() - g.Top - 1);
    }
    // The page once `frames` more frames have been drawn.
    QImage PageAfterFrames(int frames) {
        const int target = kara->Media().FramesShown() + frames;
        EXPECT_TRUE(WaitUntil([&] { return kara->Media().FramesShown() >= target; }));
        QCoreApplication::processEvents();
        return kara->ScreenImage().copy();
    }

    std::unique_ptr<TKara> kara;
};

TEST_F(KaraVideoTest, AVideoFilePlaysInThePictureAreaAboveTheLyricsOnly) {
    const QImage before = kara->ScreenImage().copy();
    Tmmedia& window = OpenMultimedia();
    window.ModeBox(int(TMediaMode::Video))->click();
    ASSERT_EQ(kara->MediaMode(), TMediaMode::Video);
    EXPECT_EQ(window.Pages()->currentWidget()->objectName(), "TSvideo");
    // VIDEO takes half of the page for its picture.
    EXPECT_EQ(kara->Geometry().Top, kara->PaintBox()->height() * 50 / 100);
    EXPECT_FALSE(window.PlayButton()->isEnabled());

    window.FileBox()->setText(Fixture());
    ASSERT_TRUE(WaitUntil([&] { return kara->Media().HasFile(); }));
    EXPECT_TRUE(window.PlayButton()->isEnabled());
    EXPECT_TRUE(window.StopButton()->isEnabled());

    const QImage first = PageAfterFrames(2);
    const QImage later = PageAfterFrames(8);
    const QRect area = PictureArea();
    // The ball is drawn in the picture area and moves from frame to frame.
    EXPECT_GT(Bright(later, area), 50);
    EXPECT_GT(Changed(first, later, area), 100);
    EXPECT_GT(Changed(before, later, area), 1000);
    // The video's window is the whole picture area.
    const QRect media = kara->MediaRect();
    EXPECT_EQ(media, QRect(0, 0, 640, kara->Geometry().Top));
    // The lyrics' part of the page does not change.
    EXPECT_EQ(Changed(before, later, LyricArea()), 0);

    // Stop, then play again from the buttons.
    window.StopButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return !kara->Media().Busy(); }));
    window.PlayButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return kara->Media().Busy() && !kara->Media().Paused(); }));
    window.PauseButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return kara->Media().Paused(); }));
}

TEST_F(KaraVideoTest, ControlAndDisplayDrawTheirBarAndLineOverTheVideoAndGoAgain) {
    Tmmedia& window = OpenMultimedia();
    window.ModeBox(int(TMediaMode::Video))->click();
    window.FileBox()->setText(Fixture());
    PageAfterFrames(10);
    window.PauseButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return kara->Media().Paused(); }));
    PageAfterFrames(0);
    const QImage plain = kara->ScreenImage().copy();
    const QRect media = kara->MediaRect();
    const QRect bottom(media.left(), media.bottom() - 30, media.width(), 31);
    const QRect top(media.left(), media.top(), media.width(), media.height() - 31);

    struct Case {
        QCheckBox* box;
        const char* name;
    };
    for (const Case& c : {Case{window.ControlBox(), "MCtrl"}, Case{window.DisplayBox(), "MDisplay"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.box->objectName(), c.name);
        c.box->setChecked(true);
        const QImage shown = kara->ScreenImage().copy();
        // Drawn at the bottom of the video only.
        EXPECT_GT(Changed(plain, shown, bottom), 50);
        EXPECT_EQ(Changed(plain, shown, top), 0);
        c.box->setChecked(false);
        EXPECT_EQ(Changed(plain, kara->ScreenImage(), media), 0);
    }
}

TEST_F(KaraVideoTest, EachModeGetsItsOwnHeightBackAndLeavingVideoClosesTheFile) {
    Tmmedia& window = OpenMultimedia();
    const int height = kara->PaintBox()->height();
    EXPECT_EQ(kara->Geometry().Top, height * 10 / 100);  // IMAGE: 10 %
    window.ModeBox(int(TMediaMode::Video))->click();
    EXPECT_EQ(kara->Geometry().Top, height * 50 / 100);
    window.FileBox()->setText(Fixture());
    ASSERT_TRUE(WaitUntil([&] { return kara->Media().HasFile(); }));

    // The user gives the video a third of the window, then goes back to the picture.
    kara->Options().MargeTop = 33;
    kara->ApplyOptions();
    window.ModeBox(int(TMediaMode::Img))->click();
    EXPECT_EQ(kara->MediaMode(), TMediaMode::Img);
    EXPECT_EQ(kara->Geometry().Top, height * 10 / 100);
    EXPECT_EQ(kara->Options().VideoMargeTop, 33);
    EXPECT_FALSE(kara->Media().HasFile());
    EXPECT_FALSE(window.PlayButton()->isEnabled());
    EXPECT_TRUE(kara->MediaRect().isEmpty());
    // Only one box is checked at a time, and a click on the one on keeps it on.
    EXPECT_TRUE(window.ModeBox(int(TMediaMode::Img))->isChecked());
    EXPECT_FALSE(window.ModeBox(int(TMediaMode::Video))->isChecked());
    window.ModeBox(int(TMediaMode::Img))->click();
    EXPECT_TRUE(window.ModeBox(int(TMediaMode::Img))->isChecked());

    // VIDEO again: its own third, and the file of the box is opened again.
    window.ModeBox(int(TMediaMode::Video))->click();
    EXPECT_EQ(kara->Geometry().Top, height * 33 / 100);
    EXPECT_TRUE(WaitUntil([&] { return kara->Media().HasFile(); }));
}

TEST_F(KaraVideoTest, APathTypedLetterByLetterOpensOnlyOnceItNamesTheFile) {
    Tmmedia& window = OpenMultimedia();
    window.ModeBox(int(TMediaMode::Video))->click();
    const QString path = Fixture();
    QSignalSpy opened(&kara->Media(), &TKaraMedia::Opened);
    for (int n = 1; n < path.size(); ++n) {
        window.FileBox()->setText(path.left(n));
        ASSERT_TRUE(kara->Media().Source().isEmpty()) << path.left(n).toStdString();
    }
    window.FileBox()->setText(path);
    EXPECT_EQ(kara->Media().Source(), path);
    ASSERT_TRUE(WaitUntil([&] { return opened.count() == 1; }));
    // A text that names nothing afterwards leaves the open file alone.
    window.FileBox()->setText(path + "x");
    EXPECT_EQ(kara->Media().Source(), path);
    EXPECT_TRUE(kara->Media().HasFile());
}

TEST_F(KaraVideoTest, LoopKeepsTheVideoRepeatingAndWithoutItTheVideoStopsAtItsEnd) {
    Tmmedia& window = OpenMultimedia();
    window.ModeBox(int(TMediaMode::Video))->click();
    window.LoopBox()->setChecked(true);
    QSignalSpy stopped(kara.get(), &TKara::VideoStopped);
    window.FileBox()->setText(Fixture());
    ASSERT_TRUE(WaitUntil([&] { return kara->Media().Busy(); }));
    // Twice the video's two seconds: still playing, and no stop was reported.
    QElapsedTimer clock;
    clock.start();
    WaitUntil([&] { return clock.elapsed() > 4500; }, 6000);
    EXPECT_TRUE(kara->Media().Busy());
    EXPECT_EQ(stopped.count(), 0);

    window.LoopBox()->setChecked(false);
    window.FileBox()->clear();
    window.FileBox()->setText(Fixture());
    ASSERT_TRUE(WaitUntil([&] { return stopped.count() >= 1 && !kara->Media().Busy(); }, 8000));
}

TEST_F(KaraVideoTest, AVideoSongCoversTheWholePageAndReportsItsEnd) {
    QSignalSpy stopped(kara.get(), &TKara::VideoStopped);
    kara->resize(800, 300);  // wider than the video
    kara->hide();
    ASSERT_TRUE(kara->PlayVideoSong(Fixture()));
    EXPECT_TRUE(kara->isVisible());  // the window shows itself for the video
    ASSERT_TRUE(WaitUntil([&] { return kara->Media().Busy(); }));
    EXPECT_EQ(kara->MediaRect(), QRect(QPoint(0, 0), kara->PaintBox()->size()));
    const QImage first = PageAfterFrames(2);
    const QImage later = PageAfterFrames(8);
    // The ball moves through the lyrics' part too.
    EXPECT_GT(Changed(first, later, kara->ScreenImage().rect()), 100);
    // The picture keeps its shape: black bars left and right of the 4:3 frame.
    const int frameWidth = kara->PaintBox()->height() * 4 / 3;
    const int bar = (kara->PaintBox()->width() - frameWidth) / 2;
    ASSERT_GT(bar, 4);
    EXPECT_EQ(qGray(later.pixel(bar / 2, later.height() / 2)), 0);
    EXPECT_EQ(qGray(later.pixel(later.width() - bar / 2, later.height() / 2)), 0);

    ASSERT_TRUE(WaitUntil([&] { return stopped.count() >= 1; }, 8000));
    kara->Options().AutoClose = true;
    kara->EndVideoSong();
    EXPECT_FALSE(kara->isVisible());
    EXPECT_TRUE(kara->MediaRect().isEmpty());
    EXPECT_TRUE(kara->Media().Frame().isNull());

    // A file that is not there is refused at once.
    EXPECT_FALSE(kara->PlayVideoSong(Fixture() + ".missing"));
    EXPECT_FALSE(kara->VideoSong());
}

TEST_F(KaraVideoTest, WithoutACameraTheCameraModeCannotBeTurnedOnAndSaysSo) {
    if (!TKaraMedia::CameraNames().isEmpty()) GTEST_SKIP() << "this machine has a camera";
    Tmmedia& window = OpenMultimedia();
    EXPECT_EQ(window.Devices()->count(), 0);
    EXPECT_FALSE(window.DeviceNote()->text().isEmpty());
    EXPECT_FALSE(window.ModeBox(int(TMediaMode::Tv))->isEnabled());
    // Asked all the same, the camera does not start: the picture mode was left, none is on,
    // and the page keeps its margin.
    const int top = kara->Geometry().Top;
    EXPECT_FALSE(kara->ChooseMediaMode(TMediaMode::Tv));
    EXPECT_EQ(kara->MediaMode(), TMediaMode::None);
    EXPECT_EQ(kara->Geometry().Top, top);
    for (TMediaMode mode : {TMediaMode::Tv, TMediaMode::Video, TMediaMode::Img})
        EXPECT_FALSE(window.ModeBox(int(mode))->isChecked());
}

TEST_F(KaraVideoTest, TheMultimediaEntryTogglesOneWindowThatClosingFrees) {
    QAction* entry = kara->MenuAction(TKaraCommand::Multimedia);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    entry->trigger();
    Tmmedia* window = kara->MultimediaWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(Tmmedia::kWidth, Tmmedia::kHeight));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    entry->trigger();
    ASSERT_TRUE(WaitUntil([&] { return kara->MultimediaWindow() == nullptr; }));
    // Its own close button frees it as well.
    entry->trigger();
    ASSERT_NE(kara->MultimediaWindow(), nullptr);
    kara->MultimediaWindow()->findChild<QPushButton*>("BClose")->click();
    ASSERT_TRUE(WaitUntil([&] { return kara->MultimediaWindow() == nullptr; }));
}

}  // namespace
}  // namespace trovela
