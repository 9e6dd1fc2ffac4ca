#pragma once

#include <QApplication>
#include <memory>
#include <string>

#include "platform/registry_store.h"
#include "platform/ui/message_receiver.h"
#include "settings/karaoke_settings.h"

namespace trovela {

class TKDf1;
class TFDirZip;
class TKFPlayer;
class TKara;
class TWavInit;
class TOptionsWiring;
class TPiano1;
class TQtMessagePoster;
class TSplash;
class TWindowWiring;
class TRotationWiring;
class TRequestHostWiring;
class TRequestInbox;
class TRequestsWiring;

// The application object: an exception that reaches the event loop is shown in the standard
// exception box and the program goes on.
class TTrovelaApplication : public QApplication {
    Q_OBJECT

  public:
    TTrovelaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The windows of the program, created in their order and living until it ends: the library
// (main) window TKDf1, the zip browser TFDirZip, the player console TKFPlayer, the piano window
// TPiano1, the karaoke window TKara and the wave window TWavInit. It links them to
// each other (TWindowWiring) and routes the sequencer's messages to them, and reads and writes
// the settings of "Kara", which the karaoke window keeps on behalf of the console and the piano.
//
// Threads: UI thread only.
class TTrovelaProgram {
  public:
    // `store` is the settings file's tree; `splash` (may be null) is freed by the main
    // window's first show.
    TTrovelaProgram(RegistryStore store, const std::string& appDir,
                    std::unique_ptr<TSplash> splash);
    ~TTrovelaProgram();
    TTrovelaProgram(const TTrovelaProgram&) = delete;
    TTrovelaProgram& operator=(const TTrovelaProgram&) = delete;

    TKDf1& Main() { return *FMain; }
    TFDirZip& ZipBrowser() { return *FZipBrowser; }
    TKFPlayer& Console() { return *FConsole; }
    TPiano1& Piano() { return *FPiano; }
    TKara& Kara() { return *FKara; }
    TRotationWiring& Rotation() { return *FRotation; }
    TRequestsWiring& Requests() { return *FRequests; }
    TWavInit& Wav() { return *FWav; }
    RegistryStore& Registry() { return FStore; }
    TOptionsWiring& Options() { return *FOptions; }
    TRequestInbox& RequestInbox();
    TRequestHostWiring& RequestHost() { return *FRequestHost; }

    // The karaoke window's save: the "Kara" values with the console's options and the places
    // of the three windows, written whatever the auto-save setting (false when the file
    // could not be written).
    bool SaveKaraSettings();
    // The "&Waves" menu and the dispatcher's song hooks to the wave window.
    void WireWaves();

  private:
    void ReadKara();

    RegistryStore FStore;
    KaraSettings FKaraSettings;
    std::unique_ptr<TQtMessagePoster> FPoster;
    TMessageReceiver FKaraReceiver;  // stands for the karaoke window at the poster
    std::unique_ptr<TKDf1> FMain;
    std::unique_ptr<TFDirZip> FZipBrowser;
    std::unique_ptr<TKFPlayer> FConsole;
    std::unique_ptr<TPiano1> FPiano;
    std::unique_ptr<TKara> FKara;
    std::unique_ptr<TWavInit> FWav;
    std::unique_ptr<TWindowWiring> FWiring;
    std::unique_ptr<TRotationWiring> FRotation;
    std::unique_ptr<TRequestsWiring> FRequests;
    std::unique_ptr<TOptionsWiring> FOptions;
    std::unique_ptr<TRequestHostWiring> FRequestHost;
};

// The whole program: the single instance, the display check, the windows, the event loop
// and the closing. Returns the process's exit code: 0 after a normal run or a hand-over,
// 1 when the hand-over or the start failed, 2 without a display.
int RunTrovela(int argc, char** argv);

// Whether Qt can open a display here; without one `why` says so in a sentence.
bool DisplayAvailable(std::string* why);

}  // namespace trovela
