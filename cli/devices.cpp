// trovela-midi devices: the MIDI output devices as the console lists them.
#include <cstdio>

#include "command.h"
#include "platform/devices/midi_device_service.h"

namespace trovela::cli {

namespace {

int RunDevices(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "trovela-midi devices: takes no arguments\n");
        return 2;
    }
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    for (int id = 0; id < service.Count(); ++id)
        std::printf("%d %s\n", id, service.Name(id).c_str());
    std::printf("-1 %s\n", TMidiDeviceList::kMapperName);
    return 0;
}

const CommandRegistration kDevices({"devices", "devices", &RunDevices});

}  // namespace

}  // namespace trovela::cli
