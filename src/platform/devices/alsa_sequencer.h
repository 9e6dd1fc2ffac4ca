#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/midi_device.h"

namespace trovela {

// A writable port of the ALSA sequencer.
struct TAlsaPortAddress {
    int client = 0;
    int port = 0;
    std::string name;  // the port's name, as the device list shows it
};

// The sequencer's ports that accept and export MIDI output, in client and port order;
// empty when /dev/snd/seq does not exist or the sequencer refuses us. UI thread.
std::vector<TAlsaPortAddress> ListAlsaSequencerPorts();

// Connects a port of our own to `address`. Busy when the port is held exclusively by
// another program. UI thread; the device's sends then work from any thread.
TMidiOpenResult OpenAlsaSequencerPort(const TAlsaPortAddress& address,
                                      std::unique_ptr<TMidiDevice>& device);

}  // namespace trovela
