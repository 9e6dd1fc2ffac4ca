#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/midi_device.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace trovela {

// The embedded General MIDI synthesizer: FluidSynth with a SoundFont, 44.1 kHz stereo.
// With TSynthOutput::Audio it sounds through FluidSynth's pulseaudio driver, else alsa, else
// jack; when none can play it stays usable and silent and says why once on stderr. With
// TSynthOutput::Pulled the owner takes the samples with Render.
//
// Threads: made and destroyed on the UI thread. Sends from any thread (FluidSynth
// serialises its API calls with a short internal lock). Render from one thread at a time.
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
    const std::string& SoundFont() const { return FSoundFont; }
    int ActiveVoices() const;

  private:
    void StartAudio();

    std::string FSoundFont;
    TSynthOutput FOutput;
    fluid_settings_t* FSettings = nullptr;
    fluid_synth_t* FSynth = nullptr;
    fluid_audio_driver_t* FDriver = nullptr;
    std::string FDriverName;
    std::string FSilentReason;
};

}  // namespace trovela
