#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trovela {

// One opened MIDI output device.
class TMidiDevice {
  public:
    virtual ~TMidiDevice() = default;
    // Any thread, the sequencer's timer thread included: never allocates, at most a short
    // lock. A short message is packed: status in bits 0-7, data 1 in 8-15, data 2 in 16-23.
    virtual void SendShort(std::uint32_t message) = 0;
    // The timer thread: a short message that belongs to the steady-clock time `dueNs` (sent
    // up to a step early). A device that can start it at that sample does; the others send
    // it at once.
    virtual void SendShortAt(std::uint32_t message, std::int64_t dueNs) {
        (void)dueNs;
        SendShort(message);
    }
    // A system exclusive message: its status (0xF0 or 0xF7) and the bytes that follow it.
    virtual void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size) = 0;
    // UI thread, before the device is released: silences what this opening left sounding.
    virtual void Reset() = 0;
    // Any thread, the timer thread included (a plain atomic read): microseconds from a send
    // until its sound is heard, as the device's audio output last measured it; 0 unknown.
    virtual std::int32_t HeardLatencyUs() const { return 0; }
};

enum class TMidiOpenResult {
    Opened,
    Busy,    // in use by another program; worth trying again
    Failed,  // no such device, or it refused
};

// How the embedded synthesizer's sound leaves it.
enum class TSynthOutput {
    Audio,   // through FluidSynth's audio driver: pulseaudio, else alsa, else jack, else silent
    Pulled,  // no driver: the owner pulls samples (offline rendering, tests)
};

// The machine's MIDI output devices as the sequencer and the windows see them, numbered as
// the console lists them (0 .. Count()-1, and -1 "Midi Mapper" for the default device 0).
// The device service implements it and installs itself when it is made, so the sequencer
// and the console need not link the device libraries.
//
// Threads: UI thread, except the opened devices' sends (see TMidiDevice).
class TMidiDeviceList {
  public:
    static constexpr const char* kMapperName = "Midi Mapper";

    virtual ~TMidiDeviceList() = default;
    virtual int Count() = 0;
    // The device's name; "Midi Mapper" for -1, empty for an unknown id.
    virtual std::string Name(int id) = 0;
    virtual TMidiOpenResult Open(int id, std::unique_ptr<TMidiDevice>& device) = 0;

    // The device an id stands for: -1 is the default device 0.
    static int Resolve(int id) { return id == -1 ? 0 : id; }
};

// The installed device list; without one, a list with no device (every opening fails).
TMidiDeviceList& MidiDevices();
// Installs `list` (null removes it). The device service calls this; the list must outlive
// every port opened through it.
void InstallMidiDevices(TMidiDeviceList* list);

// Waits while a device answers busy run this between tries (the UI installs its event
// processing); null runs nothing. UI thread.
void SetPendingMessagesPump(void (*pump)());
void RunPendingMessages();

}  // namespace trovela
