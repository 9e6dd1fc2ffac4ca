/*
 * Lists the ALSA sequencer ports that MIDI can be sent to and opens one of them as a TMidiDevice.
 * Opening builds a client handle, a source port and an encoder, and subscribes the chosen address
 * to that source port. The device then takes over the handle and the encoder and releases both in
 * its destructor. Short and long messages each become one event, built under the device's mutex
 * and passed to Output, which sends it to the port's subscribers.
 */
#include "platform/devices/alsa_sequencer.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace trovela {

namespace {

constexpr const char* kSequencerNode = "/dev/snd/seq";
// One status byte plus up to 65536 payload bytes; SendLong silently drops a payload of 65537 bytes
// or more.
constexpr std::size_t kMaxSysex = 65536 + 1;

class TAlsaSequencerDevice final : public TMidiDevice {
  public:
    TAlsaSequencerDevice(snd_seq_t* seq, int port, snd_midi_event_t* encoder)
        : FSeq(seq), FPort(port), FEncoder(encoder), FScratch(kMaxSysex) {}

    ~TAlsaSequencerDevice() override {
        snd_midi_event_free(FEncoder);
        snd_seq_close(FSeq);
    }

    void SendShort(std::uint32_t message) override {
        // The status is in the lowest byte: 0x7BB0 becomes B0 7B 00.
        std::uint8_t bytes[3] = {static_cast<std::uint8_t>(message),
                                 static_cast<std::uint8_t>(message >> 8),
                                 static_cast<std::uint8_t>(message >> 16)};
        // The timer thread and the UI thread may both send; the sequencer handle is not
        // safe for that, so one send at a time (each a single system call).
        std::lock_guard<std::mutex> lock(FMutex);
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        // Forgets any half-finished message, so that each call starts at a status byte.
        snd_midi_event_reset_encode(FEncoder);
        // The encoder stops once the message is complete, so a two-byte message passes too: for C0
        // 05 00 it takes two bytes and leaves the padding.
        long used = snd_midi_event_encode(FEncoder, bytes, 3, &ev);
        if (used <= 0 || ev.type == SND_SEQ_EVENT_NONE) return;
        Output(ev);
    }

    void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size) override {
        if (size + 1 > FScratch.size()) return;
        std::lock_guard<std::mutex> lock(FMutex);
        FScratch[0] = status;
        if (size > 0) std::copy(payload, payload + size, FScratch.begin() + 1);
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        // The event only points at FScratch, so the lock must be held until Output has returned,
        // or another send could overwrite the bytes.
        snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(size + 1), FScratch.data());
        Output(ev);
    }

    void Reset() override {
        // What a hardware MIDI reset does for an output: every note and sound off,
        // controllers back, on all channels.
        for (std::uint32_t channel = 0; channel < 16; ++channel) {
            // Controller 123 on channel 2 gives 0x7BB2, with a value byte of 0. SendShort locks
            // for each message; holding FMutex here as well would deadlock, as it is not
            // recursive.
            for (std::uint32_t controller : {120u, 123u, 121u})
                SendShort((0xB0 | channel) | (controller << 8));
        }
    }

  private:
    void Output(snd_seq_event_t& ev) {
        snd_seq_ev_set_source(&ev, FPort);
        snd_seq_ev_set_subs(&ev);
        // Bypasses the sequencer's queues and the output buffer, so the event leaves at once and
        // nothing has to be drained.
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(FSeq, &ev);
    }

    snd_seq_t* FSeq;
    int FPort;
    snd_midi_event_t* FEncoder;
    std::mutex FMutex;
    std::vector<std::uint8_t> FScratch;
};

}  // namespace

std::vector<TAlsaPortAddress> ListAlsaSequencerPorts() {
    std::vector<TAlsaPortAddress> ports;
    if (access(kSequencerNode, F_OK) != 0) return ports;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) return ports;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_malloc(&client);
    snd_seq_port_info_malloc(&port);
    const unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    const int self = snd_seq_client_id(seq);
    // The query looks for the next higher number, so -1 makes it start at client 0; the port query
    // below does the same for each client.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        int id = snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            unsigned caps = snd_seq_port_info_get_capability(port);
            // Both capability bits are needed: a port that can be written to but not subscribed to
            // would fail in OpenAlsaSequencerPort.
            if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) continue;
            ports.push_back(
                {id, snd_seq_port_info_get_port(port), snd_seq_port_info_get_name(port)});
        }
    }
    snd_seq_port_info_free(port);
    snd_seq_client_info_free(client);
    snd_seq_close(seq);
    return ports;
}

TMidiOpenResult OpenAlsaSequencerPort(const TAlsaPortAddress& address,
                                      std::unique_ptr<TMidiDevice>& device) {
    if (access(kSequencerNode, F_OK) != 0) return TMidiOpenResult::Failed;
    snd_seq_t* seq = nullptr;
    int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
    if (err < 0) return err == -EBUSY ? TMidiOpenResult::Busy : TMidiOpenResult::Failed;
    snd_seq_set_client_name(seq, "Trovela");
    int port = snd_seq_create_simple_port(
        seq, "Trovela output", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_midi_event_t* encoder = nullptr;
    // When the port fails, the encoder is never made, so closing the handle is the whole cleanup
    // in either case.
    if (port < 0 || snd_midi_event_new(16, &encoder) < 0) {
        snd_seq_close(seq);
        return TMidiOpenResult::Failed;
    }
    snd_midi_event_no_status(encoder, 1);
    err = snd_seq_connect_to(seq, port, address.client, address.port);
    if (err < 0) {
        snd_midi_event_free(encoder);
        snd_seq_close(seq);
        return err == -EBUSY ? TMidiOpenResult::Busy : TMidiOpenResult::Failed;
    }
    // From here the device owns the handle and the encoder; on the failing paths above, `device`
    // is left untouched.
    device = std::make_unique<TAlsaSequencerDevice>(seq, port, encoder);
    return TMidiOpenResult::Opened;
}

}  // namespace trovela
