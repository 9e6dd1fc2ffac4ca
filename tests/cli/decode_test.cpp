// trovela-midi decode: the song through the player's chain, its counts, and its failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tool_runner.h"

namespace trovela::test {
namespace {

const std::string kTool = TROVELA_MIDI_EXE;

// Without TROVELA_TEST_DATA the folder is relative, so the tests then have to be started from the
// folder that holds tests/data.
std::string Fixture(const char* name) {
    const char* folder = std::getenv("TROVELA_TEST_DATA");
    return std::string(folder != nullptr ? folder : "tests/data") + "/" + name;
}

// The number after `key` in the printed text; -1 when absent.
long long Count(const std::string& text, const std::string& key) {
    // The first match wins, and it may lie inside a longer word: a key has to be written in full,
    // as "frames" would also match "decoded_frames 88200". The offset skips the key and its space,
    // and atoll stops at the first character that is no digit.
    const std::size_t at = text.find(key + " ");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size() + 1);
}

// Separates two counts: decoded frames depend on the file alone, output frames also on speed and
// pitch. Both factors shorten the output: 88200 decoded frames at 44100 Hz give 44100 at speed
// 200, and 352800 at speed 50 with pitch 500, since 0.5 times 0.5 is a quarter of the pace.
TEST(DecodeCommandTest, CountsFramesThroughTheWholeChain) {
    const struct {
        const char* file;
        std::vector<std::string> options;
        const char* stream;
        int rate;
        long long durationMs;
        double speed, pitch;  // as the options give them (percent, thousandths)
    } cases[] = {
        {"tone-440-stereo.mp3", {}, "stream level 1 layer 3 bitrate 64 frequency 44100 mode 1", 44100, 2000, 100, 1000},
        {"tone-440-stereo.ogg", {}, "stream level 0 layer 0 bitrate 64 frequency 44100 mode 0", 44100, 2000, 100, 1000},
        {"tone-440-mono.mp3", {}, "stream level 2 layer 3 bitrate 32 frequency 22050 mode 3", 22050, 1000, 100, 1000},
        // Pitch and echo speed change what is played, not what is decoded.
        {"tone-440-stereo.mp3", {"--pitch", "1500"}, "frequency 44100", 44100, 2000, 100, 1500},
        {"tone-440-stereo.mp3", {"--speed", "200", "--echo", "--eq", "64"}, "frequency 44100", 44100, 2000, 200, 1000},
        {"tone-440-stereo.mp3", {"--speed", "50", "--pitch", "500"}, "frequency 44100", 44100, 2000, 50, 500},
    };
    ScratchDir scratch;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"decode", Fixture(c.file)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult result = RunTool(kTool, args, scratch);
        // A failed run ends the whole test here, because the counts below would only be read from
        // missing output.
        ASSERT_EQ(result.exitCode, 0) << c.file << result.err;
        EXPECT_NE(result.out.find(c.stream), std::string::npos) << result.out;
        // Give or take the encoder's padding (80 ms).
        EXPECT_NEAR(Count(result.out, "duration_ms"), c.durationMs, 80) << c.file;
        // A missing key gives -1, which lies far outside the tolerance below, so an absent line
        // fails like a wrong number.
        const long long decoded = Count(result.out, "decoded_frames");
        // The 80 ms are turned into frames of the file's own rate: 3528 at 44100 Hz, 1764 at 22050
        // Hz.
        EXPECT_NEAR(decoded, c.durationMs * c.rate / 1000, c.rate * 80 / 1000) << c.file;
        // The output rate (44100 Hz) over the declared rate times the pitch.
        const double want = static_cast<double>(decoded) * 44100.0 /
                            (c.rate * c.speed / 100.0 * c.pitch / 1000.0);
        // The expectation starts from the frames really decoded, so the encoder's padding cancels
        // out and the margin can be narrow: 0.5 percent plus 64 frames, or 505 frames for 88200.
        // The mono file doubles its frames on the way from 22050 to 44100 Hz.
        EXPECT_NEAR(static_cast<double>(Count(result.out, "output_frames")), want, want * 0.005 + 64)
            << c.file << " " << c.speed << " " << c.pitch;
    }
}

// Exit code 1 stands for an input that cannot be decoded, 2 for a bad command line. The last two
// rows pair the empty file with a bad option and expect 2, which fixes the order: options are
// judged before the file is.
TEST(DecodeCommandTest, BadFilesAndArgumentsFailWithTheirReason) {
    ScratchDir dir;
    const std::string empty = (dir / "empty.mp3").string();
    WriteBytes(empty, {});
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"decode", empty}, 1, "The input file is empty"},
        {{"decode", dir.path().string()}, 1, "The input is not a regular file"},
        {{"decode", Fixture("../mp3/CMakeLists.txt")}, 1, "not an MP3 or Ogg Vorbis stream"},
        {{"decode", Fixture("tone-440-truncated.mp3")}, 1, "The input stream is truncated"},
        {{"decode"}, 2, "usage: trovela-midi decode"},
        {{"decode", empty, "--pitch", "2000"}, 2, "bad pitch"},
        {{"decode", empty, "--loud"}, 2, "unknown option"},
    };
    for (const auto& c : cases) {
        const ToolResult result = RunTool(kTool, c.args, dir);
        EXPECT_EQ(result.exitCode, c.code) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace trovela::test
