// The "Singers" page in the program's window set, off screen, with the capture device in
// place of the sound card: songs dropped or added from a pane or the zip browser, the
// rotation jukebox playing each singer's song with their key (the transposed notes are what
// reaches the device), the next singer shown on the karaoke window between songs, the songs'
// lengths and the waits counting down, the evening kept across a restart, the regulars'
// file, and the page's texts in the shipped language file's languages.

#include "rotation/ui/singers_page.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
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
#include "library/ui/zip_browser.h"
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
        // The language file shipped beside the program, English chosen.
        const char* data = std::getenv("TROVELA_TEST_DATA");
        ASSERT_NE(data, nullptr);
        std::filesystem::copy_file(std::filesystem::path(data).parent_path().parent_path() / "data" / "Trovela.ini",
                                   appDir + "Trovela.ini");
    }
    void TearDown() override {
        LibraryWindowTest::TearDown();
        SetCurrentLocale("");
        SetLanguageFile(nullptr);
    }
    void Start(LibrarySettings settings = {}) {
        if (settings.locale.empty()) settings.locale = "English";
        LibraryWindowTest::Start(settings);
    }
    // The program closes and starts again on the same files, its window on show.
    void Restart(LibrarySettings settings = {}) {
        program.reset();
        messages.clear();
        Start(settings);
        ShowAndList();
    }
    QString WaitText(TSingerId id) {
        return Page().Singers().index(Page().Singers().RowOf(id), TSingersModel::kWait).data().toString();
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


// Added songs get their lengths from their files without holding up the page; the waits are
// made of them (and of the delay between songs) and count down while a song plays, the
// column redrawn without the rows being rebuilt.
TEST_F(SingersPageTest, LengthsAreReadAndTheWaitsCountDownDuringASong) {
    // Two seconds at 120 bpm, then ten.
    test::WriteFile(songs + "short.kar", test::TSongBuilder(480).Tempo(0, 0, 500000).Note(1, 0, 0, 60, 100, 1920).Build());
    test::WriteFile(songs + "long.kar", test::TSongBuilder(480).Tempo(0, 0, 500000).Note(1, 0, 0, 60, 100, 9600).Build());
    LibrarySettings settings;
    settings.songDelay = 3;
    Start(settings);
    ShowAndList();
    const TSingerId ann = Page().AddSinger(QStringLiteral("Ann"));
    const TSingerId bob = Page().AddSinger(QStringLiteral("Bob"));
    const TSingerId cid = Page().AddSinger(QStringLiteral("Cid"));
    Page().AddSongs(ann, {SongOfRow(Pane()[RowOf("long")]), SongOfRow(Pane()[RowOf("short")])});
    Page().AddSongs(bob, {SongOfRow(Pane()[RowOf("short")])});
    Page().AddSongs(cid, {SongOfRow(Pane()[RowOf("long")])});
    ASSERT_TRUE(WaitUntil([&] { return Page().LengthsIdle() && Singer(cid).queue.at(0).lengthMs > 0; }));
    EXPECT_NEAR(Singer(ann).queue.at(0).lengthMs, 10000, 5);
    EXPECT_NEAR(Singer(ann).queue.at(1).lengthMs, 2000, 5);
    EXPECT_NEAR(Singer(bob).queue.at(0).lengthMs, 2000, 5);
    Page().SelectSinger(ann);
    EXPECT_EQ(Page().Queue().index(0, TQueueModel::kLength).data().toString(), QStringLiteral("0:10"));
    // Ann is next after the delay; Bob after her 10 s song; Cid after Bob's 2 s.
    EXPECT_EQ(WaitText(ann), QStringLiteral("next (0:03)"));
    EXPECT_EQ(WaitText(bob), QStringLiteral("0:16"));
    EXPECT_EQ(WaitText(cid), QStringLiteral("0:21"));

    // A song is playing with a minute left: every wait grows by it, then counts down.
    QSignalSpy resets(&Page().Singers(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(&Page().Singers(), &QAbstractItemModel::dataChanged);
    emit Main().Player().PositionShown(1, 20000, 80000);
    ASSERT_TRUE(WaitUntil([&] { return WaitText(bob) == QStringLiteral("1:16"); }, 3000));
    EXPECT_EQ(WaitText(cid), QStringLiteral("1:21"));
    emit Main().Player().PositionShown(5, 50000, 80000);
    ASSERT_TRUE(WaitUntil([&] { return WaitText(bob) == QStringLiteral("0:46"); }, 3000));
    emit Main().Player().PositionShown(0, 0, 0);  // stopped
    ASSERT_TRUE(WaitUntil([&] { return WaitText(bob) == QStringLiteral("0:16"); }, 3000));
    EXPECT_EQ(resets.count(), 0) << "the count-down redraws the waits only";
    ASSERT_GE(changes.count(), 3);
    for (const QList<QVariant>& change : changes) {
        EXPECT_EQ(change.at(0).toModelIndex().column(), TSingersModel::kWait);
        EXPECT_EQ(change.at(1).toModelIndex().column(), TSingersModel::kWait);
    }
}

// The evening comes back after a restart as it was left (order, round, skip and inactive
// states, queues and keys, history, the place of new singers); a new evening empties it and
// keeps the regulars; a damaged file is said once at the start and left as it is.
TEST_F(SingersPageTest, TheEveningIsKeptAcrossARestartAndANewEveningStartsEmpty) {
    Song("ann.kar", "Ann's song", 60);
    Song("bob.kar", "Bob's song", 64);
    Start();
    ShowAndList();
    Page().findChild<QComboBox*>(QStringLiteral("NewSingerPlace"))->setCurrentIndex(1);
    const TSingerId ann = Page().AddSinger(QStringLiteral("Ann"));
    const TSingerId bob = Page().AddSinger(QStringLiteral("Bob"));
    const TSingerId cid = Page().AddSinger(QStringLiteral("Cid"));
    Page().SelectSinger(ann);
    Page().findChild<QSpinBox*>(QStringLiteral("SingerKey"))->setValue(-2);
    Page().AddSongs(ann, {SongOfRow(Pane()[RowOf("ann")]), SongOfRow(Pane()[RowOf("bob")])});
    Page().AddSongs(bob, {SongOfRow(Pane()[RowOf("bob")])});
    Page().AddSongs(cid, {SongOfRow(Pane()[RowOf("ann")])});
    ASSERT_TRUE(Page().SaveRegular(cid));
    Page().SelectSinger(bob);
    ASSERT_TRUE(Page().Rotation().TakeNext(1700000000).has_value());  // Ann sang
    Page().Rotation().SetSkipTurn(bob, true);
    Page().Rotation().SetActive(cid, false);
    Page().Refresh();
    // The rows moved under the selection (Ann went last): Bob stays the one chosen.
    EXPECT_EQ(Page().CurrentSinger(), bob);
    EXPECT_EQ(Page().SingersView()->currentIndex().row(), 0);
    const std::vector<TSinger> before = Page().Rotation().Singers();
    ASSERT_TRUE(Page().LengthsIdle() || WaitUntil([&] { return Page().LengthsIdle(); }));
    test::ProcessEvents();

    // Closed right after the last change: the page keeps it on its way out.
    Restart();
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    const std::vector<TSinger>& after = Page().Rotation().Singers();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].key, before[i].key);
        EXPECT_EQ(after[i].active, before[i].active);
        EXPECT_EQ(after[i].skipTurn, before[i].skipTurn);
        EXPECT_EQ(after[i].sangThisRound, before[i].sangThisRound);
        EXPECT_EQ(after[i].regular, before[i].regular);
        ASSERT_EQ(after[i].queue.size(), before[i].queue.size());
        for (std::size_t q = 0; q < before[i].queue.size(); ++q) {
            EXPECT_EQ(after[i].queue[q].path, before[i].queue[q].path);
            EXPECT_EQ(after[i].queue[q].key, before[i].queue[q].key);
        }
        EXPECT_EQ(after[i].history.size(), before[i].history.size());
    }
    EXPECT_EQ(Page().Rotation().NewSingerPlace(), TNewSingerPlace::CurrentRound);
    EXPECT_EQ(Page().findChild<QComboBox*>(QStringLiteral("NewSingerPlace"))->currentIndex(), 1);
    EXPECT_EQ(Page().Singers().rowCount(), 3);
    // The next singer (Bob skips, Cid is inactive, so Ann again) is chosen, their songs on show.
    EXPECT_EQ(Page().CurrentSinger(), Page().Rotation().PeekNext()->singer);
    EXPECT_EQ(Page().findChild<QLabel*>(QStringLiteral("QueueOf"))->text(),
              QStringLiteral("Songs of ") + QString::fromStdString(Page().Rotation().PeekNext()->name));
    // The songs have their lengths (kept with them, or read again).
    EXPECT_GT(Page().Rotation().FindByName("Ann")->queue.at(0).lengthMs, 0);

    // A new evening, asked first: refused, then confirmed. The regular stays in the file.
    std::vector<QString> asked;
    bool yes = false;
    Page().Confirm = [&](const QString& text) {
        asked.push_back(text);
        return yes;
    };
    Page().findChild<QPushButton*>(QStringLiteral("NewEvening"))->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("regulars"))) << asked[0].toStdString();
    EXPECT_EQ(Page().Rotation().size(), 3u);
    yes = true;
    Page().findChild<QPushButton*>(QStringLiteral("NewEvening"))->click();
    EXPECT_EQ(Page().Rotation().size(), 0u);
    EXPECT_EQ(Page().Singers().rowCount(), 0);
    Restart();
    EXPECT_EQ(Page().Rotation().size(), 0u);
    ASSERT_TRUE(Page().LoadRegular(QStringLiteral("cid")));

    // A damaged file: said at the start, the rotation starts empty, the file is not touched
    // by the changes that follow, and the message is not repeated.
    program.reset();
    test::WriteFile(RegularsFile(), test::Bytes(4096, 0x41));
    const auto damaged = test::ReadBytes(RegularsFile());
    Start();
    ShowAndList();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(RegularsFile()))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("left as it is")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("will not be kept")));
    EXPECT_FALSE(Page().KeepsEvening());
    EXPECT_EQ(Page().Rotation().size(), 0u);
    Page().AddSinger(QStringLiteral("Dee"));
    EXPECT_FALSE(Page().SaveEvening());
    program.reset();
    EXPECT_EQ(test::ReadBytes(RegularsFile()), damaged);
    EXPECT_EQ(messages.size(), 1u);
}

// "New singer..." on a song list's pop-up asks the name, makes the singer and queues the
// selected song (cancelled: nothing); an archive dragged from the zip browser onto a singer
// gives its songs, a CD+G song once.
TEST_F(SingersPageTest, ANewSingerFromThePopUpAndArchivesFromTheZipBrowser) {
    Song("alpha.kar", "Alpha", 60);
    test::MakeZip(songs + "album.zip",
                  {{"one.kar", test::KaraokeSong("One", {{240, "la", 60}})},
                   {"show.cdg", test::Bytes(24 * 300, 0)},
                   {"show.mp3", test::ReadBytes(std::string(std::getenv("TROVELA_TEST_DATA")) + "/tone-440-mono.mp3")},
                   {"notes.txt", test::ToBytes("not a song")}});
    LibrarySettings settings;
    settings.zipAsFolders = false;
    Start(settings);
    ShowAndList();

    QString name;
    Page().AskSingerName = [&] { return name; };
    auto popUp = [&](QMenu& menu) -> QAction* {
        PaneView().SelectOnly(RowOf("alpha"));
        Panes().ExtendMenu(menu, PaneView());
        auto* add = menu.findChild<QMenu*>(QStringLiteral("AddToSinger"));
        EXPECT_NE(add, nullptr);
        EXPECT_EQ(add->title(), QStringLiteral("Add to singer"));
        return add == nullptr ? nullptr : add->findChild<QAction*>(QStringLiteral("AddToNewSinger"));
    };
    {
        QMenu menu;
        QAction* fresh = popUp(menu);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->text(), QStringLiteral("New singer..."));
        fresh->trigger();  // cancelled
        EXPECT_EQ(Page().Rotation().size(), 0u);
        name = QStringLiteral("  Eve ");
        fresh->trigger();
    }
    const TSinger* eve = Page().Rotation().FindByName("Eve");
    ASSERT_NE(eve, nullptr);
    ASSERT_EQ(eve->queue.size(), 1u);
    EXPECT_EQ(eve->queue[0].title, "Alpha");
    EXPECT_EQ(Page().CurrentSinger(), eve->id);
    {
        // The name of a singer already there queues the song for them.
        QMenu menu;
        name = QStringLiteral("eve");
        popUp(menu)->trigger();
    }
    EXPECT_EQ(Page().Rotation().size(), 1u);
    EXPECT_EQ(Page().Rotation().FindByName("Eve")->queue.size(), 2u);

    QListWidget* zips = program->ZipBrowser().List(0);
    ASSERT_EQ(zips->count(), 1);
    const TSingerId eveId = Page().Rotation().FindByName("Eve")->id;
    QMimeData mime;
    mime.setData(QString::fromLatin1(TFDirZip::kMimeType), QByteArrayLiteral("0 0"));
    QTableView* singers = Page().SingersView();
    const QPoint onEve = singers->visualRect(Page().Singers().index(Page().Singers().RowOf(eveId), 0)).center();
    QDragEnterEvent enter(onEve, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(singers->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(onEve, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(singers->viewport(), &drop);
    const TSinger& queued = *Page().Rotation().Find(eveId);
    ASSERT_EQ(queued.queue.size(), 4u);
    std::vector<std::string> members{queued.queue[2].member, queued.queue[3].member};
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{"one.kar", "show.cdg"}));
    EXPECT_EQ(queued.queue[2].path, songs + "album.zip");
    // The CD+G member is timed by its MP3 in the archive.
    ASSERT_TRUE(WaitUntil([&] {
        const TSinger& s = *Page().Rotation().Find(eveId);
        return Page().LengthsIdle() && s.queue[2].lengthMs > 0 && s.queue[3].lengthMs > 0;
    }));
    for (const TRotationSong& song : Page().Rotation().Find(eveId)->queue)
        if (song.member == "show.cdg") {
            EXPECT_NEAR(song.lengthMs, 1000, 100);
        }

    // A row number the browser does not have, or a torn drag, gives nothing.
    for (const QByteArray& bad : {QByteArrayLiteral("0 7"), QByteArrayLiteral("9 0"), QByteArrayLiteral("x")}) {
        QMimeData other;
        other.setData(QString::fromLatin1(TFDirZip::kMimeType), bad);
        QDropEvent badDrop(onEve, Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(singers->viewport(), &badDrop);
    }
    EXPECT_EQ(Page().Rotation().Find(eveId)->queue.size(), 4u);
}

// The page's texts come from the language file: English as chosen, French after a switch.
TEST_F(SingersPageTest, TheCaptionsFollowTheLanguage) {
    Start();
    ShowAndList();
    QTabWidget* pages = Main().Pages();
    auto texts = [&] {
        return std::vector<QString>{
            pages->tabText(pages->indexOf(&Page())),
            Page().findChild<QPushButton*>(QStringLiteral("AddSinger"))->text(),
            Page().findChild<QPushButton*>(QStringLiteral("NewEvening"))->text(),
            Page().findChild<QCheckBox*>(QStringLiteral("ShowAfterNext"))->text(),
            Page().Singers().headerData(TSingersModel::kWait, Qt::Horizontal, Qt::DisplayRole).toString(),
            Page().Queue().headerData(TQueueModel::kLength, Qt::Horizontal, Qt::DisplayRole).toString(),
        };
    };
    EXPECT_EQ(texts(), (std::vector<QString>{"Singers", "&Add singer", "New evening...", "Show the one after",
                                             "Wait", "Length"}));
    SetCurrentLocale("Français");
    Main().ApplyLanguage();
    EXPECT_EQ(texts(), (std::vector<QString>{"Chanteurs", "&Ajouter le chanteur", "Nouvelle soirée...",
                                             "Montrer le suivant aussi", "Attente", "Durée"}));
    const TSingerId ann = Page().AddSinger(QStringLiteral("Ann"));
    Page().Rotation().SetActive(ann, false);
    Page().Refresh();
    EXPECT_EQ(Page().Singers().index(0, TSingersModel::kState).data().toString(), QStringLiteral("inactif"));
}

}  // namespace
}  // namespace trovela
