#include "platform/devices/audio/qt_wave_devices.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QTimer>

#include "platform/exception.h"
#include "platform/wav_recording.h"

namespace trovela {

namespace {

QAudioFormat QtFormat(const TWavFormat& f) {
    QAudioFormat q;
    q.setSampleRate(f.sampleRate);
    q.setChannelCount(f.channels);
    q.setSampleFormat(f.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return q;
}

std::string ErrorText(QAudio::Error e) {
    switch (e) {
        case QAudio::OpenError:
            return "the device could not be opened";
        case QAudio::IOError:
            return "the device stopped delivering sound (was it removed?)";
        case QAudio::UnderrunError:
            return "the device ran out of data";
        case QAudio::FatalError:
            return "the device failed";
        case QAudio::NoError:
            break;
    }
    return "no error";
}

QAudioDevice Pick(const QList<QAudioDevice>& list, int device, const QAudioDevice& fallback) {
    return device >= 0 && device < list.size() ? list[device] : fallback;
}

std::vector<std::string> Names(const QList<QAudioDevice>& list) {
    std::vector<std::string> out;
    for (const QAudioDevice& d : list) out.push_back(d.description().toStdString());
    return out;
}

// The samples of a WAV file, read from its data chunk and nothing after it.
class TWavDataDevice : public QIODevice {
  public:
    TWavDataDevice(const QString& path, const TWavFileInfo& info) : FFile(path), FInfo(info) {}
    bool Open() {
        return FFile.open(QIODevice::ReadOnly) &&
               FFile.seek(static_cast<qint64>(FInfo.dataOffset)) && open(QIODevice::ReadOnly);
    }
    bool atEnd() const override { return FDone >= FInfo.dataBytes; }
    qint64 bytesAvailable() const override {
        return static_cast<qint64>(FInfo.dataBytes - FDone) + QIODevice::bytesAvailable();
    }

  protected:
    qint64 readData(char* data, qint64 max) override {
        const auto left = static_cast<qint64>(FInfo.dataBytes - FDone);
        const qint64 n = FFile.read(data, std::min(max, left));
        if (n > 0) FDone += static_cast<std::uint64_t>(n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QFile FFile;
    TWavFileInfo FInfo;
    std::uint64_t FDone = 0;
};

}  // namespace

struct TQtWaveDevices::TImpl {
    QObject context;  // owns the connections; their slots run on the user-interface thread
    QTimer watch;     // looks for the recording's device in the system's list
    QAudioSource* source = nullptr;
    QByteArray sourceId;
    QIODevice* input = nullptr;
    std::unique_ptr<TWavRecordFile> file;
    std::uint64_t recorded = 0;
    QAudioSink* sink = nullptr;
    std::unique_ptr<TWavDataDevice> playing;
};

TQtWaveDevices::TQtWaveDevices() : FImpl(std::make_unique<TImpl>()) {}

TQtWaveDevices::~TQtWaveDevices() {
    StopRecording();
    StopPlaying();
}

std::vector<std::string> TQtWaveDevices::InputNames() {
    return Names(QMediaDevices::audioInputs());
}

std::vector<std::string> TQtWaveDevices::OutputNames() {
    return Names(QMediaDevices::audioOutputs());
}

bool TQtWaveDevices::IsRecording() const {
    return FImpl->source != nullptr;
}

std::uint64_t TQtWaveDevices::RecordedBytes() const {
    return FImpl->file ? FImpl->file->DataBytes() : FImpl->recorded;
}

bool TQtWaveDevices::StartRecording(const std::string& path, const TWavFormat& format, int device,
                                    std::string& error) {
    StopRecording();
    const QAudioDevice dev =
        Pick(QMediaDevices::audioInputs(), device, QMediaDevices::defaultAudioInput());
    if (dev.isNull()) {
        error = "Error starting wave record: there is no audio input device";
        return false;
    }
    const QAudioFormat qf = QtFormat(format);
    if (!dev.isFormatSupported(qf)) {
        error = "Error starting wave record: " + dev.description().toStdString() +
                " does not record " + std::to_string(format.bitsPerSample) + " bits at " +
                std::to_string(format.sampleRate) + " Hz";
        return false;
    }
    auto* source = new QAudioSource(dev, qf, &FImpl->context);
    // Small periods: the samples reach the file as they come, and a stop loses none held
    // in a large device buffer.
    source->setBufferSize(qf.bytesForDuration(100000));
    QIODevice* input = source->start();
    if (input == nullptr || source->error() != QAudio::NoError) {
        error = "Error starting wave record: " + ErrorText(source->error());
        delete source;
        return false;
    }
    // The file only once the device runs, so that a failed start leaves an older file alone.
    try {
        FImpl->file = std::make_unique<TWavRecordFile>(path, format);
    } catch (const Exception& e) {
        error = std::string("Error starting wave record: ") + e.what();
        source->stop();
        delete source;
        return false;
    }
    FImpl->source = source;
    FImpl->sourceId = dev.id();
    FImpl->input = input;
    FLastError.clear();
    const auto end = [this](const std::string& reason) {
        FLastError = reason;
        StopRecording();
        if (FLastError.empty()) FLastError = reason;
        // Reported from the event loop: the caller may stop or start devices in its answer.
        QMetaObject::invokeMethod(
            &FImpl->context,
            [this, reason]() {
                if (OnRecordingEnded) OnRecordingEnded(reason);
            },
            Qt::QueuedConnection);
    };
    QObject::connect(input, &QIODevice::readyRead, &FImpl->context, [this, end]() {
        if (!FImpl->input || !FImpl->file) return;
        const QByteArray data = FImpl->input->readAll();
        if (!FImpl->file->Append(data.constData(), static_cast<std::size_t>(data.size())))
            end(FImpl->file->Reason());
    });
    QObject::connect(source, &QAudioSource::stateChanged, &FImpl->context,
                     [this, source, end](QAudio::State state) {
                         if (FImpl->source != source || state != QAudio::StoppedState) return;
                         if (source->error() == QAudio::NoError) return;
                         end("The recording stopped: " + ErrorText(source->error()));
                     });
    // A removed device may leave the stream running on another source (the sound server moves
    // it) or silent rather than failed, and the list's change signal does not always come:
    // look for the device twice a second.
    FImpl->watch.disconnect();
    FImpl->watch.setInterval(500);
    FImpl->watch.start();
    QObject::connect(&FImpl->watch, &QTimer::timeout, &FImpl->context, [this, source, end]() {
        if (FImpl->source != source) return;
        for (const QAudioDevice& d : QMediaDevices::audioInputs())
            if (d.id() == FImpl->sourceId) return;
        end("The recording stopped: the recording device is gone");
    });
    return true;
}

void TQtWaveDevices::PauseRecording() {
    if (FImpl->source) FImpl->source->suspend();
}

void TQtWaveDevices::ResumeRecording() {
    if (FImpl->source) FImpl->source->resume();
}

void TQtWaveDevices::StopRecording() {
    QAudioSource* source = std::exchange(FImpl->source, nullptr);
    FImpl->watch.stop();
    if (source) {
        // What the device holds still belongs to the recording.
        if (FImpl->input && FImpl->file) {
            const QByteArray rest = FImpl->input->readAll();
            FImpl->file->Append(rest.constData(), static_cast<std::size_t>(rest.size()));
        }
        FImpl->input = nullptr;
        source->disconnect(&FImpl->context);
        source->stop();
        // It may be inside its own signal: deleted once that returns.
        source->deleteLater();
    }
    if (FImpl->file) {
        FImpl->recorded = FImpl->file->DataBytes();
        try {
            FImpl->file->Finish();
        } catch (const Exception& e) {
            FLastError = e.what();
        }
        FImpl->file.reset();
    }
}

bool TQtWaveDevices::Play(const std::string& path, int device, std::string& error) {
    StopPlaying();
    TWavFileInfo info;
    try {
        info = ReadWavFileInfo(path);
    } catch (const Exception& e) {
        error = e.what();
        return false;
    }
    const QAudioDevice dev =
        Pick(QMediaDevices::audioOutputs(), device, QMediaDevices::defaultAudioOutput());
    if (dev.isNull()) {
        error = "Error starting wave play: there is no audio output device";
        return false;
    }
    auto data = std::make_unique<TWavDataDevice>(QString::fromStdString(path), info);
    if (!data->Open()) {
        error = "Unable to open " + path;
        return false;
    }
    // The sink takes the file's own channels and rate; Qt converts what the device lacks.
    auto* sink = new QAudioSink(dev, QtFormat(info.format), &FImpl->context);
    FImpl->playing = std::move(data);
    FImpl->sink = sink;
    QObject::connect(
        sink, &QAudioSink::stateChanged, &FImpl->context, [this, sink](QAudio::State state) {
            if (FImpl->sink != sink || state != QAudio::IdleState) return;
            if (!FImpl->playing || !FImpl->playing->atEnd()) return;
            // The sink is idle once it has taken the last samples; they are
            // heard over the length of its buffer after that.
            const QAudioFormat f = sink->format();
            const qint64 perSecond = std::max(1, f.bytesPerFrame() * f.sampleRate());
            const auto ms = static_cast<int>(qint64(sink->bufferSize()) * 1000 / perSecond + 50);
            QTimer::singleShot(ms, &FImpl->context, [this, sink]() {
                if (FImpl->sink != sink) return;
                StopPlaying();
                if (OnPlayEnded) OnPlayEnded();
            });
        });
    sink->start(FImpl->playing.get());
    if (sink->error() != QAudio::NoError) {
        error = "Error starting wave play: " + ErrorText(sink->error());
        StopPlaying();
        return false;
    }
    return true;
}

void TQtWaveDevices::PausePlaying() {
    if (FImpl->sink) FImpl->sink->suspend();
}

void TQtWaveDevices::ResumePlaying() {
    if (FImpl->sink) FImpl->sink->resume();
}

void TQtWaveDevices::StopPlaying() {
    QAudioSink* sink = std::exchange(FImpl->sink, nullptr);
    if (sink) {
        sink->disconnect(&FImpl->context);
        sink->stop();
        delete sink;  // before the data it reads
    }
    FImpl->playing.reset();
}

}  // namespace trovela
