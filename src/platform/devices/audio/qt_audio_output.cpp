#include "platform/devices/audio/qt_audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/thread_priority.h"

namespace trovela {

namespace {

constexpr int PreferredRate = 44100;
constexpr int FeedEveryMs = 5;
// What the sound server holds for us: enough to ride out a busy machine keeping the feeding
// thread away for a while.
constexpr int SinkBufferMs = 200;
// What the decoding thread keeps ready ahead of the sink.
constexpr int RingMs = 500;

using TClock = std::chrono::steady_clock;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               TClock::now().time_since_epoch())
        .count();
}

class TQtAudioOutput final : public TAudioOutput {
  public:
    TQtAudioOutput(const QAudioDevice& device, const QAudioFormat& format)
        : FDevice(device), FFormat(format), FRate(format.sampleRate()),
          FRing(static_cast<std::size_t>(FRate * RingMs / 1000) * 2) {}

    ~TQtAudioOutput() override {
        if (FThread.isRunning()) {
            QMetaObject::invokeMethod(FWorker, [this] { Close(); }, Qt::BlockingQueuedConnection);
            FThread.quit();
            FThread.wait();
        }
        delete FWorker;
    }

    bool Start(std::string* error) {
        FWorker = new QObject;
        FWorker->moveToThread(&FThread);
        FThread.setObjectName(QStringLiteral("trovela-audio"));
        FThread.start(QThread::TimeCriticalPriority);
        bool ok = false;
        QMetaObject::invokeMethod(FWorker, [this, &ok] { ok = OpenSink(); },
                                  Qt::BlockingQueuedConnection);
        if (!ok && error != nullptr) *error = "Cannot open the audio output";
        return ok;
    }

    int Rate() const override { return FRate; }

    std::size_t Write(const std::int16_t* samples, std::size_t frames) override {
        const std::size_t capacity = FRing.size() / 2;
        const std::uint64_t written = FWritten.load(std::memory_order_relaxed);
        const std::uint64_t read = FRead.load(std::memory_order_acquire);
        const std::size_t space = capacity - static_cast<std::size_t>(written - read);
        frames = std::min(frames, space);
        for (std::size_t done = 0; done < frames;) {
            const std::size_t at = static_cast<std::size_t>((written + done) % capacity);
            const std::size_t run = std::min(frames - done, capacity - at);
            std::memcpy(FRing.data() + 2 * at, samples + 2 * done, run * 4);
            done += run;
        }
        FWritten.store(written + frames, std::memory_order_release);
        return frames;
    }

    std::uint64_t PlayedFrames() const override {
        // The sink thread's last reading, carried forward by the clock while sound flows.
        std::uint64_t frames = 0;
        std::int64_t stamp = 0;
        bool flowing = false;
        std::uint32_t flush = 0;
        std::uint32_t before = 0;
        do {
            before = FSeq.load(std::memory_order_acquire);
            frames = FPlayed.load(std::memory_order_relaxed);
            stamp = FPlayedAt.load(std::memory_order_relaxed);
            flowing = FFlowing.load(std::memory_order_relaxed);
            flush = FPlayedFlush.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
        } while ((before & 1U) != 0 || before != FSeq.load(std::memory_order_relaxed));
        // A reading from before the last flush belongs to the sound that was dropped.
        if (flush != FFlushRequests.load(std::memory_order_relaxed)) return FLastPlayed;
        if (flowing) {
            const std::int64_t elapsed = std::min<std::int64_t>(NowNs() - stamp, FeedEveryMs * 2'000'000LL);
            frames += static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0) * FRate / 1'000'000'000);
            frames = std::min(frames, FHanded.load(std::memory_order_relaxed));
        }
        // The carried-forward count may run ahead of the next reading (a pause stops the
        // clock between two): the count never goes back.
        FLastPlayed = std::max(FLastPlayed, frames);
        return FLastPlayed;
    }

    // Never waits: the sink thread drops the ring up to where it stood at this call, however
    // late it gets to it, so what is written after the call is always played.
    void Flush() override {
        FLastPlayed = 0;
        FFlushAt.store(FWritten.load(std::memory_order_relaxed), std::memory_order_relaxed);
        FFlushRequests.fetch_add(1, std::memory_order_release);
    }

    void SetPaused(bool paused) override { FWantPaused.store(paused, std::memory_order_release); }

    bool Failed(std::string* error) const override {
        const bool failed = FFailed.load(std::memory_order_acquire);
        if (failed && error != nullptr) *error = "The audio output failed";
        return failed;
    }

  private:
    // ---- the sink thread
    bool OpenSink() {
        // Refused, the thread keeps its weight and a busy machine may cut the sound.
        (void)RaiseThisThreadForAudio();
        FSink = new QAudioSink(FDevice, FFormat, FWorker);
        FSink->setBufferSize(FFormat.bytesForDuration(SinkBufferMs * 1000));
        FSinkIo = FSink->start();
        if (FSinkIo == nullptr || FSink->error() == QAudio::OpenError) return false;
        FPlayedBaseUs = FSink->processedUSecs();
        FTimer = new QTimer(FWorker);
        FTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(FTimer, &QTimer::timeout, FWorker, [this] { Feed(); });
        FTimer->start(FeedEveryMs);
        // Qt's PulseAudio client runs the stream's requests on libpulse's event loop thread:
        // starved, it leaves the sink no room to be fed.
        (void)RaiseThreadsForAudio("threaded-ml");
        return true;
    }

    void Close() {
        if (FTimer != nullptr) FTimer->stop();
        if (FSink != nullptr) FSink->reset();  // no drain: the sound stops now
        delete FTimer;
        delete FSink;
        FTimer = nullptr;
        FSink = nullptr;
        FSinkIo = nullptr;
    }

    void Publish(std::uint64_t frames, bool flowing) {
        FSeq.fetch_add(1, std::memory_order_acq_rel);
        FPlayed.store(frames, std::memory_order_relaxed);
        FPlayedAt.store(NowNs(), std::memory_order_relaxed);
        FFlowing.store(flowing, std::memory_order_relaxed);
        FPlayedFlush.store(FFlushesDone, std::memory_order_relaxed);
        FSeq.fetch_add(1, std::memory_order_release);
    }

    // Ends the sound of before the decoding thread's flush number `flushes`.
    void ApplyFlush(std::uint32_t flushes) {
        // A new stream drops what the old one still held, so a stop or a seek is heard
        // at once. A sink that has had nothing yet is left as it is.
        // reset(), unlike stop(), drops the stream without waiting for it to drain,
        // which a suspended or stalled device never finishes.
        if (FHandedSinceFlush > 0) {
            FSink->reset();
            FSinkIo = FSink->start();
            if (FSinkIo == nullptr) FFailed.store(true, std::memory_order_release);
            FSinkPaused = false;
        }
        FPlayedBaseUs = FSink->processedUSecs();
        FHandedSinceFlush = 0;
        FHanded.store(0, std::memory_order_relaxed);
        // Seen after the request count (acquire above); a later flush can only move it on.
        const std::uint64_t dropTo = FFlushAt.load(std::memory_order_relaxed);
        FRead.store(std::max(FRead.load(std::memory_order_relaxed), dropTo), std::memory_order_release);
        FFlushesDone = flushes;
        Publish(0, false);
    }

    void Feed() {
        if (FSink == nullptr) return;
        if (FSink->error() == QAudio::OpenError || FSink->error() == QAudio::FatalError) {
            FFailed.store(true, std::memory_order_release);
            return;
        }
        // What the decoding thread wrote up to now, none of it dropped by a flush still to
        // come: a write after a flush is seen with that flush (release/acquire on FWritten).
        std::uint64_t written = 0;
        for (std::uint32_t flushes = FFlushRequests.load(std::memory_order_acquire);;) {
            if (flushes != FFlushesDone) ApplyFlush(flushes);
            written = FWritten.load(std::memory_order_acquire);
            flushes = FFlushRequests.load(std::memory_order_acquire);
            if (flushes == FFlushesDone) break;
        }
        const bool wantPaused = FWantPaused.load(std::memory_order_acquire);
        if (wantPaused != FSinkPaused) {
            if (wantPaused) FSink->suspend();
            else FSink->resume();
            FSinkPaused = wantPaused;
        }
        if (!FSinkPaused && FSinkIo != nullptr) {
            const std::size_t capacity = FRing.size() / 2;
            std::uint64_t read = FRead.load(std::memory_order_relaxed);
            auto free = static_cast<std::uint64_t>(std::max<qsizetype>(FSink->bytesFree(), 0) / 4);
            while (read < written && free > 0) {
                const std::size_t at = static_cast<std::size_t>(read % capacity);
                const std::size_t run = static_cast<std::size_t>(
                    std::min<std::uint64_t>({written - read, free, capacity - at}));
                const qint64 took = FSinkIo->write(reinterpret_cast<const char*>(FRing.data() + 2 * at),
                                                   static_cast<qint64>(run * 4));
                if (took <= 0) break;
                const auto frames = static_cast<std::uint64_t>(took / 4);
                read += frames;
                free -= std::min(free, frames);
                FHandedSinceFlush += frames;
            }
            FRead.store(read, std::memory_order_release);
            FHanded.store(FHandedSinceFlush, std::memory_order_relaxed);
        }
        const qint64 processedUs = std::max<qint64>(FSink->processedUSecs() - FPlayedBaseUs, 0);
        const auto played = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(processedUs) * static_cast<std::uint64_t>(FRate) / 1'000'000,
            FHandedSinceFlush);
        Publish(played, !FSinkPaused && FSink->state() == QAudio::ActiveState);
    }

    QAudioDevice FDevice;
    QAudioFormat FFormat;
    int FRate;
    QThread FThread;
    QObject* FWorker = nullptr;
    QAudioSink* FSink = nullptr;
    QIODevice* FSinkIo = nullptr;
    QTimer* FTimer = nullptr;
    qint64 FPlayedBaseUs = 0;
    std::uint64_t FHandedSinceFlush = 0;
    std::uint32_t FFlushesDone = 0;
    bool FSinkPaused = false;

    mutable std::uint64_t FLastPlayed = 0;  // the decoding thread's
    std::vector<std::int16_t> FRing;
    alignas(64) std::atomic<std::uint64_t> FWritten{0};
    alignas(64) std::atomic<std::uint64_t> FRead{0};
    std::atomic<std::uint64_t> FHanded{0};
    std::atomic<std::uint32_t> FSeq{0};
    std::atomic<std::uint64_t> FPlayed{0};
    std::atomic<std::int64_t> FPlayedAt{0};
    std::atomic<bool> FFlowing{false};
    std::atomic<std::uint32_t> FPlayedFlush{0};
    std::atomic<std::uint32_t> FFlushRequests{0};
    std::atomic<std::uint64_t> FFlushAt{0};
    std::atomic<bool> FWantPaused{false};
    std::atomic<bool> FFailed{false};
};

class TQtAudioOutputFactory final : public TAudioOutputFactory {
  public:
    std::unique_ptr<TAudioOutput> Open(std::string* error) override {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            if (error != nullptr) *error = "No audio output device";
            return nullptr;
        }
        QAudioFormat format;
        format.setSampleRate(PreferredRate);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format.setSampleRate(device.preferredFormat().sampleRate());
        auto output = std::make_unique<TQtAudioOutput>(device, format);
        if (!output->Start(error)) return nullptr;
        return output;
    }
};

}  // namespace

std::unique_ptr<TAudioOutputFactory> MakeQtAudioOutputFactory() {
    return std::make_unique<TQtAudioOutputFactory>();
}

}  // namespace trovela
