#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_device.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace trovela {

class TRealtimeTimer;

// The embedded General MIDI synthesizer: FluidSynth with a SoundFont, 44.1 kHz stereo.
// With TSynthOutput::Audio it sounds through FluidSynth's pulseaudio driver, else alsa, else
// jack. When none can play (no sound server yet, no sound card) it says so once in the log and
// stays usable and silent: a drain thread renders the sound in step with the clock and
// discards it, as a driver would play it, so that notes end and FluidSynth's queues keep
// flowing. RetryAudio tries the drivers again. With TSynthOutput::Pulled the owner takes the
// samples with Render.
// FluidSynth's own messages go through the program's log (platform/log.h), each distinct one
// once.
//
// Threads: made, destroyed and RetryAudio on the UI thread. Sends from any thread (FluidSynth
// serialises its API calls with a short internal lock). Render from one thread at a time. The
// drain thread only renders into buffers made beforehand.
class TEmbeddedSynth {
  public:
    static constexpr int kSampleRate = 44100;

    // Throws trovela::Exception when FluidSynth or the SoundFont cannot be loaded.
    TEmbeddedSynth(const std::string& soundFont, TSynthOutput output);
    ~TEmbeddedSynth();
    TEmbeddedSynth(const TEmbeddedSynth&) = delete;
    TEmbeddedSynth& operator=(const TEmbeddedSynth&) = delete;

    void SendShort(std::uint32_t message);
    void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size);
    // Back to the state after loading: notes off, programs and controllers at their defaults.
    void SystemReset();

    // Pulled output: the next `frames` frames, interleaved left/right 16-bit.
    void Render(std::int16_t* interleaved, int frames);
    // Pulled output: the next `frames` frames as floats, left and right apart.
    void RenderFloat(float* left, float* right, int frames);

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

  private:
    void StartAudio();
    void StartDrain();
    void StopDrain();
    static void DrainStep(void* self);

    std::string FSoundFont;
    TSynthOutput FOutput;
    fluid_settings_t* FSettings = nullptr;
    fluid_synth_t* FSynth = nullptr;
    fluid_audio_driver_t* FDriver = nullptr;
    std::string FDriverName;
    std::string FSilentReason;
    // The drain: its timer thread, the clock it follows and its scratch buffers.
    std::unique_ptr<TRealtimeTimer> FDrain;
    std::int64_t FDrainStartNs = 0;
    std::int64_t FDrainedFrames = 0;
    std::vector<float> FScratchLeft, FScratchRight;
};

}  // namespace trovela
