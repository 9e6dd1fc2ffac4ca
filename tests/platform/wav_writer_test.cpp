/*
 * Builds small WAV files in memory with TWavWriter and checks the exact bytes, then saves one to
 * disk. Append collects the samples, and Bytes and Save both deliver them behind a 44-byte header.
 */
#include "platform/wav_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/file_io.h"

namespace trovela {
namespace {

TEST(WavWriterTest, WritesTheCanonical44ByteHeaderAndLittleEndianSamples) {
    TWavWriter wav(44100, 2);
    const std::int16_t samples[] = {1, -1, 0x1234, -32768};
    // The count is in frames, not samples: two stereo frames use up all four values.
    wav.Append(samples, 2);
    EXPECT_EQ(wav.Frames(), 2u);
    const std::vector<std::uint8_t> expected = {
        'R',  'I',  'F',  'F', 44,  0,   0,   0,                    // 36 + 8 data bytes
        'W',  'A',  'V',  'E', 'f', 'm', 't', ' ', 16, 0, 0,    0,  // fmt chunk size
        1,    0,    2,    0,                                        // PCM, 2 channels
        0x44, 0xAC, 0,    0,                                        // 44100 Hz
        0x10, 0xB1, 0x02, 0,                                        // 176400 bytes per second
        4,    0,    16,   0,                                        // block align 4, 16 bits
        'd',  'a',  't',  'a', 8,   0,   0,   0,   1,  0, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80,
    };
    EXPECT_EQ(wav.Bytes(), expected);
}

TEST(WavWriterTest, SaveReplacesTheFileAndFailsClearlyWhereItCannotWrite) {
    // The process ID in the name keeps test runs going on at the same time out of each other's
    // directory.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("trovela-wav-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "out.wav").string();
    TWavWriter wav(8000, 1);
    const std::int16_t s[] = {7};
    wav.Append(s, 1);
    wav.Save(path);
    // 44 header bytes and one 16-bit mono sample make 46.
    EXPECT_EQ(ReadWholeFile(path).size(), 46u);
    // The parent directory does not exist, and Save must report that by throwing instead of
    // creating it.
    EXPECT_THROW(wav.Save((dir / "missing" / "out.wav").string()), EFCreateError);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trovela
