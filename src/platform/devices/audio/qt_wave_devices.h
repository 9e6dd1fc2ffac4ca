#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wav_recorder.h"

namespace trovela {

// The wave window's devices over Qt Multimedia: recording from an audio input (QAudioSource)
// into a WAV file and playing WAV files through an audio output (QAudioSink). Device numbers
// index QMediaDevices::audioInputs()/audioOutputs(); -1 (or a number beyond them) is the
// system's default device. Samples move on the user-interface thread's event loop, where
// the devices deliver them; a QCoreApplication must exist.
//
// A recording ends by itself when its file cannot take more (full disk, size limit) or its
// device stops with an error (unplugged): the WAV file then holds what was recorded, and
// OnRecordingEnded is called later from the event loop with the reason.
//
// Threads: the user-interface thread only.
class TQtWaveDevices : public IWaveDevices {
  public:
    TQtWaveDevices();
    ~TQtWaveDevices() override;
    TQtWaveDevices(const TQtWaveDevices&) = delete;
    TQtWaveDevices& operator=(const TQtWaveDevices&) = delete;

    // The system's devices in its order, by their descriptions.
    static std::vector<std::string> InputNames();
    static std::vector<std::string> OutputNames();

    std::function<void(const std::string& reason)> OnRecordingEnded;
    std::function<void()> OnPlayEnded;

    bool StartRecording(const std::string& path, const TWavFormat& format, int device,
                        std::string& error) override;
    void PauseRecording() override;
    void ResumeRecording() override;
    void StopRecording() override;
    bool Play(const std::string& path, int device, std::string& error) override;
    void PausePlaying() override;
    void ResumePlaying() override;
    void StopPlaying() override;

    bool IsRecording() const;
    // Bytes of samples recorded so far into the current (or last) recording.
    std::uint64_t RecordedBytes() const;
    // What went wrong when the last recording was completed (empty when nothing).
    const std::string& LastError() const { return FLastError; }

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::string FLastError;
};

}  // namespace trovela
