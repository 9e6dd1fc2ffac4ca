/*
 * Keeps the recorder's settings in the registry store and runs the state machine that drives the
 * wave devices. Record either starts at once or arms, storing path, format and device until
 * SongStarted uses them. An armed and a paused recording share one state, and FArmed alone tells
 * them apart, so code that resumes, starts or ends a recording must check both. Device errors come
 * back as text; an empty string means no error, including when a request was ignored.
 */
#include "platform/wav_recorder.h"

#include "platform/registry_store.h"

namespace trovela {

const char* const kWaveMapper = "Wave Mapper";

namespace {
constexpr const char* kKey = "Wav";
}

TWavFormat TWavSettings::Format() const {
    static constexpr int kRates[] = {11025, 22050, 44100};
    TWavFormat f;
    f.bitsPerSample = bps == 1 ? 16 : 8;
    // An eps outside 0-2 falls back to 11025 Hz, so a stray stored number cannot index past the
    // table. Likewise a bps other than 1 means 8 bits and a mode other than 1 means mono.
    f.sampleRate = kRates[eps >= 0 && eps <= 2 ? eps : 0];
    f.channels = mode == 1 ? 2 : 1;
    return f;
}

// Reading stops at the first missing integer, and the fields after it keep their initial values:
// with bps present and eps missing, only bps is taken, even if mode is stored.
TWavSettings TWavSettings::Read(RegistryStore& store) {
    TWavSettings s;
    store.CreateKey(kKey);
    const auto bps = store.ReadInteger(kKey, "bps");
    if (!bps) return s;
    s.bps = *bps;
    const auto eps = store.ReadInteger(kKey, "eps");
    if (!eps) return s;
    s.eps = *eps;
    const auto mode = store.ReadInteger(kKey, "mode");
    if (!mode) return s;
    s.mode = *mode;
    // The file is text: a missing one leaves it empty and the integers after it are read.
    if (const auto file = store.ReadText(kKey, "file")) s.file = *file;
    const auto outport = store.ReadInteger(kKey, "outport");
    if (!outport) return s;
    s.outport = *outport;
    const auto inport = store.ReadInteger(kKey, "inport");
    if (!inport) return s;
    s.inport = *inport;
    const auto srecord = store.ReadInteger(kKey, "srecord");
    if (!srecord) return s;
    s.srecord = *srecord != 0;
    return s;
}

void TWavSettings::Write(RegistryStore& store) const {
    store.CreateKey(kKey);
    store.WriteInteger(kKey, "bps", bps);
    store.WriteInteger(kKey, "eps", eps);
    store.WriteInteger(kKey, "mode", mode);
    store.WriteText(kKey, "file", file);
    store.WriteInteger(kKey, "outport", outport);
    store.WriteInteger(kKey, "inport", inport);
    store.WriteInteger(kKey, "srecord", srecord ? 1 : 0);
}

std::vector<std::string> WaveDeviceList(const std::vector<std::string>& systemNames) {
    std::vector<std::string> list = systemNames;
    list.emplace_back(kWaveMapper);
    return list;
}

// The list has the mapper after the system devices, so with 2 devices index 2 is the mapper and
// gives -1, as does any index out of range.
int WaveDeviceNumber(int listIndex, int systemDevices) {
    return listIndex >= 0 && listIndex < systemDevices ? listIndex : -1;
}

std::string TWavRecorderMachine::Caption() const {
    switch (FState) {
        case Playing:
        case PlayingPaused:
            return "Playing";
        case Recording:
        case RecordingPausedOrArmed:
            return "Recording";
        case Idle:
            break;
    }
    return "Wav recorder and player";
}

bool TWavRecorderMachine::CanRecord() const {
    return FState == Idle || FState == Playing || FState == PlayingPaused;
}

std::string TWavRecorderMachine::Record(const std::string& path, const TWavFormat& format,
                                        int inDevice, bool synchronise) {
    if (!CanRecord()) return {};
    // Ends playback before recording. It also resets the state to Idle, which is where the machine
    // stays if the device then fails to start.
    Stop();
    FPath = path;
    FFormat = format;
    FInDevice = inDevice;
    if (synchronise) {
        FState = RecordingPausedOrArmed;
        // No device is opened yet; SongStarted does that with the values stored above.
        FArmed = true;
        return {};
    }
    std::string error;
    if (!FDevices.StartRecording(FPath, FFormat, FInDevice, error)) return error;
    FState = Recording;
    return {};
}

std::string TWavRecorderMachine::Play(const std::string& path, int outDevice) {
    if (!CanPlay() || path.empty()) return {};
    // Comes after the checks, so a refused request leaves the current activity running.
    Stop();
    std::string error;
    if (!FDevices.Play(path, outDevice, error)) return error;
    FState = Playing;
    return {};
}

void TWavRecorderMachine::Pause() {
    switch (FState) {
        case Playing:
            FDevices.PausePlaying();
            FState = PlayingPaused;
            break;
        case Recording:
            FDevices.PauseRecording();
            FState = RecordingPausedOrArmed;
            break;
        case PlayingPaused:
            FDevices.ResumePlaying();
            FState = Playing;
            break;
        case RecordingPausedOrArmed:
            // An armed recording has nothing to resume; it waits for its song.
            if (FArmed) break;
            FDevices.ResumeRecording();
            FState = Recording;
            break;
        case Idle:
            break;
    }
}

void TWavRecorderMachine::Stop() {
    // Both calls are made in every state, even Idle, so the devices must accept a stop when
    // nothing runs.
    FDevices.StopRecording();
    FDevices.StopPlaying();
    FState = Idle;
    FArmed = false;
}

void TWavRecorderMachine::PlayEnded() {
    // The state check keeps a late notice of ended playback from stopping a recording begun since.
    if (FState == Playing || FState == PlayingPaused) Stop();
}

void TWavRecorderMachine::RecordingEnded() {
    // An armed recording has not started, so an end notice cannot be about it and must not disarm
    // it.
    if (FState == Recording || (FState == RecordingPausedOrArmed && !FArmed)) Stop();
}

std::string TWavRecorderMachine::SongStarted(bool synchronise) {
    // Only an armed recording starts: a paused one stays paused rather than starting over
    // and losing what it holds.
    if (!synchronise || FState != RecordingPausedOrArmed || !FArmed) return {};
    std::string error;
    // On failure the recording stays armed, so the next song start tries again.
    if (!FDevices.StartRecording(FPath, FFormat, FInDevice, error)) return error;
    FArmed = false;
    FState = Recording;
    return {};
}

void TWavRecorderMachine::NextScheduled(bool synchronise) {
    // Without synchronising, recordings are not tied to songs and run on across the change.
    if (!synchronise) return;
    // The recording of the song that just ended; an armed one still waits for its song.
    if (FState == Recording || (FState == RecordingPausedOrArmed && !FArmed)) Stop();
}

}  // namespace trovela
