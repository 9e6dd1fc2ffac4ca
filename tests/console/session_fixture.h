#pragma once

// A MIDI session without a window: on the capture device, its player stepped by hand, the
// player thread's steps and the posted messages run by the test itself in place of an
// event loop.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/song_builder.h"
#include "console/captured_messages.h"
#include "console/midi_session.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_device_service.h"
#include "platform/message_queue.h"
#include "platform/periodic_timer.h"
#include "platform/window_messages.h"

namespace trovela::test {

// The posted messages, kept until the test hands them out (the event loop's part).
class TTestPoster : public TMessagePoster {
  public:
    bool Post(TMessageTarget target, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t lParam) override {
        return FQueue.Push({static_cast<std::uint32_t>(target), message, wParam, lParam});
    }
    bool Pop(TQueuedMessage& message) { return FQueue.Pop(message); }

  private:
    TMessageQueue FQueue;
};

// The functions the player thread hands to the UI thread, run when the test says.
class TTestUiThread : public TUiThreadPoster {
  public:
    void PostToUiThread(std::function<void()> function) override {
        std::lock_guard lock(FMutex);
        FPending.push_back(std::move(function));
    }
    void RunPending() {
        std::vector<std::function<void()>> pending;
        {
            std::lock_guard lock(FMutex);
            pending.swap(FPending);
        }
        for (auto& function : pending) function();
    }

  private:
    std::mutex FMutex;
    std::vector<std::function<void()>> FPending;
};

// What the session told its observer, in order, as short words.
class TSessionRecorder : public TMidiSessionObserver {
  public:
    std::function<void()> Deliver;  // the test's delivery of the queued messages
    std::vector<std::string> told;
    std::vector<std::uint32_t> channelMessages;
    std::vector<std::string> errors;
    std::string picture;

    void DeliverQueuedMessages() override {
        if (Deliver) Deliver();
    }
    void SongOpening(const std::string& p) override {
        picture = p;
        told.push_back("opening");
    }
    void SongLoaded() override { told.push_back("loaded"); }
    void KaraokeDisplayStarted() override { told.push_back("display"); }
    void LyricsToBeginning() override { told.push_back("rewind"); }
    void PositionJumped(std::int32_t tick, std::int32_t lastTick) override {
        told.push_back("jump " + std::to_string(tick) + " " + std::to_string(lastTick));
    }
    void NotesReleased() override { told.push_back("released"); }
    void ChannelMessage(std::uint32_t message) override { channelMessages.push_back(message); }
    void SongStopped() override { told.push_back("stopped"); }
    void ErrorReported(const std::exception& error) override { errors.push_back(error.what()); }

    int Count(const std::string& word) const {
        return static_cast<int>(std::count(told.begin(), told.end(), word));
    }
};

// A session on the capture device, its player stepped by hand, with a recorder as its
// observer and a count of the end-of-song messages the library window would receive.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TMidiDeviceService& service = TMidiDeviceService::Instance();
        service.UseCaptureDevice(true);
        service.Capture().Clear();
        auto timer = std::make_unique<TManualTimer>();
        FTimer = timer.get();
        session = std::make_unique<TMidiSession>(poster, ui, std::move(timer));
        recorder.Deliver = [this] { Deliver(); };
        session->AddObserver(&recorder);
        char folder[] = "/tmp/trovela-session-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
    }

    void TearDown() override {
        session.reset();
        Deliver();
        TMidiDeviceService::Instance().UseCaptureDevice(false);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    TMidiCapture& Capture() { return TMidiDeviceService::Instance().Capture(); }

    std::string Path(const char* name) const { return (dir / name).string(); }

    std::string Write(const TSongBuilder& song, const char* name = "song.mid") {
        const std::string path = Path(name);
        song.WriteTo(path);
        return path;
    }

    // Hands every posted message to its receiver: the session's own to the session, the
    // library window's counted.
    void Deliver() {
        TQueuedMessage m;
        while (poster.Pop(m)) {
            if (m.target == static_cast<std::uint32_t>(TMessageTarget::Console) && session)
                session->HandlePlayerMessage(m.message, m.lParam);
            else if (m.target == static_cast<std::uint32_t>(TMessageTarget::Library) &&
                     m.message == WM_PLAYER_STOP)
                ++libraryStops;
        }
    }

    // Runs the UI thread's part until `done` holds (or a few seconds pass).
    bool WaitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ui.RunPending();
            Deliver();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Loads a song and lets the player thread's steps run.
    void Load(const std::string& path, bool startPaused = false, int songKind = 5) {
        const int before = session->PlayerThread().SongsRun();
        session->LoadSong(path, songKind, "", startPaused);
        ASSERT_TRUE(WaitUntil([&] { return session->PlayerThread().SongsRun() > before; }));
    }

    // Steps the sequencer `n` times (4 ms each) and delivers what it posted.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            Capture().SetMark(++FSteps);
            FTimer->Step();
        }
        Deliver();
    }

    TMidiPlayer& Player() { return session->Player(); }

    std::filesystem::path dir;
    TTestPoster poster;
    TTestUiThread ui;
    TSessionRecorder recorder;
    std::unique_ptr<TMidiSession> session;
    int libraryStops = 0;
    TManualTimer* FTimer = nullptr;
    std::int64_t FSteps = 0;
};

}  // namespace trovela::test
