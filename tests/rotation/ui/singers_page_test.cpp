// The "Singers" page in the program's window set, off screen, with the capture device in
// place of the sound card: songs dropped or added from a pane, the rotation jukebox playing
// each singer's song with their key (the transposed notes are what reaches the device), the
// next singer shown on the karaoke window between songs, and the regulars' file.

#include "rotation/ui/singers_page.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include "app/rotation_wiring.h"
#include "common/song_builder.h"
#include "console/ui/player_console.h"
#include "library/ui/play_control.h"
#include "library/ui/library_window_fixture.h"
#include "platform/devices/midi_capture.h"
#include "rotation/ui/next_singer_banner.h"

namespace trovela {
namespace {

using test::WaitUntil;

bool NoteOnSent(int channel, int key, std::size_t from = 0) {
    const std::vector<TCapturedMessage> all = TMidiDeviceService::Instance().Capture().Messages();
    for (std::size_t i = from; i < all.size(); ++i) {
        const TCapturedMessage& m = all[i];
        if (m.kind == TCapturedMessage::Kind::Short && m.Status() == (0x90 | channel) &&
            m.Data1() == key && m.Data2() != 0)
            return true;
    }
    return false;
}

class SingersPageTest : public test::LibraryWindowTest {
  protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
        TMidiDeviceService::Instance().Capture().Clear();
    }

    TSingersPage& Page() { return program->Rotation().Page(); }
    const TSinger& Singer(TSingerId id) { return *Page().Rotation().Find(id); }
    std::string RegularsFile() const { return root + "data/trovela/regulars.sqlite"; }

    // A song whose first note is `key` on channel 4, two seconds long.
    void Song(const std::string& name, const std::string& title, int key) {
        test::WriteFile(songs + name, test::KaraokeSong(title, {{240, "\\La ", key},
                                                                {720, "la ", key + 2},
                                                                {1200, "la", key + 4}}));
    }
    std::size_t RowOf(const std::string& caption) {
        for (std::size_t i = 0; i < Pane().size(); ++i)
            if (Pane()[i].caption == caption) return i;
        ADD_FAILURE() << caption << " not listed";
        return 0;
    }
};

TEST_F(SingersPageTest, RowsDroppedOnASingerOrAddedFromThePopUpJoinTheirQueue) {
    Song("alpha.kar", "Alpha", 60);
    Song("beta.kar", "Beta", 62);
    Start();
    ShowAndList();
    QTabWidget* pages = Main().Pages();
    ASSERT_EQ(pages->indexOf(&Page()), pages->count() - 1);
    EXPECT_EQ(pages->tabText(pages->indexOf(&Page())), QStringLiteral("Singers"));
    pages->setCurrentWidget(&Page());

    const TSingerId ann = Page().AddSinger(QStringLiteral(" Ann "));
    const TSingerId bob = Page().AddSinger(QStringLiteral("Bob"));
    ASSERT_NE(ann, 0u);
    EXPECT_EQ(Page().AddSinger(QStringLiteral("ann")), ann) << "the same singer, chosen";
    test::ProcessEvents();

    // Both rows dragged from the pane onto Bob's row of the singers.
    TSongListModel& model = PaneView().Model();
    std::unique_ptr<QMimeData> mime(model.mimeData(
        {model.index(static_cast<int>(RowOf("alpha")), 0), model.index(static_cast<int>(RowOf("beta")), 0)}));
    QTableView* singers = Page().SingersView();
    const QPoint onBob = singers->visualRect(Page().Singers().index(Page().Singers().RowOf(bob), 0)).center();
    ASSERT_EQ(singers->indexAt(onBob).row(), Page().Singers().RowOf(bob));
    // As a drag does: it enters the view, then drops.
    QDragEnterEvent enter(onBob, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(singers->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(onBob, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(singers->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(Singer(bob).queue.size(), 2u);
    std::vector<std::string> titles{Singer(bob).queue[0].title, Singer(bob).queue[1].title};
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(Singer(bob).queue[0].path.rfind(songs, 0), 0u);
    EXPECT_EQ(Pane().size(), 2u);
    EXPECT_TRUE(Singer(ann).queue.empty());

    // Below the last singer there is nobody to give the songs to.
    QDragEnterEvent nowhere(QPoint(5, singers->viewport()->height() - 2), Qt::MoveAction,
                            mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(singers->viewport(), &nowhere);
    EXPECT_FALSE(nowhere.isAccepted());

    // The pane's pop-up: "Add to singer" > Ann.
    PaneView().SelectOnly(RowOf("beta"));
    QMenu menu;
    ASSERT_TRUE(Panes().ExtendMenu);
    Panes().ExtendMenu(menu, PaneView());
    auto* add = menu.findChild<QMenu*>(QStringLiteral("AddToSinger"));
    ASSERT_NE(add, nullptr);
    QAction* toAnn = nullptr;
    for (QAction* a : add->actions())
        if (a->text() == QStringLiteral("Ann")) toAnn = a;
    ASSERT_NE(toAnn, nullptr);
    toAnn->trigger();
    ASSERT_EQ(Singer(ann).queue.size(), 1u);
    EXPECT_EQ(Singer(ann).queue[0].title, "Beta");
    // The page shows Ann's next song beside her name.
    EXPECT_EQ(Page().Singers().index(Page().Singers().RowOf(ann), TSingersModel::kNextSong).data(),
              QVariant(QStringLiteral("Beta")));
}

TEST_F(SingersPageTest, TheRotationJukeboxPlaysEachSingerInTheirKeyAndShowsWhoIsNext) {
    Song("ann.kar", "Ann's song", 60);
    Song("bob.kar", "Bob's song", 64);
    Song("cid.kar", "Cid's song", 67);
    LibrarySettings settings;
    settings.songDelay = 1;
    Start(settings);
    ShowAndList();
    const TSingerId ann = Page().AddSinger(QStringLiteral("Ann"));
    const TSingerId bob = Page().AddSinger(QStringLiteral("Bob"));
    // Ann sings three semitones up and a little faster, set on the page.
    Page().SelectSinger(ann);
    Page().findChild<QSpinBox*>(QStringLiteral("SingerKey"))->setValue(3);
    Page().findChild<QSpinBox*>(QStringLiteral("SingerTempo"))->setValue(20);
    Page().AddSongs(ann, {SongOfRow(Pane()[RowOf("ann")])});
    Page().AddSongs(bob, {SongOfRow(Pane()[RowOf("bob")])});
    const TSingerId cid = Page().AddSinger(QStringLiteral("Cid"));
    Page().AddSongs(cid, {SongOfRow(Pane()[RowOf("cid")])});
    Page().findChild<QCheckBox*>(QStringLiteral("ShowAfterNext"))->setChecked(true);
    EXPECT_EQ(Singer(ann).queue.at(0).key, 3);

    Page().findChild<QPushButton*>(QStringLiteral("RotationJukebox"))->click();
    EXPECT_TRUE(Main().Player().Dispatcher().JukeboxActive());
    ASSERT_TRUE(WaitUntil([] { return NoteOnSent(3, 63); })) << "Ann's first note, 3 up";
    EXPECT_FALSE(NoteOnSent(3, 60)) << "no note went out in the song's own key";
    TKFPlayer& console = program->Console();
    EXPECT_EQ(console.TranspA()->value(), 3);
    EXPECT_EQ(console.TempoOffset()->value(), 20);
    EXPECT_EQ(console.Session().TempoOffset(), 20);

    // Between the songs the karaoke window calls Bob, and Cid after him.
    TNextSingerBanner& banner = program->Rotation().Banner();
    ASSERT_TRUE(WaitUntil([&] { return banner.Showing(); }));
    EXPECT_TRUE(banner.Text().startsWith(QStringLiteral("Next: Bob \u2014 Bob's song  ("))) << banner.Text().toStdString();
    EXPECT_TRUE(banner.Text().endsWith(QStringLiteral(")\nthen Cid \u2014 Cid's song"))) << banner.Text().toStdString();
    const std::size_t before = TMidiDeviceService::Instance().Capture().Count();
    ASSERT_TRUE(WaitUntil([&] { return NoteOnSent(3, 64, before); })) << "Bob's song in its own key";
    EXPECT_FALSE(NoteOnSent(3, 67, before));
    EXPECT_EQ(console.TranspA()->value(), 0);
    EXPECT_EQ(console.TempoOffset()->value(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !banner.Showing(); }));

    ASSERT_EQ(Singer(ann).history.size(), 1u);
    EXPECT_EQ(Singer(ann).history[0].song.key, 3);
    EXPECT_TRUE(Singer(ann).queue.empty());
    // Nobody left: the jukebox stops after Cid.
    ASSERT_TRUE(WaitUntil([&] { return !Main().Player().Dispatcher().JukeboxActive(); }));
}

TEST_F(SingersPageTest, RegularsAreKeptAndADamagedFileIsRefusedAndLeftAlone) {
    Start();
    ShowAndList();
    std::vector<QString> errors;
    Page().ShowError = [&](const QString& text) { errors.push_back(text); };
    const TSingerId zoe = Page().AddSinger(QStringLiteral("Zoe"));
    Page().Rotation().SetSingerKey(zoe, -2, 0);
    TRotationSong song;
    song.path = songs + "some.kar";
    song.title = "Some song";
    Page().AddSongs(zoe, {song});

    std::filesystem::create_directories(root + "data/trovela");
    test::WriteFile(RegularsFile(), test::Bytes(3000, 0x41));
    const auto damaged = test::ReadBytes(RegularsFile());
    EXPECT_FALSE(Page().SaveRegular(zoe));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(QString::fromStdString(RegularsFile()))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("left as it is")));
    EXPECT_EQ(test::ReadBytes(RegularsFile()), damaged);
    EXPECT_FALSE(Singer(zoe).regular);

    std::filesystem::remove(RegularsFile());
    ASSERT_TRUE(Page().SaveRegular(zoe));
    EXPECT_TRUE(Singer(zoe).regular);
    // A regular's queue is kept as it changes.
    song.title = "Another";
    song.path = songs + "another.kar";
    Page().AddSongs(zoe, {song});
    Page().Rotation().RemoveSinger(zoe);
    Page().Refresh();
    ASSERT_TRUE(Page().LoadRegular(QStringLiteral("ZOE")));
    const TSinger* back = Page().Rotation().FindByName("zoe");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->key, -2);
    ASSERT_EQ(back->queue.size(), 2u);
    EXPECT_EQ(back->queue[1].title, "Another");
    EXPECT_TRUE(errors.size() == 1u);
}

}  // namespace
}  // namespace trovela
