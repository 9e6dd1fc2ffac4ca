// Opening and decoding any bytes as a song (MP3, or Ogg Vorbis when they start so): no
// crash, no hang, and what comes out stays within what the stream can hold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mp3/audio_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The decoders read files: the bytes go to a file in memory, opened by its /proc path.
    const int fd = memfd_create("song", MFD_CLOEXEC);
    if (fd < 0) return 0;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    trovela::TDecodeError error{};
    std::unique_ptr<trovela::TAudioDecoder> decoder = trovela::OpenAudioDecoder(path, error);
    if (decoder == nullptr) {
        if (error == trovela::TDecodeError::None) std::abort();
        close(fd);
        return 0;
    }
    if (decoder->Rate() < 1000 || decoder->Rate() > 200000 || decoder->DurationMs() < 0) std::abort();
    const trovela::TStreamInfo info = decoder->Info();
    if (info.Mode < 0 || info.Mode > 3 || info.Level < 0 || info.Level > 3) std::abort();
    std::vector<std::int16_t> block(2 * 1152);
    // MP3 frames of a few bytes may each give 1152 frames: bounded per input byte.
    const std::uint64_t limit = (static_cast<std::uint64_t>(size) + 1) * 1152 * 4;
    std::uint64_t frames = 0;
    for (int round = 0; round < 2; ++round) {
        long got = 0;
        while ((got = decoder->Read(block.data(), 1152)) > 0) {
            if (got > 1152) std::abort();
            frames += static_cast<std::uint64_t>(got);
            if (frames > limit) std::abort();
        }
        if (decoder->PositionMs() < 0) std::abort();
        decoder->SeekMs(decoder->DurationMs() / 2);
    }
    decoder.reset();
    close(fd);
    return 0;
}
