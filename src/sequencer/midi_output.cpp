/*
 * Shares an opened MIDI device among the logical ports that send to it and keeps enough state to
 * silence it properly. SetActive joins an opening found in the process-wide list or makes one, and
 * the last port to leave deletes it. Messages go from the port through Send to the device, while
 * note counts stay with the port and controller values with the shared opening. Master offsets are
 * added only on the way out, so the stored values stay free of them. Detaching must release notes
 * and reset controllers before the device is let go.
 */
#include "sequencer/midi_output.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "midi/midi_track.h"
#include "platform/midi_device.h"

namespace trovela {

namespace {

// The process-wide list of open devices. Made after the device service (ports open only
// once it is installed), so the service is still there when the list closes the devices
// left open at the end of the program.
class TOpenDevices {
  public:
    ~TOpenDevices() {
        FClosing = true;
        for (TPhysicalOutputPort* device : FSlots) delete device;
        FSlots.clear();
    }
    std::vector<TPhysicalOutputPort*> FSlots;
    bool FClosing = false;
};

TOpenDevices& OpenDevices() {
    static TOpenDevices list;
    return list;
}

std::uint8_t Clamp7(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}

// Status in the lowest byte, then the data bytes: 0x90, 60, 100 packs to 0x643C90.
std::uint32_t Pack(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    return status | (static_cast<std::uint32_t>(d1) << 8) | (static_cast<std::uint32_t>(d2) << 16);
}

}  // namespace

// Relaxed order is enough for these offsets, as each is read alone and guards no other data.
std::atomic<std::int16_t> TMidiOutputPort::FMasterVolume{0};
std::atomic<std::int16_t> TMidiOutputPort::FMasterExpression{0};
std::atomic<std::int16_t> TMidiOutputPort::FMasterReverb{0};

// ---- TPhysicalOutputPort ----

TPhysicalOutputPort::TPhysicalOutputPort(int deviceId, TMidiOutputPort* firstClient)
    : FDeviceId(TMidiDeviceList::Resolve(deviceId)) {
    std::vector<TPhysicalOutputPort*>& list = OpenDevices().FSlots;
    for (int channel = 0; channel < 16; ++channel) {
        for (int c = 0; c < 127; ++c) FControllers[channel][c] = ControllerDefault(c);
    }
    TMidiDeviceList& service = MidiDevices();
    TMidiOpenResult result = service.Open(deviceId, FHandle);
    // Another program holding the device may let it go soon: try again every millisecond,
    // keeping the windows alive, but not for ever.
    for (int waited = 0; result == TMidiOpenResult::Busy && waited < TMidiOutputPort::kBusyRetryMs;
         ++waited) {
        RunPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result = service.Open(deviceId, FHandle);
    }
    // Thrown before the object joins the list, so a failed opening leaves no entry; the destructor
    // does not run for a constructor that throws.
    if (result != TMidiOpenResult::Opened) throw EMidiOutputPort("Unable to open port");

    auto free = std::find(list.begin(), list.end(), nullptr);
    if (free == list.end()) {
        list.push_back(this);
        FListIndex = static_cast<int>(list.size() - 1);
    } else {
        *free = this;
        FListIndex = static_cast<int>(free - list.begin());
    }
    AddClient(firstClient);
}

namespace {

// Sends to a device the port does not own.
class TBorrowedDevice final : public TMidiDevice {
  public:
    // Deleting this wrapper leaves the wrapped device open, since only a reference is held.
    explicit TBorrowedDevice(TMidiDevice& device) : FDevice(device) {}
    void SendShort(std::uint32_t message) override { FDevice.SendShort(message); }
    void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size) override {
        FDevice.SendLong(status, payload, size);
    }
    void Reset() override { FDevice.Reset(); }

  private:
    TMidiDevice& FDevice;
};

}  // namespace

// FListed is false, so FindOpen never meets this opening and the destructor leaves the
// process-wide list untouched.
TPhysicalOutputPort::TPhysicalOutputPort(TMidiDevice& owned, TMidiOutputPort* firstClient)
    : FHandle(std::make_unique<TBorrowedDevice>(owned)), FDeviceId(-2), FListed(false) {
    for (int channel = 0; channel < 16; ++channel) {
        for (int c = 0; c < 127; ++c) FControllers[channel][c] = ControllerDefault(c);
    }
    AddClient(firstClient);
}

TPhysicalOutputPort::~TPhysicalOutputPort() {
    // The handle must still exist for the reset, so closing comes second.
    if (FHandle) FHandle->Reset();
    FHandle.reset();
    if (!FListed) return;
    // Closed at the end of the program: ports still attached must not reach it any more.
    if (OpenDevices().FClosing) {
        for (TMidiOutputPort* client : FClients) {
            if (client != nullptr) client->FPhysical = nullptr;
        }
        // The list's own destructor is iterating over it now and clears it afterwards.
        return;
    }
    std::vector<TPhysicalOutputPort*>& list = OpenDevices().FSlots;
    if (FListIndex >= 0 && FListIndex < static_cast<int>(list.size()))
        list[static_cast<std::size_t>(FListIndex)] = nullptr;
    // Other openings keep their indexes because slots are emptied, not erased; the list is cleared
    // only when none is left.
    if (std::all_of(list.begin(), list.end(), [](auto* p) { return p == nullptr; })) list.clear();
}

TPhysicalOutputPort* TPhysicalOutputPort::FindOpen(int deviceId) {
    int id = TMidiDeviceList::Resolve(deviceId);
    for (TPhysicalOutputPort* p : OpenDevices().FSlots) {
        if (p != nullptr && p->FDeviceId == id) return p;
    }
    return nullptr;
}

int TPhysicalOutputPort::OpenCount() {
    const auto& list = OpenDevices().FSlots;
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [](auto* p) { return p != nullptr; }));
}

// Returns the slot index the port must hand back to RemoveClient; an emptied slot is used again
// first.
int TPhysicalOutputPort::AddClient(TMidiOutputPort* client) {
    auto free = std::find(FClients.begin(), FClients.end(), nullptr);
    if (free != FClients.end()) {
        *free = client;
        return static_cast<int>(free - FClients.begin());
    }
    FClients.push_back(client);
    return static_cast<int>(FClients.size() - 1);
}

// Emptying the slot rather than erasing it keeps the indexes held by the other ports valid. False
// tells the caller that the last client has gone and the opening must be deleted.
bool TPhysicalOutputPort::RemoveClient(int index) {
    if (index >= 0 && index < static_cast<int>(FClients.size()))
        FClients[static_cast<std::size_t>(index)] = nullptr;
    return std::any_of(FClients.begin(), FClients.end(), [](auto* c) { return c != nullptr; });
}

// ---- TMidiOutputPort ----

TMidiOutputPort::~TMidiOutputPort() {
    try {
        SetActive(false);
    } catch (...) {
        // Detaching only sends and closes; a device failing then must not end the program.
    }
}

// An attached port moves to the new device at once. If that opening throws, the port stays
// detached with the new id.
void TMidiOutputPort::SetPortId(int device) {
    if (device == FPortId) return;
    bool active = Active();
    SetActive(false);
    FPortId = device;
    if (active) SetActive(true);
}

void TMidiOutputPort::SetActive(bool value) {
    if (value == Active()) return;
    if (value) {
        if (TPhysicalOutputPort* open = TPhysicalOutputPort::FindOpen(FPortId)) {
            FClientIndex = open->AddClient(this);
            FPhysical = open;
        } else {
            // FPhysical is set only after the constructor returns, so an opening that throws
            // leaves the port inactive. The first client gets slot 0 of an empty client list.
            auto* created = new TPhysicalOutputPort(FPortId, this);
            FPhysical = created;
            FClientIndex = 0;
        }
        return;
    }
    // Both calls send through FPhysical, so they run before it is cleared.
    AllNotesOff();
    ResetControllers();
    TPhysicalOutputPort* physical = std::exchange(FPhysical, nullptr);
    if (!physical->RemoveClient(FClientIndex)) delete physical;
    FClientIndex = -1;
}

void TMidiOutputPort::AttachPrivate(TMidiDevice& device, TPhysicalOutputPort*& shared) {
    if (Active()) return;
    if (shared != nullptr) {
        FClientIndex = shared->AddClient(this);
        FPhysical = shared;
        return;
    }
    shared = new TPhysicalOutputPort(device, this);
    FPhysical = shared;
    FClientIndex = 0;
}

TMidiDevice* TMidiOutputPort::Handle() const {
    return FPhysical == nullptr ? nullptr : FPhysical->Handle();
}

// Sends without checks or bookkeeping: the caller makes sure the port is attached and updates note
// counts and controllers itself.
void TMidiOutputPort::Send(std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                           std::int64_t dueNs) {
    if (dueNs != 0)
        FPhysical->Handle()->SendShortAt(Pack(status, d1, d2), dueNs);
    else
        FPhysical->Handle()->SendShort(Pack(status, d1, d2));
}

void TMidiOutputPort::SendShort(const TEventData& body, std::int64_t dueNs) {
    if (FPhysical == nullptr || body.Status >= 0xF0) return;
    const std::uint8_t status = body.Status;
    const std::uint8_t d1 = body.Data[0] & 0x7F;
    const std::uint8_t d2 = body.Data[1] & 0x7F;
    Send(status, d1, d2, dueNs);
    const int channel = status & 0x0F;
    std::int32_t& notes = FNoteCount[static_cast<std::size_t>(channel)][d1];
    switch (status & 0xF0) {
        case 0x90:
            // A note-on with velocity 0 is a release in MIDI, so it falls through to the note-off
            // count.
            if (d2 > 0) {
                ++notes;
                break;
            }
            [[fallthrough]];
        case 0x80:
            // A release without a counted note must not make the count negative, or AllNotesOff
            // would miss the next note.
            if (notes > 0) --notes;
            break;
        case 0xB0:
            FPhysical->FControllers[channel][d1] = d2;
            break;
        case 0xC0:
            FPhysical->FProgram[channel] = d1;
            break;
        default:
            break;
    }
}

void TMidiOutputPort::SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size) {
    if (FPhysical == nullptr) return;
    // The device takes the message before the call returns, so the song's own payload
    // serves as the buffer and nothing is allocated on the timer thread.
    FPhysical->Handle()->SendLong(status, payload, size);
}

void TMidiOutputPort::SendLong(const TMidiTrack& track, const TMidiEventData& event) {
    SendLong(event.Status, track.Payload(event), event.Size);
}

// Sends one note-off per counted note-on, so a key struck twice gets two. The counts reach zero
// even when the port is detached.
void TMidiOutputPort::AllNotesOff() {
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        for (std::uint8_t key = 0; key < 128; ++key) {
            std::int32_t& notes = FNoteCount[channel][key];
            for (; notes > 0; --notes) {
                if (FPhysical != nullptr) Send(static_cast<std::uint8_t>(0x80 | channel), key, 0);
            }
        }
    }
    if (FPhysical == nullptr) return;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        // A held sustain pedal would let the released notes ring on.
        if (FPhysical->FControllers[channel][64] != 0)
            Send(static_cast<std::uint8_t>(0xB0 | channel), 64, 0);
    }
}

// Stores the song's value and sends the shifted one: 100 with offset -20 is stored as 100 and sent
// as 80, so a later SetMaster starts from 100 again.
void TMidiOutputPort::SendWithOffset(const TEventData& body, int controller, std::int16_t offset,
                                     std::int64_t dueNs) {
    if (FPhysical == nullptr) return;
    const int channel = body.Status & 0x0F;
    const int value = body.Data[1] & 0x7F;
    FPhysical->FControllers[channel][controller] = value;
    Send(body.Status, static_cast<std::uint8_t>(controller), Clamp7(value + offset), dueNs);
}

// Works from the stored values, so offsets replace each other and do not add up: volume 90 with
// offset 50 sends 127, then with offset 0 sends 90. A detached port changes nothing.
void TMidiOutputPort::SetMaster(std::atomic<std::int16_t>& master, int controller,
                                std::int16_t offset) {
    if (FPhysical == nullptr) return;
    master.store(offset, std::memory_order_relaxed);
    for (int channel = 0; channel < 16; ++channel) {
        Send(static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(controller),
             Clamp7(FPhysical->FControllers[channel][controller] + offset));
    }
}

// Bank 0 goes out on every channel, other controllers only where the stored value differs from its
// default. Expression and reverb get their master offset: default 127 with offset -27 is sent as
// 100.
void TMidiOutputPort::ResetControllers() {
    if (FPhysical == nullptr) return;
    for (int channel = 0; channel < 16; ++channel) {
        const auto status = static_cast<std::uint8_t>(0xB0 | channel);
        Send(status, 0, 0);
        FPhysical->FControllers[channel][0] = 0;
        for (int c = 1; c < 128; ++c) {
            std::int32_t& stored = FPhysical->FControllers[channel][c];
            const std::int32_t def = ControllerDefault(c);
            if (stored == def) continue;
            stored = def;
            if (c == 7) continue;  // volume is stored but left to the song and the mixer
            int value = def;
            if (c == 11) value += MasterExpression();
            if (c == 91) value += MasterReverb();
            Send(status, static_cast<std::uint8_t>(c), Clamp7(value));
        }
    }
}

void TMidiOutputPort::SendProgramChange(std::uint8_t program, std::uint8_t channel) {
    if (FPhysical == nullptr) return;
    Send(static_cast<std::uint8_t>(0xC0 | (channel & 0x0F)), program & 0x7F, 0);
}

}  // namespace trovela
