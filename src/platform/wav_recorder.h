#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wav_recording.h"

namespace trovela {

class RegistryStore;

// The recording setup and the device choices of the wave window, kept under the key "Wav".
struct TWavSettings {
    int bps = 0;   // 0 8 bits, 1 16 bits
    int eps = 0;   // 0 11025, 1 22050, 2 44100 samples per second
    int mode = 0;  // 0 mono, 1 stereo
    std::string file;
    int outport = -1;  // index in the output list; -1 = its last entry, "Wave Mapper"
    int inport = -1;
    bool srecord = false;

    TWavFormat Format() const;
    // Reads the values in their order; a missing integer ends the reading and the rest keeps
    // its default. Creates the key when it is missing.
    static TWavSettings Read(RegistryStore& store);
    void Write(RegistryStore& store) const;
};

// "Wave Mapper", the system's default device, ends each list; any other entry is the device
// of that index. Device number -1 is the default.
extern const char* const kWaveMapper;
std::vector<std::string> WaveDeviceList(const std::vector<std::string>& systemNames);
// The device number of a list index: the index itself for a real device, -1 for "Wave
// Mapper" and for an index beyond the list (a device that has gone).
int WaveDeviceNumber(int listIndex, int systemDevices);

// What the wave window asks of the audio devices. Implemented over Qt Multimedia in the
// device layer and by a recording double in tests. Called on the user-interface thread.
class IWaveDevices {
  public:
    virtual ~IWaveDevices() = default;
    // Start recording into `path`; false with `error` set when it cannot.
    virtual bool StartRecording(const std::string& path, const TWavFormat& format, int device,
                                std::string& error) = 0;
    virtual void PauseRecording() = 0;
    virtual void ResumeRecording() = 0;
    // Completes the file's sizes; nothing when not recording.
    virtual void StopRecording() = 0;
    virtual bool Play(const std::string& path, int device, std::string& error) = 0;
    virtual void PausePlaying() = 0;
    virtual void ResumePlaying() = 0;
    virtual void StopPlaying() = 0;
};

// The states of the wave window and the rules between them: recording armed to start with
// the next song and stopped when the one after is scheduled. The user-interface thread only.
class TWavRecorderMachine {
  public:
    enum State : std::uint8_t {
        Idle = 0,
        Playing = 1,
        Recording = 2,
        PlayingPaused = 3,
        RecordingPausedOrArmed = 4
    };

    explicit TWavRecorderMachine(IWaveDevices& devices) : FDevices(devices) {}

    State GetState() const { return FState; }
    bool Armed() const { return FArmed; }
    // "Wav recorder and player", "Playing" or "Recording".
    std::string Caption() const;

    // True when Record may ask for a file (states 0, 1 and 3).
    bool CanRecord() const;
    // Record into `path` (chosen by the user) with this setup. Empty result on success (or
    // nothing to do), else the error text to show.
    std::string Record(const std::string& path, const TWavFormat& format, int inDevice,
                       bool synchronise);
    bool CanPlay() const { return FState != Playing && FState != PlayingPaused; }
    std::string Play(const std::string& path, int outDevice);
    void Pause();
    void Stop();
    // The end of a played file.
    void PlayEnded();
    // The recorder ended by itself (full disk, vanished device): the file is complete.
    void RecordingEnded();

    // The dispatcher's hooks: a song starts; the next song is scheduled.
    std::string SongStarted(bool synchronise);
    void NextScheduled(bool synchronise);

  private:
    IWaveDevices& FDevices;
    State FState = Idle;
    bool FArmed = false;  // state 4 waiting for a song, not a paused recording
    std::string FPath;
    TWavFormat FFormat;
    int FInDevice = -1;
};

}  // namespace trovela
