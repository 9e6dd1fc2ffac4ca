#include "mp3/mp3_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "mp3/audio_decoder.h"
#include "mp3/audio_output.h"
#include "mp3/effect_filter.h"
#include "mp3/equalizer.h"
#include "mp3/key_tempo_stage.h"
#include "mp3/rate_stage.h"
#include "platform/thread_priority.h"

namespace trovela {

namespace {

using TClock = std::chrono::steady_clock;

// Frames decoded per block: one MPEG layer III frame, about 26 ms at 44.1 kHz.
constexpr std::size_t BlockFrames = 1152;
constexpr auto TimeCodeEvery = std::chrono::milliseconds(20);
constexpr auto PositionEvery = std::chrono::milliseconds(250);
// How long the decoding thread sleeps when it has nothing to do (commands wake it at once).
constexpr auto IdleWait = std::chrono::milliseconds(5);
// The heard time is carried forward from the decoding thread's last reading for at most
// this long (it reads every 5 ms or sooner while playing; a stalled thread or sink stops
// the clock rather than letting it run ahead of the sound).
constexpr std::int64_t ClockCarryNs = 10'000'000;
// When the device never reports the last frames as heard, the end still comes this long
// after they should have been.
constexpr auto DrainGrace = std::chrono::milliseconds(1500);

// The player's own error texts (the decoder's come from DecodeErrorText).
enum class TPlayerError { Decode, UnknownOutput, OutputFailed };

const char* PlayerErrorText(TPlayerError error) {
    switch (error) {
    case TPlayerError::Decode: return "";
    case TPlayerError::UnknownOutput: return "Unknown output device";
    case TPlayerError::OutputFailed: return "The audio output failed";
    }
    return "";
}

enum class TReportKind {
    State, Error, Nack, Position, Duration, TimeCode, StreamInfo, OutputLevel, OutputBalance
};

// A report as it waits in the queue: plain values, so queuing never allocates.
struct TReport {
    TReportKind kind = TReportKind::State;
    int values[5] = {0, 0, 0, 0, 0};
    TPlayerError playerError = TPlayerError::Decode;
    TDecodeError decodeError = TDecodeError::None;
};

enum class TCommandKind { OpenInput, CloseInput, Play, Pause, Stop, Seek };

struct TCommand {
    TCommandKind kind = TCommandKind::Play;
    std::int64_t ms = 0;
};

// Where a produced block of output frames came from in the song, to turn the frames the
// device has played into the time being heard.
struct TMark {
    std::uint64_t outStart = 0;
    std::uint64_t outEnd = 0;
    double msStart = 0;  // exact, from the frames decoded
    double msEnd = 0;
};

void SplitTime(std::int64_t ms, int& hours, int& minutes, int& seconds, int& hundredths) {
    ms = std::max<std::int64_t>(ms, 0);
    hours = static_cast<int>(ms / 3'600'000);
    minutes = static_cast<int>(ms / 60'000 % 60);
    seconds = static_cast<int>(ms / 1000 % 60);
    hundredths = static_cast<int>(ms % 1000 / 10);
}

float FaderGain(int value) {
    const float fraction = static_cast<float>(value) / 100.0f;
    return fraction * fraction;  // a square law sounds even along the fader
}

}  // namespace

struct TMp3Player::TImpl {
    TImpl(TMessagePoster& poster, std::unique_ptr<TAudioOutputFactory> outputs)
        : Poster(poster), Outputs(std::move(outputs)) {}

    TMessagePoster& Poster;
    std::unique_ptr<TAudioOutputFactory> Outputs;

    // ---- UI thread only
    bool LoadTried = false;
    bool LoadOk = false;
    std::string LoadError;
    std::string InputName;
    bool UiHasInput = false;
    int UiState = xsStopped;
    std::int64_t UiDurationMs = 0;
    int Volume = 100;
    int Balance = 50;
    int Master = 100;

    // ---- the report queue (any thread pushes, the UI thread pops)
    std::mutex ReportMutex;
    std::array<TReport, 1024> Reports{};
    std::size_t ReportHead = 0;
    std::size_t ReportCount = 0;
    std::uint64_t ReportsDropped = 0;
    std::atomic<bool> PostPending{false};

    void Push(const TReport& report) {
        {
            std::lock_guard lock(ReportMutex);
            if (ReportCount == Reports.size()) {
                ++ReportsDropped;
                return;
            }
            Reports[(ReportHead + ReportCount) % Reports.size()] = report;
            ++ReportCount;
        }
        // One wake-up per batch: the next comes after DeliverReports has begun.
        if (!PostPending.exchange(true))
            Poster.Post(TMessageTarget::Library, WM_XAUDIO, 0, 0);
    }
    bool Pop(TReport& report) {
        std::lock_guard lock(ReportMutex);
        if (ReportCount == 0) return false;
        report = Reports[ReportHead];
        ReportHead = (ReportHead + 1) % Reports.size();
        --ReportCount;
        return true;
    }
    void PushState(int state) {
        TReport report;
        report.kind = TReportKind::State;
        report.values[0] = state;
        Push(report);
    }
    void PushNack(int command, int code) {
        TReport report;
        report.kind = TReportKind::Nack;
        report.values[0] = command;
        report.values[1] = code;
        Push(report);
    }
    void PushError(TPlayerError error) {
        TReport report;
        report.kind = TReportKind::Error;
        report.playerError = error;
        Push(report);
    }
    void PushDecodeError(TDecodeError error) {
        TReport report;
        report.kind = TReportKind::Error;
        report.decodeError = error;
        Push(report);
    }
    void PushTime(std::int64_t ms) {
        TReport report;
        report.kind = TReportKind::TimeCode;
        SplitTime(ms, report.values[0], report.values[1], report.values[2], report.values[3]);
        Push(report);
    }
    void PushPosition(std::int64_t durationMs, std::int64_t ms) {
        TReport report;
        report.kind = TReportKind::Position;
        report.values[0] = static_cast<int>(std::min<std::int64_t>(durationMs, INT32_MAX));
        report.values[1] = static_cast<int>(std::clamp<std::int64_t>(ms, 0, report.values[0]));
        Push(report);
    }
    void PushStreamInfo(const TStreamInfo& info) {
        TReport report;
        report.kind = TReportKind::StreamInfo;
        report.values[0] = info.Level;
        report.values[1] = info.Layer;
        report.values[2] = info.Bitrate;
        report.values[3] = info.Frequency;
        report.values[4] = info.Mode;
        Push(report);
    }

    // ---- the mailbox from the UI thread to the decoding thread
    std::mutex CommandMutex;
    std::condition_variable Wake;
    bool Quit = false;
    std::array<TCommand, 64> Commands{};
    std::size_t CommandCount = 0;
    std::unique_ptr<TAudioDecoder> PendingDecoder;        // handed over by OpenInput
    std::array<std::unique_ptr<TAudioDecoder>, 4> Retired;  // freed by the UI thread
    bool SettingsDirty = true;
    int Pitch = 1000;
    bool ApplyPitch = true;
    int Key = 0;
    int Tempo = 100;
    float LeftGain = 1.0f;
    float RightGain = 1.0f;
    TEqualizerTable Equalizer{};

    void Send(const TCommand& command) {
        {
            std::lock_guard lock(CommandMutex);
            if (CommandCount < Commands.size()) Commands[CommandCount++] = command;
        }
        Wake.notify_one();
    }
    void SettingsChanged() {
        {
            std::lock_guard lock(CommandMutex);
            SettingsDirty = true;
        }
        Wake.notify_one();
    }
    void FreeRetired() {
        std::array<std::unique_ptr<TAudioDecoder>, 4> retired;
        {
            std::lock_guard lock(CommandMutex);
            for (std::size_t i = 0; i < Retired.size(); ++i) retired[i] = std::move(Retired[i]);
        }
    }
    void UpdateGains() {
        const float volume = FaderGain(Volume) * FaderGain(Master);
        const float left = Balance <= 50 ? 1.0f : static_cast<float>(100 - Balance) / 50.0f;
        const float right = Balance >= 50 ? 1.0f : static_cast<float>(Balance) / 50.0f;
        {
            std::lock_guard lock(CommandMutex);
            LeftGain = volume * left;
            RightGain = volume * right;
            SettingsDirty = true;
        }
        Wake.notify_one();
    }

    // ---- the decoding thread
    std::unique_ptr<TAudioOutput> Output;
    std::unique_ptr<TRateStage> Rates;
    std::unique_ptr<TKeyTempoStage> KeyTempo;
    const std::int16_t* ChainOut = nullptr;  // the last stage's output being written
    bool Draining = false;  // the input ended: the key and tempo stage gives what it holds
    std::thread Thread;
    TMp3EffectFilter Filter;
    TEqualizer Equalizers;
    std::array<std::int16_t, BlockFrames * 2> Block{};
    std::unique_ptr<TAudioDecoder> Decoder;
    int State = xsStopped;
    bool InputEnded = false;
    TClock::time_point EndedAt{};
    std::uint64_t Produced = 0;      // output frames made since the last flush
    std::size_t PendingOffset = 0;   // of the rate stage's output, frames not yet written
    std::size_t PendingFrames = 0;
    std::int64_t BaseMs = 0;         // the song time at the last flush
    std::uint64_t SourceFrames = 0;  // decoded since the last flush
    std::array<TMark, 512> Marks{};
    std::size_t MarkHead = 0;
    std::size_t MarkCount = 0;
    TClock::time_point LastTimeCode{};
    TClock::time_point LastPosition{};
    int LastBitrate = -1;
    bool OutputFailedReported = false;
    // Copies of the settings, taken between blocks.
    int DPitch = 1000;
    bool DApplyPitch = true;
    int DKey = 0;
    int DTempo = 100;
    float DLeftGain = 1.0f;
    float DRightGain = 1.0f;
    TEqualizerTable DEqualizer{};

    // ---- the heard clock: written by the decoding thread, read by any (a sequence lock)
    std::atomic<std::uint32_t> ClockSeq{0};
    std::atomic<bool> ClockValid{false};
    std::atomic<double> ClockMs{0};
    std::atomic<double> ClockRate{0};
    std::atomic<std::int64_t> ClockAtNs{0};
    std::atomic<std::uint32_t> ClockJumps{0};
    std::uint32_t Jumps = 0;  // the decoding thread's count

    void Run();
    void Apply(const TCommand& command);
    bool Step();
    void Queue(std::size_t made, double msStart, double msEnd, const std::int16_t* out);
    void Restart(std::int64_t ms);
    std::int64_t HeardMs();
    // The song time heard (ms) and, with `rate`, song ms per output ms at that point.
    double HeardExactMs(double* rate);
    // The song time (ms) at the end of what was decoded.
    double SongMs() const {
        return static_cast<double>(BaseMs) +
               static_cast<double>(SourceFrames) * 1000.0 / static_cast<double>(Decoder->Rate());
    }
    void Report(bool force);
    void PublishClock();
};

void TMp3Player::TImpl::Restart(std::int64_t ms) {
    if (Decoder != nullptr) {
        Decoder->SeekMs(ms);
        BaseMs = Decoder->PositionMs();
    } else {
        BaseMs = 0;
    }
    Output->Flush();
    ++Jumps;
    Rates->Reset();
    KeyTempo->Reset();
    Draining = false;
    Produced = 0;
    SourceFrames = 0;
    PendingFrames = 0;
    MarkCount = 0;
    InputEnded = false;
}

std::int64_t TMp3Player::TImpl::HeardMs() {
    return static_cast<std::int64_t>(HeardExactMs(nullptr));
}

double TMp3Player::TImpl::HeardExactMs(double* rate) {
    if (rate != nullptr) *rate = 0;
    if (MarkCount == 0) return static_cast<double>(BaseMs);
    const std::uint64_t played = Output->PlayedFrames();
    // Marks wholly heard are dropped, keeping the last.
    while (MarkCount > 1 && Marks[MarkHead].outEnd <= played) {
        MarkHead = (MarkHead + 1) % Marks.size();
        --MarkCount;
    }
    const TMark& mark = Marks[MarkHead];
    if (played <= mark.outStart) return mark.msStart;
    if (played >= mark.outEnd) return mark.msEnd;
    if (rate != nullptr) {
        // The rate over all that is queued: one block's own is uneven (whole ms of the
        // stretcher's output chunks).
        const TMark& last = Marks[(MarkHead + MarkCount - 1) % Marks.size()];
        *rate = (last.msEnd - mark.msStart) / static_cast<double>(last.outEnd - mark.outStart) *
                Output->Rate() / 1000.0;
    }
    return mark.msStart + static_cast<double>(played - mark.outStart) * (mark.msEnd - mark.msStart) /
                              static_cast<double>(mark.outEnd - mark.outStart);
}

void TMp3Player::TImpl::PublishClock() {
    const bool valid = Decoder != nullptr;
    double rate = 0;
    const double ms = valid ? HeardExactMs(&rate) : 0;
    // Paused, stopped or played out, the heard time stands.
    if (State != xsPlaying) rate = 0;
    ClockSeq.fetch_add(1, std::memory_order_acq_rel);
    ClockValid.store(valid, std::memory_order_relaxed);
    ClockMs.store(ms, std::memory_order_relaxed);
    ClockRate.store(rate, std::memory_order_relaxed);
    ClockAtNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count(),
                    std::memory_order_relaxed);
    ClockJumps.store(Jumps, std::memory_order_relaxed);
    ClockSeq.fetch_add(1, std::memory_order_release);
}

void TMp3Player::TImpl::Report(bool force) {
    if (Decoder == nullptr) return;
    const auto now = TClock::now();
    if (force || (State == xsPlaying && now - LastTimeCode >= TimeCodeEvery)) {
        LastTimeCode = now;
        PushTime(HeardMs());
    }
    if (force || (State == xsPlaying && now - LastPosition >= PositionEvery)) {
        LastPosition = now;
        PushPosition(Decoder->DurationMs(), HeardMs());
        const TStreamInfo info = Decoder->Info();
        if (info.Bitrate != LastBitrate && info.Frequency > 0) {
            LastBitrate = info.Bitrate;
            PushStreamInfo(info);
        }
    }
}

void TMp3Player::TImpl::Apply(const TCommand& command) {
    switch (command.kind) {
    case TCommandKind::OpenInput:
    case TCommandKind::CloseInput: {
        if (Decoder != nullptr) {
            std::lock_guard lock(CommandMutex);
            auto slot = std::find(Retired.begin(), Retired.end(), nullptr);
            if (slot != Retired.end()) *slot = std::move(Decoder);
        }
        Decoder.reset();  // only when the UI thread left no free slot
        if (command.kind == TCommandKind::OpenInput) {
            std::lock_guard lock(CommandMutex);
            Decoder = std::move(PendingDecoder);
        }
        State = xsStopped;
        Output->SetPaused(false);
        LastBitrate = Decoder != nullptr ? Decoder->Info().Bitrate : -1;
        Restart(0);
        break;
    }
    case TCommandKind::Play:
        if (Decoder == nullptr) break;
        if (State == xsPlaying || State == xsEndOfStream) Restart(0);
        Output->SetPaused(false);
        State = xsPlaying;
        PushState(xsPlaying);
        Report(true);
        break;
    case TCommandKind::Pause:
        Output->SetPaused(true);
        State = xsPaused;
        PushState(xsPaused);
        Report(true);
        break;
    case TCommandKind::Stop:
        Restart(0);
        Output->SetPaused(false);
        State = xsStopped;
        PushState(xsStopped);
        break;
    case TCommandKind::Seek:
        if (Decoder == nullptr) break;
        Restart(command.ms);
        if (State == xsEndOfStream) {
            State = xsPlaying;
            PushState(xsPlaying);
        }
        Report(true);
        break;
    }
}

// One block through the chain; false when there was nothing to do.
bool TMp3Player::TImpl::Step() {
    if (State != xsPlaying || Decoder == nullptr) return false;
    if (Output->Failed()) {
        // Nothing can be heard any more: the song ends here, so the caller moves on.
        if (!OutputFailedReported) PushError(TPlayerError::OutputFailed);
        OutputFailedReported = true;
        State = xsEndOfStream;
        PushState(xsEndOfStream);
        return false;
    }
    if (PendingFrames > 0) {
        const std::size_t written =
            Output->Write(ChainOut + 2 * PendingOffset, PendingFrames);
        PendingOffset += written;
        PendingFrames -= written;
        return written > 0 && PendingFrames == 0;
    }
    if (Draining) {
        // What the key and tempo stage still holds goes out at the song's end time.
        const std::size_t made = KeyTempo->Drain();
        if (made == 0) {
            Draining = false;
            return true;
        }
        const double msEnd = SongMs();
        Queue(made, msEnd, msEnd, KeyTempo->Output());
        const std::uint64_t played = Output->PlayedFrames();
        const std::uint64_t left = Produced > played ? Produced - played : 0;
        EndedAt = TClock::now() + std::chrono::milliseconds(left * 1000 / static_cast<std::uint64_t>(Output->Rate()));
        return PendingFrames == 0;
    }
    if (InputEnded) {
        // The end is reported once the device has played everything out (to the couple of
        // frames its clock, counted in microseconds, may fall short).
        const std::uint64_t slack = static_cast<std::uint64_t>(Output->Rate()) / 500;
        const bool drained = Output->PlayedFrames() + slack >= Produced;
        if (drained || TClock::now() > EndedAt + DrainGrace) {
            Report(true);
            State = xsEndOfStream;
            PushState(xsEndOfStream);
        }
        return false;
    }
    const long got = Decoder->Read(Block.data(), BlockFrames);
    if (got <= 0 || Decoder->Error() != TDecodeError::None) {
        if (Decoder->Error() != TDecodeError::None) PushDecodeError(Decoder->Error());
        InputEnded = true;
        Draining = KeyTempo->Active();
        // What is still queued plays out: its length at the output rate from now.
        const std::uint64_t played = Output->PlayedFrames();
        const std::uint64_t left = Produced > played ? Produced - played : 0;
        EndedAt = TClock::now() + std::chrono::milliseconds(left * 1000 / static_cast<std::uint64_t>(Output->Rate()));
        if (got <= 0) return true;
    }
    const auto frames = static_cast<std::size_t>(got);
    Equalizers.Process(Block.data(), frames);
    const int declared = Filter.Write(Block.data(), frames, Decoder->Rate());
    std::size_t made = Rates->Process(Block.data(), frames, declared,
                                      DApplyPitch ? DPitch : 1000, DLeftGain, DRightGain);
    const std::int16_t* out = Rates->Output();
    if (KeyTempo->Active() || DKey != 0 || DTempo != 100) {
        KeyTempo->SetKey(DKey);
        KeyTempo->SetTempo(DTempo);
        made = KeyTempo->Process(out, made);
        out = KeyTempo->Output();
    }
    const double msStart = SongMs();
    SourceFrames += frames;
    Queue(made, msStart, SongMs(), out);
    return PendingFrames == 0;
}

// Writes `made` frames of `out` that sound the song from msStart to msEnd: their mark maps
// the frames heard to the song's time, so the time code (and the lyrics on it) follow any
// change of tempo between the decoder and the output.
void TMp3Player::TImpl::Queue(std::size_t made, double msStart, double msEnd,
                              const std::int16_t* out) {
    if (MarkCount == Marks.size()) {  // a device that never plays: forget the oldest
        MarkHead = (MarkHead + 1) % Marks.size();
        --MarkCount;
    }
    Marks[(MarkHead + MarkCount) % Marks.size()] = TMark{Produced, Produced + made, msStart, msEnd};
    ++MarkCount;
    Produced += made;
    ChainOut = out;
    PendingOffset = 0;
    PendingFrames = made;
    const std::size_t written = Output->Write(ChainOut, PendingFrames);
    PendingOffset += written;
    PendingFrames -= written;
}

void TMp3Player::TImpl::Run() {
    // Keeps the output's ring full on a busy machine; it sleeps whenever the ring is.
    RaiseThisThreadForAudio();
    std::array<TCommand, 64> commands;
    while (true) {
        std::size_t count = 0;
        bool settings = false;
        {
            std::lock_guard lock(CommandMutex);
            if (Quit) return;
            count = CommandCount;
            std::copy_n(Commands.begin(), count, commands.begin());
            CommandCount = 0;
            if (SettingsDirty) {
                settings = true;
                SettingsDirty = false;
                DPitch = Pitch;
                DApplyPitch = ApplyPitch;
                DKey = Key;
                DTempo = Tempo;
                DLeftGain = LeftGain;
                DRightGain = RightGain;
                DEqualizer = Equalizer;
            }
        }
        for (std::size_t i = 0; i < count; ++i) Apply(commands[i]);
        if (settings || count > 0)
            Equalizers.Set(DEqualizer, Decoder != nullptr ? Decoder->Rate() : 44100);
        const bool busy = Step();
        Report(false);
        PublishClock();
        if (!busy) {
            std::unique_lock lock(CommandMutex);
            Wake.wait_for(lock, IdleWait, [this] { return Quit || CommandCount > 0 || SettingsDirty; });
        }
    }
}

TMp3Player::TMp3Player(TMessagePoster& poster, std::unique_ptr<TAudioOutputFactory> outputs)
    : FImpl(std::make_unique<TImpl>(poster, std::move(outputs))) {}

TMp3Player::~TMp3Player() {
    if (FImpl->Thread.joinable()) {
        {
            std::lock_guard lock(FImpl->CommandMutex);
            FImpl->Quit = true;
        }
        FImpl->Wake.notify_one();
        FImpl->Thread.join();
    }
}

bool TMp3Player::Load(std::string* error) {
    TImpl& d = *FImpl;
    if (!d.LoadTried) {
        d.LoadTried = true;
        if (d.Outputs != nullptr) d.Output = d.Outputs->Open(&d.LoadError);
        else d.LoadError = "No audio output";
        if (d.Output != nullptr) {
            d.Rates = std::make_unique<TRateStage>(d.Output->Rate(), BlockFrames);
            d.KeyTempo = std::make_unique<TKeyTempoStage>(d.Output->Rate(),
                                                          d.Rates->MaxOutputFrames());
            d.Thread = std::thread([&d] { d.Run(); });
            d.LoadOk = true;
        }
    }
    if (!d.LoadOk && error != nullptr) *error = d.LoadError;
    return d.LoadOk;
}

bool TMp3Player::IsLoaded() const {
    return FImpl->LoadOk;
}

void TMp3Player::OpenOutput(const std::string& device) {
    TImpl& d = *FImpl;
    bool pitch = false;
    if (device == "/dev/dsound/0") {
        pitch = true;
    } else if (device != "/dev/wave/0") {
        d.PushError(TPlayerError::UnknownOutput);
        return;
    }
    {
        std::lock_guard lock(d.CommandMutex);
        d.ApplyPitch = pitch;
        d.SettingsDirty = true;
    }
    d.Wake.notify_one();
}

void TMp3Player::SetKey(int semitones) {
    TImpl& d = *FImpl;
    {
        std::lock_guard lock(d.CommandMutex);
        d.Key = std::clamp(semitones, TKeyTempoStage::kMinKey, TKeyTempoStage::kMaxKey);
        d.SettingsDirty = true;
    }
    d.Wake.notify_one();
}

void TMp3Player::SetTempo(int percent) {
    TImpl& d = *FImpl;
    {
        std::lock_guard lock(d.CommandMutex);
        d.Tempo = std::clamp(percent, TKeyTempoStage::kMinTempo, TKeyTempoStage::kMaxTempo);
        d.SettingsDirty = true;
    }
    d.Wake.notify_one();
}

int TMp3Player::Key() const {
    std::lock_guard lock(FImpl->CommandMutex);
    return FImpl->Key;
}

int TMp3Player::Tempo() const {
    std::lock_guard lock(FImpl->CommandMutex);
    return FImpl->Tempo;
}

void TMp3Player::SetPitch(int pitch) {
    TImpl& d = *FImpl;
    {
        std::lock_guard lock(d.CommandMutex);
        d.Pitch = std::clamp(pitch, 500, 1500);
        d.SettingsDirty = true;
    }
    d.Wake.notify_one();
}

void TMp3Player::OpenInput(const std::string& path) {
    TImpl& d = *FImpl;
    d.FreeRetired();
    d.UiState = xsStopped;
    d.UiHasInput = false;
    d.InputName.clear();
    d.UiDurationMs = 0;
    if (!d.LoadOk) {
        d.PushNack(XaudioOpenInput, XaudioNackNotLoaded);
        return;
    }
    TDecodeError error = TDecodeError::None;
    std::unique_ptr<TAudioDecoder> decoder = OpenAudioDecoder(path, error);
    if (decoder == nullptr) {
        d.PushDecodeError(error);
        d.Send({TCommandKind::CloseInput, 0});
        return;
    }
    d.UiHasInput = true;
    d.InputName = path;
    d.UiDurationMs = decoder->DurationMs();
    d.PushStreamInfo(decoder->Info());
    TReport duration;
    duration.kind = TReportKind::Duration;
    int hundredths = 0;
    SplitTime(d.UiDurationMs, duration.values[0], duration.values[1], duration.values[2],
              hundredths);
    d.Push(duration);
    d.PushPosition(d.UiDurationMs, 0);
    d.PushTime(0);
    std::unique_ptr<TAudioDecoder> unused;
    {
        std::lock_guard lock(d.CommandMutex);
        unused = std::move(d.PendingDecoder);  // an earlier one the thread never took
        d.PendingDecoder = std::move(decoder);
    }
    d.Send({TCommandKind::OpenInput, 0});
}

void TMp3Player::CloseInput() {
    TImpl& d = *FImpl;
    d.FreeRetired();
    d.UiHasInput = false;
    d.UiState = xsStopped;
    d.InputName.clear();
    d.UiDurationMs = 0;
    if (d.LoadOk) d.Send({TCommandKind::CloseInput, 0});
}

void TMp3Player::Play() {
    TImpl& d = *FImpl;
    if (!d.UiHasInput) {
        // Nothing to play: the song is over before it began, so the caller moves on.
        d.PushNack(XaudioPlay, XaudioNackHarmless);
        d.PushState(xsStopped);
        return;
    }
    d.UiState = xsPlaying;
    d.Send({TCommandKind::Play, 0});
}

void TMp3Player::Pause() {
    TImpl& d = *FImpl;
    if (d.UiState != xsPlaying) {
        d.PushNack(XaudioPause, XaudioNackHarmless);
        return;
    }
    d.UiState = xsPaused;
    d.Send({TCommandKind::Pause, 0});
}

void TMp3Player::Stop() {
    TImpl& d = *FImpl;
    if (d.UiState == xsStopped) {
        d.PushNack(XaudioStop, XaudioNackHarmless);
        return;
    }
    d.UiState = xsStopped;
    d.Send({TCommandKind::Stop, 0});
}

void TMp3Player::Seek(int position, int range) {
    TImpl& d = *FImpl;
    if (!d.UiHasInput || range <= 0) {
        d.PushNack(XaudioSeek, XaudioNackHarmless);
        return;
    }
    position = std::clamp(position, 0, range);
    d.Send({TCommandKind::Seek, d.UiDurationMs * position / range});
}

void TMp3Player::SetVolume(int balance, int volume, int master) {
    TImpl& d = *FImpl;
    if (balance >= 0) d.Balance = std::min(balance, 100);
    if (volume >= 0) d.Volume = std::min(volume, 100);
    if (master >= 0) d.Master = std::min(master, 100);
    d.UpdateGains();
    if (volume >= 0 || master >= 0) {
        TReport level;
        level.kind = TReportKind::OutputLevel;
        level.values[0] = d.Volume;
        level.values[1] = d.Master;
        d.Push(level);
    }
    if (balance >= 0) {
        TReport report;
        report.kind = TReportKind::OutputBalance;
        report.values[0] = d.Balance;
        d.Push(report);
    }
}

void TMp3Player::SetEqualizer(const TEqualizerTable& table) {
    TImpl& d = *FImpl;
    {
        std::lock_guard lock(d.CommandMutex);
        d.Equalizer = table;
        d.SettingsDirty = true;
    }
    d.Wake.notify_one();
}

bool TMp3Player::Playing() const {
    return FImpl->UiHasInput && FImpl->UiState != xsStopped;
}

bool TMp3Player::Paused() const {
    return FImpl->UiHasInput && FImpl->UiState == xsPaused;
}

const std::string& TMp3Player::InputName() const {
    return FImpl->InputName;
}

bool TMp3Player::HeardTimeNow(TMp3HeardTime& time) const {
    const TImpl& d = *FImpl;
    bool valid = false;
    double ms = 0;
    double rate = 0;
    std::int64_t at = 0;
    std::uint32_t jumps = 0;
    std::uint32_t before = 0;
    do {
        before = d.ClockSeq.load(std::memory_order_acquire);
        valid = d.ClockValid.load(std::memory_order_relaxed);
        ms = d.ClockMs.load(std::memory_order_relaxed);
        rate = d.ClockRate.load(std::memory_order_relaxed);
        at = d.ClockAtNs.load(std::memory_order_relaxed);
        jumps = d.ClockJumps.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
    } while ((before & 1U) != 0 || before != d.ClockSeq.load(std::memory_order_relaxed));
    if (!valid) return false;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count();
    const std::int64_t carried = std::clamp<std::int64_t>(now - at, 0, ClockCarryNs);
    time.Ms = ms + rate * static_cast<double>(carried) / 1e6;
    time.Rate = rate;
    time.Jumps = jumps;
    return true;
}

void TMp3Player::DeliverReports(TXaudioObserver& observer) {
    TImpl& d = *FImpl;
    d.PostPending.store(false);
    d.FreeRetired();
    TReport report;
    // One at a time: a handler may open a dialog whose event loop delivers the rest.
    while (d.Pop(report)) {
        const int* v = report.values;
        switch (report.kind) {
        case TReportKind::State: observer.OnXaudioState(v[0]); break;
        case TReportKind::Error:
            observer.OnXaudioError(report.decodeError != TDecodeError::None
                                       ? DecodeErrorText(report.decodeError)
                                       : PlayerErrorText(report.playerError));
            break;
        case TReportKind::Nack: observer.OnNack(v[0], v[1]); break;
        case TReportKind::Position: observer.OnXaudioInputPosition(v[0], v[1]); break;
        case TReportKind::Duration: observer.OnXaudioInputDuration(v[0], v[1], v[2]); break;
        case TReportKind::TimeCode: observer.OnXaudioInputTimeCode(v[0], v[1], v[2], v[3]); break;
        case TReportKind::StreamInfo:
            observer.OnXaudioInputStreamInfo(v[0], v[1], v[2], v[3], v[4]);
            break;
        case TReportKind::OutputLevel: observer.OnXaudioOutputLevel(v[0], v[1]); break;
        case TReportKind::OutputBalance: observer.OnXaudioOutputBalance(v[0]); break;
        }
    }
}

}  // namespace trovela
