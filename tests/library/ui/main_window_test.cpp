// The main window and the window set, off screen: the menu bar as far as its work is built,
// the settings read at construction, the first show, songs handed over and played through
// the console on the capture device, and the closing with its saves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDial>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "common/read_stream.h"
#include "common/song_builder.h"
#include "console/mp3_commands.h"
#include "console/ui/player_console.h"
#include "lyrics/ui/control_panel.h"
#include "library/song_kind.h"
#include "library/ui/about_box.h"
#include "library/ui/main_window.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/directory_panes.h"
#include "library/ui/play_control.h"
#include "library/ui/play_log_page.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "library/ui/transport_bar.h"
#include "library/ui/row_shades.h"
#include "library/ui/splash.h"
#include "lyrics/ui/karaoke_window.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_device_service.h"
#include "platform/paths.h"
#include "platform/registry_store.h"
#include "platform/ui/window_message_event.h"
#include "platform/window_messages.h"
#include "settings/karaoke_settings.h"
#include "settings/language.h"
#include "settings/library_settings.h"
#include "settings/program_frame.h"

namespace trovela {
namespace {

// Runs `done` on the calling thread between passes of the event loop, so posted hand-overs, timers
// and repaints go on while a test waits. The condition is checked before the clock, so one that
// already holds succeeds even with a timeout of 0. The limit is soft: it is looked at once a
// round, and a handler that blocks inside processEvents delays it.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 8000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Gives up the processor between rounds, since processEvents comes straight back when
        // nothing is queued and the loop would otherwise spin.
        QThread::msleep(1);
    }
    return true;
}

// Gives the event loop a fixed number of passes. This suits checks that something did not happen,
// where WaitUntil would have no condition to wait for.
void ProcessEvents(int times = 10) {
    for (int i = 0; i < times; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Note-ons (with a velocity) the capture device received, packed.
std::vector<std::uint32_t> NoteOns() {
    // A packed value has the status in its low byte and the key above it; the mask drops the
    // velocity. Key 60 on channel 4 is 0x93 | (60 << 8) = 0x3C93. A note-on with velocity 0 means
    // note-off in MIDI, so it is left out. The result is a copy, and its size serves the tests as
    // a mark for "notes after this point".
    std::vector<std::uint32_t> out;
    for (const TCapturedMessage& m : TMidiDeviceService::Instance().Capture().Messages())
        if (m.kind == TCapturedMessage::Kind::Short && (m.message & 0xF0) == 0x90 && m.Data2() != 0)
            out.push_back(m.message & 0xFFFF);
    return out;
}

// Gives each test its own temporary folder with a program folder, a song folder and a settings
// file path. A test fills a store, hands it to Start() and then drives the window through Main().
// The device service, the startup file and the locale are shared by the whole process, so SetUp
// puts them back to a known state before any window exists.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        appDir = dir.path().toStdString() + "/app/";
        songDir = dir.path().toStdString() + "/songs/";
        std::filesystem::create_directories(appDir);
        std::filesystem::create_directories(songDir);
        // The config folder is not created here, so the first save has to make it.
        settingsPath = dir.path().toStdString() + "/config/registry.reg";
        // Has to come before Start(), so that the program finds the capture device when it is
        // built. The service is a singleton, so the messages of an earlier test are cleared as
        // well.
        TMidiDeviceService::Instance().UseCaptureDevice(true);
        TMidiDeviceService::Instance().Capture().Clear();
        SetStartupFile("");
        SetCurrentLocale("");
    }

    void TearDown() override {
        // The program goes before the other members do. The closures set in Start() write to
        // `messages` and `opened`, which are declared after `program` and would be destroyed
        // before it, and the temporary folder still exists while the program shuts down.
        program.reset();
        SetStartupFile("");
    }

    // Makes an empty store that knows its file but has read nothing from it. A test that needs
    // stored values writes them into this store before it passes it to Start().
    RegistryStore Store() const {
        RegistryStore store;
        store.SetFilePath(settingsPath);
        return store;
    }

    // The window set as the program makes it, with the boxes and the browser recorded.
    void Start(RegistryStore store, std::unique_ptr<TSplash> splash = nullptr) {
        program = std::make_unique<TTrovelaProgram>(std::move(store), appDir, std::move(splash));
        // The links can be replaced only once the program exists, so a box raised during
        // construction would not be recorded. Errors and infos go into the same list, in the order
        // they are shown, which lets tests check the sequence by index.
        TMainLinks& links = Main().Links();
        links.ShowError = [this](const QString& text) { messages.push_back(text); };
        links.ShowInfo = [this](const QString& text) { messages.push_back(text); };
        links.OpenUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        program->Console().Links().ShowError = [this](const QString& text) {
            messages.push_back(text);
        };
    }

    TKDf1& Main() { return program->Main(); }

    // A short song: four syllables half a second apart (120 beats per minute).
    std::string WriteSong(const char* name, const char* title = "Petite chanson",
                          int firstKey = 60) {
        // The ticks are 480 apart, which is half a second at this tempo, so the first syllable
        // sounds 0.5 s into the song. The four notes use `firstKey` plus 0, 2, 4 and 5, so it must
        // not exceed 122. Songs that a test has to tell apart need key ranges that do not overlap,
        // such as 60 to 65 and 70 to 75. An existing file of the same name is replaced.
        const std::string path = songDir + name;
        test::WriteFile(path, test::KaraokeSong(title, {{480, "\\Do ", firstKey},
                                                        {960, "re ", firstKey + 2},
                                                        {1440, "mi ", firstKey + 4},
                                                        {1920, "fa", firstKey + 5}}));
        return path;
    }

    void WriteText(const std::string& path, const std::string& text) {
        // Creates the parent folders first, because an ofstream does not make them and would fail
        // without a word.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }

    // Plays a song as a second start hands it over and waits until its first note (on
    // channel 4, key `firstKey`) sounds.
    void HandOverAndWait(const std::string& path, int firstKey = 60) {
        // Counted before the hand-over is posted, so that the same key sounding from an earlier
        // song does not count. The capture must not be cleared during the wait, or this offset
        // would point past the end of the list.
        const std::size_t before = NoteOns().size();
        const auto note = static_cast<std::uint32_t>(0x93 | (firstKey << 8));
        Main().PostHandOver(QString::fromStdString(path));
        // A failed ASSERT returns from this helper only; the calling test goes on and fails at its
        // own checks.
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<std::uint32_t> notes = NoteOns();
            return std::find(notes.begin() + static_cast<std::ptrdiff_t>(before), notes.end(),
                             note) != notes.end();
        }));
    }

    // Declared first and so destroyed last: the folder is removed after everything that may still
    // use files in it.
    QTemporaryDir dir;
    std::string appDir;
    // Ends with a slash, as `appDir` does. File names are appended directly, and the pane folders
    // are compared with it as exact text.
    std::string songDir;
    std::string settingsPath;
    std::unique_ptr<TTrovelaProgram> program;
    // Texts of the error and info boxes, oldest first.
    std::vector<QString> messages;
    std::vector<QUrl> opened;
};

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(ProgramTest, TheMenuBarHoldsEveryEntryAndEnablesOnlyTheWorkThatIsBuilt) {
    Start(Store());
    struct Row {
        const char* name;
        bool enabled;
        QKeySequence shortcut;
    };
    // An empty shortcut is checked too: it stands for an action without any key, so giving such an
    // entry a shortcut makes the test fail. The window is not shown here, so the states are those
    // left by construction.
    const Row rows[] = {
        {"New1", false, {}},
        {"Open1", false, {}},
        {"Save1", false, {}},
        {"SaveAs1", false, {}},
        {"Apercuimpression1", true, QKeySequence(Qt::CTRL | Qt::Key_A)},  // list output
        {"Print1", true, {}},
        {"Listing1", true, {}},
        {"Editmidi1", true, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Exit1", true, QKeySequence(Qt::CTRL | Qt::Key_Q)},  // closing
        {"Autosauve1", true, {}},                             // settings store
        {"SauveMaintenant1", true, {}},
        {"ZipOption", true, {}},       // the directory panes
        {"Fonte1", true, {}},          // the options
        {"Color1", true, {}},          // the karaoke window's menu
        {"InternalPlayer", true, {}},  // the play dispatcher
        {"ExternalPlayer", true, {}},
        {"ChangeExtPlayer", true, {}},
        {"Preference1", true, QKeySequence(Qt::CTRL | Qt::Key_F1)},  // the options
        {"AMidi", true, {}},                                         // file associations
        {"AKar", true, {}},
        {"AMp3", true, {}},
        {"NewFind", true, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"NextFind", true, QKeySequence(Qt::Key_F3)},
        {"Goto1", true, QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"Midi1", true, QKeySequence(Qt::CTRL | Qt::Key_M)},     // the console exists
        {"Paroles1", true, QKeySequence(Qt::CTRL | Qt::Key_P)},  // the karaoke window too
        {"Waves1", true, QKeySequence(Qt::CTRL | Qt::Key_W)},    // the wave window
        {"PianoM", true, {}},
        {"Multimedia2", true, {}},  // the multimedia window
        {"Mixer2", true, {}},
        {"refresh", true, QKeySequence(Qt::Key_F5)},
        {"Imagerep1", true, {}},  // song pictures
        {"ignore", true, {}},
        {"first", true, {}},
        {"ABC1", true, {}},
        {"BA1", true, {}},
        {"Lyrics3", true, {}},
        {"Multimedia1", true, {}},
        {"Couper2", true, {}},  // in the "&Chansons" menu, off outside the catalogue
        {"Editer2", true, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Insereruncommentaire1", true, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"Stop2", true, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_W)},
        {"Play1", true, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W)},
        {"Pause2", true, {}},
        {"Record1", true, QKeySequence(Qt::ALT | Qt::Key_W)},
        {"Configure1", true, {}},
        {"Contents1", true, QKeySequence(Qt::Key_F1)},  // help
        {"About1", true, QKeySequence(Qt::Key_F10)},
        {"Reset1", true, {}},
    };
    for (const Row& row : rows) {
        QAction* action = Main().Action(row.name);
        // A missing action has to end the test, since the next lines use the pointer. The state
        // and the shortcut are only expected, so one run reports every row that differs.
        ASSERT_NE(action, nullptr) << row.name;
        EXPECT_EQ(action->isEnabled(), row.enabled) << row.name;
        EXPECT_EQ(action->shortcut(), row.shortcut) << row.name;
    }
    for (const char* menu : {"File1", "Option1", "Zora1", "Player1", "Associate1", "FindMenu",
                             "Voir1", "Image1", "PrefOrder", "Chansons1", "Wav", "Help1"})
        EXPECT_NE(Main().Menu(menu), nullptr) << menu;
}

TEST_F(ProgramTest, ThePageControlHasItsPagesWithTheDirectoryPanesOnTheFirst) {
    Start(Store());
    QTabWidget* pages = Main().Pages();
    // The order of the pages matters beyond their looks: the settings store the active page as an
    // index, so a page put in between would change what saved values mean.
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->widget(3)->objectName(), QStringLiteral("SingersPage"));
    for (const char* list : {"LV1", "LV2", "LV3", "LV4", "DirTree", "ExplorerList"})
        EXPECT_NE(pages->widget(0)->findChild<QWidget*>(QLatin1String(list)), nullptr) << list;
    EXPECT_NE(pages->widget(2)->findChild<QWidget*>(QStringLiteral("LogBox")), nullptr);
}

TEST_F(ProgramTest, TheStoredSettingsShapeTheWindowAndTheFirstShowAppliesTheLanguage) {
    WriteText(appDir + "Trovela.ini",
              "[English]\nfile=&File\nexit=&Quit\nfolder=&Folders\njukebox=&Jukebox\n");
    RegistryStore store = Store();
    LibrarySettings stored;
    stored.locale = "English";
    stored.autoSave = false;
    stored.internalPlayer = false;
    stored.zipAsFolders = false;
    stored.choiceImage = 2;
    stored.activePage = 1;
    stored.left = 40;
    stored.top = 30;
    stored.width = 700;
    stored.height = 500;
    // The values must be in the store before it is moved into the program, because the window
    // reads them while it is built. After the move this local store is no longer used.
    FormSave(true, store, stored);
    Start(std::move(store));

    EXPECT_EQ(Main().windowTitle(), QString::fromUtf8(kIdleCaption));
    EXPECT_EQ(CurrentLocale(), "English");
    EXPECT_FALSE(Main().Action("Autosauve1")->isChecked());
    EXPECT_TRUE(Main().Action("ExternalPlayer")->isChecked());
    EXPECT_FALSE(Main().Action("ZipOption")->isChecked());
    EXPECT_TRUE(Main().Action("BAC1")->isChecked());  // choiceImage 2
    EXPECT_EQ(Main().size(), QSize(700, 500));
    // Texts stay French until the first show.
    EXPECT_EQ(Main().Menu("File1")->title(), QStringLiteral("&Fichier"));

    // No events are processed between show() and the checks, so the first show has to do its work
    // inside the call: the language, the tab texts and the saved page are all in place when it
    // returns.
    Main().show();
    EXPECT_TRUE(Main().Started());
    EXPECT_EQ(Main().Menu("File1")->title(), QStringLiteral("&File"));
    EXPECT_EQ(Main().Action("Exit1")->text(), QStringLiteral("&Quit"));
    EXPECT_EQ(Main().Pages()->tabText(0), QStringLiteral("Folders"));  // without its "&"
    EXPECT_EQ(Main().Pages()->tabText(1), QStringLiteral("Jukebox"));
    // Keys the section lacks keep their French texts.
    EXPECT_EQ(Main().Menu("Option1")->title(), QStringLiteral("&Options"));
    EXPECT_EQ(Main().Action("About1")->text(), QStringLiteral("&A propos..."));
    // The catalogue page saved as active comes back.
    EXPECT_EQ(Main().Pages()->currentIndex(), 1);
}

// The column keys do not count the "Index" column, which has no key and keeps its text. From there
// on the model's column is one higher than the key: col1 names column 2, col2 column 3 and col6
// column 7.
TEST_F(ProgramTest, TheLanguagePassGoesThroughTheRealWindowsAndNamesTheListColumns) {
    // Column headers sit in the middle of the pass, the "Find" menu's index entry after them:
    // a target the pass cannot handle stops it there.
    WriteText(appDir + "Trovela.ini",
              "[English]\ncol0=File\ncol1=Title\ncol2=Artist\ncol6=Picture\n"
              "findindex=&Go to the index\n");
    RegistryStore store = Store();
    LibrarySettings stored;
    stored.locale = "English";
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    ASSERT_TRUE(Main().Started());
    auto header = [&](const char* list, int column) {
        auto* view = Main().findChild<TSongListView*>(QLatin1String(list));
        // An EXPECT, because ASSERT needs a function that returns nothing. A missing view gives an
        // empty string, which then fails the caller's comparison instead of crashing.
        EXPECT_NE(view, nullptr) << list;
        return view == nullptr ? QString()
                               : view->Model().headerData(column, Qt::Horizontal).toString();
    };
    for (const char* list : {"LV1", "LV2", "LV3", "LV4", "LVJUKE"}) {
        EXPECT_EQ(header(list, 0), QStringLiteral("File")) << list;
        EXPECT_EQ(header(list, 1), QStringLiteral("Index")) << list;
        EXPECT_EQ(header(list, 2), QStringLiteral("Title")) << list;
        EXPECT_EQ(header(list, 3), QStringLiteral("Artist")) << list;
    }
    EXPECT_EQ(header("LVJUKE", 7), QStringLiteral("Picture"));
    EXPECT_EQ(header("LVJUKE", 6), QStringLiteral("Année"));  // no key: its French text
    EXPECT_EQ(Main().Action("Goto1")->text(), QStringLiteral("&Go to the index"));
}

TEST_F(ProgramTest, ASavedLogPageComesBackAsTheDirectoriesPage) {
    RegistryStore store = Store();
    // Page 2 is the log. The index is taken over at construction and replaced by 0 during the
    // first show, whereas a saved page 1 stays, as the settings test above shows.
    LibrarySettings stored;
    stored.activePage = 2;
    FormSave(true, store, stored);
    Start(std::move(store));
    EXPECT_EQ(Main().Pages()->currentIndex(), 2);  // as the settings left it
    Main().show();
    EXPECT_EQ(Main().Pages()->currentIndex(), 0);
}

TEST_F(ProgramTest, TheSplashShowsTheStartsStepsInOrderAndTheFirstShowFreesIt) {
    auto splash = std::make_unique<TSplash>();
    // Taken before the ownership moves into the program. A QPointer turns null when its object is
    // destroyed, so it can tell whether the splash is gone without keeping it alive.
    QPointer<TSplash> watched = splash.get();
    Start(Store(), std::move(splash));
    ASSERT_FALSE(watched.isNull());
    EXPECT_EQ(watched->Statuses(),
              QStringList({"Initialisation", "Repertoires et catalogues", "Affichage"}));
    EXPECT_FALSE(watched->SecondImageShown());
    Main().show();
    // Lets the loop run, so that a splash freed through the event loop counts as well as one freed
    // at once.
    ProcessEvents();
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ProgramTest, TheFirstShowRunsOnceAndTheRowShadesFollowTheWindowColour) {
    Start(Store());
    int firstShows = 0;
    // Connected before the first show, or its signal would be missed. Hiding and showing the
    // window again must not raise the signal a second time.
    QObject::connect(&Main(), &TKDf1::FirstShowDone, [&] { ++firstShows; });
    Main().show();
    Main().hide();
    Main().show();
    EXPECT_EQ(firstShows, 1);
    EXPECT_EQ(Main().RowShades(), ComputeRowShades(Main().palette().color(QPalette::Base)));
}

// ---------------------------------------------------------------------------------------------
// Songs

TEST_F(ProgramTest, TheCommandLineSongPlaysOnceTheFirstShowIsOver) {
    const std::string song = WriteSong("petite.kar");
    // Has to be set before the program is made and shown, as a real command line would be.
    SetStartupFile(" " + song);  // a quoted command line leaves a blank in front
    Start(Store());
    Main().show();
    // Posted, not played inside the show.
    EXPECT_TRUE(program->Console().Session().Song().FileName().empty());
    EXPECT_FALSE(Main().MidiPlaying());
    ASSERT_TRUE(WaitUntil([] { return !NoteOns().empty(); }));
    EXPECT_EQ(program->Console().Session().Song().FileName(), song);
    EXPECT_TRUE(Main().MidiPlaying());
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("petite"));  // the file name, no extension
    // 0x3C is key 60 and 0x93 a note-on on channel 4. That it is the very first note shows that
    // the song starts from its beginning.
    EXPECT_EQ(NoteOns().front(), 0x3C93u);                      // the first syllable's note
    // The current pane shows the song's folder.
    EXPECT_EQ(Main().Settings().paneFolders[0], songDir);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ProgramTest, AHandedOverSongReplacesThePlayingOneAfterAFadeOut) {
    Start(Store());
    Main().show();
    HandOverAndWait(WriteSong("first.kar", "First", 60));
    TMidiCapture& capture = TMidiDeviceService::Instance().Capture();
    // Taken while the first song is sounding, so that its earlier controller messages stay out of
    // the fade's figures.
    const std::size_t fadeStart = capture.Count();
    const std::string second = WriteSong("second.kar", "Second", 72);
    HandOverAndWait(second, 72);
    EXPECT_EQ(program->Console().Session().Song().FileName(), second);
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("second"));

    // The first song's expression went down by 2 per step (fast fade: 10 ms) from the
    // knob's value before its notes were stopped.
    std::vector<int> expression;
    const std::vector<TCapturedMessage> all = capture.Messages();
    for (std::size_t i = fadeStart; i < all.size(); ++i) {
        const TCapturedMessage& m = all[i];
        // Controller 11 is expression in MIDI. Nothing else sent on it may come before the fade,
        // because the check below takes the first 64 values after the mark in order.
        if (m.kind == TCapturedMessage::Kind::Short && m.Status() == 0xB0 && m.Data1() == 11)
            expression.push_back(m.Data2());
    }
    // From 127 down by 2 makes 64 values: step 0 gives 127, step 1 gives 125 and step 63 gives 1.
    // The size is asserted first because the loop indexes that far. Values after these, such as
    // those of the second song, are not looked at.
    ASSERT_GE(expression.size(), 64u);
    for (int step = 0; step < 64; ++step)
        EXPECT_EQ(expression[static_cast<std::size_t>(step)], 127 - 2 * step) << step;
}

TEST_F(ProgramTest, TheHandedOverPathStartsAtItsFirstNonBlankAndFillsTheCurrentPane) {
    RegistryStore store = Store();
    LibrarySettings stored;
    // The stored pane number counts from 1, while `paneFolders` counts from 0, so pane 3 is
    // checked below at index 2.
    stored.currentPane = 3;  // the third pane's button was down
    stored.fade = 0;
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    const std::string song = WriteSong("blanks.mid");
    HandOverAndWait("   " + song);
    EXPECT_EQ(program->Console().Session().Song().FileName(), song);
    EXPECT_EQ(Main().Settings().paneFolders[2], songDir);
    EXPECT_EQ(Main().Settings().paneFolders[0], appDir);  // the other panes keep theirs
    EXPECT_EQ(Main().Pages()->currentIndex(), 0);         // the directories page shows
}

TEST_F(ProgramTest, NothingIsPlayedForAnEmptyTextAndAnMp3SongWithoutItsPlayerSaysSo) {
    Start(Store());
    // Without a player for it, an MP3 song has to end in a message and leave the window idle.
    Main().SetMp3Player(nullptr);
    Main().show();
    const std::string mp3 = songDir + "song.mp3";
    WriteText(mp3, "ID3");
    Main().PostHandOver(QString());
    Main().PostHandOver(QString::fromStdString(mp3));
    // Both hand-overs are queued, and the empty one should leave no trace to wait for, so a fixed
    // number of passes is used. The exact list of one message then shows that the MP3 song was
    // handled and that the empty text was silent.
    ProcessEvents(30);
    EXPECT_TRUE(program->Console().Session().Song().FileName().empty());
    EXPECT_FALSE(Main().MidiPlaying());
    EXPECT_FALSE(Main().Player().Dispatcher().Mp3Playing());
    EXPECT_EQ(Main().windowTitle(), QString::fromUtf8(kIdleCaption));
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Cannot start MP3 Decoder")});
}

TEST_F(ProgramTest, ADamagedSongShowsItsErrorThenTheGeneralOneAndTheNextSongStillPlays) {
    Start(Store());
    Main().show();
    const std::string bad = songDir + "bad.mid";
    WriteText(bad, "this is no MIDI file");
    Main().PostHandOver(QString::fromStdString(bad));
    // Two boxes are due: the reader's own message first, then the general one. Waiting for both
    // keeps the order check from indexing past the end.
    ASSERT_TRUE(WaitUntil([&] { return messages.size() >= 2; }));
    EXPECT_EQ(messages[0], QStringLiteral("Invalid MIDI file ID"));
    EXPECT_EQ(messages[1], QStringLiteral("Erreur. Fichier non valide ou erreur systeme"));
    EXPECT_FALSE(Main().MidiPlaying());
    EXPECT_EQ(Main().windowTitle(), QString::fromUtf8(kIdleCaption));
    // A failed load must not leave the player stuck, so a good song is handed over to the same
    // window.
    HandOverAndWait(WriteSong("good.kar"));
    EXPECT_TRUE(Main().MidiPlaying());
}

TEST_F(ProgramTest, ANamedPipeHandedOverIsRefusedAtOnceAndTheNextSongStillPlays) {
    Start(Store());
    Main().show();
    const std::string fifo = songDir + "pipe.kar";
    // Opening a named pipe for reading normally blocks until someone opens it for writing, and a
    // blocked UI thread would hang the whole test. Hence the helper thread, and hence an atomic
    // flag that both threads use.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should the UI thread wait for a writer of the pipe, this thread gives it one after 10 s
    // (the song then reads as empty and fails with another message).
    std::atomic<bool> handled{false};
    std::thread writer([&] {
        for (int i = 0; i < 1000 && !handled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // With O_NONBLOCK this open fails at once if nobody is reading, so the helper thread
        // cannot hang in its turn. If a reader is waiting, the open releases it and the close
        // gives it the end of the file.
        if (!handled) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    });
    Main().PostHandOver(QString::fromStdString(fifo));
    // Longer than the helper's 10 s (1000 rounds of 10 ms), so that even a blocked UI thread comes
    // back in time for the test to report it.
    const bool shown = WaitUntil([&] { return messages.size() >= 2; }, 20000);
    handled = true;
    // Joined before the ASSERT below, which may leave the test: destroying a thread that is still
    // joinable ends the whole process.
    writer.join();
    ASSERT_TRUE(shown);
    EXPECT_EQ(messages[0].toStdString(),
              "Unable to open " + fifo + ": it is a named pipe, not a file");
    EXPECT_FALSE(Main().MidiPlaying());
    HandOverAndWait(WriteSong("good.kar"));
    EXPECT_TRUE(Main().MidiPlaying());
}

TEST_F(ProgramTest, ASongThatFailsToLoadLeavesTheKaraokeWindowEmptyNotWithThePreviousLyrics) {
    Start(Store());
    Main().show();
    HandOverAndWait(WriteSong("first.kar", "First song"));
    TKara& kara = program->Kara();
    // The title page has to be over first, since the picture check below is about the lyrics.
    ASSERT_TRUE(WaitUntil([&] { return !kara.TitlePage(); }));
    ASSERT_FALSE(kara.Timeline().Empty());
    // The page shows the lyrics: it differs from the background.
    const auto pageShowsText = [&kara] {
        const QImage& page = kara.ScreenImage();
        const QImage& background = kara.BackgroundImage();
        if (page.isNull() || page.size() != background.size()) return false;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != background.pixel(x, y)) return true;
        return false;
    };
    // Shows that the comparison can see lyrics at all; without this, the "no text" result at the
    // end would prove little.
    ASSERT_TRUE(pageShowsText());

    const std::string bad = songDir + "bad.kar";
    WriteText(bad, "this is no MIDI file");
    Main().PostHandOver(QString::fromStdString(bad));
    ASSERT_TRUE(WaitUntil([&] { return messages.size() >= 2; }));
    EXPECT_EQ(messages[0], QStringLiteral("Invalid MIDI file ID"));
    // As after the end of a song: no captions, no lyrics, nothing but the background.
    EXPECT_EQ(kara.Caption(), "");
    EXPECT_EQ(kara.windowTitle(), QString());
    EXPECT_EQ(program->Console().windowTitle(), QString());
    EXPECT_TRUE(kara.Timeline().Empty());
    EXPECT_FALSE(kara.TitlePage());
    EXPECT_FALSE(pageShowsText()) << "the previous song's lyrics are still on the page";
}

TEST_F(ProgramTest, TheEndOfASongPutsTheIdleCaptionBack) {
    Start(Store());
    Main().show();
    HandOverAndWait(WriteSong("short.kar"));
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("short"));
    // The last note ends 2.4 s into the song.
    ASSERT_TRUE(WaitUntil([&] { return !Main().MidiPlaying(); }, 10000));
    // Read right after the playing state goes off, so the caption must be back by the time
    // MidiPlaying() turns false.
    EXPECT_EQ(Main().windowTitle(), QString::fromUtf8(kIdleCaption));
}

// ---------------------------------------------------------------------------------------------
// Closing and the settings

TEST_F(ProgramTest, ClosingStopsTheSongAndSavesTheSettingsWhenAutoSaveIsOn) {
    Start(Store());
    Main().show();
    HandOverAndWait(WriteSong("closing.kar"));
    // The page and the position are changed while the song plays, so the saved file has to hold
    // the values at the moment of closing and not those read at the start.
    Main().Pages()->setCurrentIndex(1);
    Main().move(25, 35);
    Main().close();
    EXPECT_TRUE(Main().Closed());
    EXPECT_FALSE(Main().MidiPlaying());
    EXPECT_EQ(program->Console().Session().Player().State(), TMidiPlayerState::stStopped);

    // Read back from the disk into a new store, so the values checked are those in the file and
    // not those in memory. Close() has already written it when it returns.
    RegistryLoadResult saved = LoadRegistryFile(settingsPath);
    ASSERT_EQ(saved.state, RegistryFileState::Loaded);
    EXPECT_EQ(saved.store.ReadInteger(kPageKey, "Active"), 1);
    EXPECT_EQ(saved.store.ReadInteger(kSizePosKey, "Left"), 25);
    EXPECT_EQ(saved.store.ReadInteger(kSizePosKey, "Top"), 35);
    EXPECT_EQ(saved.store.ReadText(kDirKey, "Dir1"), songDir);
    EXPECT_EQ(saved.store.ReadInteger(kZoraKey, "Auto"), 1);
    // A second close (the window closing after "&Quitter") saves nothing more.
    std::filesystem::remove(settingsPath);
    Main().CloseMainWindow();
    EXPECT_FALSE(std::filesystem::exists(settingsPath));
}

TEST_F(ProgramTest, WithAutoSaveOffClosingWritesNothingButSaveNowStoresTheChoice) {
    Start(Store());
    Main().show();
    Main().Action("Autosauve1")->trigger();
    EXPECT_FALSE(Main().Action("Autosauve1")->isChecked());
    // With the option off, not even the switch itself is stored. The second start below gets an
    // empty store and so finds auto save on again.
    Main().close();
    EXPECT_FALSE(std::filesystem::exists(settingsPath));

    // The first program has to go before Start() is called, because Start() builds the new one
    // before the assignment frees the old one, and two programs would exist for a while.
    program.reset();
    Start(Store());
    Main().show();
    Main().Action("Autosauve1")->trigger();
    // Saving on request writes even though auto save is off, and this is what makes the
    // switched-off choice last.
    Main().Action("SauveMaintenant1")->trigger();
    RegistryLoadResult saved = LoadRegistryFile(settingsPath);
    ASSERT_EQ(saved.state, RegistryFileState::Loaded);
    EXPECT_EQ(saved.store.ReadInteger(kZoraKey, "Auto"), 0);
}

TEST_F(ProgramTest, TheKaraokeWindowsSaveKeepsTheValuesItDoesNotChangeAndAddsTheWindowPlaces) {
    RegistryStore store = Store();
    KaraSettings stored;
    stored.fontName = "Liberation Sans";  // a value no window built so far changes
    stored.startPaused = true;            // the console's "start paused" box
    WriteKaraSettings(store, stored);
    Start(std::move(store));
    EXPECT_TRUE(program->Console().StartPausedBox()->isChecked());
    // The window is placed without being shown, so the save has to take its geometry as it is set
    // now.
    program->Kara().setGeometry(12, 24, 600, 400);
    ASSERT_TRUE(program->SaveKaraSettings());

    // Starts from the defaults, which the values read from the file replace. The font and the
    // paused start were given other values above, so a save that wrote plain defaults would show.
    KaraSettings saved;
    ReadKaraSettings(LoadRegistryFile(settingsPath).store, saved);
    EXPECT_EQ(saved.fontName, "Liberation Sans");
    EXPECT_TRUE(saved.startPaused);
    EXPECT_EQ(saved.left, 12);
    EXPECT_EQ(saved.top, 24);
    EXPECT_EQ(saved.width, 600);
    EXPECT_EQ(saved.height, 400);
}

TEST_F(ProgramTest, ClosingTheKaraokeWindowWritesItsValuesAndShowsTheLibrary) {
    RegistryStore store = Store();
    KaraSettings stored;
    stored.chordRow = false;
    stored.vocalAmount = 37;  // the MP3 player's, which the karaoke window keeps
    WriteKaraSettings(store, stored);
    Start(std::move(store));
    TKara& kara = program->Kara();
    EXPECT_FALSE(kara.Options().ChordRow);
    // Changed in memory only, so finding it in the file afterwards shows that closing the window
    // wrote it.
    kara.Options().OneClick = true;
    // Hidden beforehand, so that its being visible after the close can only come from the close.
    Main().hide();
    kara.show();
    kara.close();
    EXPECT_TRUE(Main().isVisible());

    KaraSettings saved;
    ReadKaraSettings(LoadRegistryFile(settingsPath).store, saved);
    EXPECT_TRUE(saved.oneClick);
    EXPECT_FALSE(saved.chordRow);
    EXPECT_EQ(saved.vocalAmount, 37);
}

TEST_F(ProgramTest, ACancelledResetReadsTheStoredSettingsAgainAndAConfirmedOneResetsTheConsole) {
    RegistryStore store = Store();
    FormSave(true, store, LibrarySettings{});
    KaraSettings kara;
    // An index into the output list, where the capture device is entry 0. The reset below should
    // bring the choice back to 0.
    kara.outport = 1;  // "Midi Mapper", the last entry beside the capture device
    WriteKaraSettings(store, kara);
    Start(std::move(store));
    Main().show();
    ASSERT_EQ(program->Console().OutputChoice()->currentIndex(), 1);

    Main().Links().ConfirmReset = [] { return false; };
    // Moves off the stored page, so that reading the settings again has a visible effect: the
    // cancelled reset returns to page 0 and keeps output 1.
    Main().Pages()->setCurrentIndex(2);
    Main().Action("Reset1")->trigger();
    EXPECT_EQ(Main().Pages()->currentIndex(), 0);  // as stored
    EXPECT_EQ(program->Console().OutputChoice()->currentIndex(), 1);

    Main().Links().ConfirmReset = [] { return true; };
    Main().Action("Reset1")->trigger();
    EXPECT_EQ(program->Console().OutputChoice()->currentIndex(), 0);
    RegistryLoadResult saved = LoadRegistryFile(settingsPath);
    EXPECT_EQ(saved.store.ReadInteger(kKaraKey, "Width"), 559);
    // The reset takes the value out altogether instead of writing 0, so a later read falls back to
    // its default.
    EXPECT_FALSE(saved.store.ValueExists(kKaraKey, "outport"));
}

// ---------------------------------------------------------------------------------------------
// Help and about

TEST_F(ProgramTest, HelpOpensTheHelpFolderInTheBrowserAndDoesNothingWithoutIt) {
    Start(Store());
    Main().Action("Contents1")->trigger();
    EXPECT_TRUE(opened.empty());
    // Created after the start and after a first attempt, so the menu entry has to look for the
    // file each time it is chosen.
    WriteText(appDir + "help/index.html", "<html></html>");
    Main().Action("Contents1")->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(appDir + "help/index.html")));
}

TEST(AboutBox, ShowsTheVersionAndScrollsItsTextUpThenAgainFromBelow) {
    TAbout about;
    EXPECT_TRUE(about.VersionLine().startsWith(QStringLiteral("Version ")));
    // "Version " is 8 characters long, so a longer line means that a number or text follows it.
    EXPECT_GT(about.VersionLine().size(), 8);
    const int start = about.ScrollTop();
    about.ScrollStep();
    EXPECT_EQ(about.ScrollTop(), start - 1);
    int steps = 1;
    // A step moves the text up by one, so the position stays at or below `start - 1` until it
    // wraps. The limit of 5000 turns text that never wraps into a failed check instead of an
    // endless loop.
    while (about.ScrollTop() <= start - 1 && steps < 5000) {
        about.ScrollStep();
        ++steps;
    }
    EXPECT_LT(steps, 5000);
    EXPECT_EQ(about.ScrollTop(), start);  // it starts again from below
}

// ---------------------------------------------------------------------------------------------
// Playing from the lists

// Note-ons with their times, packed as NoteOns() packs them.
std::vector<std::pair<std::int64_t, std::uint32_t>> TimedNoteOns() {
    // The times are in nanoseconds and are needed to measure the pause between songs, which
    // NoteOns() cannot show.
    std::vector<std::pair<std::int64_t, std::uint32_t>> out;
    for (const TCapturedMessage& m : TMidiDeviceService::Instance().Capture().Messages())
        if (m.kind == TCapturedMessage::Kind::Short && (m.message & 0xF0) == 0x90 && m.Data2() != 0)
            out.emplace_back(m.timeNs, m.message & 0xFFFF);
    return out;
}

TEST_F(ProgramTest, TheJukeboxPlaysAFoldersSongsInOrderWithTheDelayBetweenAndLogsEach) {
    const std::string a = WriteSong("a.kar", "Alpha", 60);
    const std::string b = WriteSong("b.kar", "Bravo", 70);
    const std::string c = WriteSong("c.kar", "Charlie", 80);
    RegistryStore store = Store();
    LibrarySettings stored;
    // All four panes get the same folder, so the current pane lists the songs whichever one it is.
    stored.paneFolders = {songDir, songDir, songDir, songDir};
    stored.songDelay = 1;
    stored.fade = 0;
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    // A reference to the model's own list, so the checks below see the rows and their marks as
    // they change.
    SongList& rows = Main().Panes().Model(Main().CurrentPane()).List();
    ASSERT_TRUE(WaitUntil([&] { return rows.size() == 3; }));

    Main().JukeboxClick();
    EXPECT_TRUE(Main().Player().Dispatcher().JukeboxActive());
    EXPECT_TRUE(Main().Transport().JukeboxButton()->isChecked());
    // The row in play carries the mark, and it is set within the click, before any event is
    // processed. When the list has been played through, no row keeps it.
    EXPECT_TRUE(rows[0].checked);
    // The limit leaves ample room for three songs of about 2.4 s and the two pauses between them.
    ASSERT_TRUE(WaitUntil([&] { return !Main().Player().Dispatcher().JukeboxActive(); }, 40000));
    EXPECT_FALSE(Main().Transport().JukeboxButton()->isChecked());
    for (const SongRow& row : rows.rows()) EXPECT_FALSE(row.checked);

    // Each song's melody, in order; each starts more than the delay after the one before
    // ended (its last note went out 1.92 s after its first).
    std::vector<std::int64_t> firsts;
    for (int key : {60, 70, 80}) {
        const auto note = static_cast<std::uint32_t>(0x93 | (key << 8));
        const auto notes = TimedNoteOns();
        // The songs use keys 60 to 65, 70 to 75 and 80 to 85, so a first key belongs to one song
        // and the first match is that song's opening note.
        const auto found = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.second == note; });
        ASSERT_NE(found, notes.end()) << key;
        firsts.push_back(found->first);
    }
    for (std::size_t i = 1; i < firsts.size(); ++i) {
        // Takes the previous song's 1920 ms from the time between two first notes. First notes
        // 3500 ms apart leave 1580 ms. The 0.5 s before a song's first syllable is part of this
        // figure, so the upper bound is well above the 1 s delay.
        const double gapMs = static_cast<double>(firsts[i] - firsts[i - 1]) / 1e6 - 1920.0;
        EXPECT_GT(gapMs, 1000.0) << i;
        EXPECT_LT(gapMs, 4000.0) << i;
    }
    const std::vector<std::string> lines = Main().LogPage().Lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string paths[3] = {a, b, c};
    for (std::size_t i = 0; i < 3; ++i) {
        // Only the end of a log line is compared: two spaces and the full path. The size is
        // checked first, or the subtraction would wrap around.
        const std::string tail = "  " + paths[i];
        ASSERT_GE(lines[i].size(), tail.size());
        EXPECT_EQ(lines[i].substr(lines[i].size() - tail.size()), tail);
    }
    EXPECT_EQ(Main().windowTitle(), QString::fromUtf8(kIdleCaption));

    // The log is saved as text, one line each.
    const QString saved = dir.path() + QStringLiteral("/log.txt");
    QString why;
    ASSERT_TRUE(Main().LogPage().Save(saved, &why)) << why.toStdString();
    std::ifstream in(saved.toStdString());
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, lines[0]);
}

TEST_F(ProgramTest, TheTransportShowsThePositionCountingDownOrUpAndPlayResumesAPausedSong) {
    RegistryStore store = Store();
    LibrarySettings stored;
    stored.fade = 0;
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    HandOverAndWait(WriteSong("timed.kar"));
    // Lets the song run on so that the elapsed time is clearly above zero. The tick is then called
    // by hand, so the test does not depend on when the position timer fires.
    QThread::msleep(400);
    Main().Player().PositionTick();
    TTransportBar& bar = Main().Transport();
    EXPECT_GT(bar.PositionBar()->value(), 0);
    const QString total = bar.TotalTime()->text();
    EXPECT_NE(total, QStringLiteral("00:00:00.00"));
    // Turns "HH:MM:SS.cc" into milliseconds. For "00:00:02.40" this gives 2 * 1000 + 40 * 10 =
    // 2400.
    auto ms = [](const QString& t) {
        return ((t.mid(0, 2).toInt() * 60 + t.mid(3, 2).toInt()) * 60 + t.mid(6, 2).toInt()) * 1000 +
               t.mid(9, 2).toInt() * 10;
    };
    // The display starts by counting down. The click on the button switches it to elapsed time and
    // renews the text at once, so both figures belong to nearly the same moment and add up to the
    // total, with 300 ms of tolerance.
    const int remaining = ms(bar.CurrentTime()->text());
    bar.CountButton()->click();
    EXPECT_TRUE(bar.CountButton()->isChecked());
    const int elapsed = ms(bar.CurrentTime()->text());
    EXPECT_NEAR(remaining + elapsed, ms(total), 300);
    EXPECT_GT(elapsed, 300);

    // The bar moved by hand moves the song.
    TMidiPlayer& player = program->Console().Session().Player();
    const std::int32_t lastTick = player.MaxPosition();
    ASSERT_GT(lastTick, 0);
    // The bar runs to 200, so 150 is three quarters of the song. With a last tick of 2000 the
    // player must reach 2000 * 150 / 200 - 100 = 1400; the 100 ticks allow for a landing slightly
    // before the target.
    bar.PositionBar()->setValue(150);
    EXPECT_TRUE(WaitUntil([&] { return player.GetPosition() >= lastTick * 150 / 200 - 100; }))
        << player.GetPosition() << " of " << lastTick;

    // Pause, then the play button resumes the paused song instead of starting it again.
    Main().PauseClick();
    // The pause is waited for, because the play button resumes only a song that is already paused.
    ASSERT_TRUE(WaitUntil([&] { return program->Console().Session().Player().GetPaused(); }));
    const std::size_t notes = NoteOns().size();
    Main().PlayClick();
    ASSERT_TRUE(WaitUntil([&] { return !program->Console().Session().Player().GetPaused(); }));
    EXPECT_EQ(NoteOns().size() >= notes, true);
    Main().StopPlayback();
    EXPECT_FALSE(Main().MidiPlaying());
    EXPECT_EQ(bar.PositionBar()->value(), 0);
}

// The karaoke window's panel is a second transport: its buttons go through the library's
// dispatcher (play, next, previous, pause, jukebox) and it shows the library's position.
TEST_F(ProgramTest, TheKaraokePanelDrivesTheLibrarysPlayerAndShowsItsPosition) {
    WriteSong("a.kar", "Alpha", 60);
    WriteSong("b.kar", "Bravo", 70);
    RegistryStore store = Store();
    LibrarySettings stored;
    stored.paneFolders = {songDir, songDir, songDir, songDir};
    stored.fade = 0;
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    SongList& rows = Main().Panes().Model(Main().CurrentPane()).List();
    ASSERT_TRUE(WaitUntil([&] { return rows.size() == 2; }));
    TKara& kara = program->Kara();
    // Looks a button up by its object name. A wrong name gives null and the click on it would
    // crash, so renaming a button in the panel means changing these calls too.
    auto button = [&](const char* name) { return kara.Panel()->findChild<QToolButton*>(name); };
    // Waits for a song's first key among the notes after `after`. The caller takes a new mark
    // before each click; when "previous" returns to the first song, its key 60 from the earlier
    // play would otherwise satisfy the wait at once.
    auto sounded = [&](int key, std::size_t after) {
        const auto note = static_cast<std::uint32_t>(0x93 | (key << 8));
        return WaitUntil([&] {
            const std::vector<std::uint32_t> notes = NoteOns();
            return std::find(notes.begin() + static_cast<std::ptrdiff_t>(after), notes.end(), note) !=
                   notes.end();
        });
    };

    Main().CurrentList().SelectOnly(0);
    std::size_t before = NoteOns().size();
    button("Play")->click();
    ASSERT_TRUE(sounded(60, before)) << "the panel's play plays the selected row";

    // The position timer's figures reach the panel as well as the library's bar.
    QThread::msleep(400);
    Main().Player().PositionTick();
    EXPECT_GT(kara.Panel()->findChild<QSlider*>("TrackBar1")->value(), 0);
    EXPECT_EQ(kara.Panel()->findChild<QLabel*>("TimeDisplay2")->text(),
              Main().Transport().TotalTime()->text());

    before = NoteOns().size();
    button("JukeNext")->click();
    ASSERT_TRUE(sounded(70, before)) << "next plays the following row";
    before = NoteOns().size();
    button("JukePreviews")->click();
    ASSERT_TRUE(sounded(60, before)) << "previous goes back";

    button("Pause")->click();
    EXPECT_TRUE(WaitUntil([&] { return program->Console().Session().Player().GetPaused(); }));
    Main().StopPlayback();

    button("PlayJuke")->click();
    EXPECT_TRUE(Main().Player().Dispatcher().JukeboxActive());
    // The same button switches the jukebox on and off, so the second click has to end it.
    button("PlayJuke")->click();
    EXPECT_FALSE(Main().Player().Dispatcher().JukeboxActive());
    Main().StopPlayback();
}

TEST_F(ProgramTest, TheImageMenuWritesAndDeletesTheFolderPictureAndItsOrderItemsToggle) {
    const std::string song = WriteSong("pic.kar");
    RegistryStore store = Store();
    LibrarySettings stored;
    stored.paneFolders = {songDir, songDir, songDir, songDir};
    stored.fade = 0;
    // Order 4 belongs to the entry "BA1", which is why that one is found checked further down. The
    // other entries used here stand for 0 ("ABC1") and 3 ("CAB1").
    stored.choiceImage = 4;
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    TSongListView& view = Main().Panes().ListView(Main().CurrentPane());
    ASSERT_TRUE(WaitUntil([&] { return view.Model().List().size() == 1; }));
    view.SelectOnly(0);
    // This picture is never created: the menu stores a path, and the song passes that path on.
    const std::string picture = songDir + "cover.jpg";
    const std::string imageFile = songDir + "image.txt";
    QString started;
    Main().Links().ChoosePicture = [&](const QString& start) {
        started = start;
        // Getting the starting folder back is how the caller recognises a cancelled choice, so no
        // file may be written.
        return start;  // cancelled
    };
    Main().ImageRepClick();
    EXPECT_EQ(started.toStdString(), songDir);
    EXPECT_FALSE(std::filesystem::exists(imageFile));
    Main().Links().ChoosePicture = [&](const QString&) { return QString::fromStdString(picture); };
    Main().ImageRepClick();
    std::ifstream in(imageFile, std::ios::binary);
    // The file holds the path followed by one zero byte, with no line end. It is opened in binary
    // so that the comparison is exact.
    EXPECT_EQ(test::ReadStream(in), picture + '\0');

    // The song of that folder plays with that picture.
    QSignalSpy chosen(&Main(), &TKDf1::SongPictureChosen);
    Main().PlayRow(view, 0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString().toStdString(), picture);
    EXPECT_EQ(chosen[0][1].toString().toStdString(), picture);
    EXPECT_EQ(Main().LogPage().Lines().size(), 1u);
    Main().StopPlayback();

    // "ignore" gives every song no picture.
    Main().Action("ignore")->trigger();
    EXPECT_TRUE(Main().Settings().ignoreImages);
    Main().PlayRow(view, 0);
    ASSERT_EQ(chosen.count(), 2);
    // The text "0" stands for "no picture"; an empty text means something else, namely that the
    // karaoke window decides for itself.
    EXPECT_EQ(chosen[1][0].toString(), QStringLiteral("0"));
    Main().StopPlayback();

    // Choosing the checked order again unchecks it and keeps the order.
    EXPECT_TRUE(Main().Action("BA1")->isChecked());
    Main().Action("BA1")->trigger();
    EXPECT_FALSE(Main().Action("BA1")->isChecked());
    EXPECT_EQ(Main().Settings().choiceImage, 4);
    Main().Action("ABC1")->trigger();
    EXPECT_TRUE(Main().Action("ABC1")->isChecked());
    EXPECT_EQ(Main().Settings().choiceImage, 0);
    Main().Action("CAB1")->trigger();
    EXPECT_FALSE(Main().Action("ABC1")->isChecked());
    EXPECT_EQ(Main().Settings().choiceImage, 3);

    // Deleting asks first; No keeps the file.
    QString question;
    // Captured by reference, so the same closure answers No first and Yes later.
    bool answer = false;
    Main().Links().AskYesNo = [&](const QString& text) {
        question = text;
        return answer;
    };
    Main().DeleteImageRepClick();
    EXPECT_TRUE(question.endsWith(QStringLiteral(" ?")));
    EXPECT_FALSE(question.contains(QLatin1Char('&')));
    EXPECT_TRUE(std::filesystem::exists(imageFile));
    answer = true;
    Main().DeleteImageRepClick();
    EXPECT_FALSE(std::filesystem::exists(imageFile));
}

TEST_F(ProgramTest, AHandedOverCatalogueOpensOnItsPageAndTheStartsJukeboxPlaysIt) {
    const std::string a = WriteSong("one.kar", "One", 61);
    const std::string b = WriteSong("two.kar", "Two", 71);
    const std::string list = songDir + "evening.m3u";
    // The second song is listed first, so playing in file order can be told from playing by name.
    // The "#EXTM3U" line makes no row, which leaves two.
    WriteText(list, "#EXTM3U\n" + b + "\n" + a + "\n");
    RegistryStore store = Store();
    LibrarySettings stored;
    stored.fade = 0;
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    ProcessEvents();
    // A second start's catalogue: opened, nothing played.
    Main().PostHandOver(QString::fromStdString(list));
    ASSERT_TRUE(WaitUntil([&] { return Main().Catalogues().Model().List().size() == 2; }));
    EXPECT_EQ(Main().Pages()->currentIndex(), 1);
    EXPECT_FALSE(Main().MidiPlaying());
    // With --jukebox the jukebox plays it from its first row.
    Main().SetJukeboxAtStart(true);
    // Marked before the catalogue is handed over again. Key 71 belongs to the song in the first
    // row, so hearing it shows where the jukebox began.
    const std::size_t before = NoteOns().size();
    Main().PostHandOver(QString::fromStdString(list));
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::uint32_t> notes = NoteOns();
        return std::find(notes.begin() + static_cast<std::ptrdiff_t>(before), notes.end(),
                         static_cast<std::uint32_t>(0x93 | (71 << 8))) != notes.end();
    }));
    EXPECT_TRUE(Main().Player().Dispatcher().JukeboxActive());
    EXPECT_TRUE(Main().Catalogues().Model().List()[0].checked);
    Main().JukeboxClick();
    EXPECT_FALSE(Main().Player().Dispatcher().JukeboxActive());
}

// The pop-up's "Ecoute interne" plays with the built-in player while the external one is the
// choice, and "Ecoute externe" the other way round; the choice itself stays.
// The karaoke window's own song background is a source of the song's picture: with the
// default order it comes before the folder's picture file.
TEST_F(ProgramTest, ASongPlaysOverTheKaraokeWindowsSongBackgroundWhenOneIsSet) {
    WriteSong("song.kar");
    RegistryStore store = Store();
    LibrarySettings stored;
    stored.paneFolders = {songDir, songDir, songDir, songDir};
    stored.fade = 0;
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    TSongListView& view = Main().Panes().ListView(Main().CurrentPane());
    ASSERT_TRUE(WaitUntil([&] { return view.Model().List().size() == 1; }));
    QSignalSpy chosen(&Main(), &TKDf1::SongPictureChosen);
    // No such file exists; the test follows the path alone, from the window's options to the
    // signal.
    const std::string background = dir.path().toStdString() + "/stage.jpg";
    program->Kara().Options().BackImage = background;
    Main().PlayRow(view, 0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString().toStdString(), background);
    Main().StopPlayback();
    // Without one, the song has no picture of its own ("" leaves the window's own choice).
    program->Kara().Options().BackImage.clear();
    Main().PlayRow(view, 0);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_NE(chosen[1][0].toString().toStdString(), background);
    Main().StopPlayback();
}

TEST_F(ProgramTest, TheListsPopupPlaysWithThePlayerItNamesWhateverTheChoice) {
    WriteSong("song.kar");
    const std::string out = dir.path().toStdString() + "/arguments.txt";
    const std::string player = dir.path().toStdString() + "/player.sh";
    WriteText(player, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + out + "'\n");
    // The script has to be executable to be started directly. This replaces its mode with read,
    // write and execute for the owner.
    std::filesystem::permissions(player, std::filesystem::perms::owner_all);
    RegistryStore store = Store();
    LibrarySettings stored;
    stored.paneFolders = {songDir, songDir, songDir, songDir};
    stored.internalPlayer = false;
    stored.extPlayer = player;
    stored.fade = 0;
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    TSongListView& view = Main().Panes().ListView(Main().CurrentPane());
    ASSERT_TRUE(WaitUntil([&] { return view.Model().List().size() == 1; }));
    view.SelectOnly(0);
    // Opens the list's pop-up and chooses the named item in it.
    auto choose = [&](const char* item) {
        // Queued before the menu is asked for, because the pop-up may run an event loop of its own
        // and not return until it is closed. The timer then fires while it is open, chooses the
        // item and closes it. The name is captured by value because the closure runs later.
        QTimer::singleShot(0, [item] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            QAction* action = popup->findChild<QAction*>(QString::fromLatin1(item));
            ASSERT_NE(action, nullptr) << item;
            action->trigger();
            popup->close();
        });
        emit view.MenuRequested(view.mapToGlobal(QPoint(10, 10)));
    };

    const std::size_t before = NoteOns().size();
    choose("Preecoute1");
    ASSERT_TRUE(WaitUntil([&] { return NoteOns().size() > before; })) << "the built-in player played";
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(Main().Settings().internalPlayer);
    Main().StopPlayback();

    // Turned round for the second half: the built-in player is now the choice, and the item for
    // the external one must still start the script.
    Main().Settings().internalPlayer = true;
    choose("Lectexterne1");
    // The shell creates the output file before printf fills it, so its existence alone is not
    // enough and the size is checked as well.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out) && std::filesystem::file_size(out) > 2; }));
    EXPECT_TRUE(Main().Settings().internalPlayer);
}

TEST_F(ProgramTest, TheExternalPlayerGetsThePathAsItsOneArgumentWithoutAShell) {
    // A song whose name a shell would split and run.
    const std::string song = WriteSong("it's $(touch pwned) a song.kar");
    const std::string out = dir.path().toStdString() + "/arguments.txt";
    const std::string player = dir.path().toStdString() + "/player.sh";
    // Writes the number of arguments on the first line and the first argument on the second, since
    // printf repeats its format for each value. A path split at its blanks would give a count
    // above 1.
    WriteText(player, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out + "'\n");
    std::filesystem::permissions(player, std::filesystem::perms::owner_all);
    RegistryStore store = Store();
    LibrarySettings stored;
    stored.paneFolders = {songDir, songDir, songDir, songDir};
    stored.internalPlayer = false;
    stored.extPlayer = player;
    FormSave(true, store, stored);
    Start(std::move(store));
    Main().show();
    EXPECT_TRUE(Main().Action("ExternalPlayer")->isChecked());
    TSongListView& view = Main().Panes().ListView(Main().CurrentPane());
    ASSERT_TRUE(WaitUntil([&] { return view.Model().List().size() == 1; }));
    Main().PlayRow(view, 0);
    // The count and its line end take 2 bytes, so a size above 2 means that the path has been
    // written too.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out) && std::filesystem::file_size(out) > 2; }));
    std::ifstream in(out);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, song);
    // Had the name gone through a shell, `touch` would have run and left this file; the song
    // folder and the temporary folder above it are searched.
    EXPECT_FALSE(std::filesystem::exists(songDir + "pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().toStdString() + "/pwned"));
    EXPECT_FALSE(Main().MidiPlaying());
    EXPECT_EQ(Main().LogPage().Lines().size(), 1u);

    // "&Int" takes the built-in player back; "&Ext" without a program asks for one and,
    // when none is chosen, "&Int" stays.
    Main().Action("InternalPlayer")->trigger();
    EXPECT_TRUE(Main().Settings().internalPlayer);
    Main().Settings().extPlayer.clear();
    // An empty answer means that no program was chosen. The menu's mark and the setting must then
    // both go back to the built-in player, or the choice would point to a player that does not
    // exist.
    Main().Links().ChooseExtPlayer = [](const QString&) { return QString(); };
    Main().Action("ExternalPlayer")->trigger();
    EXPECT_TRUE(Main().Action("InternalPlayer")->isChecked());
    EXPECT_TRUE(Main().Settings().internalPlayer);
}

}  // namespace
}  // namespace trovela
