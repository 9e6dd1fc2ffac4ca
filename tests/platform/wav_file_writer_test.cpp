/*
 * Compares a WAV writer that streams to disk with the in-memory TWavWriter, then tests it at the
 * format's size limit and in a missing folder. Each test gets its own temporary folder, whose
 * listing shows leftover files. Append calls followed by Finish put the recording at its path; a
 * writer destroyed without Finish leaves the earlier file there.
 */
#include "platform/wav_file_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/wav_writer.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

class WavFileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so it needs a writable buffer.
        std::string pattern = (fs::temp_directory_path() / "trovela-wav-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

// 7919 is odd, so 65536 samples in a row all differ and a lost or swapped block shows up. The
// first are -32768, -24849 and -16930.
std::vector<std::int16_t> Ramp(std::size_t samples) {
    std::vector<std::int16_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = static_cast<std::int16_t>(static_cast<int>(i * 7919 % 65536) - 32768);
    return out;
}

TEST_F(WavFileWriterTest, StreamsTheSameFileTheInMemoryWriterGives) {
    // 40,000 stereo frames: more than the writer's buffer, in blocks of uneven sizes.
    const std::vector<std::int16_t> samples = Ramp(80000);
    TWavWriter memory(44100, 2);
    memory.Append(samples.data(), 40000);
    const std::string path = (dir / "out.wav").string();
    TWavFileWriter file(path, 44100, 2);
    for (std::size_t done = 0; done < 40000;) {
        // Gives 225 blocks of 177 frames and a last one of 175.
        const std::size_t frames = std::min<std::size_t>(177, 40000 - done);
        file.Append(samples.data() + done * 2, frames);
        done += frames;
    }
    EXPECT_EQ(file.Frames(), 40000u);
    file.Finish();
    EXPECT_EQ(ReadWholeFile(path), memory.Bytes());
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.wav"});
}

TEST_F(WavFileWriterTest, TheFormatsLimitStopsTheRecordingWithAClearErrorAndKeepsTheOldFile) {
    // 4 GB of 16-bit stereo frames, less the header's 36 bytes beyond the data.
    EXPECT_EQ(TWavFileWriter::MaxFramesOf(2), 1073741814u);
    // Mono: 2147483629 frames are 4294967258 bytes, 4294967294 with the 36; one more frame would
    // overflow 32 bits.
    EXPECT_EQ(TWavFileWriter::MaxFramesOf(1), 2147483629u);

    const std::string path = (dir / "out.wav").string();
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    WriteFileAtomically(path, old);
    const std::vector<std::int16_t> samples = Ramp(100);
    {
        // A limit of 100 data bytes: 25 stereo frames.
        TWavFileWriter wav(path, 8000, 2, 100);
        EXPECT_EQ(wav.MaxFrames(), 25u);
        wav.Append(samples.data(), 20);
        try {
            // 20 + 6 passes 25, and the block is refused whole: the count stays 20, not 25.
            wav.Append(samples.data(), 6);
            ADD_FAILURE() << "the limit was passed";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("Recording too long for a WAV file"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(wav.Frames(), 20u);
    }
    EXPECT_EQ(ReadWholeFile(path), old) << "an abandoned recording leaves the old file";
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.wav"});

    // Up to the limit itself the file is written whole.
    TWavFileWriter wav(path, 8000, 2, 100);
    wav.Append(samples.data(), 25);
    wav.Finish();
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    // 44 header bytes plus 100 of data. The sizes are little-endian and both 100 and 36 + 100 fit
    // the low byte, so checking one byte each is enough.
    ASSERT_EQ(bytes.size(), 144u);
    EXPECT_EQ(bytes[40], 100);  // the data size in the header
    EXPECT_EQ(bytes[4], 136);   // the RIFF size
}

TEST_F(WavFileWriterTest, AFolderThatCannotTakeTheFileFailsAtOnce) {
    // The constructor itself throws, before any samples are given.
    EXPECT_THROW(TWavFileWriter((dir / "missing" / "out.wav").string(), 44100, 2), EFCreateError);
    EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace trovela
