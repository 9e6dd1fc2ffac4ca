#pragma once

// A console wired to the capture device, a hand-stepped timer and a receiver standing for
// the library window, its messages delivered through the Qt event loop as in the program.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/song_builder.h"
#include "console/captured_messages.h"
#include "console/ui/player_console.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_device_service.h"
#include "platform/periodic_timer.h"
#include "platform/ui/message_receiver.h"
#include "platform/ui/qt_message_poster.h"
#include "platform/window_messages.h"

namespace trovela::test {

// Lets the event loop run until `done` holds (or a few seconds pass).
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

// A console on the capture device, its player stepped by hand, with a receiver for the
// library window's messages.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TMidiDeviceService& service = TMidiDeviceService::Instance();
        service.UseCaptureDevice(true);
        service.Capture().Clear();
        auto timer = std::make_unique<TManualTimer>();
        FTimer = timer.get();
        poster = std::make_unique<TQtMessagePoster>();
        console = std::make_unique<TKFPlayer>(*poster, std::move(timer));
        console->Links().ShowError = [this](const QString& text) { errors.push_back(text); };
        library = std::make_unique<TMessageReceiver>();
        poster->SetReceiver(TMessageTarget::Library, library.get());
        QObject::connect(library.get(), &TMessageReceiver::Received,
                         [this](quint32 message, quintptr, qintptr) {
                             if (message == WM_PLAYER_STOP) ++libraryStops;
                         });
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override {
        console.reset();
        poster.reset();
    }

    TMidiCapture& Capture() { return TMidiDeviceService::Instance().Capture(); }
    TMidiSession& Session() { return console->Session(); }
    TMidiPlayer& Player() { return console->Session().Player(); }

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    std::string Write(const TSongBuilder& song, const char* name = "song.mid") {
        const std::string path = Path(name);
        song.WriteTo(path);
        return path;
    }

    // Loads a song and lets the player thread's steps run.
    void Load(const std::string& path, bool startPaused = false) {
        const int before = Session().PlayerThread().SongsRun();
        console->LoadSong(path, 5, "", startPaused);
        ASSERT_TRUE(WaitUntil([&] { return Session().PlayerThread().SongsRun() > before; }));
    }

    // Steps the sequencer `n` times (4 ms each) and delivers what it posted.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            Capture().SetMark(++FSteps);
            FTimer->Step();
        }
        Deliver();
    }

    // Twice: what a window posts while it handles a message arrives too.
    void Deliver() {
        for (int i = 0; i < 2; ++i) {
            poster->Drain();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<TQtMessagePoster> poster;
    std::unique_ptr<TKFPlayer> console;
    std::unique_ptr<TMessageReceiver> library;
    std::vector<QString> errors;
    int libraryStops = 0;
    TManualTimer* FTimer = nullptr;
    std::int64_t FSteps = 0;
};

}  // namespace trovela::test
