#include "mp3/audio_decoder.h"

#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace trovela {

const char* DecodeErrorText(TDecodeError error) {
    switch (error) {
    case TDecodeError::None: return "";
    case TDecodeError::CannotOpen: return "Cannot open the input file";
    case TDecodeError::NotRegularFile: return "The input is not a regular file";
    case TDecodeError::EmptyFile: return "The input file is empty";
    case TDecodeError::NotAudio: return "The input is not an MP3 or Ogg Vorbis stream";
    case TDecodeError::Truncated: return "The input stream is truncated";
    case TDecodeError::DecodeFailed: return "The input stream cannot be decoded";
    }
    return "Unknown input error";
}

namespace {

// A file descriptor that closes itself unless released.
class TFd {
  public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

  private:
    int FFd;
};

// A decoder may run past its last frame's end by a frame or two; beyond this the file
// is shorter than its header promised.
constexpr std::int64_t TruncationSlackMs = 200;

class TMpg123Decoder final : public TAudioDecoder {
  public:
    ~TMpg123Decoder() override {
        if (FHandle != nullptr) {
            mpg123_close(FHandle);
            mpg123_delete(FHandle);
        }
        if (FFd >= 0) ::close(FFd);
    }

    // Takes the descriptor in all cases.
    bool Open(int fd, TDecodeError& error) {
        FFd = fd;
        static std::once_flag initOnce;
        std::call_once(initOnce, [] { mpg123_init(); });
        int result = MPG123_OK;
        FHandle = mpg123_new(nullptr, &result);
        if (FHandle == nullptr) {
            error = TDecodeError::DecodeFailed;
            return false;
        }
        mpg123_param(FHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // A file of noise is searched for a frame only so far before giving up.
        mpg123_param(FHandle, MPG123_RESYNC_LIMIT, 16384, 0.0);
        // Always 16-bit stereo: mpg123 puts a mono stream on both channels itself.
        mpg123_format_none(FHandle);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(FHandle, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open_fd(FHandle, FFd) != MPG123_OK) {
            error = TDecodeError::CannotOpen;
            return false;
        }
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(FHandle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0) {
            error = TDecodeError::NotAudio;
            return false;
        }
        // Later frames at another rate are resampled to the first one's by mpg123.
        mpg123_format_none(FHandle);
        mpg123_format(FHandle, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        FRate = static_cast<int>(rate);
        const off_t length = mpg123_length(FHandle);
        FDurationMs = length > 0 ? static_cast<std::int64_t>(length) * 1000 / FRate : 0;
        // A header may claim any length; no MPEG audio stream holds more than a millisecond
        // per byte (8 kbit/s is the lowest rate), and seeking into a claimed length the file
        // cannot hold makes the decoder search for seconds.
        struct stat status {};
        if (::fstat(FFd, &status) == 0 && FDurationMs > status.st_size)
            FDurationMs = status.st_size;
        return true;
    }

    int Rate() const override { return FRate; }

    TStreamInfo Info() const override {
        TStreamInfo info;
        mpg123_frameinfo2 frame{};
        if (mpg123_info2(FHandle, &frame) != MPG123_OK) return info;
        switch (frame.version) {
        case MPG123_1_0: info.Level = 1; break;
        case MPG123_2_0: info.Level = 2; break;
        case MPG123_2_5: info.Level = 3; break;
        }
        info.Layer = frame.layer;
        info.Bitrate = frame.bitrate;
        info.Frequency = static_cast<int>(frame.rate);
        info.Mode = static_cast<int>(frame.mode);
        return info;
    }

    std::int64_t DurationMs() const override { return FDurationMs; }

    // Counted from what was read since the last seek: mpg123_tell can take seconds on a
    // damaged stream, and this runs on the decoding thread for every block.
    std::int64_t PositionMs() const override { return FPosition * 1000 / FRate; }

    long Read(std::int16_t* out, std::size_t frames) override {
        if (FEnded) return 0;
        std::size_t done = 0;
        int result = mpg123_read(FHandle, reinterpret_cast<unsigned char*>(out),
                                 frames * 2 * sizeof(std::int16_t), &done);
        while (result == MPG123_NEW_FORMAT && done == 0)
            result = mpg123_read(FHandle, reinterpret_cast<unsigned char*>(out),
                                 frames * 2 * sizeof(std::int16_t), &done);
        const long got = static_cast<long>(done / (2 * sizeof(std::int16_t)));
        FPosition += got;
        if (result == MPG123_DONE) {
            // The last read may give the final bytes along with the end.
            FEnded = true;
            if (FDurationMs > 0 && PositionMs() + TruncationSlackMs < FDurationMs)
                FError = TDecodeError::Truncated;
            return got;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT && got == 0) {
            FError = TDecodeError::DecodeFailed;
            return -1;
        }
        return got;
    }

    bool SeekMs(std::int64_t ms) override {
        ms = std::clamp<std::int64_t>(ms, 0, FDurationMs > 0 ? FDurationMs : ms);
        const off_t sample = static_cast<off_t>(ms * FRate / 1000);
        const off_t reached = mpg123_seek(FHandle, sample, SEEK_SET);
        if (reached < 0) return false;
        FPosition = reached;
        FEnded = false;
        FError = TDecodeError::None;
        return true;
    }

    TDecodeError Error() const override { return FError; }

  private:
    mpg123_handle* FHandle = nullptr;
    int FFd = -1;
    int FRate = 0;
    std::int64_t FDurationMs = 0;
    std::int64_t FPosition = 0;  // frames
    bool FEnded = false;
    TDecodeError FError = TDecodeError::None;
};

class TVorbisDecoder final : public TAudioDecoder {
  public:
    ~TVorbisDecoder() override {
        if (FOpen) ov_clear(&FFile);  // closes the FILE too
        else if (FStream != nullptr) std::fclose(FStream);
    }

    // Takes the descriptor in all cases.
    bool Open(int fd, TDecodeError& error) {
        FStream = ::fdopen(fd, "rb");
        if (FStream == nullptr) {
            ::close(fd);
            error = TDecodeError::CannotOpen;
            return false;
        }
        if (ov_open_callbacks(FStream, &FFile, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
            error = TDecodeError::NotAudio;
            return false;  // the FILE is still ours: closed by the destructor
        }
        FOpen = true;
        const vorbis_info* info = ov_info(&FFile, -1);
        if (info == nullptr || info->rate <= 0 || info->channels <= 0) {
            error = TDecodeError::NotAudio;
            return false;
        }
        FRate = static_cast<int>(info->rate);
        FChannels = info->channels;
        FNominal = info->bitrate_nominal > 0 ? static_cast<int>(info->bitrate_nominal / 1000) : 0;
        const ogg_int64_t total = ov_pcm_total(&FFile, -1);
        FDurationMs = total > 0 ? static_cast<std::int64_t>(total) * 1000 / FRate : 0;
        return true;
    }

    int Rate() const override { return FRate; }

    TStreamInfo Info() const override {
        TStreamInfo info;
        info.Bitrate = FNominal;
        info.Frequency = FRate;
        info.Mode = FChannels == 1 ? 3 : 0;
        return info;
    }

    std::int64_t DurationMs() const override { return FDurationMs; }

    std::int64_t PositionMs() const override {
        const ogg_int64_t sample = ov_pcm_tell(const_cast<OggVorbis_File*>(&FFile));
        return sample > 0 ? static_cast<std::int64_t>(sample) * 1000 / FRate : 0;
    }

    long Read(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            const long got = ov_read_float(&FFile, &pcm, static_cast<int>(frames - done), &section);
            if (got == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
            if (got < 0) {
                if (done > 0) break;
                FError = TDecodeError::DecodeFailed;
                return -1;
            }
            if (got == 0) break;
            // Channels past the second are left out; a mono stream goes to both sides.
            const int channels = std::min(FChannels, 2);
            for (long i = 0; i < got; ++i) {
                const float left = pcm[0][i];
                const float right = channels == 2 ? pcm[1][i] : left;
                out[2 * (done + static_cast<std::size_t>(i))] = ToSample(left);
                out[2 * (done + static_cast<std::size_t>(i)) + 1] = ToSample(right);
            }
            done += static_cast<std::size_t>(got);
        }
        return static_cast<long>(done);
    }

    bool SeekMs(std::int64_t ms) override {
        ms = std::clamp<std::int64_t>(ms, 0, FDurationMs > 0 ? FDurationMs : ms);
        if (ov_pcm_seek(&FFile, static_cast<ogg_int64_t>(ms * FRate / 1000)) != 0) return false;
        FError = TDecodeError::None;
        return true;
    }

    TDecodeError Error() const override { return FError; }

  private:
    static std::int16_t ToSample(float value) {
        const float scaled = value * 32768.0f;
        return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }

    FILE* FStream = nullptr;
    OggVorbis_File FFile{};
    bool FOpen = false;
    int FRate = 0;
    int FChannels = 0;
    int FNominal = 0;
    std::int64_t FDurationMs = 0;
    TDecodeError FError = TDecodeError::None;
};

}  // namespace

std::unique_ptr<TAudioDecoder> OpenAudioDecoder(const std::string& path, TDecodeError& error) {
    error = TDecodeError::None;
    // Non-blocking so that opening a FIFO returns at once; the type is checked on the
    // descriptor itself, so the file cannot change between the check and the read.
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        error = TDecodeError::CannotOpen;
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        error = TDecodeError::CannotOpen;
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        error = TDecodeError::NotRegularFile;
        return nullptr;
    }
    if (status.st_size == 0) {
        error = TDecodeError::EmptyFile;
        return nullptr;
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    std::array<char, 4> magic{};
    const bool ogg = ::pread(fd.Get(), magic.data(), magic.size(), 0) == 4 &&
                     std::memcmp(magic.data(), "OggS", 4) == 0;
    if (ogg) {
        auto decoder = std::make_unique<TVorbisDecoder>();
        if (!decoder->Open(fd.Release(), error)) return nullptr;
        return decoder;
    }
    auto decoder = std::make_unique<TMpg123Decoder>();
    if (!decoder->Open(fd.Release(), error)) return nullptr;
    return decoder;
}

}  // namespace trovela
