#pragma once

#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/alsa_sequencer.h"
#include "platform/devices/embedded_synth.h"
#include "platform/midi_device.h"

namespace trovela {

class TMidiCapture;

// The MIDI output devices of the machine, numbered as the console lists them:
//   0            "Trovela Synth", the embedded FluidSynth synthesizer;
//   1 .. n       the ALSA sequencer's writable ports, when /dev/snd/seq exists;
//   -1           "Midi Mapper", the default device (device 0).
// With the capture device chosen (TROVELA_MIDI_DEVICE=capture in the environment, or
// UseCaptureDevice), device 0 is "Trovela Capture" instead of the synthesizer and no other
// device is listed: every message is recorded with its time for tests (see TMidiCapture;
// TROVELA_MIDI_CAPTURE_FILE names a file that receives the record each time a device closes).
// TROVELA_SOUNDFONT names another SoundFont than /usr/share/sounds/sf2/default-GM.sf2.
//
// The synthesizer is made on first use, or beforehand off the UI thread (StartLoadingSynth):
// the program starts loading it while its windows come up. Whatever needs it meanwhile (a
// song's port being opened) waits for the load, keeping the windows alive, so a song started
// early loses none of its first notes.
//
// Made by the first Instance() call, it installs itself as the process's device list
// (MidiDevices()); programs that sound call Instance() before opening a port.
//
// Threads: UI thread, except the devices' sends (see TMidiDevice).
class TMidiDeviceService final : public TMidiDeviceList {
  public:
    static constexpr const char* kSynthName = "Trovela Synth";
    static constexpr const char* kCaptureName = "Trovela Capture";
    static constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

    static TMidiDeviceService& Instance();

    int Count() override;
    // The device's name; "Midi Mapper" for -1, empty for an unknown id.
    std::string Name(int id) override;
    // No device here keeps a patch cache.
    bool SupportsPatchCaching(int /*id*/) const { return false; }
    // Opening the synthesizer while it has no audio output tries the drivers again, so a song
    // started after the sound server uses it.
    TMidiOpenResult Open(int id, std::unique_ptr<TMidiDevice>& device) override;
    // Reads the ALSA sequencer's ports again.
    void Refresh();

    // Settings, taken by the synthesizer the next time it is made (when no device of it is
    // open, setting a different value releases the current one).
    void SetSoundFont(const std::string& path);
    std::string SoundFont() const;
    void SetSynthOutput(TSynthOutput output);
    TSynthOutput SynthOutput() const;
    void SetAudioOutput(const TAudioOutputChoice& choice);
    TAudioOutputChoice AudioOutput() const;

    // Makes the synthesizer on a loading thread of its own, with the settings above; nothing
    // happens when it exists, is loading, or the capture device stands in for it.
    void StartLoadingSynth();
    bool SynthLoading() const { return FLoading.valid(); }

    // The choices of the options dialog, applied to the running synthesizer (after its load,
    // when one is under way) and kept for the next one. A SoundFont that cannot be loaded, or
    // an output that cannot start, keeps the old one: false with the reason in `why`. Without
    // a synthesizer yet, the value is only kept.
    bool ChangeSoundFont(const std::string& path, std::string* why);
    bool ChangeAudioOutput(const TAudioOutputChoice& choice, std::string* why);
    void UseCaptureDevice(bool on);
    bool UsingCaptureDevice() const;

    // The embedded synthesizer, made (and its SoundFont loaded) on first use, or the one the
    // loading thread made, once it is done; throws trovela::Exception with the reason when it
    // cannot be made.
    TEmbeddedSynth& Synth();
    TMidiCapture& Capture();

    ~TMidiDeviceService() override;

  private:
    TMidiDeviceService();
    void EnsureListed();
    void ReleaseSynthIfIdle();
    // Waits for the loading thread, if any, and takes its synthesizer (or its failure). On
    // the UI thread the windows' events are served meanwhile.
    void FinishLoading();
    friend class TSynthDevice;
    friend class TCaptureDevice;

    std::string FSoundFont;
    TSynthOutput FSynthOutput = TSynthOutput::Audio;
    TAudioOutputChoice FAudio;
    std::thread::id FUiThread;
    std::future<std::unique_ptr<TEmbeddedSynth>> FLoading;
    bool FCapture = false;
    bool FListed = false;
    std::vector<TAlsaPortAddress> FAlsaPorts;
    std::unique_ptr<TEmbeddedSynth> FSynth;
    int FSynthOpen = 0;  // openings of the synthesizer that are not closed yet
    std::unique_ptr<TMidiCapture> FCaptureLog;
};

}  // namespace trovela
