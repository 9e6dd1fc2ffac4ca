#include "platform/devices/embedded_synth.h"


#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/exception.h"
#include "platform/log.h"
#include "platform/devices/pulse_stream.h"
#include "platform/periodic_timer.h"

namespace trovela {

namespace {

// FluidSynth reports why a driver or a SoundFont failed through its log; while such a step
// runs the messages are kept here instead of printed, and they explain the failure. Another thread
// may log meanwhile (a note sent by the sequencer), hence the lock.
struct DriverLog {
    std::mutex lock;
    std::string text;
    std::vector<std::pair<int, std::string>> messages;
};

void ToProgramLog(int level, const char* message, void* data);

void KeepLogMessage(int level, const char* message, void* data) {
    auto* log = static_cast<DriverLog*>(data);
    if (log == nullptr) {
        ToProgramLog(level, message, nullptr);
        return;
    }
    std::lock_guard guard(log->lock);
    if (!log->text.empty()) log->text += "; ";
    log->text += message;
    log->messages.emplace_back(level, message);
}

// FluidSynth's log functions are process-wide: one capture at a time (a loading thread and
// the UI thread may both load or start something).
std::mutex gCaptureLock;

// While a step that may fail runs (loading a SoundFont, starting a driver), FluidSynth's
// warnings and errors are kept to tell why instead of going to the log.
class CapturedFluidLog {
  public:
    CapturedFluidLog() : FHold(gCaptureLock) {
        for (int i = 0; i < 3; ++i)
            FPrevious[i] = fluid_set_log_function(kLevels[i], KeepLogMessage, &FLog);
    }
    ~CapturedFluidLog() {
        for (int i = 0; i < 3; ++i) fluid_set_log_function(kLevels[i], FPrevious[i], nullptr);
    }
    CapturedFluidLog(const CapturedFluidLog&) = delete;
    CapturedFluidLog& operator=(const CapturedFluidLog&) = delete;
    std::string Text() {
        std::lock_guard guard(FLog.lock);
        return FLog.text;
    }
    // The messages kept so far go to the program's log after all.
    void Forward() {
        std::lock_guard guard(FLog.lock);
        for (const auto& [level, message] : FLog.messages) ToProgramLog(level, message.c_str(), nullptr);
    }

  private:
    static constexpr int kLevels[3] = {FLUID_PANIC, FLUID_ERR, FLUID_WARN};
    std::lock_guard<std::mutex> FHold;
    DriverLog FLog;
    fluid_log_function_t FPrevious[3] = {};
};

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

TEmbeddedSynth::TEmbeddedSynth(const std::string& soundFont, TSynthOutput output,
                               TAudioOutputChoice audio)
    : FSoundFont(soundFont), FOutput(output), FAudio(std::move(audio)) {
    RouteFluidSynthLog();
    FSettings = new_fluid_settings();
    if (FSettings == nullptr) throw Exception("Unable to start the synthesizer");
    fluid_settings_setnum(FSettings, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(FSettings, "synth.threadsafe-api", 1);
    // Only the samples of the presets in use are read: a 150 MB SoundFont loads in a blink
    // and keeps a few MB resident instead of all of it.
    fluid_settings_setint(FSettings, "synth.dynamic-sample-loading", 1);
    FSynth = new_fluid_synth(FSettings);
    if (FSynth == nullptr) {
        delete_fluid_settings(FSettings);
        throw Exception("Unable to start the synthesizer");
    }
    std::string why;
    {
        CapturedFluidLog log;
        FSoundFontId = fluid_synth_sfload(FSynth, soundFont.c_str(), 1);
        why = log.Text();
        log.Forward();
    }
    if (FSoundFontId == FLUID_FAILED) {
        delete_fluid_synth(FSynth);
        delete_fluid_settings(FSettings);
        throw Exception("Unable to load the SoundFont " + soundFont + (why.empty() ? "" : ": " + why));
    }
    if (output == TSynthOutput::Audio) StartAudio();
}

TEmbeddedSynth::~TEmbeddedSynth() {
    StopDrain();
    StopOutput();
    delete_fluid_synth(FSynth);
    delete_fluid_settings(FSettings);
}

void TEmbeddedSynth::StopOutput() {
    FTimedStream.store(false, std::memory_order_release);
    FPulse.reset();
    // Its render thread is gone: what it had not taken goes now (its note-offs above all).
    if (!FTimedPulled.load(std::memory_order_relaxed)) {
        while (const TTimedEvent* event = FTimed.Front()) {
            ApplyTimed(*event);
            FTimed.Pop();
        }
    }
    if (FDriver != nullptr) {
        delete_fluid_audio_driver(FDriver);
        FDriver = nullptr;
    }
    FDriverName.clear();
    FHeardLatencyUs.store(0, std::memory_order_relaxed);
}

void TEmbeddedSynth::RenderInterleaved(void* self, float* interleaved, int frames) {
    // The heard latency the stream publishes counts half a block for the wait until this
    // call; an event due now belongs that much into the block, so every event is heard the
    // same latency after its due time.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    static_cast<TEmbeddedSynth*>(self)->RenderTimed(
        interleaved, frames, now - std::int64_t{TPulseStream::kBlockUs} * 1000 / 2);
}

void TEmbeddedSynth::RenderTimed(float* interleaved, int frames, std::int64_t firstSampleNs) {
    int done = 0;
    while (const TTimedEvent* event = FTimed.Front()) {
        const std::int64_t aheadNs = std::max<std::int64_t>(event->dueNs - firstSampleNs, 0);
        if (aheadNs >= 1'000'000'000) break;  // far beyond any block
        // FluidSynth starts a note on the next of its own 64-frame blocks: taken half such a
        // block early, a note starts within half a block of its due frame, early or late.
        const std::int64_t offset =
            std::max<std::int64_t>(aheadNs * kSampleRate / 1'000'000'000 - kFluidBlock / 2, 0);
        if (offset >= frames) break;
        const int at = static_cast<int>(offset);
        if (at > done) {
            fluid_synth_write_float(FSynth, at - done, interleaved + 2 * done, 0, 2,
                                    interleaved + 2 * done, 1, 2);
            done = at;
        }
        ApplyTimed(*event);
        FTimed.Pop();
    }
    if (frames > done)
        fluid_synth_write_float(FSynth, frames - done, interleaved + 2 * done, 0, 2,
                                interleaved + 2 * done, 1, 2);
}

void TEmbeddedSynth::ApplyTimed(const TTimedEvent& event) {
    const std::uint32_t status = event.message & 0xFF;
    const bool noteOn = (status & 0xF0) == 0x90 && ((event.message >> 16) & 0x7F) != 0;
    if (noteOn && event.epoch != FChannelEpoch[status & 0x0F].load(std::memory_order_acquire))
        return;
    Apply(event.message);
}

void TEmbeddedSynth::SendShortAt(std::uint32_t message, std::int64_t dueNs) {
    const std::uint32_t status = message & 0xFF;
    if ((FTimedStream.load(std::memory_order_acquire) ||
         FTimedPulled.load(std::memory_order_relaxed)) &&
        status >= 0x80 && status < 0xF0) {
        const std::uint32_t epoch = FChannelEpoch[status & 0x0F].load(std::memory_order_acquire);
        if (FTimed.TryPush({message, epoch, dueNs})) return;
    }
    // Full (or nothing renders by the clock): at once rather than lost. A note-off sent
    // early this way drops its channel's queued note-ons rather than leave one hanging.
    SendShort(message);
}

bool TEmbeddedSynth::StartDriver(const TAudioOutputChoice& choice, std::string* why) {
    const std::vector<std::string> drivers =
        choice.driver.empty() ? std::vector<std::string>{"pulseaudio", "alsa", "jack"}
                              : std::vector<std::string>{choice.driver};
    CapturedFluidLog log;
    snd_lib_error_set_handler(QuietAlsa);
    for (const std::string& driver : drivers) {
        if (driver == "pulseaudio") {
            auto stream = std::make_unique<TPulseStream>(&TEmbeddedSynth::RenderInterleaved, this,
                                                         &FHeardLatencyUs);
            std::string failed;
            if (stream->Open(choice.driver.empty() ? std::string() : choice.device, kSampleRate,
                             &failed)) {
                FPulse = std::move(stream);
                FTimedStream.store(true, std::memory_order_release);
                FDriverName = driver;
                break;
            }
            LogOnce(("Trovela Synth: " + failed + "; trying FluidSynth's own driver.").c_str());
        }
        fluid_settings_setstr(FSettings, "audio.driver", driver.c_str());
        // The device is the chosen one for a chosen driver, else the driver's default.
        const std::string device = "audio." + driver + ".device";
        if (fluid_settings_get_type(FSettings, device.c_str()) == FLUID_STR_TYPE) {
            char* fallback = nullptr;
            fluid_settings_getstr_default(FSettings, device.c_str(), &fallback);
            const std::string wanted = !choice.driver.empty() && !choice.device.empty()
                                           ? choice.device
                                           : std::string(fallback != nullptr ? fallback : "");
            fluid_settings_setstr(FSettings, device.c_str(), wanted.c_str());
        }
        FDriver = new_fluid_audio_driver(FSettings, FSynth);
        if (FDriver != nullptr) {
            FDriverName = driver;
            break;
        }
    }
    snd_lib_error_set_handler(nullptr);
    if (Sounding()) return true;
    if (why != nullptr) {
        *why = choice.driver.empty() ? "pulseaudio, alsa and jack failed"
                                     : choice.driver +
                                           (choice.device.empty() ? "" : " " + choice.device) +
                                           " failed";
        if (const std::string text = log.Text(); !text.empty()) *why += ": " + text;
    }
    return false;
}

void TEmbeddedSynth::StartAudio() {
    std::string why;
    bool started = StartDriver(FAudio, &why);
    if (!started && !FAudio.driver.empty()) {
        // The chosen output is gone (a device unplugged, a server stopped): sound through
        // whatever works rather than not at all.
        LogOnce(("Trovela Synth: the chosen audio output did not start (" + why +
                 "); trying pulseaudio, alsa and jack.")
                    .c_str());
        started = StartDriver({}, &why);
    }
    if (started) {
        FSilentReason.clear();
        // Said only when an earlier start found no audio output.
        if (gSilenceReported.load())
            LogOnce(("Trovela Synth: audio output through " + FDriverName + " now.").c_str());
        return;
    }
    FSilentReason = "no audio output (" + why + ")";
    if (!gSilenceReported.exchange(true))
        LogLine(("Trovela Synth: " + FSilentReason + "; playing silently.").c_str());
    StartDrain();
}

bool TEmbeddedSynth::SetAudioOutput(const TAudioOutputChoice& choice, std::string* why) {
    if (FOutput != TSynthOutput::Audio) {
        FAudio = choice;
        return true;
    }
    const TAudioOutputChoice previous = FAudio;
    const bool wasDraining = Draining();
    StopDrain();
    StopOutput();
    if (StartDriver(choice, why)) {
        FAudio = choice;
        FSilentReason.clear();
        return true;
    }
    // The output that sounded before comes back (or the drain, when none did).
    if (wasDraining || !StartDriver(previous, nullptr)) StartAudio();
    return false;
}

bool TEmbeddedSynth::LoadSoundFont(const std::string& path, std::string* why) {
    int id = FLUID_FAILED;
    std::string log;
    {
        CapturedFluidLog captured;
        id = fluid_synth_sfload(FSynth, path.c_str(), 1);
        log = captured.Text();
        captured.Forward();
    }
    if (id == FLUID_FAILED) {
        if (why != nullptr)
            *why = "Unable to load the SoundFont " + path + (log.empty() ? "" : ": " + log);
        return false;
    }
    // The new font is on top of the stack; the old one goes, and the channels take their
    // programs from the new one.
    if (FSoundFontId != FLUID_FAILED) fluid_synth_sfunload(FSynth, FSoundFontId, 1);
    FSoundFontId = id;
    FSoundFont = path;
    return true;
}

std::vector<std::string> TEmbeddedSynth::AudioDrivers() {
    RouteFluidSynthLog();
    std::vector<std::string> drivers;
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) return drivers;
    fluid_settings_foreach_option(settings, "audio.driver", &drivers,
                                  [](void* data, const char*, const char* option) {
                                      // The file writer is no output to listen to.
                                      if (std::strcmp(option, "file") != 0)
                                          static_cast<std::vector<std::string>*>(data)->push_back(
                                              option);
                                  });
    delete_fluid_settings(settings);
    // The automatic order first, then the others as FluidSynth lists them.
    std::vector<std::string> ordered;
    for (const char* preferred : {"pulseaudio", "alsa", "jack"})
        if (std::find(drivers.begin(), drivers.end(), preferred) != drivers.end())
            ordered.emplace_back(preferred);
    for (const std::string& driver : drivers)
        if (std::find(ordered.begin(), ordered.end(), driver) == ordered.end())
            ordered.push_back(driver);
    return ordered;
}

bool TEmbeddedSynth::AudioDriverTakesDevice(const std::string& driver) {
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) return false;
    const std::string name = "audio." + driver + ".device";
    const bool takes = fluid_settings_get_type(settings, name.c_str()) == FLUID_STR_TYPE;
    delete_fluid_settings(settings);
    return takes;
}

std::vector<std::string> TEmbeddedSynth::AudioDevices(const std::string& driver) {
    std::vector<std::string> devices;
    if (!AudioDriverTakesDevice(driver)) return devices;
    auto add = [&devices](const std::string& device) {
        if (!device.empty() && std::find(devices.begin(), devices.end(), device) == devices.end())
            devices.push_back(device);
    };
    add("default");
    // Drivers that know their devices list them as the setting's options.
    fluid_settings_t* settings = new_fluid_settings();
    if (settings != nullptr) {
        const std::string name = "audio." + driver + ".device";
        std::vector<std::string> options;
        fluid_settings_foreach_option(settings, name.c_str(), &options,
                                      [](void* data, const char*, const char* option) {
                                          static_cast<std::vector<std::string>*>(data)->push_back(
                                              option);
                                      });
        for (const std::string& option : options) add(option);
        delete_fluid_settings(settings);
    }
    if (driver == "alsa") {
        // ALSA's own list of playback devices.
        void** hints = nullptr;
        snd_lib_error_set_handler(QuietAlsa);
        if (snd_device_name_hint(-1, "pcm", &hints) == 0) {
            for (void** hint = hints; *hint != nullptr; ++hint) {
                char* name = snd_device_name_get_hint(*hint, "NAME");
                char* io = snd_device_name_get_hint(*hint, "IOID");
                if (name != nullptr && (io == nullptr || std::strcmp(io, "Output") == 0) &&
                    std::strcmp(name, "null") != 0)
                    add(name);
                std::free(name);
                std::free(io);
            }
            snd_device_name_free_hint(hints);
        }
        snd_lib_error_set_handler(nullptr);
    }
    return devices;
}

void TEmbeddedSynth::RetryAudio() {
    if (FOutput != TSynthOutput::Audio || Sounding()) return;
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
    const std::uint32_t kind = message & 0xF0;
    const std::uint32_t controller = (message >> 8) & 0x7F;
    if (kind == 0x80 || (kind == 0x90 && ((message >> 16) & 0x7F) == 0) ||
        (kind == 0xB0 && (controller == 120 || controller == 123)))
        FChannelEpoch[message & 0x0F].fetch_add(1, std::memory_order_acq_rel);
    Apply(message);
}

void TEmbeddedSynth::Apply(std::uint32_t message) {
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
    for (auto& epoch : FChannelEpoch) epoch.fetch_add(1, std::memory_order_acq_rel);
    fluid_synth_system_reset(FSynth);
}

void TEmbeddedSynth::Render(std::int16_t* interleaved, int frames) {
    fluid_synth_write_s16(FSynth, frames, interleaved, 0, 2, interleaved, 1, 2);
}

void TEmbeddedSynth::RenderFloat(float* left, float* right, int frames) {
    fluid_synth_write_float(FSynth, frames, left, 0, 1, right, 0, 1);
}

std::string TEmbeddedSynth::PresetName(int channel) const {
    fluid_preset_t* preset = fluid_synth_get_channel_preset(FSynth, channel);
    const char* name = preset != nullptr ? fluid_preset_get_name(preset) : nullptr;
    return name != nullptr ? name : "";
}

int TEmbeddedSynth::ActiveVoices() const {
    return fluid_synth_get_active_voice_count(FSynth);
}

}  // namespace trovela
