#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window_messages.h"
#include "sequencer/midi_player.h"

namespace trovela {

class TPeriodicTimer;
class TTrackOutputs;

// What the player thread's steps ask of the windows (the console and the karaoke window).
// Called on the UI thread.
class TPlayerHost {
  public:
    virtual ~TPlayerHost() = default;
    virtual bool StartPausedOption() const = 0;  // "Depart en Pause" is checked
    virtual int SynthReset() const = 0;          // the karaoke settings' reset: 0 GM, 1 GS, 2 XG
    virtual std::int16_t ExpressionKnob() const = 0;
    virtual std::int16_t ReverbKnob() const = 0;
    virtual void SetSongLength(std::int32_t ms) = 0;
    // Starts the karaoke window's display timer in the playing state.
    virtual void StartKaraokeDisplay() = 0;
    // The console's pause handler.
    virtual void PauseHandler() = 0;
    // A step failed; the error is shown as the message loop would show it.
    virtual void ReportError(const std::exception& error) = 0;
};

// The host's values as plain fields, for a program without a console (trovela-midi) and
// until the console exists: it shows nothing and remembers what it was told.
class TPlainPlayerHost : public TPlayerHost {
  public:
    bool StartPausedOption() const override { return startPaused; }
    int SynthReset() const override { return synthReset; }
    std::int16_t ExpressionKnob() const override { return expressionKnob; }
    std::int16_t ReverbKnob() const override { return reverbKnob; }
    void SetSongLength(std::int32_t ms) override { songLength = ms; }
    void StartKaraokeDisplay() override { ++displayStarts; }
    void PauseHandler() override { ++pauses; }
    void ReportError(const std::exception& error) override { lastError = error.what(); }

    bool startPaused = false;
    int synthReset = 0;
    std::int16_t expressionKnob = 0;
    std::int16_t reverbKnob = 0;
    std::int32_t songLength = 0;
    int displayStarts = 0;
    int pauses = 0;
    std::string lastError;
};

// Hands a function to the UI thread's event loop to run there later.
// Threads: any.
class TUiThreadPoster {
  public:
    virtual ~TUiThreadPoster() = default;
    virtual void PostToUiThread(std::function<void()> function) = 0;
};

// The player thread: owns the program's one TMidiPlayer, and each time the console resumes
// it (StartSong), runs one song's three steps on the UI thread and waits for them: prepare
// (PrePlay, song length, karaoke display), reset (the synthesizer reset, expression and
// reverb knobs) and start (NewPlay). It also wires the player's handlers to the windows:
// every handler that can fire on the timer thread only posts a message with plain values.
//
// Threads: made, resumed and destroyed on the UI thread.
class THPlayer {
  public:
    THPlayer(TTrackOutputs& outputs, TPlayerHost& host, TMessagePoster& poster, TUiThreadPoster& ui,
             std::unique_ptr<TPeriodicTimer> timer = nullptr);
    // Removes the stop handler first (closing posts no WM_PLAYER_STOP), frees the player,
    // then ends the thread.
    ~THPlayer();
    THPlayer(const THPlayer&) = delete;
    THPlayer& operator=(const THPlayer&) = delete;

    TMidiPlayer& Player() { return *FPlayer; }
    // Sets the song start request (start paused when the option is checked too) and
    // resumes the thread, which runs the three steps once.
    void StartSong(bool startPausedRequest);
    // The three steps, on the UI thread.
    void RunSongSteps();

    bool FSongStartRequest = false;
    // Songs whose steps have run (each resume runs exactly one).
    int SongsRun() const { return FSongsRun; }

  private:
    void ThreadBody();
    void InstallHandlers();

    TTrackOutputs& FOutputs;
    TPlayerHost& FHost;
    TMessagePoster& FPoster;
    TUiThreadPoster& FUi;
    std::unique_ptr<TMidiPlayer> FPlayer;
    std::thread::id FUiThread;
    int FSongsRun = 0;

    // Shared with the functions handed to the UI thread, which may run after this object
    // is gone: they then find it cancelled and do nothing.
    struct Sync {
        std::mutex mutex;
        std::condition_variable wake;
        int resumes = 0;
        bool stepsDone = false;
        bool terminated = false;
        THPlayer* owner = nullptr;
    };
    std::shared_ptr<Sync> FSync;
    std::thread FThread;
};

}  // namespace trovela
