#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/midi_event.h"
#include "platform/exception.h"

namespace trovela {

class TMidiDevice;
class TMidiTrack;
class TMidiOutputPort;

// Failures of the output ports ("Unable to open port").
class EMidiOutputPort : public Exception {
  public:
    using Exception::Exception;
};

// The value of each controller when a device opens and after a reset: volume 90, pan 64,
// expression 127, reverb depth 40, every other 0.
constexpr std::int32_t ControllerDefault(int controller) {
    switch (controller) {
        case 7:
            return 90;
        case 10:
            return 64;
        case 11:
            return 127;
        case 91:
            return 40;
        default:
            return 0;
    }
}

// One opened device shared by every logical port that uses it: it remembers the last
// program and controller values per channel. Created and destroyed by TMidiOutputPort
// only, on the UI thread; the process-wide list of open devices closes what is still open
// when the program ends.
class TPhysicalOutputPort {
  public:
    // Opens the device (-1, the mapper, is the default device and shares its opening).
    // Throws EMidiOutputPort "Unable to open port".
    TPhysicalOutputPort(int deviceId, TMidiOutputPort* firstClient);
    // A device its owner opened itself (an offline render's synthesizer): it stays out of
    // the process-wide list, so a render on another thread never meets the UI's devices.
    // The device must outlive every port attached to it.
    TPhysicalOutputPort(TMidiDevice& owned, TMidiOutputPort* firstClient);
    // Resets the device (silencing it), closes it and leaves the process-wide list.
    ~TPhysicalOutputPort();
    TPhysicalOutputPort(const TPhysicalOutputPort&) = delete;
    TPhysicalOutputPort& operator=(const TPhysicalOutputPort&) = delete;

    // The open device for an id, or none.
    static TPhysicalOutputPort* FindOpen(int deviceId);
    // Devices open in the process.
    static int OpenCount();

    int AddClient(TMidiOutputPort* client);
    // Clears the client's slot; returns whether clients remain.
    bool RemoveClient(int index);
    int DeviceId() const { return FDeviceId; }
    TMidiDevice* Handle() const { return FHandle.get(); }

    std::uint8_t FProgram[16] = {};
    std::int32_t FControllers[16][128] = {};

  private:
    std::unique_ptr<TMidiDevice> FHandle;
    int FDeviceId;
    int FListIndex = -1;
    bool FListed = true;
    std::vector<TMidiOutputPort*> FClients;
};

// A logical output port: sends short and long messages to its device and remembers the
// notes it started, so that it can release exactly those. Master offsets of volume,
// expression and reverb are process-wide and apply to every device.
//
// Threads: attached and detached on the UI thread. The sends are not synchronised: while a
// TMidiPlayer plays through a port, the UI thread's sends go through the player, which keeps
// them apart from its timer step. No send allocates.
class TMidiOutputPort {
  public:
    TMidiOutputPort() = default;
    ~TMidiOutputPort();
    TMidiOutputPort(const TMidiOutputPort&) = delete;
    TMidiOutputPort& operator=(const TMidiOutputPort&) = delete;

    int PortId() const { return FPortId; }
    void SetPortId(int device);
    bool Active() const { return FPhysical != nullptr; }
    // Attaching opens the device or joins its opening (throws EMidiOutputPort "Unable to
    // open port"); detaching releases the notes, resets controllers and leaves the device.
    void SetActive(bool value);
    TMidiDevice* Handle() const;
    TPhysicalOutputPort* Physical() const { return FPhysical; }
    // Attaches to a device outside the device list: to `shared` when an earlier port made
    // its opening, else to a new opening stored in `shared`. Detached as any port is.
    void AttachPrivate(TMidiDevice& device, TPhysicalOutputPort*& shared);

    // `dueNs`, when not 0, is the steady-clock time the message belongs to (the player's
    // events): a device that can start it on that sample does.
    void SendShort(const TEventData& body, std::int64_t dueNs = 0);
    void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size);
    // A system exclusive event of `track`.
    void SendLong(const TMidiTrack& track, const TMidiEventData& event);
    void AllNotesOff();
    // A controller 7, 11 or 91 message of the song: stored, then sent with the master offset.
    void SendVolume(const TEventData& body, std::int64_t dueNs = 0) {
        SendWithOffset(body, 7, MasterVolume(), dueNs);
    }
    void SendExpression(const TEventData& body, std::int64_t dueNs = 0) {
        SendWithOffset(body, 11, MasterExpression(), dueNs);
    }
    void SendReverb(const TEventData& body, std::int64_t dueNs = 0) {
        SendWithOffset(body, 91, MasterReverb(), dueNs);
    }
    // Sets the master offset and resends the controller on every channel.
    void SetVolume(std::int16_t offset) { SetMaster(FMasterVolume, 7, offset); }
    void SetExpression(std::int16_t offset) { SetMaster(FMasterExpression, 11, offset); }
    void SetReverb(std::int16_t offset) { SetMaster(FMasterReverb, 91, offset); }
    void ResetControllers();
    void SendProgramChange(std::uint8_t program, std::uint8_t channel);

    std::int32_t NoteCount(int channel, int key) const {
        return FNoteCount[static_cast<std::size_t>(channel)][static_cast<std::size_t>(key)];
    }

    static std::int16_t MasterVolume() { return FMasterVolume.load(std::memory_order_relaxed); }
    static std::int16_t MasterExpression() {
        return FMasterExpression.load(std::memory_order_relaxed);
    }
    static std::int16_t MasterReverb() { return FMasterReverb.load(std::memory_order_relaxed); }

    // How long the UI waits for a device that another program holds (a wait without end
    // would hang the program).
    static constexpr int kBusyRetryMs = 5000;

  private:
    void Send(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int64_t dueNs = 0);
    void SendWithOffset(const TEventData& body, int controller, std::int16_t offset,
                        std::int64_t dueNs);
    void SetMaster(std::atomic<std::int16_t>& master, int controller, std::int16_t offset);

    int FPortId = 0;
    TPhysicalOutputPort* FPhysical = nullptr;
    int FClientIndex = -1;
    std::array<std::array<std::int32_t, 128>, 16> FNoteCount{};

    static std::atomic<std::int16_t> FMasterVolume;
    static std::atomic<std::int16_t> FMasterExpression;
    static std::atomic<std::int16_t> FMasterReverb;

    friend class TPhysicalOutputPort;
};

}  // namespace trovela
