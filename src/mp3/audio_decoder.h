#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trovela {

// What a stream tells about itself. MP3: MPEG level 1, 2 or 3 (3 for MPEG 2.5), layer 1 to 3,
// the bit rate of the current frame in kbit/s, the sampling frequency in Hz and the channel
// mode (0 stereo, 1 joint stereo, 2 dual channel, 3 mono). Ogg Vorbis: level 0, layer 0,
// the nominal bit rate, mode 0 or 3 (mono).
struct TStreamInfo {
    int Level = 0;
    int Layer = 0;
    int Bitrate = 0;
    int Frequency = 0;
    int Mode = 0;
};

// Why a file could not be opened or decoded; the texts of DecodeErrorText.
enum class TDecodeError {
    None,
    CannotOpen,      // missing or unreadable
    NotRegularFile,  // a folder, a FIFO, a device
    EmptyFile,
    NotAudio,        // no MP3 frame or Ogg Vorbis stream found
    Truncated,       // the stream ends before the length its header gives
    DecodeFailed,    // the decoder gave up inside the stream
};
const char* DecodeErrorText(TDecodeError error);

// One open MP3 or Ogg Vorbis stream, decoded to interleaved 16-bit stereo frames at the
// stream's own rate (a mono stream comes out on both channels). Used by one thread at a time.
class TAudioDecoder {
  public:
    virtual ~TAudioDecoder() = default;
    virtual int Rate() const = 0;
    virtual TStreamInfo Info() const = 0;
    // The stream's length in ms (0 when unknown) and the time of the next frame Read gives.
    virtual std::int64_t DurationMs() const = 0;
    virtual std::int64_t PositionMs() const = 0;
    // Up to `frames` stereo frames into `out` (2 * frames samples): the number given, 0 at
    // the end of the stream, -1 when decoding failed (see Error).
    virtual long Read(std::int16_t* out, std::size_t frames) = 0;
    // Moves to `ms` (clamped to the stream); false when the stream cannot seek there.
    virtual bool SeekMs(std::int64_t ms) = 0;
    // Why the last Read gave -1, or Truncated once the end came early; None otherwise.
    virtual TDecodeError Error() const = 0;
};

// Opens `path` as Ogg Vorbis when its content starts like one, else as MP3. Only regular,
// non-empty files are read (a FIFO or a device would hang the reader). Null with `error` set
// when the file is not a playable stream.
std::unique_ptr<TAudioDecoder> OpenAudioDecoder(const std::string& path, TDecodeError& error);

}  // namespace trovela
