#include "app/program.h"

#include <unistd.h>

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/options_wiring.h"
#include "app/signal_pipe.h"
#include "app/single_instance.h"
#include "app/state_dump.h"
#include "app/window_wiring.h"
#include "app/requests_wiring.h"
#include "app/rotation_wiring.h"
#include "app/request_host_wiring.h"
#include "requests/request_inbox.h"
#include "rotation/ui/singers_page.h"
#include "console/mp3_commands.h"
#include "console/ui/mp3_page.h"
#include "console/ui/piano_window.h"
#include "console/ui/player_console.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "library/ui/splash.h"
#include "library/ui/zip_browser.h"
#include "lyrics/ui/karaoke_window.h"
#include "mp3/mp3_player.h"
#include "platform/devices/audio/qt_audio_output.h"
#include "platform/devices/audio/ui/wav_window.h"
#include "platform/devices/midi_device_service.h"
#include "platform/paths.h"
#include "platform/ui/qt_message_poster.h"
#include "platform/ui/window_message_event.h"
#include "platform/window_messages.h"
#include "sequencer/ui/qt_ui_thread.h"
#include "settings/language.h"
#include "settings/program_frame.h"
#include "settings/ui/message_boxes.h"

namespace trovela {

namespace {

// How long a start waits for an instance that holds the lock but does not listen yet.
constexpr auto kStartingInstanceWait = std::chrono::seconds(15);

void ShowExceptionBox(const QString& text) {
    static bool showing = false;
    std::fprintf(stderr, "trovela: %s\n", text.toLocal8Bit().constData());
    if (showing) return;
    showing = true;
    QMessageBox::critical(MessageBoxOwner(), QStringLiteral("Trovela"), text);
    showing = false;
}

// While the application object is made, a display that cannot be opened ends the process
// with a sentence instead of an abort.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "trovela: cannot open the display; start Trovela from a desktop "
                     "session (or give it one, for instance with Xvfb)\n");
        std::_Exit(2);
    }
}

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

std::string WorkingFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string("/") : folder.string();
}

// TROVELA_TRACE_START=1: the moments the main window is first painted and the first note
// goes to the output, on standard error as "trovela-trace <what> <CLOCK_REALTIME ns>", for
// scripts/measure-start.sh.
class TStartTrace : public QObject {
  public:
    TStartTrace(QWidget& main, QObject& console) : FMain(main), FConsole(console) {
        FMain.installEventFilter(this);
        FConsole.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FMain && !FShown && event->type() == QEvent::Paint) {
            FShown = true;
            Print("shown");
        } else if (watched == &FConsole && !FNote &&
                   event->type() == TWindowMessageEvent::EventType()) {
            const auto* m = static_cast<TWindowMessageEvent*>(event);
            const auto message = static_cast<std::uint32_t>(m->LParam());
            if (m->Message() == WM_PLAYER_EVENT && (message & 0xF0) == 0x90 &&
                ((message >> 16) & 0x7F) != 0) {
                FNote = true;
                Print("first-note");
            }
        }
        return false;
    }

  private:
    static void Print(const char* what) {
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        std::fprintf(stderr, "trovela-trace %s %lld\n", what, static_cast<long long>(now));
    }

    QWidget& FMain;
    QObject& FConsole;
    bool FShown = false;
    bool FNote = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

TTrovelaApplication::TTrovelaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TTrovelaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowExceptionBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowExceptionBox(QStringLiteral("Unknown error"));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

TTrovelaProgram::TTrovelaProgram(RegistryStore store, const std::string& appDir,
                                 std::unique_ptr<TSplash> splash)
    : FStore(std::move(store)), FPoster(std::make_unique<TQtMessagePoster>()) {
    // The machine's sound devices are installed before any window can open a port.
    TMidiDeviceService::Instance();
    ApplySynthSettings(FStore);
    InstallQtPendingMessagesPump();
    // The windows in their order: the library window first (it loads the settings), the zip
    // browser, then the player console, the piano window and the karaoke window. The wave
    // window (last) joins with its own work.
    FMain = std::make_unique<TKDf1>(FStore, appDir, std::move(splash), FPoster.get());
    FZipBrowser = std::make_unique<TFDirZip>(FMain->Prompts());
    FMain->SetZipBrowser(FZipBrowser.get());
    FConsole = std::make_unique<TKFPlayer>(*FPoster);
    FPiano = std::make_unique<TPiano1>();
    FKara = std::make_unique<TKara>();
    FWav = std::make_unique<TWavInit>();
    FWav->LoadSettings(FStore);
    WireWaves();
    // The wave window reads its texts with a reader of its own each time the language is
    // applied.
    FMain->Links().LanguageApplied = [wav = FWav.get(), file = LanguageFilePath(appDir)] {
        wav->Localize(CurrentLocale(), file);
    };

    FWiring = std::make_unique<TWindowWiring>(FMain.get(), *FConsole, *FPiano, *FKara);
    FRotation = std::make_unique<TRotationWiring>(*FMain, *FConsole, *FKara);
    FRequests = std::make_unique<TRequestsWiring>(*FMain, *FRotation, FStore);
    FConsole->SetRegistry(&FStore);
    // The built-in MP3 player, owned by the library window, plays on the default audio
    // device; the console's MP3 page writes the filter settings it reads.
    FMain->SetMp3Player(std::make_unique<TMp3PlayerCommands<TMp3Player>>(
        std::make_unique<TMp3Player>(*FPoster, MakeQtAudioOutputFactory())));
    FConsole->Mp3Page()->SetFilter(&Mp3FilterSettings());
    FOptions = std::make_unique<TOptionsWiring>(*FMain, *FConsole, FStore, FKaraSettings, FKara.get());
    // The host's side of the requests: their list beside the rotation, the invite on the
    // karaoke window while the server listens, their group in the options dialog.
    FRequestHost = std::make_unique<TRequestHostWiring>(*FMain, *FKara, *FRotation, *FOptions, FStore,
                                                        FRequests->Inbox());
    FRequestHost->ConnectServer(FRequests->Server());
    FRequestHost->OptionsChanged = [requests = FRequests.get()](const TRequestOptions& options) {
        return requests->Apply(options) ? QString() : requests->LastError();
    };

    // The sequencer's markers reach the karaoke window.
    FPoster->SetReceiver(TMessageTarget::Karaoke, &FKaraReceiver);
    QObject::connect(&FKaraReceiver, &TMessageReceiver::Received, FKara.get(),
                     [kara = FKara.get()](quint32 message, quintptr, qintptr lParam) {
                         if (message == WM_KARA_SYNCHRO)
                             kara->OnKaraSynchro(static_cast<int>(lParam));
                         else if (message == WM_KARA_CHORD)
                             kara->OnKaraChord(static_cast<int>(lParam));
                     });
    FMain->Links().SettingsReset = [this] { ReadKara(); };
    // Closing the karaoke window writes the "Kara" values.
    FKara->Links().WriteSettings = [this] { SaveKaraSettings(); };

    ReadKara();
}

TRequestInbox& TTrovelaProgram::RequestInbox() {
    return FRequests->Inbox();
}

TTrovelaProgram::~TTrovelaProgram() {
    // The links go first, then the windows in the reverse order of their creation; the
    // console's player thread ends with the console, before the message poster.
    FRequestHost.reset();
    FOptions.reset();
    FRequests.reset();
    FRotation.reset();
    FWiring.reset();
    FMain->Player().Links().WaveSongStarted = nullptr;
    FMain->Player().Links().WaveNextScheduled = nullptr;
    FMain->Player().Links().Closing = nullptr;
    FWav->SaveSettings(FStore);
    FWav.reset();
    FKara.reset();
    FPiano.reset();
    FConsole.reset();
    FMain->SetZipBrowser(nullptr);
    FZipBrowser.reset();
    FMain.reset();
    FPoster.reset();
}

void TTrovelaProgram::ReadKara() {
    FKaraSettings = KaraSettings{};
    ReadKaraSettings(FStore, FKaraSettings);
    FConsole->ApplyKaraSettings(FKaraSettings);
    FKara->ApplyKaraSettings(FKaraSettings);
    const KaraSettings& s = FKaraSettings;
    FPiano->move(s.pianoLeft, s.pianoTop);
    if (s.width > 0 && s.height > 0) FKara->setGeometry(s.left, s.top, s.width, s.height);
}

void TTrovelaProgram::WireWaves() {
    TWavInit* wav = FWav.get();
    const auto entry = [this](const char* name, QKeySequence keys, auto slot) {
        QAction* action = FMain->Action(name);
        if (action == nullptr) return;
        action->setEnabled(true);
        if (!keys.isEmpty() && action->shortcut().isEmpty()) action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, FWav.get(), slot);
    };
    const auto show = [wav] {
        wav->show();
        wav->raise();
    };
    entry("Stop2", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_W), [wav] { wav->StopClick(); });
    entry("Play1", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W), [wav] { wav->PlayClick(); });
    entry("Pause2", QKeySequence(), [wav] { wav->PauseClick(); });
    entry("Record1", QKeySequence(Qt::ALT | Qt::Key_W), [wav] { wav->RecordClick(); });
    // Ctrl+W is already the "&Voir" menu's entry for the same window.
    entry("Configure1", QKeySequence(), show);
    entry("Waves1", QKeySequence(), show);
    TPlayLinks& links = FMain->Player().Links();
    links.WaveSongStarted = [wav] { wav->SongStarted(); };
    links.WaveNextScheduled = [wav] { wav->NextScheduled(); };
    // Stopped and stored before the main window writes the settings file.
    links.Closing = [this] { FWav->SaveSettings(FStore); };
}

bool TTrovelaProgram::SaveKaraSettings() {
    FConsole->StoreKaraSettings(FKaraSettings);
    FKara->StoreKaraSettings(FKaraSettings);
    FKaraSettings.pianoTop = FPiano->y();
    FKaraSettings.pianoLeft = FPiano->x();
    // A full-screen window keeps the place it had before.
    const QRect place = FKara->FullScreen() ? FKara->RememberedPlace() : FKara->geometry();
    FKaraSettings.top = place.top();
    FKaraSettings.left = place.left();
    FKaraSettings.width = place.width();
    FKaraSettings.height = place.height();
    return WriteKaraSettings(FStore, FKaraSettings);
}

// ---------------------------------------------------------------------------------------------

bool DisplayAvailable(std::string* why) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string name = platform != nullptr ? platform : "";
    // Platforms that draw without a display server (offscreen, vnc, eglfs ...) need none.
    if (!name.empty() && name.rfind("xcb", 0) != 0 && name.rfind("wayland", 0) != 0) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 != nullptr && *x11) || (wayland != nullptr && *wayland)) return true;
    if (why != nullptr)
        *why =
            "no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start Trovela from a "
            "desktop session (or give it one, for instance with Xvfb).";
    return false;
}

int RunTrovela(int argc, char** argv) {
    const TCommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
        case TCommandLine::Action::Help:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case TCommandLine::Action::Version:
            std::printf("trovela %s\n", TROVELA_VERSION);
            return 0;
        case TCommandLine::Action::BadOption:
            if (!line.error.empty())
                std::fprintf(stderr, "trovela: %s\n", line.error.c_str());
            else
                std::fprintf(stderr, "trovela: unknown option %s\n%s", line.badOption.c_str(),
                             UsageText().c_str());
            return 2;
        case TCommandLine::Action::Run:
            break;
    }
    // A running instance takes the song (or, without one, this start just ends).
    const std::string tail = AdjustCommandTail(line.tail);
    std::string why;
    std::string socketPath;
    std::optional<TInstanceLock> lock;
    if (const std::string folder = InstanceFolder(&why); folder.empty()) {
        std::fprintf(stderr, "trovela: %s; this start runs without the single-instance check\n",
                     why.c_str());
    } else {
        socketPath = folder + '/' + kInstanceName;
        const std::string song = HandOverPath(tail, WorkingFolder());
        const auto deadline = std::chrono::steady_clock::now() + kStartingInstanceWait;
        for (;;) {
            const THandOverResult result = HandOverToRunningInstance(socketPath, song, 5000, &why);
            if (result == THandOverResult::Delivered) return 0;
            if (result == THandOverResult::Failed) {
                std::fprintf(stderr, "trovela: %s\n", why.c_str());
                return 1;
            }
            lock = TInstanceLock::TryAcquire(socketPath, &why);
            if (lock) break;
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "trovela: another Trovela is starting but does not answer\n");
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    if (!DisplayAvailable(&why)) {
        std::fprintf(stderr, "trovela: %s\n", why.c_str());
        return 2;
    }
    // The settings, and from them the synthesizer's SoundFont, loading on a thread of its own
    // while the application and its windows are made. A file that cannot be read is reported
    // below, once there are boxes to show it in.
    std::optional<RegistryLoadResult> settings;
    try {
        settings = LoadRegistryFile(DefaultRegistryPath());
        ApplySynthSettings(settings->store);
        TMidiDeviceService::Instance().StartLoadingSynth();
    } catch (const std::exception&) {
        settings.reset();
    }
    // A display that cannot be opened ends the start with a sentence, not an abort.
    const QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
    TTrovelaApplication app(argc, argv);
    qInstallMessageHandler(previous);
    // The main window ends the program, even while the karaoke window is still shown.
    app.setQuitOnLastWindowClosed(false);
    // SIGTERM, SIGINT and SIGHUP close the program as "&Quitter" does, so a logout keeps the
    // settings; SIGUSR1 writes a dump when they are asked for.
    const std::string dumpFolder = TStateDump::FolderFromEnvironment();
    std::unique_ptr<TSignalPipe> signalPipe =
        dumpFolder.empty()
            ? std::make_unique<TSignalPipe>(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP})
            : std::make_unique<TSignalPipe>(
                  std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP, SIGUSR1});

    // The splash, when no song is named.
    std::unique_ptr<TSplash> splash;
    if (tail.empty()) {
        splash = std::make_unique<TSplash>();
        splash->show();
        QCoreApplication::processEvents();
    }
    // The program's name, and the command-line song the main window's first show plays.
    QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    SetStartupFile(tail);

    // The windows, then the loop. A failure here is shown and ends the process.
    std::unique_ptr<TTrovelaProgram> program;
    try {
        std::string appDir = ProgramFolder();
        if (appDir.empty()) appDir = QCoreApplication::applicationDirPath().toStdString();
        appDir = ProgramDataFolder(appDir, TROVELA_DATA_FROM_PROGRAM);
        if (!settings) settings = LoadRegistryFile(DefaultRegistryPath());
        if (settings->state == RegistryFileState::SetAside)
            std::fprintf(stderr,
                         "trovela: the settings file was damaged; it was kept as %s.bad "
                         "and Trovela starts on its defaults\n",
                         settings->store.FilePath().c_str());
        if (settings->state == RegistryFileState::Unreadable)
            std::fprintf(stderr,
                         "trovela: %s; Trovela runs on its defaults and does not save its "
                         "settings over that file\n",
                         settings->why.c_str());
        program = std::make_unique<TTrovelaProgram>(std::move(settings->store), appDir,
                                                    std::move(splash));
    } catch (const std::exception& e) {
        ShowExceptionBox(QString::fromUtf8(e.what()));
        return 1;
    }
    TKDf1& main = program->Main();
    main.Links().FirstUse = [options = &program->Options()] { options->RunFirstUse(); };
    main.SetJukeboxAtStart(line.jukebox);
    if (line.requests) {
        program->Requests().StartFromCommandLine(line.requestsPort);
        // The options dialog shows what this run does; the stored options stay as they were.
        program->RequestHost().ShowOptions(program->Requests().Options());
    }

    TInstanceServer server;
    if (!socketPath.empty()) {
        if (!server.Listen(socketPath, &why))
            std::fprintf(stderr, "trovela: %s; songs of later starts cannot be handed over\n",
                         why.c_str());
        QObject::connect(&server, &TInstanceServer::HandedOver, &main,
                         [&main](const QString& path) { main.PostHandOver(path); });
    }

    std::unique_ptr<TStateDump> dump;
    if (!dumpFolder.empty())
        dump = std::make_unique<TStateDump>(dumpFolder, main, program->Console(), program->Kara());
    QObject::connect(signalPipe.get(), &TSignalPipe::Received, &main, [&main, &dump](int number) {
        if (number == SIGUSR1) {
            if (dump) dump->Write();
        } else {
            main.close();
        }
    });
    std::unique_ptr<TStartTrace> trace;
    if (const char* value = std::getenv("TROVELA_TRACE_START"); value != nullptr && *value == '1')
        trace = std::make_unique<TStartTrace>(main, program->Console());

    main.show();
    QApplication::exec();

    // The karaoke window's own save, made when it is destroyed.
    if (!program->SaveKaraSettings())
        std::fprintf(stderr, "trovela: the karaoke settings could not be saved\n");
    server.Close();
    trace.reset();
    dump.reset();
    program.reset();
    return 0;
}

}  // namespace trovela
