// Every command of the library window's menus and tool buttons, and of the karaoke window's
// pop-up menu, in the program's window set off screen: each is enabled and does what it is
// for when chosen (a window shown or hidden, a dialog opened, a check mark moved, a menu
// popped up, a program started). Dialogs are closed by a watchdog as soon as they open.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/program.h"
#include "common/song_builder.h"
#include "console/ui/piano_window.h"
#include "console/ui/player_console.h"
#include "library/ui/library_dump.h"
#include "library/ui/list_output.h"
#include "library/ui/main_window.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"
#include "library/ui/splash.h"
#include "lyrics/ui/karaoke_window.h"
#include "platform/devices/audio/ui/wav_window.h"
#include "platform/devices/midi_device_service.h"
#include "platform/registry_store.h"
#include "settings/karaoke_settings.h"
#include "settings/library_settings.h"
#include "settings/program_frame.h"

namespace trovela {
namespace {

// What choosing a command is expected to do.
enum class TEffect {
    Dialog,     // a modal dialog (or message box) comes up
    Shows,      // the named window, hidden before, is shown
    Toggles,    // the named window, or the action's own check mark, changes state
    KaraMenu,   // the karaoke window's pop-up menu comes up
    Mixer,      // the desktop's volume control is started
    Prints,     // the list is printed
    Changes,    // the library's state (page, rows, catalogue) changes
    NotChosen,  // enabled only: choosing it would end the test (closing) or it has its own test
};

struct TCommand {
    const char* name;  // the action's or the tool button's object name
    int page;          // the library page it is chosen on
    TEffect effect;
    const char* window = "";  // for Shows and Toggles: the window's class ("" = the action)
};

class MenuCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The desktop's files and programs of this test only: a volume control that notes
        // its start, private XDG folders for the file associations.
        const std::string root = dir.path().toStdString();
        std::filesystem::create_directories(root + "/bin");
        std::filesystem::create_directories(root + "/app");
        std::filesystem::create_directories(root + "/songs");
        mixerMark = root + "/mixer-started";
        {
            std::ofstream script(root + "/bin/pavucontrol");
            script << "#!/bin/sh\ntouch '" << mixerMark << "'\n";
        }
        std::filesystem::permissions(root + "/bin/pavucontrol", std::filesystem::perms::owner_all);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(root + "/bin:") + savedPath);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            savedXdg.emplace_back(name, qgetenv(name));
            std::filesystem::create_directories(root + "/" + name);
            qputenv(name, QByteArray::fromStdString(root + "/" + name));
        }
        std::ofstream(root + "/app/Trovela.ini") << "[English]\n";
        TMidiDeviceService::Instance().UseCaptureDevice(true);
        RegistryStore store = RegistryStore::FromRegText(
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trovela\\Zora\\Zora]\n\"Locale\"="
            "\"English\"\n");
        store.SetFilePath(root + "/config/registry.reg");
        // A folder of two songs in the panes, so that the list commands have rows to work on.
        const std::string songs = root + "/songs/";
        test::WriteFile(songs + "alpha.kar", test::KaraokeSong("Alpha", {{480, "Al", 60}}));
        test::WriteFile(songs + "bravo.kar", test::KaraokeSong("Bravo", {{480, "Bra", 62}}));
        LibrarySettings settings;
        settings.paneFolders = {songs, songs, songs, songs};
        FormSave(true, store, settings);
        program = std::make_unique<TTrovelaProgram>(std::move(store), root + "/app/", nullptr);
        program->Main().Links().OpenUrl = [](const QUrl&) { return true; };
        program->Main().Links().ConfirmReset = [this] {
            ++resetQuestions;
            return false;
        };
        // A printer that writes a PDF file.
        pdf = dir.path() + QStringLiteral("/printed.pdf");
        program->Main().ListOutput().HasPrinter = [] { return true; };
        program->Main().ListOutput().SetUpPrinter = [this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        };
        program->Main().show();
        QApplication::processEvents();
        // Whatever comes up is noted and closed at once.
        watchdog.setInterval(10);
        QObject::connect(&watchdog, &QTimer::timeout, [this] { CloseWhatCameUp(); });
        watchdog.start();
    }
    void TearDown() override {
        watchdog.stop();
        program.reset();
        qputenv("PATH", savedPath);
        for (const auto& [name, value] : savedXdg) qputenv(name, value);
    }

    void CloseWhatCameUp() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogs.push_back(modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (menu != nullptr && menu->isVisible()) {
                menus.push_back(menu);
                menu->close();
            }
        }
    }

    QWidget* Window(const char* className) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits(className)) return w;
        return nullptr;
    }

    // Lets the event loop run until `done` or a second has passed.
    static bool Within(const std::function<bool()>& done, int ms = 1000) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    QTemporaryDir dir;
    std::string mixerMark;
    QString pdf;
    QByteArray savedPath;
    std::vector<std::pair<const char*, QByteArray>> savedXdg;
    std::unique_ptr<TTrovelaProgram> program;
    QTimer watchdog;
    std::vector<std::string> dialogs;
    std::vector<QMenu*> menus;
    int resetQuestions = 0;
};

TEST_F(MenuCommandsTest, EveryMenuEntryAndToolButtonIsEnabledAndDoesItsWork) {
    TKDf1& main = program->Main();
    const TCommand commands[] = {
        {"New1", 1, TEffect::Changes},
        {"Open1", 1, TEffect::Dialog},
        {"Save1", 1, TEffect::Dialog},  // an unnamed catalogue asks for its name
        {"SaveAs1", 1, TEffect::Dialog},
        {"Apercuimpression1", 0, TEffect::Shows, "QPrintPreviewDialog"},
        {"Print1", 0, TEffect::Prints},
        {"Listing1", 0, TEffect::Dialog},
        {"Editmidi1", 0, TEffect::NotChosen},  // the lyrics editor's own tests
        {"Exit1", 0, TEffect::NotChosen},
        {"Autosauve1", 0, TEffect::Toggles},
        {"SauveMaintenant1", 0, TEffect::NotChosen},  // writes the settings (settings tests)
        {"ZipOption", 0, TEffect::Toggles},
        {"Fonte1", 0, TEffect::Dialog},
        {"Color1", 0, TEffect::KaraMenu},
        {"InternalPlayer", 0, TEffect::NotChosen},  // the play dispatcher's tests
        {"ExternalPlayer", 0, TEffect::NotChosen},
        {"ChangeExtPlayer", 0, TEffect::Dialog},
        {"Preference1", 0, TEffect::Dialog},
        {"AMidi", 0, TEffect::Toggles},
        {"AKar", 0, TEffect::Toggles},
        {"AMp3", 0, TEffect::Toggles},
        {"NewFind", 0, TEffect::Dialog},
        {"NextFind", 0, TEffect::Dialog},
        {"Goto1", 0, TEffect::Dialog},
        {"Path", 1, TEffect::Dialog},
        {"Midi1", 0, TEffect::Shows, "trovela::TKFPlayer"},
        {"Paroles1", 0, TEffect::Shows, "trovela::TKara"},
        {"Waves1", 0, TEffect::Shows, "trovela::TWavInit"},
        {"PianoM", 0, TEffect::Toggles, "trovela::TPiano1"},
        {"Mixer2", 0, TEffect::Mixer},
        {"refresh", 0, TEffect::Changes},
        {"Lyrics3", 0, TEffect::KaraMenu},
        {"Configure1", 0, TEffect::Shows, "trovela::TWavInit"},
        {"Contents1", 0, TEffect::NotChosen},  // the help's test
        {"About1", 0, TEffect::Dialog},
        {"Reset1", 0, TEffect::NotChosen},  // counted below through its question
        {"BLyrics", 0, TEffect::Toggles, "trovela::TKara"},
        {"BMidi", 0, TEffect::Toggles, "trovela::TKFPlayer"},
        {"BPiano", 0, TEffect::Toggles, "trovela::TPiano1"},
        {"BMix", 0, TEffect::Mixer},
    };
    for (const TCommand& c : commands) {
        SCOPED_TRACE(c.name);
        main.Pages()->setCurrentIndex(c.page);
        // The list's titles are read first (printing waits for them).
        ASSERT_TRUE(Within([&] { return main.Reader().IsIdle(); }, 10000));
        QAction* action = main.Action(c.name);
        auto* button = main.findChild<QToolButton*>(QLatin1String(c.name));
        ASSERT_TRUE(action != nullptr || button != nullptr) << "no such command";
        EXPECT_TRUE(action != nullptr ? action->isEnabled() : button->isEnabled());
        if (c.effect == TEffect::NotChosen) continue;

        for (const char* name : {"trovela::TKFPlayer", "trovela::TKara", "trovela::TWavInit"})
            if (c.effect == TEffect::Shows && std::string(name) == c.window) Window(name)->hide();
        QWidget* window = *c.window != '\0' ? Window(c.window) : nullptr;
        if (*c.window != '\0' && c.effect != TEffect::Shows) {
            ASSERT_NE(window, nullptr);
        }
        const bool wasVisible = window != nullptr && window->isVisible();
        const bool wasChecked = action != nullptr && action->isChecked();
        const std::string before = LibraryDumpLines(main);
        dialogs.clear();
        menus.clear();
        std::filesystem::remove(mixerMark);
        QFile::remove(pdf);

        if (action != nullptr)
            action->trigger();
        else
            button->click();

        switch (c.effect) {
            case TEffect::Dialog:
                EXPECT_TRUE(Within([&] { return !dialogs.empty(); })) << "no dialog came up";
                break;
            case TEffect::Shows:
                EXPECT_TRUE(Within([&] {
                    window = Window(c.window);
                    return window != nullptr && window->isVisible();
                })) << "the window is not shown";
                if (window != nullptr && std::string(c.window) == "QPrintPreviewDialog")
                    window->close();
                break;
            case TEffect::Toggles:
                if (window != nullptr)
                    EXPECT_TRUE(Within([&] { return window->isVisible() != wasVisible; }))
                        << "the window stayed " << (wasVisible ? "shown" : "hidden");
                else
                    EXPECT_NE(action->isChecked(), wasChecked) << "the check mark stayed";
                break;
            case TEffect::KaraMenu:
                EXPECT_TRUE(Within([&] {
                    return !menus.empty() && menus.front() == program->Kara().PopupMenu();
                })) << "the karaoke window's menu did not come up";
                if (action != nullptr && std::string(c.name) == "Color1") {
                    EXPECT_TRUE(program->Kara().isVisible());
                }
                break;
            case TEffect::Mixer:
                EXPECT_TRUE(Within([&] { return std::filesystem::exists(mixerMark); }, 5000))
                    << "no volume control was started";
                break;
            case TEffect::Prints:
                EXPECT_TRUE(Within([&] { return QFile(pdf).size() > 0; })) << "nothing was printed";
                break;
            case TEffect::Changes:
                EXPECT_TRUE(Within([&] { return LibraryDumpLines(main) != before; }))
                    << "nothing changed";
                break;
            case TEffect::NotChosen:
                break;
        }
        // A toggled check mark is put back, so the next entries start from the defaults.
        if (c.effect == TEffect::Toggles && window == nullptr) action->trigger();
        Within([&] { return false; }, 30);
    }

    // The reset asks first; "No" changes nothing.
    main.Action("Reset1")->trigger();
    EXPECT_EQ(resetQuestions, 1);

    // Every entry of the menu bar was in the table (the video entries are another's).
    std::set<std::string> listed;
    for (const TCommand& c : commands) listed.insert(c.name);
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            if (a->menu() != nullptr) {
                walk(a->menu());
                continue;
            }
            const std::string name = a->objectName().toStdString();
            if (name.rfind("Multimedia", 0) == 0 || name == "WebLink") continue;
            EXPECT_TRUE(listed.count(name) == 1 || menu->objectName() == "Image1" ||
                        menu->objectName() == "PrefOrder" || menu->objectName() == "Chansons1" ||
                        menu->objectName() == "Wav")
                << name << " of " << menu->objectName().toStdString() << " was not checked";
        }
    };
    for (QAction* a : main.menuBar()->actions())
        if (a->menu() != nullptr) walk(a->menu());
}

// The karaoke window's pop-up menu: every item enabled, and each changes the window's values,
// moves its check mark, opens a dialog or shows another window when chosen.
TEST_F(MenuCommandsTest, EveryItemOfTheKaraokeWindowsMenuIsEnabledAndDoesItsWork) {
    TKara& kara = program->Kara();
    kara.show();
    // Pictures for the erase items to take away.
    const QString picture = dir.path() + QStringLiteral("/picture.png");
    {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(picture));
    }
    auto givePictures = [&] {
        if (!kara.HasIdlePicture()) kara.SetIdlePicture(picture);
        if (!kara.HasSongPicture()) kara.SetSongPicture(picture);
    };
    // What is on show beside the values: full screen, the pictures.
    auto shownState = [&kara] {
        return std::tuple(kara.FullScreen(), kara.HasSongPicture(), kara.HasIdlePicture());
    };
    // What the window keeps, as it would be written to the settings.
    auto values = [&kara] {
        KaraSettings settings;
        kara.StoreKaraSettings(settings);
        RegistryStore store = RegistryStore::FromRegText("REGEDIT4\n");
        WriteKaraSettings(store, settings);
        return store.ToRegText();
    };
    auto visibleWindows = [] {
        std::set<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<QMenu*>(w) == nullptr) shown.insert(w);
        return shown;
    };
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            if (a->menu() != nullptr) {
                walk(a->menu());
                continue;
            }
            const std::string name = a->objectName().toStdString();
            SCOPED_TRACE(name + " (" + a->text().toStdString() + ")");
            EXPECT_TRUE(a->isEnabled());
            if (name.rfind("Multimedia", 0) == 0) continue;  // the video window's own tests
            // Without lyrics there is nothing to save; the window's own tests save them.
            if (name == "Savelyrics") continue;
            givePictures();
            // The other windows hidden, so that showing one is seen.
            program->Main().hide();
            program->Console().hide();
            // A choice of a group already made (the text encoding starts on "Automatic"):
            // another one first, so that choosing this one again shows.
            if (a->actionGroup() != nullptr && a->actionGroup()->isExclusive() && a->isChecked()) {
                for (QAction* other : a->actionGroup()->actions())
                    if (other != a && other->isEnabled()) {
                        other->trigger();
                        break;
                    }
                ASSERT_FALSE(a->isChecked());
            }
            Within([] { return false; }, 20);
            const std::string before = values();
            const std::set<QWidget*> shownBefore = visibleWindows();
            const bool checked = a->isChecked();
            const auto stateBefore = shownState();
            dialogs.clear();
            a->trigger();
            const bool done = Within([&] {
                return !dialogs.empty() || a->isChecked() != checked || values() != before ||
                       visibleWindows() != shownBefore || shownState() != stateBefore;
            });
            EXPECT_TRUE(done) << "choosing it did nothing";
            // Back to the values of the start for the next item.
            if ((a->isCheckable() && a->isChecked() != checked) ||
                kara.FullScreen() != std::get<0>(stateBefore))
                a->trigger();
            for (QWidget* w : visibleWindows())
                if (w != &kara && !shownBefore.count(w)) w->hide();
            if (!kara.isVisible()) kara.show();
        }
    };
    walk(kara.PopupMenu());
}

}  // namespace
}  // namespace trovela
