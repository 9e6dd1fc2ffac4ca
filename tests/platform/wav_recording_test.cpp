/*
 * Records audio bytes through TWavRecordFile and checks the file that results, either byte by byte
 * or through ReadWavFileInfo. Each test works in its own temporary directory, with Pattern
 * supplying data whose place in the stream can be recognised. Append grows the recording, and the
 * final file appears on Finish, on destruction, or when a failed write or the size limit ends it.
 * In each of these endings the data length must be a whole number of frames. The remaining tests
 * feed the reader damaged or cut files.
 */
#include "platform/wav_recording.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/read_stream.h"
#include "platform/exception.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

// A fresh directory for each test lets EntryCount show that nothing but the finished recording is
// left behind.
class WavRecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the name is kept in a mutable
        // string and copied to dir only after the call has succeeded.
        std::string pattern = (fs::temp_directory_path() / "trovela-wav-rec-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::uint8_t> Bytes(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        const std::string bytes = test::ReadStream(in);
        return {bytes.begin(), bytes.end()};
    }
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    fs::path dir;
};

// The values run 7, 38, 69 and so on, wrapping at 256 (index 9 gives 286, stored as 30). Since 31
// is odd, they repeat only after 256 bytes, so a small shift or a lost piece shows up in a
// comparison.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return out;
}

TEST_F(WavRecordingTest, EveryFormOfTheSetupGivesACanonicalFileThatReadsBack) {
    const TWavFormat forms[] = {{11025, 1, 8}, {22050, 2, 8}, {44100, 1, 16}, {44100, 2, 16}};
    for (const TWavFormat& form : forms) {
        SCOPED_TRACE(std::to_string(form.sampleRate) + "/" + std::to_string(form.channels) + "/" +
                     std::to_string(form.bitsPerSample));
        // The same name is used for each form, so later passes also check that a finished
        // recording replaces the one before it.
        const fs::path path = dir / "take.wav";
        // 100,001 bytes in odd pieces: a frame split between calls, one byte left over.
        const std::vector<std::uint8_t> data = Pattern(100001);
        {
            TWavRecordFile file(path.string(), form);
            std::size_t at = 0;
            // The piece sizes go 1, 4, 13, 40, 121, 364, 92 and so on. The added 1 keeps them
            // between 1 and 1001, so a piece is never empty and the loop always advances.
            for (std::size_t piece = 1; at < data.size(); piece = piece * 3 % 1001 + 1) {
                const std::size_t n = std::min(piece, data.size() - at);
                ASSERT_TRUE(file.Append(data.data() + at, n));
                at += n;
            }
            file.Finish();
            EXPECT_FALSE(fs::exists(file.TemporaryPath()));
        }
        // Bytes that do not fill a frame are dropped: with 4-byte frames 100001 becomes 100000,
        // while 1-byte frames keep all 100001.
        const std::size_t whole = data.size() - data.size() % form.BlockAlign();
        const std::vector<std::uint8_t> bytes = Bytes(path);
        ASSERT_EQ(bytes.size(), 44 + whole);
        const std::vector<std::uint8_t> header =
            PcmWavHeader(form, static_cast<std::uint32_t>(whole));
        EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
        EXPECT_TRUE(
            std::equal(data.begin(), data.begin() + static_cast<long>(whole), bytes.begin() + 44));
        const TWavFileInfo info = ReadWavFileInfo(path.string());
        EXPECT_EQ(info.format, form);
        EXPECT_EQ(info.dataOffset, 44u);
        EXPECT_EQ(info.dataBytes, whole);
        EXPECT_EQ(EntryCount(), 1u);
    }
}

TEST_F(WavRecordingTest, HeaderFieldsFollowTheForm) {
    const std::vector<std::uint8_t> h = PcmWavHeader({22050, 2, 16}, 1000);
    ASSERT_EQ(h.size(), 44u);
    // Reads a little-endian 32-bit field. The top byte is widened to unsigned before its shift,
    // because a promoted int could be shifted into its sign bit.
    const auto u32 = [&h](int at) {
        return h[at] | h[at + 1] << 8 | h[at + 2] << 16 |
               static_cast<std::uint32_t>(h[at + 3]) << 24;
    };
    // The RIFF size leaves out its own first 8 bytes: 44 + 1000 - 8 = 1036.
    EXPECT_EQ(u32(4), 1036u);
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(u32(28), 22050u * 4);  // bytes per second
    EXPECT_EQ(h[32], 4);             // block align
    EXPECT_EQ(h[34], 16);            // bits per sample
    EXPECT_EQ(u32(40), 1000u);
}

// Disk-full stand-in: a file-size limit in a child process makes the kernel refuse the write
// that would pass it (EFBIG), as a full disk refuses one with ENOSPC.
TEST_F(WavRecordingTest, ARefusedWriteLeavesAValidFileOfWhatWasRecorded) {
    const fs::path path = dir / "full.wav";
    const TWavFormat form{44100, 2, 16};
    // The limit applies to the whole process, and a lowered hard limit cannot be raised again
    // without privileges, so it is set in a child that then exits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process. Ignoring it lets the write return an error
        // that the recorder can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Room for the header and 100,003 bytes: a torn frame at the end.
        rlimit limit{44 + 100003, 44 + 100003};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Assertions made in the child would not reach the parent's test result, so each failed
        // check gets its own exit code and 0 means success.
        int code = 0;
        try {
            // The recorder lives inside the try block, so its destructor has run before _exit,
            // which would skip it.
            TWavRecordFile file(path.string(), form);
            const std::vector<std::uint8_t> block = Pattern(4096);
            // Twenty-five blocks of 4096 bytes already pass the limit. The count only stops the
            // loop if no write is ever refused.
            int calls = 0;
            while (file.Append(block.data(), block.size()) && calls < 10000) ++calls;
            if (!file.Ended())
                code = 2;
            else if (file.Reason().find("stopped") == std::string::npos)
                code = 3;
            // Once ended, the recording must go on refusing data. This check comes last and
            // replaces an earlier code.
            if (file.Append(block.data(), block.size())) code = 4;
        } catch (const std::exception&) {
            code = 5;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const TWavFileInfo info = ReadWavFileInfo(path.string());
    EXPECT_EQ(info.format, form);
    // Every whole frame that fitted, and not the torn one.
    EXPECT_EQ(info.dataBytes, 100000u);
    EXPECT_EQ(fs::file_size(path), 44u + 100000u);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(WavRecordingTest, TheSizeLimitEndsTheRecordingWithWhatFits) {
    const fs::path path = dir / "long.wav";
    // The limit of 1001 is odd and a frame has 2 bytes, so at most 1000 bytes can be kept. The
    // first 600 fit, and of the second 600 only 400 do, which makes that Append return false.
    TWavRecordFile file(path.string(), {11025, 1, 16}, 1001);
    const std::vector<std::uint8_t> data = Pattern(600);
    EXPECT_TRUE(file.Append(data.data(), data.size()));
    EXPECT_FALSE(file.Append(data.data(), data.size()));
    EXPECT_NE(file.Reason().find("too long"), std::string::npos);
    // The recorder is still in scope here, so reaching the limit must itself complete the file
    // without waiting for Finish or the destructor.
    EXPECT_EQ(ReadWavFileInfo(path.string()).dataBytes, 1000u);
}

TEST_F(WavRecordingTest, AnAbandonedRecordingIsKept) {
    const fs::path path = dir / "kept.wav";
    {
        // Finish is not called. Leaving the inner block destroys the recorder, and that alone must
        // produce a readable file.
        TWavRecordFile file(path.string(), {11025, 1, 8});
        const std::vector<std::uint8_t> data = Pattern(777);
        file.Append(data.data(), data.size());
    }
    EXPECT_EQ(ReadWavFileInfo(path.string()).dataBytes, 777u);
}

TEST_F(WavRecordingTest, UnwritableFolderAndBadFilesAreRefused) {
    EXPECT_THROW(TWavRecordFile((dir / "none" / "x.wav").string(), {11025, 1, 8}), EFCreateError);
    EXPECT_THROW(TWavRecordFile((dir / "x.wav").string(), {11025, 1, 24}), EFCreateError);
    EXPECT_THROW(ReadWavFileInfo((dir / "missing.wav").string()), EFOpenError);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> compressed = PcmWavHeader({8000, 1, 16}, 0);
    compressed[20] = 2;  // ADPCM
    // The RIFF size of 12 matches the 20 bytes present, so the missing format chunk is what makes
    // this file bad.
    std::vector<std::uint8_t> noFormat = {'R', 'I', 'F', 'F', 12,  0,   0, 0, 'W', 'A',
                                          'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0,   0};
    const Case cases[] = {{"empty", {}},
                          {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
                          {"compressed", compressed},
                          {"data before fmt", noFormat}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / "bad.wav";
        // The unnamed stream closes at the end of the statement, so the bytes are on disk before
        // the reader opens the file.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        EXPECT_THROW(ReadWavFileInfo(p.string()), Exception);
    }
}

TEST_F(WavRecordingTest, AShortDataChunkIsClippedToTheFile) {
    // A recorder killed before fixing its sizes: the header claims more than the file has.
    std::vector<std::uint8_t> bytes = PcmWavHeader({11025, 2, 16}, 4000);
    // Only 1002 of the claimed 4000 bytes follow the header. With 4-byte frames the last 2 are not
    // a frame, which leaves 1000.
    const std::vector<std::uint8_t> data = Pattern(1002);
    bytes.insert(bytes.end(), data.begin(), data.end());
    const fs::path p = dir / "cut.wav";
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(ReadWavFileInfo(p.string()).dataBytes, 1000u);
}

}  // namespace
}  // namespace trovela
