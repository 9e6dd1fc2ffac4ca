// The CD+G screen of an MP3+CDG song over the karaoke window's page, rendered off screen: the
// colours a singer sees at given song positions (forward, and back after a seek), the bars
// beside the screen in its border colour, the page's size followed, and drawing only when the
// screen changed.
#include "lyrics/ui/cdg_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <vector>

#include "common/cdg_writer.h"
#include "lyrics/ui/karaoke_window.h"

namespace trovela {
namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kNavy = 0xFF000080;

// A short song: a blue screen in a red border; at 1 s a green block of tiles (rows 6 to 11,
// columns 20 to 29: screen pixels 120-179 x 72-143); at 2 s a white full-screen preset with a
// black border; at 3 s colour 4 (white) turns yellow.
CdgStream Fixture() {
    test::CdgWriter w;
    w.Colours(false, {0x000, 0xF00, 0x00F, 0x0F0, 0xFFF, 0x000, 0x000, 0x000})
        .MemoryPreset(2)
        .BorderPreset(1);
    w.AtMs(1000);
    for (int row = 6; row < 12; ++row)
        for (int column = 20; column < 30; ++column) w.Block(row, column, 3);
    w.AtMs(2000).MemoryPreset(4).BorderPreset(0);
    w.AtMs(3000).Colours(false, {0x000, 0xF00, 0x00F, 0x0F0, 0xFF0, 0x000, 0x000, 0x000});
    w.AtMs(4000).Empty();
    return CdgStream::FromBytes(w.bytes(), "fixture.cdg");
}

class CdgViewTest : public testing::Test {
  protected:
    void SetUp() override {
        kara = std::make_unique<TKara>();
        kara->Options().Gradient = false;
        kara->ApplyOptions();
        kara->resize(640, 317);
        kara->show();
        view = TCdgView::Over(kara->PaintBox());
    }

    // The window as shown, and the place of a screen pixel (x, y of 300 x 216) in it.
    QImage Shown() const { return kara->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QPoint At(int x, int y) const {
        const QWidget* page = kara->PaintBox();
        const CdgPlacement p = PlaceCdgScreen(page->width(), page->height());
        return page->mapTo(kara.get(), QPoint(p.x + (2 * x + 1) * p.width / (2 * kCdgWidth),
                                              p.y + (2 * y + 1) * p.height / (2 * kCdgHeight)));
    }
    // A point of the bar left of the screen.
    QPoint Bar() const {
        const QWidget* page = kara->PaintBox();
        const CdgPlacement p = PlaceCdgScreen(page->width(), page->height());
        return page->mapTo(kara.get(), QPoint(p.x / 2, page->height() / 2));
    }

    std::unique_ptr<TKara> kara;
    TCdgView* view = nullptr;
};

TEST_F(CdgViewTest, TheWindowShowsTheScreenOfEachPositionForwardAndAfterASeekBack) {
    ASSERT_GT(PlaceCdgScreen(kara->PaintBox()->width(), kara->PaintBox()->height()).x, 2)
        << "the page must be wider than the screen for bars to show";
    view->Show(Fixture());
    const struct {
        std::int64_t ms;
        QRgb bar, border, block, outside;
    } cases[] = {
        {500, kRed, kRed, kBlue, kBlue},
        {1500, kRed, kRed, kGreen, kBlue},
        {2500, kBlack, kBlack, kWhite, kWhite},
        {3500, kBlack, kBlack, kYellow, kYellow},
        // Back before the preset: rebuilt from the start, the block is there again.
        {1200, kRed, kRed, kGreen, kBlue},
        {999, kRed, kRed, kBlue, kBlue},
        {3000, kBlack, kBlack, kYellow, kYellow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        view->ShowAt(c.ms);
        const QImage shown = Shown();
        EXPECT_EQ(shown.pixel(Bar()), c.bar);
        EXPECT_EQ(shown.pixel(At(2, 100)), c.border);
        EXPECT_EQ(shown.pixel(At(150, 5)), c.border);
        EXPECT_EQ(shown.pixel(At(150, 108)), c.block);
        EXPECT_EQ(shown.pixel(At(121, 73)), c.block);
        EXPECT_EQ(shown.pixel(At(178, 142)), c.block);
        EXPECT_EQ(shown.pixel(At(118, 108)), c.outside);
        EXPECT_EQ(shown.pixel(At(150, 145)), c.outside);
        EXPECT_EQ(shown.pixel(At(60, 40)), c.outside);
    }
    // Closed at the song's end: the page shows again.
    view->Close();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(Shown().pixel(At(150, 108)), kNavy);
}

TEST_F(CdgViewTest, TheScreenIsScaledAgainOnlyWhenItChangedOrThePageWasResized) {
    view->Show(Fixture());
    view->ShowAt(100);  // the first three packets
    const int first = view->Redraws();
    view->ShowAt(200);
    view->ShowAt(600);
    view->ShowAt(999);
    EXPECT_EQ(view->Redraws(), first) << "no packet between 100 and 999 ms";
    view->ShowAt(1500);  // the 60 tiles from 1 s on
    EXPECT_EQ(view->Redraws(), first + 1);
    view->ShowAt(1900);
    EXPECT_EQ(view->Redraws(), first + 1);

    kara->resize(900, 717);
    EXPECT_EQ(view->geometry(), kara->PaintBox()->rect());
    EXPECT_EQ(view->Picture().size(),
              kara->PaintBox()->size() * kara->PaintBox()->devicePixelRatioF());
    EXPECT_EQ(view->Redraws(), first + 2);
    EXPECT_EQ(Shown().pixel(At(150, 108)), kGreen) << "the new size shows the same screen";
}

TEST_F(CdgViewTest, AFileThatIsNoCdgIsRefusedWithItsNameAndTheViewStaysAsItWas) {
    const std::string path = testing::TempDir() + "/not-graphics.cdg";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::vector<unsigned char> noise(24 * 10, 0x55);  // no graphics packet
        std::fwrite(noise.data(), 1, noise.size(), f);
        std::fclose(f);
    }
    try {
        view->Load(path);
        ADD_FAILURE() << "loaded";
    } catch (const ECdgError& e) {
        EXPECT_NE(std::string(e.what()).find("not-graphics.cdg"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(view->Active());
    EXPECT_FALSE(view->isVisible());
    view->ShowAt(1000);  // nothing to show: no effect
    EXPECT_EQ(view->Redraws(), 0);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace trovela
