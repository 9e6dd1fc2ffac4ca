#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trovela {

// The form of PCM samples in a WAV file: 8-bit samples are unsigned, 16-bit ones signed
// little-endian, channels interleaved.
struct TWavFormat {
    int sampleRate = 11025;
    int channels = 1;
    int bitsPerSample = 8;

    int BlockAlign() const { return channels * (bitsPerSample / 8); }
    bool operator==(const TWavFormat&) const = default;
};

// The 44-byte header of a canonical PCM WAV file of this form holding `dataBytes` of samples.
std::vector<std::uint8_t> PcmWavHeader(const TWavFormat& format, std::uint32_t dataBytes);

// Where the samples of a PCM WAV file are and what form they have.
struct TWavFileInfo {
    TWavFormat format;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;  // clipped to what the file holds
};

// Reads the chunks of a RIFF WAVE file up to its "data" chunk. Throws EFOpenError when the
// file cannot be read and Exception "<path> is not a PCM WAV file" when it is something else
// (compressed formats included).
TWavFileInfo ReadWavFileInfo(const std::string& path);

// Records PCM bytes into a canonical WAV file. The bytes go to a temporary file beside the
// destination as they come; Finish (or the destructor) writes the header's sizes and renames
// the temporary over the destination. A write the disk refuses (full, file-size limit) ends
// the recording at once: what was recorded up to the last whole frame becomes the file, with
// correct sizes, and Reason says why it stopped.
// Threads: one at a time (the recorder feeds it from the user-interface thread).
class TWavRecordFile {
  public:
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

    // Throws EFCreateError "Unable to create <path>: <reason>". `maxDataBytes` lowers the
    // format's 4 GB limit (tests).
    TWavRecordFile(const std::string& path, const TWavFormat& format,
                   std::uint64_t maxDataBytes = kMaxDataBytes);
    // Puts what was recorded in place when Finish was not called; never throws.
    ~TWavRecordFile();
    TWavRecordFile(const TWavRecordFile&) = delete;
    TWavRecordFile& operator=(const TWavRecordFile&) = delete;

    // Bytes of samples in the file's form; a frame split between calls is kept until its
    // rest comes. False once the recording has ended (now or before): the file is then
    // already complete at its path and Reason says why. Throws EFCreateError when even the
    // shortened file cannot be completed.
    bool Append(const void* bytes, std::size_t count);
    // Writes the sizes and puts the file in place (idempotent). Throws EFCreateError when
    // the file cannot be completed; the temporary is then kept under TemporaryPath.
    void Finish();

    bool Ended() const { return FEnded; }
    const std::string& Reason() const { return FReason; }
    // Bytes of samples recorded (whole frames written or waiting in the buffer).
    std::uint64_t DataBytes() const { return FWritten + FBuffer.size(); }
    const TWavFormat& Format() const { return FFormat; }
    const std::string& Path() const { return FPath; }
    const std::string& TemporaryPath() const { return FTemporary; }

  private:
    bool Flush();
    void Seal();

    std::string FPath;
    std::string FTemporary;
    TWavFormat FFormat;
    std::uint64_t FMaxDataBytes;
    int FFd = -1;
    std::uint64_t FWritten = 0;          // bytes of samples on disk (whole frames after a failure)
    std::vector<std::uint8_t> FBuffer;   // whole frames not yet written
    std::vector<std::uint8_t> FPartial;  // the start of a frame whose rest has not come
    bool FEnded = false;
    bool FSealed = false;
    std::string FReason;
};

}  // namespace trovela
