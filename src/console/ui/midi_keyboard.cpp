/*
 * Sends the notes played on the keyboard to a MIDI device as short messages, besides firing the
 * base class's events. A note-on opens the device when needed and the handle is then kept, until
 * CloseDevice drops it on a device change or destruction.
 */
#include "console/ui/midi_keyboard.h"

#include <algorithm>

#include "platform/midi_device.h"

namespace trovela {

TMIDIKeys::TMIDIKeys(QWidget* parent) : TKeys(parent) {}

TMIDIKeys::~TMIDIKeys() {
    CloseDevice();
}

void TMIDIKeys::SetMIDIDevice(int device) {
    // OpenDevice keeps a handle it already has, so the old one must go for the new number to
    // count.
    CloseDevice();
    FMIDIDevice = device;
    FPortName = device == -1 ? std::string(kMapperPortName) : MidiDevices().Name(device);
}

void TMIDIKeys::SetMIDIChannel(int channel) {
    FMIDIChannel = std::clamp(channel, 1, 16);
}

bool TMIDIKeys::OpenDevice() {
    if (FHandle) return true;
    TMidiDeviceList& service = MidiDevices();
    if (FMIDIDevice >= service.Count()) return false;
    std::unique_ptr<TMidiDevice> device;
    // A busy or missing device leaves the keyboard silent; the next note tries again.
    if (service.Open(FMIDIDevice, device) != TMidiOpenResult::Opened) return false;
    FHandle = std::move(device);
    return true;
}

void TMIDIKeys::CloseDevice() {
    if (!FHandle) return;
    FHandle->Reset();
    FHandle.reset();
}

// Needs an open handle. Note 60 at velocity 100 on channel 1 packs to 0x643C90.
void TMIDIKeys::Send(int status, int note, int velocity) {
    const auto message = static_cast<std::uint32_t>((status & 0xFF) | ((note & 0x7F) << 8) |
                                                    ((velocity & 0x7F) << 16));
    FHandle->SendShort(message);
}

void TMIDIKeys::DoNoteOn(int note, int velocity) {
    if (OpenDevice()) Send(0x90 + (FMIDIChannel - 1), note, velocity);
    TKeys::DoNoteOn(note, velocity);
}

void TMIDIKeys::DoNoteOff(int note, int velocity) {
    // A note-off does not open a device, since nothing can be sounding there.
    if (FHandle) Send(0x80 + (FMIDIChannel - 1), note, 0);
    TKeys::DoNoteOff(note, velocity);
}

}  // namespace trovela
