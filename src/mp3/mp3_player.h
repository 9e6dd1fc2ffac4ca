#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window_messages.h"

namespace trovela {

// The MP3 player's wake-up message to the library window: reports wait in the player
// (TMp3Player::DeliverReports hands them over on the UI thread).
inline constexpr std::uint32_t WM_XAUDIO = WM_USER + 620;  // 1644

// The player's states as its state report gives them.
enum TXaudioState : int {
    xsStopped = 0,      // the input is stopped (after Stop, or at the start)
    xsPlaying = 1,
    xsPaused = 2,
    xsEndOfStream = 3,  // the decoder reached the end of the input; sound keeps playing out
};

// The commands a refusal (OnNack) names, and the refusals' codes.
enum TXaudioCommand : int {
    XaudioPlay = 4,
    XaudioPause = 5,
    XaudioStop = 6,
    XaudioSeek = 7,
    XaudioOpenInput = 8,
};
inline constexpr int XaudioNackHarmless = -103;   // nothing to do (the UI shows nothing)
inline constexpr int XaudioNackNotLoaded = -101;  // the player was not loaded

// The equalizer table: 32 bands for the left channel, then 32 for the right; -128 to 127,
// 0 flat. The player uses bands 0 to 15 of each channel.
using TEqualizerTable = std::array<std::int8_t, 64>;

// The output filter's settings: process-wide, written by the UI thread, read by the decoding
// thread for every block without a lock (each a single atomic value).
struct TMp3FilterSettings {
    std::atomic<std::int32_t> EffectGain{100};      // percent, 0 to 200
    std::atomic<bool> VocalRemove{false};
    std::atomic<std::int32_t> VocalAmount{100};     // percent, 0 to 100
    std::atomic<bool> EchoOn{false};
    std::atomic<std::int32_t> EchoSpeedLevel{100};  // percent, 50 to 200
};
TMp3FilterSettings& Mp3FilterSettings();

// What the player reports, in the order it happened. Called on the UI thread only, from
// TMp3Player::DeliverReports.
class TXaudioObserver {
  public:
    virtual ~TXaudioObserver() = default;
    virtual void OnXaudioState(int /*state*/) {}
    virtual void OnXaudioError(const std::string& /*text*/) {}
    // A command the player refused (its number, the refusal's code).
    virtual void OnNack(int /*command*/, int /*code*/) {}
    virtual void OnXaudioInputPosition(int /*positionMax*/, int /*positionNow*/) {}
    virtual void OnXaudioInputDuration(int /*hours*/, int /*minutes*/, int /*seconds*/) {}
    virtual void OnXaudioInputTimeCode(int /*hours*/, int /*minutes*/, int /*seconds*/,
                                       int /*hundredths*/) {}
    // `frequency` in Hz; `mode`: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono.
    virtual void OnXaudioInputStreamInfo(int /*level*/, int /*layer*/, int /*bitrate*/,
                                         int /*frequency*/, int /*mode*/) {}
    virtual void OnXaudioOutputLevel(int /*volume*/, int /*master*/) {}
    virtual void OnXaudioOutputBalance(int /*balance*/) {}
    virtual void OnXaudioEqualizer(const TEqualizerTable& /*table*/) {}
};

class TAudioOutputFactory;
class TMessagePoster;

// The song time being heard, as TMp3Player::HeardTimeNow gives it.
struct TMp3HeardTime {
    double Ms = 0;           // the song time heard now, in milliseconds
    double Rate = 0;         // song ms per real ms from now on (0: the sound stands still)
    std::uint32_t Jumps = 0; // counts the jumps (open, stop, seek, restart): the time only
                             // goes back across one
};

// The built-in MP3 and Ogg Vorbis player: decodes on its own thread (libmpg123 for MP3,
// libvorbisfile for Ogg Vorbis), runs every block through the equalizer, the output filter
// (Mp3EffectFilter), the declared-rate stage and the pitch stage, then the key and tempo
// change (TKeyTempoStage), and plays it on an audio output. Its reports (state, position, time code, duration, stream information, levels,
// errors, refusals) queue in the player; each queued batch posts one WM_XAUDIO to the
// library window, whose handler calls DeliverReports.
//
// Threads: every method on the UI thread, except that the decoding thread posts through
// `poster` (lock-free) and reads the filter settings. The decoding thread never allocates
// or waits on a lock held by the UI thread while a block is processed.
class TMp3Player {
  public:
    TMp3Player(TMessagePoster& poster, std::unique_ptr<TAudioOutputFactory> outputs);
    ~TMp3Player();
    TMp3Player(const TMp3Player&) = delete;
    TMp3Player& operator=(const TMp3Player&) = delete;

    // Starts the decoding thread and opens the default output; false with `error` set when
    // that fails (nothing plays then). Later calls return the first result.
    bool Load(std::string* error = nullptr);
    bool IsLoaded() const;

    // The output: "/dev/dsound/0" is the output with the pitch stage, "/dev/wave/0" plays the
    // declared rate as it is (the pitch fader has no effect). Any other name: an error report.
    void OpenOutput(const std::string& device);
    // 500 to 1500, 1000 unchanged: the pitch stage plays that many thousandths faster.
    void SetPitch(int pitch);
    // The key change, -6 to +6 semitones with the tempo kept, and the tempo change, 50 to
    // 150 %, with the key kept (clamped); applied after the filter and the pitch stage, and
    // the time code and lyrics follow the changed tempo. 0 and 100 leave the sound as it is.
    void SetKey(int semitones);
    void SetTempo(int percent);
    int Key() const;
    int Tempo() const;

    // Opens a song (Ogg Vorbis by its content, else MP3); the reports that follow tell the
    // stream information and duration, or an error. The player is stopped after it, without
    // a state report (a state 0 would end the song that is starting).
    void OpenInput(const std::string& path);
    void CloseInput();
    // From stopped (plays from the start), paused (goes on) or playing (starts again).
    // Without an input: a harmless refusal and a state 0, so the failed song ends.
    void Play();
    void Pause();  // while playing; otherwise a harmless refusal
    void Stop();   // state 0 and back to the start; when already stopped a harmless refusal
    // Seeks to position / range of the input's length.
    void Seek(int position, int range);
    // -1 leaves a value unchanged. Balance 0 (left) to 100 (right), 50 centre; volume and
    // master 0 to 100.
    void SetVolume(int balance, int volume, int master);
    void SetEqualizer(const TEqualizerTable& table);

    bool Playing() const;  // an input is open and not stopped (paused counts as playing)
    bool Paused() const;
    const std::string& InputName() const;  // the open input's path, empty when none

    // Hands the queued reports to `observer`, oldest first.
    void DeliverReports(TXaudioObserver& observer);

    // The song time heard now, to the millisecond and between the time-code reports: the
    // decoding thread's last reading of the output's clock (one every few ms while it plays)
    // carried forward at the rate the song plays. False while no song is open. Any thread;
    // never blocks.
    bool HeardTimeNow(TMp3HeardTime& time) const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace trovela
