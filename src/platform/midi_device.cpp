#include "platform/midi_device.h"

namespace trovela {

namespace {

// Stands in while no device service is made: lists nothing and opens nothing.
class TNoMidiDevices final : public TMidiDeviceList {
  public:
    int Count() override { return 0; }
    std::string Name(int id) override { return id == -1 ? kMapperName : std::string(); }
    TMidiOpenResult Open(int /*id*/, std::unique_ptr<TMidiDevice>& /*device*/) override {
        return TMidiOpenResult::Failed;
    }
};

TNoMidiDevices gNoDevices;
TMidiDeviceList* gInstalled = nullptr;
void (*gPump)() = nullptr;

}  // namespace

TMidiDeviceList& MidiDevices() {
    return gInstalled != nullptr ? *gInstalled : gNoDevices;
}

void InstallMidiDevices(TMidiDeviceList* list) {
    gInstalled = list;
}

void SetPendingMessagesPump(void (*pump)()) {
    gPump = pump;
}

void RunPendingMessages() {
    if (gPump != nullptr) gPump();
}

}  // namespace trovela
