#pragma once

#include <memory>
#include <string>

#include "console/ui/keyboard.h"
#include "platform/midi_device.h"

namespace trovela {

// A keyboard that sounds: notes played with the mouse go out on its own MIDI device (opened
// on the first note, separate from the sequencer's ports) on MIDIChannel.
//
// Threads: UI thread only (the device's sends are safe beside the sequencer's, see
// TMidiDevice).
class TMIDIKeys : public TKeys {
    Q_OBJECT

  public:
    // The mapper's name as the keyboard reports it.
    static constexpr const char* kMapperPortName = "Microsoft MIDI Mapper";

    explicit TMIDIKeys(QWidget* parent = nullptr);
    ~TMIDIKeys() override;

    int MIDIDevice() const { return FMIDIDevice; }
    // Closes the device and takes the new one's name; it opens on the next note.
    void SetMIDIDevice(int device);
    int MIDIChannel() const { return FMIDIChannel; }
    void SetMIDIChannel(int channel);
    const std::string& MIDIPortName() const { return FPortName; }
    bool MIDIPortOk() const { return FHandle != nullptr; }

    // Resets (silencing what it left sounding) and closes the device.
    void CloseDevice();

  protected:
    void DoNoteOn(int note, int velocity) override;
    void DoNoteOff(int note, int velocity) override;

  private:
    bool OpenDevice();
    void Send(int status, int note, int velocity);

    int FMIDIDevice = -1;
    int FMIDIChannel = 1;
    std::string FPortName = kMapperPortName;
    std::unique_ptr<TMidiDevice> FHandle;
};

}  // namespace trovela
