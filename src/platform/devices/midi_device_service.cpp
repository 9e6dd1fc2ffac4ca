/*
 * Lists the MIDI outputs and opens them, routing device 0 to either the shared synthesizer or the
 * capture log and higher ids to ALSA ports. Open resolves the id, then wraps the target in a small
 * device object that holds a reference into the service. The synthesizer is built lazily by Synth
 * or ahead of time by StartLoadingSynth, and code that touches it first calls FinishLoading to
 * collect a pending result. FSynthOpen counts the live synthesizer openings and decides both how
 * far a reset reaches and whether changed settings may discard the synthesizer.
 */
#include "platform/devices/midi_device_service.h"

#include <array>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_capture.h"
#include "platform/exception.h"
#include "platform/midi_device.h"
#include "platform/file_io.h"

namespace trovela {

// The synthesizer as one opened device. Several openings share the one synthesizer (the
// sequencer's ports and the piano keyboard's own device): each remembers the notes it
// started, so closing one silences only those unless it is the last.
class TSynthDevice final : public TMidiDevice {
  public:
    TSynthDevice(TMidiDeviceService& service, TEmbeddedSynth& synth)
        : FService(service), FSynth(synth) {
        // While this count is above zero ReleaseSynthIfIdle leaves the synthesizer alone, which
        // keeps FSynth valid for the device's whole life.
        ++FService.FSynthOpen;
    }
    ~TSynthDevice() override { --FService.FSynthOpen; }

    void SendShort(std::uint32_t message) override {
        FSynth.SendShort(message);
        Count(message);
    }

    void SendShortAt(std::uint32_t message, std::int64_t dueNs) override {
        FSynth.SendShortAt(message, dueNs);
        Count(message);
    }

    // Keeps a count per channel and key of the notes this opening has started, for Reset to end.
    // The index is channel * 128 + key: 0x007F3C91 is channel 1, key 60, so entry 188. A note-on
    // with velocity 0 counts as a note-off.
    void Count(std::uint32_t message) {
        const std::uint32_t kind = message & 0xF0;
        if (kind != 0x80 && kind != 0x90) return;
        std::atomic<std::uint8_t>& count =
            FSounding[((message & 0x0F) << 7) | ((message >> 8) & 0x7F)];
        if (kind == 0x90 && ((message >> 16) & 0x7F) != 0) {
            // The count stops at 255, since one more would wrap the byte to 0 and the notes would
            // be forgotten.
            if (count.load(std::memory_order_relaxed) < 255)
                count.fetch_add(1, std::memory_order_relaxed);
        } else if (count.load(std::memory_order_relaxed) > 0) {
            count.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size) override {
        FSynth.SendLong(status, payload, size);
    }

    std::int32_t HeardLatencyUs() const override { return FSynth.HeardLatencyUs(); }

    void Reset() override {
        // The count includes this device, so 1 means nobody else shares the synthesizer and a full
        // reset disturbs no one.
        if (FService.FSynthOpen <= 1) {
            FSynth.SystemReset();
        } else {
            for (std::uint32_t i = 0; i < FSounding.size(); ++i) {
                // One note-off goes out per counted note-on. Entry 188 gives back channel 1 and
                // key 60 as message 0x3C81.
                for (std::uint8_t n = FSounding[i].exchange(0); n > 0; --n)
                    FSynth.SendShort(0x80 | (i >> 7) | ((i & 0x7F) << 8));
            }
        }
        // Needed after the full reset, which leaves the counts untouched; the other branch has
        // already emptied them.
        for (auto& count : FSounding) count.store(0, std::memory_order_relaxed);
    }

  private:
    TMidiDeviceService& FService;
    TEmbeddedSynth& FSynth;
    std::array<std::atomic<std::uint8_t>, 16 * 128> FSounding{};
};

// The capture device as one opened device: it records its opening, every message, its
// reset and its closing.
class TCaptureDevice final : public TMidiDevice {
  public:
    TCaptureDevice(TMidiCapture& log, int id) : FLog(log), FId(id) {
        FLog.Record(TCapturedMessage::Kind::Open, FId, 0);
    }
    ~TCaptureDevice() override {
        // Recorded before the text is made, so the file written below includes this closing. The
        // log is shared, so the file holds the messages of the other capture openings too.
        FLog.Record(TCapturedMessage::Kind::Close, FId, 0);
        // Another process's test reads the record from a file.
        if (const char* path = std::getenv("TROVELA_MIDI_CAPTURE_FILE"); path != nullptr && *path) {
            std::string text = FLog.Text();
            try {
                WriteFileAtomically(
                    path,
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            } catch (const std::exception& e) {
                // The error is only reported, because an exception leaving a destructor would end
                // the program.
                std::fprintf(stderr, "Trovela Capture: %s\n", e.what());
            }
        }
    }
    void SendShort(std::uint32_t message) override {
        FLog.Record(TCapturedMessage::Kind::Short, FId, message);
    }
    void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size) override {
        FLog.Record(TCapturedMessage::Kind::Long, FId, 0, status, payload, size);
    }
    void Reset() override { FLog.Record(TCapturedMessage::Kind::Reset, FId, 0); }
    std::int32_t HeardLatencyUs() const override { return FLog.HeardLatencyUs(); }

  private:
    TMidiCapture& FLog;
    int FId;
};

TMidiDeviceService& TMidiDeviceService::Instance() {
    static TMidiDeviceService service;
    return service;
}

// The thread that constructs the service is remembered as the UI thread, so the first Instance
// call has to come from there. An environment variable set to an empty string counts as unset for
// the SoundFont.
TMidiDeviceService::TMidiDeviceService() : FUiThread(std::this_thread::get_id()) {
    const char* font = std::getenv("TROVELA_SOUNDFONT");
    FSoundFont = font != nullptr && *font ? font : kDefaultSoundFont;
    const char* device = std::getenv("TROVELA_MIDI_DEVICE");
    FCapture = device != nullptr && std::strcmp(device, "capture") == 0;
    InstallMidiDevices(this);
}

TMidiDeviceService::~TMidiDeviceService() {
    // A load still under way ends before the service goes.
    if (FLoading.valid()) FLoading.wait();
    // Another list installed in the meantime stays in place.
    if (&MidiDevices() == this) InstallMidiDevices(nullptr);
}

void TMidiDeviceService::EnsureListed() {
    if (FListed) return;
    // With the capture device chosen the port list stays empty, which leaves device 0 as the only
    // one.
    FAlsaPorts = FCapture ? std::vector<TAlsaPortAddress>{} : ListAlsaSequencerPorts();
    FListed = true;
}

void TMidiDeviceService::Refresh() {
    FListed = false;
    EnsureListed();
}

int TMidiDeviceService::Count() {
    EnsureListed();
    return 1 + static_cast<int>(FAlsaPorts.size());
}

std::string TMidiDeviceService::Name(int id) {
    if (id == -1) return kMapperName;
    EnsureListed();
    if (id == 0) return FCapture ? kCaptureName : kSynthName;
    // Port ids start at 1 and the vector at 0, so id 1 is FAlsaPorts[0].
    if (id > 0 && id <= static_cast<int>(FAlsaPorts.size()))
        return FAlsaPorts[static_cast<std::size_t>(id - 1)].name;
    return {};
}

TMidiOpenResult TMidiDeviceService::Open(int id, std::unique_ptr<TMidiDevice>& device) {
    int real = Resolve(id);
    EnsureListed();
    if (real == 0 && FCapture) {
        // The log gets the id as it was asked for, not the resolved one, so an opening through the
        // mapper is recorded as -1.
        device = std::make_unique<TCaptureDevice>(Capture(), id);
        return TMidiOpenResult::Opened;
    }
    if (real == 0) {
        try {
            // A sound server started since the synthesizer fell silent is used from this
            // opening (the next song) on.
            if (FSynth) FSynth->RetryAudio();
            device = std::make_unique<TSynthDevice>(*this, Synth());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Trovela Synth: %s\n", e.what());
            return TMidiOpenResult::Failed;
        }
        return TMidiOpenResult::Opened;
    }
    if (real > 0 && real <= static_cast<int>(FAlsaPorts.size()))
        return OpenAlsaSequencerPort(FAlsaPorts[static_cast<std::size_t>(real - 1)], device);
    return TMidiOpenResult::Failed;
}

TEmbeddedSynth& TMidiDeviceService::Synth() {
    FinishLoading();
    // Reached without a synthesizer when no load was started or the load failed. A throwing
    // constructor leaves FSynth empty, so the next call tries again.
    if (!FSynth) FSynth = std::make_unique<TEmbeddedSynth>(FSoundFont, FSynthOutput, FAudio);
    return *FSynth;
}

void TMidiDeviceService::StartLoadingSynth() {
    if (FSynth || FLoading.valid() || FCapture) return;
    // The settings are copied into the task, so changing them during the load does not touch what
    // the loading thread reads. The async policy matters: a deferred task would never report ready
    // to the wait in FinishLoading, and that loop would not end.
    FLoading = std::async(std::launch::async, [font = FSoundFont, output = FSynthOutput,
                                               audio = FAudio] {
        return std::make_unique<TEmbeddedSynth>(font, output, audio);
    });
}

void TMidiDeviceService::FinishLoading() {
    const bool uiThread = std::this_thread::get_id() == FUiThread;
    // Waiting in 5 ms steps lets the UI thread serve its events between them. Such an event can
    // itself call FinishLoading and take the result, so valid() is tested again before each wait.
    while (FLoading.valid() &&
           FLoading.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        if (uiThread) RunPendingMessages();
    }
    // An event served meanwhile may have taken the result already.
    if (!FLoading.valid()) return;
    try {
        // get() empties the future even when it rethrows the loader's exception, so a failed load
        // does not block a later StartLoadingSynth.
        FSynth = FLoading.get();
    } catch (const std::exception& e) {
        // The next use tries again, and says why if it fails the same way.
        std::fprintf(stderr, "Trovela Synth: %s\n", e.what());
    }
}

TMidiCapture& TMidiDeviceService::Capture() {
    // Made once and then kept, since open capture devices hold a reference to it.
    if (!FCaptureLog) FCaptureLog = std::make_unique<TMidiCapture>();
    return *FCaptureLog;
}

void TMidiDeviceService::ReleaseSynthIfIdle() {
    // A load under way was started with the earlier settings, so its result is collected first and
    // then discarded along with them.
    FinishLoading();
    if (FSynthOpen == 0) FSynth.reset();
}

void TMidiDeviceService::SetSoundFont(const std::string& path) {
    if (path == FSoundFont) return;
    FSoundFont = path;
    // With a device open the current synthesizer keeps playing with its old SoundFont, and the new
    // path waits for the next one made.
    ReleaseSynthIfIdle();
}

std::string TMidiDeviceService::SoundFont() const {
    return FSoundFont;
}

void TMidiDeviceService::SetSynthOutput(TSynthOutput output) {
    if (output == FSynthOutput) return;
    FSynthOutput = output;
    ReleaseSynthIfIdle();
}

TSynthOutput TMidiDeviceService::SynthOutput() const {
    return FSynthOutput;
}

void TMidiDeviceService::SetAudioOutput(const TAudioOutputChoice& choice) {
    if (choice == FAudio) return;
    FAudio = choice;
    ReleaseSynthIfIdle();
}

TAudioOutputChoice TMidiDeviceService::AudioOutput() const {
    return FAudio;
}

bool TMidiDeviceService::ChangeSoundFont(const std::string& path, std::string* why) {
    // Waiting first means the change reaches the synthesizer being loaded, which would otherwise
    // arrive with the old SoundFont.
    FinishLoading();
    if (FSynth && !FSynth->LoadSoundFont(path, why)) return false;
    // Stored only after the running synthesizer has accepted it. Without one the path is kept
    // untested, and a bad file shows up when the synthesizer is made.
    FSoundFont = path;
    return true;
}

bool TMidiDeviceService::ChangeAudioOutput(const TAudioOutputChoice& choice, std::string* why) {
    FinishLoading();
    if (FSynth && !FSynth->SetAudioOutput(choice, why)) return false;
    FAudio = choice;
    return true;
}

void TMidiDeviceService::UseCaptureDevice(bool on) {
    FCapture = on;
    // Forces the next listing to be rebuilt for the new mode. Devices already open are not
    // affected.
    FListed = false;
}

bool TMidiDeviceService::UsingCaptureDevice() const {
    return FCapture;
}

}  // namespace trovela
