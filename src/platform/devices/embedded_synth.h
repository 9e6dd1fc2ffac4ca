#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/spsc_queue.h"
#include "platform/midi_device.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace trovela {

class TRealtimeTimer;
class TPulseStream;

// The audio output the synthesizer sounds through: a FluidSynth audio driver ("pulseaudio",
// "alsa", "jack" ...) and its device. An empty driver tries pulseaudio, else alsa, else jack;
// an empty device is the driver's default.
struct TAudioOutputChoice {
    std::string driver;
    std::string device;

    bool operator==(const TAudioOutputChoice&) const = default;
};

// The embedded General MIDI synthesizer: FluidSynth with a SoundFont, 44.1 kHz stereo.
// Samples are loaded as the presets that use them are chosen (FluidSynth's dynamic sample
// loading), so a big SoundFont loads quickly and only what the songs play stays in memory; a
// program change on a new instrument reads that instrument's samples from the file.
// With TSynthOutput::Audio it sounds through the chosen driver (TAudioOutputChoice), by
// default pulseaudio, else alsa, else jack. For pulseaudio it owns its stream (TPulseStream)
// rather than using FluidSynth's driver, so that it knows how late its sound is heard
// (HeardLatencyUs); FluidSynth's pulseaudio driver is the fallback. When none can play (no sound server yet, no sound card) it says so once in the log and
// stays usable and silent: a drain thread renders the sound in step with the clock and
// discards it, as a driver would play it, so that notes end and FluidSynth's queues keep
// flowing. RetryAudio tries the drivers again. With TSynthOutput::Pulled the owner takes the
// samples with Render.
// FluidSynth's own messages go through the program's log (platform/log.h), each distinct one
// once.
//
// Threads: made on any one thread (the device service makes it on a loading thread), then
// destroyed, RetryAudio, LoadSoundFont and SetAudioOutput on the UI thread. Sends from any
// thread (FluidSynth serialises its API calls with a short internal lock; LoadSoundFont holds
// it while the new font's headers are read). Render from one thread at a time. The
// drain thread only renders into buffers made beforehand.
class TEmbeddedSynth {
  public:
    static constexpr int kSampleRate = 44100;

    // Throws trovela::Exception when FluidSynth or the SoundFont cannot be loaded. A chosen
    // audio output that cannot start falls back to the automatic choice (and says so once).
    TEmbeddedSynth(const std::string& soundFont, TSynthOutput output,
                   TAudioOutputChoice audio = {});
    ~TEmbeddedSynth();
    TEmbeddedSynth(const TEmbeddedSynth&) = delete;
    TEmbeddedSynth& operator=(const TEmbeddedSynth&) = delete;

    void SendShort(std::uint32_t message);
    // A short message due at `dueNs` (steady clock): while the synthesizer renders into its
    // own stream (or TimedEvents is on), it is queued and starts at the sample that is heard
    // that long after its due time as any send now is; otherwise, or when the queue is full,
    // it goes at once. One producing thread at a time (the sequencer's timer thread).
    // A note-off, all-notes-off or reset sent at once drops the queued note-ons of its
    // channel, so that none starts after it.
    void SendShortAt(std::uint32_t message, std::int64_t dueNs);
    void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size);
    // Back to the state after loading: notes off, programs and controllers at their defaults.
    void SystemReset();

    // Pulled output: the next `frames` frames, interleaved left/right 16-bit.
    void Render(std::int16_t* interleaved, int frames);
    // Pulled output: the next `frames` frames as floats, left and right apart.
    void RenderFloat(float* left, float* right, int frames);
    // The next `frames` frames, interleaved float stereo, whose first sample stands for the
    // steady-clock time `firstSampleNs`: each queued event due within the block starts at its
    // own sample (to within half of FluidSynth's block), one already due at the first. The
    // stream's render thread, or a pulled owner that turned TimedEvents on. Neither allocates
    // nor waits.
    void RenderTimed(float* interleaved, int frames, std::int64_t firstSampleNs);
    // Pulled owners that render with RenderTimed: SendShortAt queues its events.
    void SetTimedEvents(bool on) { FTimedPulled.store(on, std::memory_order_relaxed); }
    static constexpr std::size_t kTimedQueueSize = 1024;
    // FluidSynth renders in blocks of this many frames and starts events on their bounds.
    static constexpr int kFluidBlock = 64;

    TSynthOutput Output() const { return FOutput; }
    // "pulseaudio", "alsa" or "jack" while sounding through a driver; empty otherwise.
    const std::string& AudioDriver() const { return FDriverName; }
    // Why the synthesizer is silent with TSynthOutput::Audio; empty when it sounds.
    const std::string& SilentReason() const { return FSilentReason; }
    // TSynthOutput::Audio without a driver: the drain thread consumes the sound.
    bool Draining() const { return FDrain != nullptr; }
    // TSynthOutput::Audio without a driver: tries the drivers again (a sound server started
    // since); the drain goes on when none starts. Nothing happens otherwise.
    void RetryAudio();
    const std::string& SoundFont() const { return FSoundFont; }
    int ActiveVoices() const;
    // Any thread: microseconds from a send until its sound reaches the sound server's sink,
    // as last measured on the stream the synthesizer owns; 0 when it does not own one.
    std::int32_t HeardLatencyUs() const { return FHeardLatencyUs.load(std::memory_order_relaxed); }
    // The name of the preset a channel plays, as its SoundFont calls it; empty without one.
    std::string PresetName(int channel) const;

    // Replaces the SoundFont while the synthesizer runs: notes keep sounding on the old one
    // until they end, the channels' programs are chosen again from the new one. A file that
    // cannot be loaded keeps the old font; false with the reason in `why`.
    bool LoadSoundFont(const std::string& path, std::string* why);

    // The output chosen; with TSynthOutput::Audio the driver is started again on it. When it
    // cannot start, the previous output comes back; false with the reason in `why`.
    bool SetAudioOutput(const TAudioOutputChoice& choice, std::string* why);
    const TAudioOutputChoice& AudioOutput() const { return FAudio; }

    // The audio drivers this FluidSynth can sound through (its file writer left out), and the
    // devices known for one of them ("default" first; others may be typed).
    static std::vector<std::string> AudioDrivers();
    static std::vector<std::string> AudioDevices(const std::string& driver);
    // Whether the driver has a device setting at all (jack has none).
    static bool AudioDriverTakesDevice(const std::string& driver);

  private:
    // Starts the driver of `choice` (the automatic order when its driver is empty); false with
    // FluidSynth's reason when none starts. Touches neither the drain nor FSilentReason.
    bool StartDriver(const TAudioOutputChoice& choice, std::string* why);
    void StartAudio();
    void StartDrain();
    void StopDrain();
    static void DrainStep(void* self);
    static void RenderInterleaved(void* self, float* interleaved, int frames);
    // Any driver or own stream sounding.
    bool Sounding() const { return FDriver != nullptr || FPulse != nullptr; }
    void StopOutput();

    std::string FSoundFont;
    int FSoundFontId = -1;
    TSynthOutput FOutput;
    TAudioOutputChoice FAudio;
    fluid_settings_t* FSettings = nullptr;
    fluid_synth_t* FSynth = nullptr;
    fluid_audio_driver_t* FDriver = nullptr;
    std::unique_ptr<TPulseStream> FPulse;
    std::string FDriverName;
    std::string FSilentReason;
    // The drain: its timer thread, the clock it follows and its scratch buffers.
    std::unique_ptr<TRealtimeTimer> FDrain;
    std::int64_t FDrainStartNs = 0;
    std::int64_t FDrainedFrames = 0;
    std::vector<float> FScratchLeft, FScratchRight;
    std::atomic<std::int32_t> FHeardLatencyUs{0};
    // Timed events, from the sender's thread to the render.
    struct TTimedEvent {
        std::uint32_t message = 0;
        std::uint32_t epoch = 0;  // its channel's epoch when queued
        std::int64_t dueNs = 0;
    };
    void ApplyTimed(const TTimedEvent& event);
    // Hands a short message to FluidSynth.
    void Apply(std::uint32_t message);
    TSpscQueue<TTimedEvent, kTimedQueueSize> FTimed;
    std::atomic<bool> FTimedStream{false};
    std::atomic<bool> FTimedPulled{false};
    // Counted up by each note-off, all-notes-off or reset sent at once.
    std::array<std::atomic<std::uint32_t>, 16> FChannelEpoch{};
};

}  // namespace trovela
