// The built program, started for real under an X display (Xvfb) with the capture device as
// its output: the demo song's notes go out in time, the karaoke window colours its first
// syllables as their notes sound, a second start hands its song over and ends with 0, and
// SIGTERM closes the program with its settings written.
//
// The program is observed through its documented test hook (TROVELA_DEBUG_DUMP, see
// src/app/program/state_dump.h): each SIGUSR1 writes the capture record, a picture of the
// karaoke window as the X server shows it, and the window's reading position and syllable
// boxes. Time stamps of the dumps and of the capture are both CLOCK_MONOTONIC.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/burst_wave.h"
#include "common/cdg_writer.h"
#include "common/read_stream.h"
#include "common/song_builder.h"
#include "library/library_fixtures.h"
#include "platform/registry_store.h"
#include "settings/library_settings.h"
#include "settings/program_frame.h"

namespace trovela {
namespace {

constexpr std::int64_t kMs = 1000000;  // nanoseconds

struct TBox {
    int index = 0;
    std::int32_t start = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
};

// A row of the library's dump lines: kind, caption, index, title, artist, path, member.
using TRowFields = std::vector<std::string>;

TRowFields Split(const std::string& text) {
    TRowFields fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    fields.resize(7);
    return fields;
}

struct TDump {
    std::map<std::string, std::string> fields;
    std::vector<TRowFields> paneRows;
    std::vector<TRowFields> catalogueRows;
    std::vector<TRowFields> editorRows;  // tick, kind, text of the lyrics editor's rows
    std::vector<std::string> logLines;
    std::map<std::string, QRect> widgets;
    std::vector<TBox> boxes;
    QImage image;
    std::string capture;

    std::int64_t Time() const { return std::stoll(fields.at("time_ns")); }
    std::int32_t Position() const { return std::stoi(fields.at("position_ticks")); }
    const TBox* Box(const std::string& text) const {
        for (const TBox& b : boxes)
            if (b.text == text) return &b;
        return nullptr;
    }
};

struct TNote {
    std::int64_t time;
    int status;
    int key;
};

// Note-ons with a velocity from a capture record ("time mark device kind bytes...").
std::vector<TNote> NoteOns(const std::string& capture) {
    std::vector<TNote> notes;
    std::istringstream lines(capture);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long long time = 0, mark = 0;
        int device = 0;
        std::string kind;
        fields >> time >> mark >> device >> kind;
        if (kind != "short") continue;
        unsigned status = 0, key = 0, velocity = 0;
        fields >> std::hex >> status >> key >> velocity;
        if ((status & 0xF0) == 0x90 && velocity != 0)
            notes.push_back({time, static_cast<int>(status), static_cast<int>(key)});
    }
    return notes;
}

// Pixels of a syllable's box in the colours of sung text (red while it is being sung, lime
// once sung) and of text still to sing (yellow). The background is blue, the shadow black.
struct TPixels {
    int sung = 0;
    int unsung = 0;
};

TPixels Count(const QImage& image, const TBox& box) {
    TPixels pixels;
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            if (!image.rect().contains(x, y)) continue;
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 100) continue;
            if (c.red() > 150 && c.green() > 150)
                ++pixels.unsung;
            else if ((c.red() > 150 && c.green() < 100) || (c.green() > 150 && c.red() < 100))
                ++pixels.sung;
        }
    }
    return pixels;
}

class EndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        display = qEnvironmentVariable("TROVELA_TEST_DISPLAY");
        if (display.isEmpty()) StartOwnDisplay();
        if (display.isEmpty())
            GTEST_SKIP() << "no X display for the program: run under scripts/with-test-services.sh "
                            "(it sets TROVELA_TEST_DISPLAY) or install Xvfb";
        for (const char* sub : {"run", "config", "dump", "songs"})
            ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(sub)));
        ASSERT_TRUE(QFile::setPermissions(
            Path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The karaoke window beside the main window, so that nothing covers it; a language is
        // chosen, so the first-use dialog does not come up.
        std::ofstream(Path("config/registry.reg").toStdString())
            << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trovela\\Zora\\Zora]\n"
               "\"Locale\"=\"English\"\n\n[HKEY_CURRENT_USER\\Software\\Trovela\\Kara]\n"
               "\"PianoTop\"=dword:00000000\n\"PianoLeft\"=dword:00000000\n"
               "\"Top\"=dword:00000000\n\"Left\"=dword:00000294\n"
               "\"Width\"=dword:0000021f\n\"Height\"=dword:00000146\n";
    }

    void TearDown() override {
        for (QProcess* p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(5000);
        }
    }

    void StartOwnDisplay() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) return;
        const int number = 300 + static_cast<int>(getpid() % 600);
        xvfb.start(program, {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb.waitForStarted(5000)) return;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i) QThread::msleep(50);
        if (QFileInfo::exists(socket)) display = QStringLiteral(":%1").arg(number);
    }

    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString Path(const char* name) const { return Path(QString::fromLatin1(name)); }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", Path("run"));
        env.insert("TROVELA_CONFIG_DIR", Path("config"));
        if (synth) {
            // The embedded synthesizer with the small test SoundFont, heard at the sound server.
            env.remove("TROVELA_MIDI_DEVICE");
            env.insert("TROVELA_SOUNDFONT", QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"));
        } else {
            env.insert("TROVELA_MIDI_DEVICE", "capture");
        }
        env.insert("TROVELA_DEBUG_DUMP", Path("dump"));
        env.remove("TROVELA_MIDI_CAPTURE_FILE");
        // The program's runtime folder is its own: the PulseAudio server of the test run is
        // named by its socket.
        const QString pulse = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
        if (!qEnvironmentVariableIsSet("PULSE_SERVER") && QFileInfo::exists(pulse))
            env.insert("PULSE_SERVER", QStringLiteral("unix:") + pulse);
        // The song-information cache of this run only.
        env.insert("XDG_CACHE_HOME", Path("cache"));
        if (!desktopLanguage.isEmpty()) {
            for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.remove(name);
            env.insert("LANG", desktopLanguage);
        }
        // Opening an X display, libxkbcommon-x11 hands strndup a name that has no NUL within
        // its length, which is legal but trips AddressSanitizer's strict string checks.
        env.insert("ASAN_OPTIONS",
                   env.value("ASAN_OPTIONS") + QStringLiteral(":strict_string_checks=0"));
        env.insert("LSAN_OPTIONS", QStringLiteral("suppressions=%1:print_suppressions=0")
                                       .arg(QStringLiteral(TROVELA_LSAN_SUPPRESSIONS)));
        return env;
    }

    // The program sounds through FluidSynth instead of recording its messages.
    bool synth = false;
    // The desktop's locale the program is started with (empty: this process's own).
    QString desktopLanguage;

    void Launch(QProcess& process, const QStringList& arguments, const QString& folder) {
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TROVELA_PROGRAM_PATH), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Asks the first instance for a dump and reads it.
    std::optional<TDump> Dump() {
        const int n = ++dumps;
        kill(static_cast<pid_t>(first.processId()), SIGUSR1);
        const QString text = Path(QStringLiteral("dump/%1.txt").arg(n));
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(text)) {
            if (clock.elapsed() > 10000 || first.state() == QProcess::NotRunning)
                return std::nullopt;
            QThread::msleep(5);
        }
        TDump dump;
        std::ifstream lines(text.toStdString());
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t blank = line.find(' ');
            const std::string key = line.substr(0, blank);
            const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
            if (key == "log_line") {
                dump.logLines.push_back(value);
                continue;
            }
            if (key == "pane_row" || key == "catalogue_row") {
                (key == "pane_row" ? dump.paneRows : dump.catalogueRows).push_back(Split(value));
                continue;
            }
            if (key == "editor_row") {
                // index, tick, kind, text
                TRowFields row;
                std::size_t start = value.find('\t');
                while (start != std::string::npos) {
                    const std::size_t tab = value.find('\t', start + 1);
                    row.push_back(value.substr(start + 1, tab == std::string::npos ? std::string::npos
                                                                                  : tab - start - 1));
                    start = tab;
                }
                dump.editorRows.push_back(row);
                continue;
            }
            if (key == "widget") {
                std::istringstream f(value);
                std::string name;
                int x = 0, y = 0, w = 0, h = 0;
                f >> name >> x >> y >> w >> h;
                dump.widgets[name] = QRect(x, y, w, h);
                continue;
            }
            if (key != "syllable") {
                dump.fields[key] = value;
                continue;
            }
            std::istringstream f(value);
            TBox box;
            std::int32_t end = 0;
            f >> box.index >> box.start >> end >> box.x >> box.y >> box.width >> box.height;
            f.get();
            std::getline(f, box.text);
            dump.boxes.push_back(box);
        }
        dump.image.load(Path(QStringLiteral("dump/%1.png").arg(n)));
        std::ifstream capture(Path(QStringLiteral("dump/%1.cap").arg(n)).toStdString());
        dump.capture = test::ReadStream(capture);
        return dump;
    }

    // Dumps until `done` holds for one (or the time runs out); every dump is kept.
    std::optional<TDump> DumpUntil(const std::function<bool(const TDump&)>& done,
                                   std::vector<TDump>* all = nullptr, int timeoutMs = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            std::optional<TDump> dump = Dump();
            if (!dump) return std::nullopt;
            if (all != nullptr) all->push_back(*dump);
            if (done(*dump)) return dump;
            QThread::msleep(20);
        }
        return std::nullopt;
    }

    // Real pointer input through the X server's test extension, as a user's mouse gives it.
    bool Xdotool(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        tool.setProcessEnvironment(env);
        tool.start(xdotool, arguments);
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }
    // Answers the first-use dialog with Return (the language offered is taken) and waits
    // until it has gone. Only a dialog that is mapped is sent the key, and the key is sent
    // again while the dialog stays: under load the dialog can be found by its caption before
    // it is shown, and a key sent then is lost.
    bool AnswerFirstUse(QProcess& process, int timeoutMs = 30000) {
        const QStringList find = {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^First Use")};
        QElapsedTimer clock;
        clock.start();
        bool seen = false;
        while (clock.elapsed() < timeoutMs && process.state() == QProcess::Running) {
            if (!Xdotool(find)) {
                if (seen) return true;
                QThread::msleep(100);
                continue;
            }
            seen = true;
            Xdotool(find + QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                       QStringLiteral("key"), QStringLiteral("Return")});
            // Give the dialog time to close before looking again.
            for (int i = 0; i < 20 && Xdotool(find); ++i) QThread::msleep(100);
        }
        return false;
    }
    // A first start: the settings hold no language yet (the karaoke window's place is kept
    // beside the main window), and the desktop speaks English.
    void FirstStartSettings() {
        std::ofstream(Path("config/registry.reg").toStdString())
            << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trovela\\Kara]\n"
               "\"Top\"=dword:00000000\n\"Left\"=dword:00000294\n"
               "\"Width\"=dword:0000021f\n\"Height\"=dword:00000146\n";
        desktopLanguage = QStringLiteral("en_US.UTF-8");
    }
    // The language taken at the first start is kept for the next.
    void ExpectEnglishKept() {
        std::ifstream saved(Path("config/registry.reg").toStdString());
        const std::string settingsText = test::ReadStream(saved);
        EXPECT_NE(settingsText.find("\"Locale\"=\"English\""), std::string::npos);
    }
    // Gives the keyboard to the top-level window with this caption (there is no window manager
    // to do it on a click).
    bool FocusWindow(const QString& caption) {
        return Xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                        QLatin1Char('^') + QRegularExpression::escape(caption) + QLatin1Char('$'),
                        QStringLiteral("windowfocus"), QStringLiteral("--sync")});
    }
    // Waits until the program has taken the keyboard focus the display gave it.
    bool ActiveWindowIs(const std::string& windowClass) {
        return DumpUntil(
                   [&](const TDump& d) { return d.fields.at("focus").rfind(windowClass + ' ', 0) == 0; },
                   nullptr, 5000)
            .has_value();
    }
    bool Click(const QRect& r, const QStringList& modifiers = {}) {
        const QPoint at = r.center();
        for (const QString& m : modifiers)
            if (!Xdotool({QStringLiteral("keydown"), m})) return false;
        const bool clicked =
            Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) &&
            Xdotool({QStringLiteral("click"), QStringLiteral("1")});
        for (const QString& m : modifiers) Xdotool({QStringLiteral("keyup"), m});
        QThread::msleep(150);
        return clicked;
    }

    QString xdotool;
    QTemporaryDir dir;
    QString display;
    QProcess xvfb;
    QProcess first;
    QProcess second;
    int dumps = 0;
};

TEST_F(EndToEndTest, TheDemoSongPlaysWithItsLyricsColouredInTimeAndASecondStartHandsItsSongOver) {
    const QString demo = QStringLiteral(TROVELA_DEMO_SONG);
    ASSERT_TRUE(QFileInfo::exists(demo)) << demo.toStdString();
    Launch(first, {demo}, dir.path());
    // The program listens once its windows exist; its signal handlers are in place by then.
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(Path("run/trovela/TKDf1")) && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(Path("run/trovela/TKDf1"))) << "the program did not start";

    // Sample the program until the fourth syllable ("la ", tick 5280) has been sung.
    std::vector<TDump> samples;
    const std::optional<TDump> last = DumpUntil(
        [](const TDump& d) { return d.fields.at("player") == "playing" && d.Position() > 5700; },
        &samples, 40000);
    ASSERT_TRUE(last.has_value()) << "the song did not play to its fourth syllable";
    EXPECT_EQ(last->fields.at("song"), demo.toStdString());
    EXPECT_EQ(last->fields.at("caption"), "au-clair-de-la-lune");
    EXPECT_EQ(last->fields.at("kara_visible"), "1");

    // The notes went out: the accompaniment from the start, then the melody (channel 4) with
    // its first notes, 8 beats (4.8 s at 100 beats per minute) later.
    const std::vector<TNote> notes = NoteOns(last->capture);
    ASSERT_FALSE(notes.empty());
    std::vector<TNote> melody;
    for (const TNote& n : notes)
        if (n.status == 0x93) melody.push_back(n);
    ASSERT_GE(melody.size(), 4u);
    const int expectedKeys[4] = {0x3C, 0x3C, 0x3C, 0x3E};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(melody[static_cast<std::size_t>(i)].key, expectedKeys[i]);
    EXPECT_NEAR(static_cast<double>(melody[0].time - notes.front().time) / kMs, 4800.0, 150.0);
    EXPECT_NEAR(static_cast<double>(melody[1].time - melody[0].time) / kMs, 600.0, 60.0);

    // Each of the first syllables takes the sung colours when its note sounds: not before,
    // and surely a third of a second later (the wipe then covers a good part of it).
    const char* syllables[3] = {"Au ", "clair ", "de "};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(syllables[k]);
        const std::int64_t noteTime = melody[static_cast<std::size_t>(k)].time;
        int before = 0, after = 0;
        double firstSung = 1e9;  // ms after the note of the first sample showing it coloured
        for (const TDump& d : samples) {
            const TBox* box = d.Box(syllables[k]);
            if (box == nullptr || d.image.isNull()) continue;
            const TPixels pixels = Count(d.image, *box);
            const double ms = static_cast<double>(d.Time() - noteTime) / kMs;
            if (pixels.sung > 0) firstSung = std::min(firstSung, ms);
            if (ms < -40) {
                ++before;
                EXPECT_EQ(pixels.sung, 0) << "coloured " << -ms << " ms before its note";
                EXPECT_GT(pixels.unsung, 20) << "the syllable is not on the page";
            } else if (ms > 330 && ms < 1500) {
                ++after;
                EXPECT_GT(pixels.sung, 20) << "still not coloured " << ms << " ms after its note";
            }
        }
        // The wipe starts with the note (samples come about every 100 ms).
        EXPECT_LT(firstSung, 250.0);
        EXPECT_GT(before, 0) << "no sample before the note";
        EXPECT_GT(after, 0) << "no sample after the note";
    }

    // A second start without a song finds the instance and ends at once.
    Launch(second, {}, dir.path());
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // A second start with another song, named relative to its own folder, hands it over.
    const std::string other = Path("songs/deuxieme.kar").toStdString();
    test::WriteFile(other,
                    test::KaraokeSong("Deuxieme chanson",
                                      {{480, "\\Sol ", 72}, {960, "la ", 74}, {1440, "si ", 76}}));
    const std::size_t notesBefore = NoteOns(last->capture).size();
    Launch(second, {QStringLiteral("deuxieme.kar")}, Path("songs"));
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const std::optional<TDump> switched = DumpUntil([&](const TDump& d) {
        const std::vector<TNote> now = NoteOns(d.capture);
        for (std::size_t i = notesBefore; i < now.size(); ++i)
            if (now[i].status == 0x93 && now[i].key == 72) return true;
        return false;
    });
    ASSERT_TRUE(switched.has_value()) << "the first instance did not play the handed-over song";
    EXPECT_EQ(switched->fields.at("song"), other);
    EXPECT_EQ(switched->fields.at("caption"), "deuxieme");
    EXPECT_NE(switched->fields.at("kara_caption").find("Deuxieme chanson"), std::string::npos);

    // SIGTERM closes it as "&Quitter" does: exit 0 and the settings written.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    std::ifstream file(Path("config/registry.reg").toStdString());
    const std::string settings = test::ReadStream(file);
    EXPECT_NE(settings.find("[HKEY_CURRENT_USER\\Software\\Trovela\\Zora\\Zora]"),
              std::string::npos);
    EXPECT_NE(settings.find("\"Dir1\"=\"" + Path("songs/").toStdString() + "\""), std::string::npos)
        << settings;
    EXPECT_NE(settings.find("\"Left\"=dword:00000294"), std::string::npos);  // the karaoke window
    EXPECT_FALSE(QFileInfo::exists(Path("run/trovela/TKDf1")));  // the socket went with it
}

// The library as a host uses it: a folder of songs (two of them in a zip archive) listed with
// their titles and artists, a catalogue made from some rows with the mouse, saved, and found
// equal when Trovela is started again.
TEST_F(EndToEndTest, AFolderOfSongsIsListedWithItsTitlesAndACatalogueMadeFromItComesBackEqual) {
    xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool is needed to click in the program";
    const std::string songs = Path("songs/").toStdString();
    test::WriteFile(songs + "alpha.kar", test::KarFile("Alpha title", "Alpha singer"));
    test::WriteFile(songs + "bravo.kar", test::KarFile("Bravo title", "Bravo singer"));
    test::WriteFile(songs + "charlie.kar", test::KarFile("Charlie title", "Charlie singer"));
    test::MakeZip(songs + "pack.zip", {{"delta.kar", test::KarFile("Delta title", "Delta singer")},
                                       {"echo.kar", test::KarFile("Echo title", "Echo singer")}});
    // The song book the host keeps: an empty catalogue in the catalogue box, and the song
    // folder chosen for the first pane (with archive contents on) in an earlier evening.
    const std::string book = Path("book.jbk").toStdString();
    test::WriteFile(book, {0xBD, 0xBC, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    {
        RegistryLoadResult loaded = LoadRegistryFile(Path("config/registry.reg").toStdString());
        LibrarySettings settings;
        settings.paneFolders = {songs, songs, songs, songs};
        settings.currentPane = 1;
        settings.zipAsFolders = true;
        settings.catalogues = {book};
        settings.selectedCatalogue = 0;
        settings.width = 900;
        settings.height = 600;
        FormSave(true, loaded.store, settings);
    }
    Launch(first, {}, dir.path());
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(Path("run/trovela/TKDf1")) && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(Path("run/trovela/TKDf1"))) << "the program did not start";

    // Every row is listed and the background reader fills every title and artist.
    auto filled = [](const TDump& d) {
        if (d.paneRows.size() != 5) return false;
        for (const TRowFields& row : d.paneRows)
            if (row[3].empty() || row[4].empty()) return false;
        return d.widgets.count("pane_row_rect4") == 1 && d.widgets.count("tab1") == 1;
    };
    std::optional<TDump> listed = DumpUntil(filled);
    ASSERT_TRUE(listed.has_value()) << "the folder was not listed with its titles";
    const char* names[5] = {"alpha", "bravo", "charlie", "delta", "echo"};
    for (int i = 0; i < 5; ++i) {
        const TRowFields& row = listed->paneRows[static_cast<std::size_t>(i)];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(row[0], "kar");
        EXPECT_EQ(row[1], names[i]);
        EXPECT_EQ(row[2], std::to_string(i + 1));
        std::string title = names[i];
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
        EXPECT_EQ(row[3], title + " title");
        EXPECT_EQ(row[4], title + " singer");
        EXPECT_EQ(row[5], i < 3 ? songs + names[i] + ".kar" : songs + "pack.zip");
        EXPECT_EQ(row[6], i < 3 ? "" : std::string(names[i]) + ".kar");
    }

    // The catalogue page shows the book (empty), then back to the folder.
    ASSERT_TRUE(Click(listed->widgets.at("tab1")));
    std::optional<TDump> shown = DumpUntil([&](const TDump& d) {
        return d.fields.at("page") == "1" && d.fields.at("catalogue_file") == book;
    });
    ASSERT_TRUE(shown.has_value()) << "the catalogue page did not open the book";
    ASSERT_TRUE(Click(shown->widgets.at("tab0")));
    std::optional<TDump> back = DumpUntil([](const TDump& d) {
        return d.fields.at("page") == "0" && d.widgets.count("AjoutJukeEnd") == 1 &&
               d.widgets.count("pane_row_rect4") == 1;
    });
    ASSERT_TRUE(back.has_value());
    // Bravo and the archive's echo, chosen with the mouse, appended to the catalogue.
    ASSERT_TRUE(Click(back->widgets.at("pane_row_rect1")));
    ASSERT_TRUE(Click(back->widgets.at("pane_row_rect4"), {QStringLiteral("ctrl")}));
    ASSERT_TRUE(Click(back->widgets.at("AjoutJukeEnd")));
    ASSERT_TRUE(Click(back->widgets.at("tab1")));
    std::optional<TDump> made = DumpUntil([](const TDump& d) {
        return d.fields.at("page") == "1" && d.catalogueRows.size() == 2 &&
               d.widgets.count("SaveJuke") == 1;
    });
    ASSERT_TRUE(made.has_value()) << "the rows did not reach the catalogue";
    EXPECT_EQ(made->fields.at("catalogue_modified"), "1");
    EXPECT_EQ(made->catalogueRows[0][1], "bravo");
    EXPECT_EQ(made->catalogueRows[1][1], "echo");
    EXPECT_EQ(made->catalogueRows[1][6], "echo.kar");
    EXPECT_EQ(made->catalogueRows[0][2], "1");
    EXPECT_EQ(made->catalogueRows[1][2], "2");
    ASSERT_TRUE(Click(made->widgets.at("SaveJuke")));
    std::optional<TDump> saved =
        DumpUntil([](const TDump& d) { return d.fields.at("catalogue_modified") == "0"; });
    ASSERT_TRUE(saved.has_value()) << "the catalogue was not saved";
    EXPECT_GT(QFileInfo(QString::fromStdString(book)).size(), 12);

    // Trovela closes and starts again on the catalogue page with the book.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    dumps = 0;
    QDir(Path("dump")).removeRecursively();
    QDir(dir.path()).mkdir(QStringLiteral("dump"));
    Launch(first, {}, dir.path());
    clock.restart();
    while (!QFileInfo::exists(Path("run/trovela/TKDf1")) && clock.elapsed() < 30000)
        QThread::msleep(20);
    std::optional<TDump> reopened = DumpUntil([](const TDump& d) {
        return d.fields.count("page") == 1 && d.fields.at("page") == "1" &&
               d.catalogueRows.size() == 2;
    });
    ASSERT_TRUE(reopened.has_value()) << "the catalogue did not come back";
    EXPECT_EQ(reopened->fields.at("catalogue_file"), book);
    EXPECT_EQ(reopened->catalogueRows, saved->catalogueRows);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
}

// A host's evening: a folder of three short songs with a picture, the jukebox started with
// the mouse and a one-second delay; the three songs play in order with the delay between
// them and the log page lists them.
TEST_F(EndToEndTest, AFirstStartAsksTheLanguageThenTheJukeboxPlaysThreeSongsOverTheirPicture) {
    xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool is needed to click in the program";
    const std::string songs = Path("songs/").toStdString();
    const int keys[3] = {60, 67, 74};
    const char* names[3] = {"1-un", "2-deux", "3-trois"};  // the list is in name order
    for (int i = 0; i < 3; ++i)
        test::WriteFile(songs + names[i] + ".kar",
                        test::KaraokeSong(names[i], {{480, "\\La ", keys[i]}, {960, "la", keys[i] + 1}}));
    QImage cover(64, 48, QImage::Format_RGB32);
    cover.fill(Qt::darkGreen);
    ASSERT_TRUE(cover.save(QString::fromStdString(songs + "cover.jpg")));
    test::WriteFile(songs + "image.txt", test::ToBytes(songs + "cover.jpg" + std::string(1, '\0')));
    FirstStartSettings();
    {
        RegistryLoadResult loaded = LoadRegistryFile(Path("config/registry.reg").toStdString());
        LibrarySettings settings;
        settings.paneFolders = {songs, songs, songs, songs};
        settings.currentPane = 1;
        settings.songDelay = 1;
        settings.fade = 0;
        settings.width = 1000;
        settings.height = 600;
        FormSave(true, loaded.store, settings);
    }
    Launch(first, {}, dir.path());
    QElapsedTimer clock;
    clock.start();
    // The first-use dialog comes up with the desktop's language offered; Return takes it.
    ASSERT_TRUE(AnswerFirstUse(first)) << "the first-use dialog did not come up or stayed";
    while (!QFileInfo::exists(Path("run/trovela/TKDf1")) && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(Path("run/trovela/TKDf1"))) << "the program did not start";
    std::optional<TDump> listed = DumpUntil([](const TDump& d) {
        return d.paneRows.size() == 3 && d.widgets.count("PlayJuke") == 1 &&
               d.widgets.count("pane_row_rect0") == 1;
    });
    ASSERT_TRUE(listed.has_value()) << "the folder was not listed";
    ASSERT_TRUE(Click(listed->widgets.at("PlayJuke")));
    std::optional<TDump> started = DumpUntil([](const TDump& d) { return d.fields.at("jukebox") == "1"; });
    ASSERT_TRUE(started.has_value()) << "the jukebox did not start";
    std::vector<TDump> during;
    std::optional<TDump> done = DumpUntil(
        [](const TDump& d) { return d.fields.at("jukebox") == "0" && d.logLines.size() == 3; }, &during,
        60000);
    ASSERT_TRUE(done.has_value()) << "the jukebox did not play the three songs";

    // While each song plays, the karaoke window shows the folder's picture behind the lyrics
    // (dark green where the idle page is blue). Unscaled, it sits in the free band under the
    // lyrics, partly behind the control panel.
    auto greenPixels = [](const QImage& image) {
        int green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.green() > 80 && c.green() < 170 && c.red() < 60 && c.blue() < 60) ++green;
            }
        return green;
    };
    EXPECT_LT(greenPixels(listed->image), 50) << "the idle page shows no song picture";
    for (const char* name : names) {
        int most = 0;
        for (const TDump& d : during) {
            const std::string& song = d.fields.at("song");
            if (d.fields.at("player") != "playing" || song.size() < std::strlen(name) + 4 ||
                song.compare(song.size() - std::strlen(name) - 4, std::string::npos,
                             std::string(name) + ".kar") != 0)
                continue;
            most = std::max(most, greenPixels(d.image));
        }
        EXPECT_GT(most, 300) << name << ": no picture behind the lyrics while it played";
    }

    // The melodies in order; each song starts at least the delay after the one before ended
    // (its last note-off 0.83 s after its first note).
    std::vector<std::int64_t> starts;
    const std::vector<TNote> notes = NoteOns(done->capture);
    for (int key : keys) {
        const auto found = std::find_if(notes.begin(), notes.end(),
                                        [&](const TNote& n) { return n.status == 0x93 && n.key == key; });
        ASSERT_NE(found, notes.end()) << key;
        starts.push_back(found->time);
    }
    for (std::size_t i = 1; i < 3; ++i) {
        const double gap = static_cast<double>(starts[i] - starts[i - 1]) / kMs - 833.0;
        EXPECT_GT(gap, 1000.0) << i;
        EXPECT_LT(gap, 3500.0) << i;
    }
    for (int i = 0; i < 3; ++i) {
        const std::string tail = "  " + songs + names[i] + ".kar";
        const std::string& line = done->logLines[static_cast<std::size_t>(i)];
        ASSERT_GT(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    }
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    ExpectEnglishKept();
}

TEST_F(EndToEndTest, ASongNamedAtTheFirstStartPlaysOnceTheFirstUseDialogIsAnswered) {
    xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool is needed to answer the first-use dialog";
    const std::string song = Path("songs/first.kar").toStdString();
    test::WriteFile(song, test::KaraokeSong("first", {{480, "\\Hel", 64}, {960, "lo", 65},
                                                      {1440, " world", 67}}));
    FirstStartSettings();
    Launch(first, {QString::fromStdString(song)}, dir.path());
    // The dialog is up: nothing plays while the user has not chosen the output.
    QElapsedTimer clock;
    clock.start();
    const QStringList dialog = {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"), QStringLiteral("^First Use")};
    while (!Xdotool(dialog) && clock.elapsed() < 30000) QThread::msleep(100);
    std::optional<TDump> asking = Dump();
    ASSERT_TRUE(asking.has_value()) << "the program did not answer while the dialog was up";
    EXPECT_TRUE(NoteOns(asking->capture).empty()) << "the song played before the dialog was answered";
    ASSERT_TRUE(AnswerFirstUse(first)) << "the first-use dialog did not come up or stayed";

    // Then the song plays from its start: its melody goes out in order and its lyrics colour.
    std::optional<TDump> played = DumpUntil([&](const TDump& d) {
        return d.fields.at("song") == song && NoteOns(d.capture).size() >= 3 &&
               d.fields.at("active_syllable") != "-1";
    });
    ASSERT_TRUE(played.has_value()) << "the song named on the command line did not play";
    std::vector<int> keys;
    for (const TNote& note : NoteOns(played->capture)) keys.push_back(note.key);
    EXPECT_EQ(keys, (std::vector<int>{64, 65, 67}));
    EXPECT_EQ(played->fields.at("kara_visible"), "1");
    ASSERT_FALSE(played->logLines.empty());
    const std::string tail = "  " + song;
    ASSERT_GT(played->logLines.back().size(), tail.size());
    EXPECT_EQ(played->logLines.back().substr(played->logLines.back().size() - tail.size()), tail);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    ExpectEnglishKept();
}

// The command line's own answers come without a display.
TEST(CommandLine, HelpAndVersionPrintAndExitZeroAndAnUnknownOptionExitsTwoWithTheUsage) {
    struct Case {
        QString option;
        int code;
        const char* inOutput;
        const char* inErrors;
    };
    const Case cases[] = {
        {QStringLiteral("--help"), 0, "Usage: trovela", ""},
        {QStringLiteral("--version"), 0, "trovela ", ""},
        {QStringLiteral("--bogus"), 2, "", "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TROVELA_PROGRAM_PATH), {c.option});
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitCode(), c.code);
        const std::string out = program.readAllStandardOutput().toStdString();
        const std::string err = program.readAllStandardError().toStdString();
        EXPECT_NE(out.find(c.inOutput), std::string::npos) << out;
        EXPECT_NE(err.find(c.inErrors), std::string::npos) << err;
        if (c.code == 2) {
            EXPECT_NE(err.find("Usage: trovela"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace trovela

namespace trovela {
namespace {

std::int64_t MonotonicNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// An MP3 song with an LRC file beside it, named on the command line: its sound reaches the
// PulseAudio null sink (recorded from its monitor) and each line of the LRC takes the sung
// colours when the song reaches its time as heard at the sink; at the end the song closes.
TEST_F(EndToEndTest, AnMp3SongWithItsLrcSoundsAtTheSinkAndItsLinesColourAtTheirTimes) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (parec.isEmpty() || lame.isEmpty() || runtime.isEmpty() ||
        !QFileInfo::exists(runtime + QStringLiteral("/pulse/native")))
        GTEST_SKIP() << "needs parec, lame and the PulseAudio null sink of scripts/with-test-services.sh";
    const std::vector<double> starts = {1.0, 2.0, 3.0, 4.0};
    const std::string wave = Path("songs/bursts.wav").toStdString();
    test::WriteBurstWave(wave, 5.5, starts);
    const QString song = Path("songs/bursts.mp3");
    QProcess encode;
    encode.start(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
                        QString::fromStdString(wave), song});
    ASSERT_TRUE(encode.waitForFinished(30000) && encode.exitCode() == 0);
    std::ofstream(Path("songs/bursts.lrc").toStdString())
        << "[00:01.00]Un\n[00:02.00]deux\n[00:03.00]trois\n[00:04.00]quatre\n";

    // The sink's monitor, recorded from before the start; its first sample's time is taken
    // from the first bytes that arrive.
    constexpr int kRate = 44100;
    QProcess recorder;
    const QString recording = Path("sink.raw");
    recorder.setStandardOutputFile(recording);
    recorder.start(parec, {QStringLiteral("--device=trovela_null.monitor"), QStringLiteral("--raw"),
                           QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                           QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--latency-msec=5")});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    std::int64_t recordStart = 0;
    for (int i = 0; i < 5000 && recordStart == 0; ++i) {
        const qint64 size = QFileInfo(recording).size();
        if (size > 0) recordStart = MonotonicNow() - size / 2 * 1000000000LL / kRate;
        QThread::usleep(500);
    }
    ASSERT_NE(recordStart, 0) << "the sink's monitor gave nothing";

    Launch(first, {song}, dir.path());
    // The program listens once its windows exist; its signal handlers are in place by then.
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(Path("run/trovela/TKDf1")) && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(Path("run/trovela/TKDf1"))) << "the program did not start";
    std::vector<TDump> samples;
    const std::optional<TDump> started =
        DumpUntil([](const TDump& d) { return d.fields.at("mp3_playing") == "1"; }, &samples, 30000);
    ASSERT_TRUE(started.has_value()) << "the MP3 song did not start";
    const std::optional<TDump> ended =
        DumpUntil([](const TDump& d) { return d.fields.at("mp3_playing") == "0"; }, &samples, 20000);
    ASSERT_TRUE(ended.has_value()) << "the MP3 song did not end";
    EXPECT_EQ(ended->fields.at("caption"), kIdleCaption);
    recorder.terminate();
    recorder.waitForFinished(5000);

    // Sound came out: the four bursts, about a second apart. Short dropouts are the player
    // test's to find on a quiet machine; here, beside other tests and under the sanitizers, a
    // burst lost, repeated or far out of place is what counts.
    QFile raw(recording);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    std::vector<std::int16_t> heard(static_cast<std::size_t>(bytes.size()) / 2);
    std::memcpy(heard.data(), bytes.constData(), heard.size() * 2);
    const std::vector<std::size_t> onsets = test::BurstOnsets(heard.data(), heard.size(), kRate);
    ASSERT_EQ(onsets.size(), starts.size()) << "bursts heard at the sink";
    for (std::size_t k = 1; k < onsets.size(); ++k)
        EXPECT_NEAR(static_cast<double>(onsets[k] - onsets[k - 1]) * 1000 / kRate, 1000.0, 150.0)
            << "between bursts " << k << " and " << k + 1
            << ": the sound at the sink stalled or skipped (the player's output)";
    // When the song's time 0 was heard, on the program's clock.
    const std::int64_t songZero =
        recordStart + static_cast<std::int64_t>(onsets[0]) * 1000000000LL / kRate - 1000 * kMs;

    // Each line is turned on when the sink plays its time, the start of its burst as heard
    // (so a stall before it moves both): the last sample before shows it off no later than
    // 250 ms after, the first sample showing it on comes no earlier than 150 ms before; a
    // sample well after shows it in the sung colours.
    const auto playing = std::find_if(samples.rbegin(), samples.rend(), [](const TDump& d) {
        return d.fields.at("mp3_playing") == "1";
    });
    ASSERT_NE(playing, samples.rend());
    int checked = 0;
    for (const TBox& line : playing->boxes) {
        if (line.text.empty()) continue;
        SCOPED_TRACE(line.text);
        const std::int64_t planned = songZero + static_cast<std::int64_t>(line.start) * kMs;
        std::int64_t due = 0;
        for (std::size_t onset : onsets) {
            const std::int64_t heardAt = recordStart + static_cast<std::int64_t>(onset) * 1000000000LL / kRate;
            if (due == 0 || std::abs(heardAt - planned) < std::abs(due - planned)) due = heardAt;
        }
        std::int64_t lastOff = 0;
        std::int64_t firstOn = 0;
        for (const TDump& d : samples) {
            if (d.fields.at("mp3_playing") != "1") continue;
            const bool on = std::stoi(d.fields.at("active_syllable")) >= line.index;
            if (!on) lastOff = d.Time();
            if (on && firstOn == 0) firstOn = d.Time();
            const TBox* box = d.Box(line.text);
            if (on && box != nullptr && d.Time() > due + 400 * kMs && d.Time() < due + 900 * kMs &&
                !d.image.isNull()) {
                EXPECT_GT(Count(d.image, *box).sung, 20);
            }
        }
        ASSERT_NE(firstOn, 0) << "never turned on";
        EXPECT_LT(static_cast<double>(lastOff - due) / kMs, 250.0) << "turned on late";
        EXPECT_GT(static_cast<double>(firstOn - due) / kMs, -150.0) << "turned on early";
        ++checked;
    }
    EXPECT_EQ(checked, 4);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

// A host corrects a syllable in the lyrics editor: the song's row chosen in the folder list,
// Ctrl+E, the syllable's cell reached and retyped with the keyboard, "Save" clicked; then the
// song played (FluidSynth, heard at the sound server) shows the new text, coloured once sung.
TEST_F(EndToEndTest, ASyllableRetypedInTheLyricsEditorIsSavedAndColouredWhenTheSongPlays) {
    xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool is needed to type in the program";
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (parec.isEmpty() || runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/pulse/native")))
        GTEST_SKIP() << "needs parec and the PulseAudio null sink of scripts/with-test-services.sh";
    synth = true;
    const std::string songs = Path("songs/").toStdString();
    const std::string song = songs + "edit.kar";
    // A second per syllable (480 ticks a quarter, 120 beats a minute).
    test::WriteFile(song, test::KaraokeSong("Chanson corrigee",
                                            {{480, "\\Sol ", 72}, {960, "la ", 74}, {1440, "si ", 76}},
                                            3, 500000, 400));
    {
        RegistryLoadResult loaded = LoadRegistryFile(Path("config/registry.reg").toStdString());
        LibrarySettings settings;
        settings.paneFolders = {songs, songs, songs, songs};
        settings.currentPane = 1;
        settings.width = 620;
        settings.height = 500;
        FormSave(true, loaded.store, settings);
    }
    Launch(first, {}, dir.path());
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(Path("run/trovela/TKDf1")) && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(Path("run/trovela/TKDf1"))) << "the program did not start";
    const std::optional<TDump> listed = DumpUntil([](const TDump& d) {
        return d.paneRows.size() == 1 && !d.paneRows[0][3].empty() &&
               d.widgets.count("pane_row_rect0") == 1;
    });
    ASSERT_TRUE(listed.has_value()) << "the folder was not listed";
    EXPECT_EQ(listed->paneRows[0][3], "Chanson corrigee");

    // The row chosen, Ctrl+E opens the editor on it. The click is on the row's title: on its
    // caption, already the current row, it would start renaming the file.
    const QRect caption = listed->widgets.at("pane_row_rect0");
    ASSERT_TRUE(Click(QRect(caption.right() + 20, caption.top(), 20, caption.height())));
    ASSERT_TRUE(FocusWindow(QString::fromStdString(listed->fields.at("caption"))));
    ASSERT_TRUE(ActiveWindowIs("trovela::TKDf1"));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+e")}));
    const std::optional<TDump> opened =
        DumpUntil([](const TDump& d) { return d.fields.count("editor_current") == 1; }, nullptr, 15000);
    ASSERT_TRUE(opened.has_value()) << "Ctrl+E opened no lyrics editor";
    EXPECT_EQ(opened->fields.at("editor_caption"), "edit.kar");
    auto rowOf = [](const TDump& d, const std::string& text) {
        int found = -1;
        for (std::size_t r = 0; r < d.editorRows.size(); ++r)
            if (d.editorRows[r].size() == 3 && d.editorRows[r][2] == text) found = static_cast<int>(r);
        return found;
    };
    const int target = rowOf(*opened, "la ");
    ASSERT_GE(target, 0) << "the syllable is not in the grid";
    EXPECT_EQ(opened->editorRows[static_cast<std::size_t>(target)][0], "960");
    int row = 0, column = 0;
    {
        std::istringstream at(opened->fields.at("editor_current"));
        at >> row >> column;
    }
    EXPECT_EQ(column, 4) << "the grid opens on the text column";

    // Keys go to the editor's window: down to the syllable, typed over, Return ends the edit.
    ASSERT_TRUE(FocusWindow(QStringLiteral("edit.kar"))) << "the editor's window is not on the display";
    ASSERT_TRUE(ActiveWindowIs("trovela::TFEditLyr"));
    for (int i = row; i < target; ++i) ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
    ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                         QStringLiteral("Lune ")}));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const std::optional<TDump> edited = DumpUntil(
        [&](const TDump& d) {
            return d.fields.count("editor_editing") == 1 && d.fields.at("editor_editing") == "0" &&
                   rowOf(d, "Lune ") == target;
        },
        nullptr, 10000);
    ASSERT_TRUE(edited.has_value()) << "the typed text did not reach the syllable's cell";
    EXPECT_EQ(edited->fields.at("editor_modified"), "1");
    EXPECT_EQ(rowOf(*edited, "la "), -1);
    ASSERT_EQ(edited->widgets.count("editor_Save1"), 1u);
    ASSERT_TRUE(Click(edited->widgets.at("editor_Save1")));
    // The editor closes and the row's texts are read again from the saved song.
    const std::optional<TDump> saved = DumpUntil(
        [](const TDump& d) {
            return d.fields.count("editor_current") == 0 && d.paneRows.size() == 1 &&
                   !d.paneRows[0][3].empty() && d.widgets.count("pane_row_rect0") == 1;
        },
        nullptr, 10000);
    ASSERT_TRUE(saved.has_value()) << "Save did not close the editor";
    EXPECT_EQ(saved->paneRows[0][3], "Chanson corrigee");
    {
        std::ifstream file(song, std::ios::binary);
        const std::string bytes = test::ReadStream(file);
        EXPECT_NE(bytes.find("Lune "), std::string::npos) << "the file does not hold the new text";
        EXPECT_EQ(bytes.find("la "), std::string::npos) << "the old text is still in the file";
    }

    // The sound server's monitor records while the song plays.
    constexpr int kRate = 44100;
    QProcess recorder;
    const QString recording = Path("sink.raw");
    recorder.setStandardOutputFile(recording);
    recorder.start(parec, {QStringLiteral("--device=trovela_null.monitor"), QStringLiteral("--raw"),
                           QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                           QStringLiteral("--rate=%1").arg(kRate)});
    ASSERT_TRUE(recorder.waitForStarted(5000));

    // Played from the list: Return on the row still chosen (a second click on it would start
    // renaming it). The keys go to the main window again (the editor that had them is gone).
    ASSERT_TRUE(FocusWindow(QString::fromStdString(saved->fields.at("caption"))));
    ASSERT_TRUE(ActiveWindowIs("trovela::TKDf1"));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    std::vector<TDump> samples;
    const std::optional<TDump> sung = DumpUntil(
        [](const TDump& d) { return d.fields.at("player") == "playing" && d.Position() > 1440; },
        &samples, 30000);
    recorder.terminate();
    recorder.waitForFinished(5000);
    ASSERT_TRUE(sung.has_value()) << "the song did not play past the edited syllable"
                                  << (samples.empty() ? std::string()
                                                      : " (last: " + samples.back().fields.at("player") + ' ' +
                                                            samples.back().fields.at("song") + ' ' +
                                                            samples.back().fields.at("position_ticks") + ' ' +
                                                            samples.back().fields.at("focus") + ')');
    EXPECT_EQ(sung->fields.at("song"), song);
    EXPECT_EQ(sung->Box("la "), nullptr) << "the karaoke window shows the old text";
    int before = 0, after = 0;
    for (const TDump& d : samples) {
        if (d.fields.at("song") != song || d.fields.at("player") != "playing" || d.image.isNull())
            continue;
        const TBox* box = d.Box("Lune ");
        ASSERT_NE(box, nullptr) << "the karaoke window does not show the new text";
        const TPixels pixels = Count(d.image, *box);
        if (d.Position() < 900) {
            ++before;
            EXPECT_EQ(pixels.sung, 0) << "coloured at tick " << d.Position() << ", before its time";
            EXPECT_GT(pixels.unsung, 20) << "not on the page at tick " << d.Position();
        } else if (d.Position() > 1200) {
            ++after;
            EXPECT_GT(pixels.sung, 20) << "not coloured at tick " << d.Position();
        }
    }
    EXPECT_GT(before, 0) << "no sample before the syllable";
    EXPECT_GT(after, 0) << "no sample after the syllable";

    // Its notes were heard at the sink.
    QFile raw(recording);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    int loudest = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes.constData() + i, 2);
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(loudest, 300) << "nothing was heard at the sound server";

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

// Pixels of exactly `colour` in an image.
int CountColour(const QImage& image, QRgb colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] | 0xFF000000u) == colour) ++n;
    }
    return n;
}

// An MP3+CDG pair named by its ".cdg" on the command line: the MP3 plays and the karaoke
// window shows the graphics of the position heard (a blue screen in a red border, a green
// block drawn from 1 s, a white screen in a black border from 3 s), then the song ends and the
// graphics go.
TEST_F(EndToEndTest, AnMp3CdgSongNamedByItsCdgShowsItsGraphicsInStepWithItsSoundThenEnds) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (lame.isEmpty() || runtime.isEmpty() ||
        !QFileInfo::exists(runtime + QStringLiteral("/pulse/native")))
        GTEST_SKIP() << "needs lame and the PulseAudio null sink of scripts/with-test-services.sh";
    const std::string wave = Path("songs/duet.wav").toStdString();
    test::WriteBurstWave(wave, 6.0, {0.5, 1.5, 2.5, 3.5, 4.5});
    QProcess encode;
    encode.start(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
                        QString::fromStdString(wave), Path("songs/Duet.mp3")});
    ASSERT_TRUE(encode.waitForFinished(30000) && encode.exitCode() == 0);
    test::CdgWriter graphics;
    graphics.Colours(false, {0x000, 0xF00, 0x00F, 0x0F0, 0xFFF, 0x000, 0x000, 0x000})
        .MemoryPreset(2)
        .BorderPreset(1);
    graphics.AtMs(1000);
    for (int row = 5; row < 13; ++row)
        for (int column = 16; column < 34; ++column) graphics.Block(row, column, 3);
    graphics.AtMs(3000).MemoryPreset(4).BorderPreset(0);
    graphics.AtMs(5900).Empty();
    test::WriteFile(Path("songs/Duet.cdg").toStdString(), graphics.bytes());

    Launch(first, {Path("songs/Duet.cdg")}, dir.path());
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(Path("run/trovela/TKDf1")) && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(Path("run/trovela/TKDf1"))) << "the program did not start";
    std::vector<TDump> samples;
    const std::optional<TDump> started =
        DumpUntil([](const TDump& d) { return d.fields.at("mp3_playing") == "1"; }, &samples, 30000);
    ASSERT_TRUE(started.has_value()) << "the MP3+CDG song did not start";
    const std::optional<TDump> ended =
        DumpUntil([](const TDump& d) { return d.fields.at("mp3_playing") == "0"; }, &samples, 20000);
    ASSERT_TRUE(ended.has_value()) << "the MP3+CDG song did not end";
    EXPECT_EQ(ended->fields.at("caption"), kIdleCaption);
    EXPECT_EQ(ended->fields.at("cdg_ms"), "-1") << "the graphics are closed with the song";

    // Each phase of the graphics is seen at the positions it covers (away from the changes,
    // so that a dump taken between the time and the window's repaint does not count).
    struct Phase {
        std::int64_t from, to;
        QRgb screen, border, block;
        int seen = 0;
    };
    Phase phases[] = {{100, 900, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF},
                      {1600, 2900, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00},
                      {3100, 5800, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}};
    std::int64_t last = -1;
    for (const TDump& d : samples) {
        if (d.fields.at("mp3_playing") != "1" || d.image.isNull()) continue;
        const std::int64_t at = std::stoll(d.fields.at("cdg_ms"));
        EXPECT_GE(at, 0) << "an MP3+CDG song without graphics";
        EXPECT_EQ(d.fields.at("kara_visible"), "1");
        if (at < last - 100) ADD_FAILURE() << "the position went back from " << last << " to " << at;
        last = std::max(last, at);
        for (Phase& p : phases) {
            if (at < p.from || at > p.to) continue;
            SCOPED_TRACE(at);
            ++p.seen;
            const int area = d.image.width() * d.image.height();
            // The block covers 108 x 96 of the 300 x 216 screen: 16 % of it (its 144 tiles
            // are drawn by 1.48 s).
            const int block = CountColour(d.image, p.block);
            const int screen = CountColour(d.image, p.screen);
            if (p.block != p.screen) {
                EXPECT_GT(block, area / 20);
                EXPECT_GT(screen, area / 10);
            } else {
                EXPECT_GT(screen, area / 3);
            }
            if (p.border != 0xFF000000) {
                // The border and the bars beside the screen (black is also the window's).
                EXPECT_GT(CountColour(d.image, p.border), area / 20);
            }
        }
    }
    for (const Phase& p : phases) EXPECT_GT(p.seen, 0) << "no picture between " << p.from << " and " << p.to << " ms";
    EXPECT_LT(CountColour(ended->image, 0xFF0000FF), ended->image.width() * ended->image.height() / 10)
        << "the graphics still cover the window after the song";

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
}  // namespace trovela
