#include "platform/devices/embedded_synth.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/exception.h"
#include "platform/log.h"
#include "platform/periodic_timer.h"

namespace trovela {

namespace {

// FluidSynth reports why a driver failed through its log; while the drivers are tried the
// messages are kept here instead of printed, and they explain the silence. Another thread
// may log meanwhile (a note sent by the sequencer), hence the lock.
struct DriverLog {
    std::mutex lock;
    std::string text;
};

void KeepLogMessage(int /*level*/, const char* message, void* data) {
    auto* log = static_cast<DriverLog*>(data);
    std::lock_guard guard(log->lock);
    if (!log->text.empty()) log->text += "; ";
    log->text += message;
}

// FluidSynth's messages in the program's log, as FluidSynth itself words them, each distinct
// one once: a synthesizer in trouble repeats the same warning thousands of times. It may be
// called on the sequencer's timer thread: LogOnce neither allocates nor waits.
void ToProgramLog(int level, const char* message, void* /*data*/) {
    const char* kind = level == FLUID_PANIC  ? "panic: "
                       : level == FLUID_ERR  ? "error: "
                       : level == FLUID_WARN ? "warning: "
                                             : "";
    char line[512];
    std::snprintf(line, sizeof line, "fluidsynth: %s%s", kind, message);
    LogOnce(line);
}

void RouteFluidSynthLog() {
    static std::once_flag routed;
    std::call_once(routed, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO})
            fluid_set_log_function(level, ToProgramLog, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
}

std::atomic<bool> gSilenceReported{false};

// The drain renders every 10 ms what the clock says is due, at most this many frames at a
// time; after a longer stall (a suspended machine) the missed time is skipped, not rendered.
constexpr int kDrainPeriodMs = 10;
constexpr int kScratchFrames = 2048;
constexpr std::int64_t kMaxDrainBacklog = TEmbeddedSynth::kSampleRate / 2;

// ALSA prints its own complaints while the alsa driver is tried; FluidSynth's log already
// tells why it failed.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

std::uint8_t Data1(std::uint32_t m) {
    return static_cast<std::uint8_t>((m >> 8) & 0x7F);
}
std::uint8_t Data2(std::uint32_t m) {
    return static_cast<std::uint8_t>((m >> 16) & 0x7F);
}

}  // namespace

TEmbeddedSynth::TEmbeddedSynth(const std::string& soundFont, TSynthOutput output)
    : FSoundFont(soundFont), FOutput(output) {
    RouteFluidSynthLog();
    FSettings = new_fluid_settings();
    if (FSettings == nullptr) throw Exception("Unable to start the synthesizer");
    fluid_settings_setnum(FSettings, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(FSettings, "synth.threadsafe-api", 1);
    FSynth = new_fluid_synth(FSettings);
    if (FSynth == nullptr) {
        delete_fluid_settings(FSettings);
        throw Exception("Unable to start the synthesizer");
    }
    if (fluid_synth_sfload(FSynth, soundFont.c_str(), 1) == FLUID_FAILED) {
        delete_fluid_synth(FSynth);
        delete_fluid_settings(FSettings);
        throw Exception("Unable to load the SoundFont " + soundFont);
    }
    if (output == TSynthOutput::Audio) StartAudio();
}

TEmbeddedSynth::~TEmbeddedSynth() {
    StopDrain();
    if (FDriver != nullptr) delete_fluid_audio_driver(FDriver);
    delete_fluid_synth(FSynth);
    delete_fluid_settings(FSettings);
}

void TEmbeddedSynth::StartAudio() {
    DriverLog log;
    fluid_log_function_t previous[3];
    const int levels[3] = {FLUID_PANIC, FLUID_ERR, FLUID_WARN};
    for (int i = 0; i < 3; ++i)
        previous[i] = fluid_set_log_function(levels[i], KeepLogMessage, &log);
    snd_lib_error_set_handler(QuietAlsa);
    for (const char* driver : {"pulseaudio", "alsa", "jack"}) {
        fluid_settings_setstr(FSettings, "audio.driver", driver);
        FDriver = new_fluid_audio_driver(FSettings, FSynth);
        if (FDriver != nullptr) {
            FDriverName = driver;
            break;
        }
    }
    snd_lib_error_set_handler(nullptr);
    for (int i = 0; i < 3; ++i) fluid_set_log_function(levels[i], previous[i], nullptr);
    if (FDriver != nullptr) {
        FSilentReason.clear();
        // Said only when an earlier start found no audio output.
        if (gSilenceReported.load())
            LogOnce(("Trovela Synth: audio output through " + FDriverName + " now.").c_str());
        return;
    }
    FSilentReason = "no audio output (pulseaudio, alsa and jack failed";
    {
        std::lock_guard guard(log.lock);
        if (!log.text.empty()) FSilentReason += ": " + log.text;
    }
    FSilentReason += ")";
    if (!gSilenceReported.exchange(true))
        LogLine(("Trovela Synth: " + FSilentReason + "; playing silently.").c_str());
    StartDrain();
}

void TEmbeddedSynth::RetryAudio() {
    if (FOutput != TSynthOutput::Audio || FDriver != nullptr) return;
    StopDrain();
    StartAudio();
}

void TEmbeddedSynth::StartDrain() {
    if (FDrain) return;
    FScratchLeft.assign(kScratchFrames, 0.0f);
    FScratchRight.assign(kScratchFrames, 0.0f);
    FDrainStartNs = TRealtimeTimer::NowNs();
    FDrainedFrames = 0;
    FDrain = std::make_unique<TRealtimeTimer>();
    if (!FDrain->Start(kDrainPeriodMs, &TEmbeddedSynth::DrainStep, this)) FDrain.reset();
}

void TEmbeddedSynth::StopDrain() {
    // Destroying the timer stops it and waits for a step in progress.
    FDrain.reset();
}

void TEmbeddedSynth::DrainStep(void* self) {
    auto* synth = static_cast<TEmbeddedSynth*>(self);
    const std::int64_t elapsed = TRealtimeTimer::NowNs() - synth->FDrainStartNs;
    const std::int64_t due = elapsed / 1000 * kSampleRate / 1000000;
    std::int64_t behind = due - synth->FDrainedFrames;
    if (behind > kMaxDrainBacklog) {
        synth->FDrainedFrames = due - kMaxDrainBacklog;
        behind = kMaxDrainBacklog;
    }
    while (behind > 0) {
        const int frames = static_cast<int>(std::min<std::int64_t>(behind, kScratchFrames));
        synth->RenderFloat(synth->FScratchLeft.data(), synth->FScratchRight.data(), frames);
        synth->FDrainedFrames += frames;
        behind -= frames;
    }
}

void TEmbeddedSynth::SendShort(std::uint32_t message) {
    const int status = static_cast<int>(message & 0xFF);
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(FSynth, channel, Data1(message));
            break;
        case 0x90:
            // Velocity 0 is a note-off to FluidSynth too.
            fluid_synth_noteon(FSynth, channel, Data1(message), Data2(message));
            break;
        case 0xA0:
            fluid_synth_key_pressure(FSynth, channel, Data1(message), Data2(message));
            break;
        case 0xB0:
            fluid_synth_cc(FSynth, channel, Data1(message), Data2(message));
            break;
        case 0xC0:
            fluid_synth_program_change(FSynth, channel, Data1(message));
            break;
        case 0xD0:
            fluid_synth_channel_pressure(FSynth, channel, Data1(message));
            break;
        case 0xE0:
            fluid_synth_pitch_bend(FSynth, channel, Data1(message) | (Data2(message) << 7));
            break;
        default:
            break;
    }
}

void TEmbeddedSynth::SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size) {
    // FluidSynth takes a system exclusive message without its F0 and final F7. An F7
    // (escape) event carries raw bytes the synthesizer has no use for.
    if (status != 0xF0 || payload == nullptr) return;
    if (size > 0 && payload[size - 1] == 0xF7) --size;
    fluid_synth_sysex(FSynth, reinterpret_cast<const char*>(payload), static_cast<int>(size),
                      nullptr, nullptr, nullptr, 0);
}

void TEmbeddedSynth::SystemReset() {
    fluid_synth_system_reset(FSynth);
}

void TEmbeddedSynth::Render(std::int16_t* interleaved, int frames) {
    fluid_synth_write_s16(FSynth, frames, interleaved, 0, 2, interleaved, 1, 2);
}

void TEmbeddedSynth::RenderFloat(float* left, float* right, int frames) {
    fluid_synth_write_float(FSynth, frames, left, 0, 1, right, 0, 1);
}

int TEmbeddedSynth::ActiveVoices() const {
    return fluid_synth_get_active_voice_count(FSynth);
}

}  // namespace trovela
