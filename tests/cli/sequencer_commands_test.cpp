// trovela-midi devices, play and render, run as a user would; play goes to the capture
// device (TROVELA_MIDI_DEVICE=capture) whose record the program writes to a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/song_builder.h"
#include "tool_runner.h"

namespace trovela::test {
namespace {

const std::string kTool = TROVELA_MIDI_EXE;

// 480 ticks per quarter note at 500 ms: channel 1 plays key 60 from 0 to 500 ms (a
// program change first), channel 2 plays key 64 at 250 ms.
Bytes Fixture() {
    // The tempo 07 A1 20 is 500000 microseconds per quarter note, which makes one tick a little
    // over a millisecond.
    Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    // The delta time 83 60 is 3 * 128 + 96 = 480 ticks, one quarter note, and puts the note-off at
    // 500 ms.
    Bytes one = {0x00, 0xC0, 0x13, 0x00, 0x90, 0x3C, 0x64, 0x83,
                 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    // 81 70 is 128 + 112 = 240 ticks. It appears twice, so the note starts at 250 ms and ends at
    // 500 ms, together with the one on channel 1.
    Bytes two = {0x81, 0x70, 0x91, 0x40, 0x50, 0x81, 0x70,
                 0x81, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    return SmfChunks(480, {}, {conductor, one, two});
}

// Sets the environment of the programs this test starts, and restores it.
class Env {
  public:
    // Only the pointer to the name is kept, so the name has to outlive the object; the callers
    // pass literals. The value is copied by setenv.
    Env(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    // Objects in one scope are destroyed in reverse order, so nested settings of the same name
    // unwind correctly.
    ~Env() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

  private:
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty text, which have to be
    // restored differently.
    bool had_ = false;
};

// The short messages of a capture file, as "90 3C 64" strings.
std::vector<std::string> Shorts(const std::string& capture) {
    std::vector<std::string> out;
    std::istringstream in(capture);
    std::string line;
    while (std::getline(in, line)) {
        // The marker is 7 characters long with its spaces, so the rest of the line is the message
        // alone. Lines without it, such as the long, reset and close records, are passed over.
        std::size_t at = line.find(" short ");
        if (at != std::string::npos) out.push_back(line.substr(at + 7));
    }
    return out;
}

// Compares whole messages and ignores their order and number, so a test built on it shows that
// something was sent, not when.
bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(SequencerCommandsTest, DevicesListsTheSynthThenTheMapper) {
    ScratchDir dir;
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "ALSA ports would be listed too";
    ToolResult r = RunTool(kTool, {"devices"}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "0 Trovela Synth\n-1 Midi Mapper\n");
    // Set only after the first run, so that the listing above still shows the synthesizer and this
    // one its replacement.
    Env capture("TROVELA_MIDI_DEVICE", "capture");
    r = RunTool(kTool, {"devices"}, dir);
    EXPECT_EQ(r.out, "0 Trovela Capture\n-1 Midi Mapper\n");
}

// Channel 1 is transposed and softened while channel 2 is muted, so one run shows that each
// setting reaches its own channel.
TEST(SequencerCommandsTest, PlayAppliesTheConsoleSettingsAndEndsWithTheSong) {
    ScratchDir dir;
    WriteBytes(dir / "song.mid", Fixture());
    Env device("TROVELA_MIDI_DEVICE", "capture");
    Env file("TROVELA_MIDI_CAPTURE_FILE", (dir / "capture.txt").string());
    ToolResult r = RunTool(kTool,
                           {"play", (dir / "song.mid").string(), "--transpose", "1:2", "--velocity",
                            "1:-10", "--mute", "2", "--reset", "xg"},
                           dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // 500 ms per quarter note give 60000 / 500 = 120 beats per minute.
    EXPECT_NE(r.out.find("Bar 0  Beat 1  BPM 120\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("End of song.\n"), std::string::npos);
    std::string capture = ReadText(dir / "capture.txt");
    // The XG System On message that "--reset xg" asks for. It is a system exclusive, so it is
    // recorded as a long message and Shorts would not return it.
    EXPECT_NE(capture.find(" long F0 43 10 4C 00 00 7E 00 F7\n"), std::string::npos);
    std::vector<std::string> sent = Shorts(capture);
    EXPECT_TRUE(Contains(sent, "C0 13"));
    EXPECT_TRUE(Contains(sent, "90 3E 5A"));  // key 60 + 2, velocity 100 - 10
    // The note-off has to be transposed like its note-on, or key 62 would keep sounding.
    EXPECT_TRUE(Contains(sent, "80 3E 00"));
    EXPECT_FALSE(Contains(sent, "91 40 50"));  // channel 2 is muted
    EXPECT_NE(capture.rfind(" close\n"), std::string::npos);
}

// Tick 100 lies between the start of channel 1 at tick 0 and the note of channel 2 at tick 240.
// The program change at tick 0 must still arrive, or later notes on that channel would play with
// the wrong instrument.
TEST(SequencerCommandsTest, PlayFromATickSendsTheSettingsBeforeItButNotItsNotes) {
    ScratchDir dir;
    WriteBytes(dir / "song.mid", Fixture());
    Env device("TROVELA_MIDI_DEVICE", "capture");
    Env file("TROVELA_MIDI_CAPTURE_FILE", (dir / "capture.txt").string());
    ToolResult r = RunTool(kTool, {"play", (dir / "song.mid").string(), "--from", "100"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> sent = Shorts(ReadText(dir / "capture.txt"));
    EXPECT_TRUE(Contains(sent, "C0 13"));
    EXPECT_FALSE(Contains(sent, "90 3C 64"));  // started before tick 100
    EXPECT_TRUE(Contains(sent, "91 40 50"));
}

TEST(SequencerCommandsTest, InterruptingPlayReleasesNotesAndClosesTheDevice) {
    ScratchDir dir;
    // One long note of 20 s.
    Bytes conductor = {0x00, 0xFF, 0x2F, 0x00};
    // The delta time 82 BB 00 is 2 * 16384 + 59 * 128 = 40320 ticks, or 84 quarter notes, so the
    // note is still held when the signal comes. B0 0A 10 moves the pan away from its centre, which
    // gives the stop something to put back.
    Bytes one = {0x00, 0x90, 0x3C, 0x64, 0x00, 0xB0, 0x0A, 0x10, 0x82,
                 0xBB, 0x00, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    WriteBytes(dir / "long.mid", SmfChunks(480, {}, {conductor, one}));
    Env device("TROVELA_MIDI_DEVICE", "capture");
    Env file("TROVELA_MIDI_CAPTURE_FILE", (dir / "capture.txt").string());
    std::string song = (dir / "long.mid").string();
    // The program is started by hand here because the test needs its process id while it runs. The
    // argument list must end with a null pointer.
    std::vector<char*> argv = {const_cast<char*>(kTool.c_str()), const_cast<char*>("play"),
                               song.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the standard output, which goes into a file so that it can be read after the
    // program has ended.
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // Passing environ hands over the two variables set above, so they have to be set before this
    // call.
    ASSERT_EQ(posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Leaves time to open the device and start the note; a signal that came earlier would find
    // nothing to release.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process killed by the signal itself would not count as exited, so this shows that the
    // program caught it and ended in its own way.
    ASSERT_TRUE(WIFEXITED(status));
    // 130 follows the shell's convention of 128 plus the signal number, and SIGINT is 2.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(ReadText(dir / "out.txt").find("Stopped.\n"), std::string::npos);
    std::string capture = ReadText(dir / "capture.txt");
    std::vector<std::string> sent = Shorts(capture);
    EXPECT_TRUE(Contains(sent, "80 3C 00"));  // the sounding note released
    EXPECT_TRUE(Contains(sent, "B0 0A 40"));  // the pan back to its default
    EXPECT_NE(capture.find(" reset\n"), std::string::npos);
    // The search starts before the final newline and cuts out the last word of the file, so
    // closing must be the very last thing recorded.
    EXPECT_EQ(capture.substr(capture.rfind(' ', capture.size() - 2)), " close\n");
}

TEST(SequencerCommandsTest, RenderWritesTheSongAndItsRingOutAsCdQualityWav) {
    ScratchDir dir;
    WriteBytes(dir / "song.mid", Fixture());
    Env font("TROVELA_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2");
    ToolResult r =
        RunTool(kTool, {"render", (dir / "song.mid").string(), (dir / "out.wav").string()}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Bytes wav = ReadBytes(dir / "out.wav");
    // 44 bytes are the size of a WAV header with a plain format chunk; the fixed offsets below
    // rely on this layout.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // WAV numbers are little-endian, so the lower byte comes first. Neither reader checks bounds.
    auto u16 = [&](std::size_t at) { return wav[at] | (wav[at + 1] << 8); };
    auto u32 = [&](std::size_t at) {
        return static_cast<std::size_t>(u16(at) | (u16(at + 2) << 16));
    };
    EXPECT_EQ(u16(22), 2);       // stereo
    EXPECT_EQ(u32(24), 44100u);  // Hz
    EXPECT_EQ(u16(34), 16);      // bits
    // The last events at 500 ms are reached in step 124, step 125 finds the end and 500
    // steps of ring-out follow: 625 steps of 4 ms.
    const std::size_t frames = u32(40) / 4;
    // 625 steps of 4 ms are 2500 ms, and 441 / 10 is the number of frames per millisecond, which
    // gives 110250 frames. Multiplying before dividing keeps the integer result exact.
    EXPECT_EQ(frames, 625u * 4 * 441 / 10);
    // Nothing may follow the samples: 44 + 110250 * 4 = 441044 bytes.
    EXPECT_EQ(wav.size(), 44 + frames * 4);
    // Measures the loudness between two times in seconds. Only the left channel is read, as each
    // frame has 4 bytes and the first two are its left sample. The end may not lie beyond 2.5 s,
    // where the samples stop.
    auto rms = [&](double from, double to) {
        double sum = 0;
        std::size_t a = static_cast<std::size_t>(from * 44100),
                    b = static_cast<std::size_t>(to * 44100);
        for (std::size_t f = a; f < b; ++f) {
            auto s = static_cast<std::int16_t>(u16(44 + f * 4));
            sum += static_cast<double>(s) * s;
        }
        return std::sqrt(sum / static_cast<double>(b - a));
    };
    EXPECT_GT(rms(0.05, 0.45), 300.0);  // the notes
    // The window ends exactly with the file, 1.8 s and more after the last note-off, when the
    // sound must have faded.
    EXPECT_LT(rms(2.3, 2.5), 30.0);     // the end of the ring-out
}

// The first bytes show which encoder really ran, whatever the file is called. The names in mixed
// case show that the extension is compared without case.
TEST(SequencerCommandsTest, RenderWritesTheFormTheExtensionNames) {
    ScratchDir dir;
    WriteBytes(dir / "song.mid", Fixture());
    Env font("TROVELA_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2");
    const struct {
        const char* name;
        std::string magic;  // the file's first bytes
    } cases[] = {{"out.flac", "fLaC"}, {"OUT.OGG", "OggS"}, {"out.Wav", "RIFF"}};
    for (const auto& c : cases) {
        ToolResult r = RunTool(kTool, {"render", (dir / "song.mid").string(), (dir / c.name).string()}, dir);
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        // The length is the same 625 steps of 4 ms as in the WAV test, so the form does not change
        // how much is rendered.
        EXPECT_NE(r.out.find("Rendered 2.500 s of audio"), std::string::npos) << r.out;
        Bytes bytes = ReadBytes(dir / c.name);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.magic) << c.name;
    }
}

TEST(SequencerCommandsTest, RenderRefusesASongLongerThanAWavFileHoldsBeforeRenderingIt) {
    ScratchDir dir;
    // A few dozen bytes: a note whose end lies 2^27 - 1 ticks (233 hours at 96 ticks per quarter
    // note and 600 ms per quarter) after its start.
    Bytes track = {0x00, 0x90, 0x3C, 0x64, 0xBF, 0xFF, 0xFF, 0x7F,
                   0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    WriteBytes(dir / "long.mid", SmfChunks(96, {}, {track}));
    Env font("TROVELA_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2");
    ToolResult r =
        RunTool(kTool, {"render", (dir / "long.mid").string(), (dir / "out.wav").string()}, dir);
    EXPECT_EQ(r.exitCode, 1);
    // The note's end comes to 838860.8 s, or 233:01:00, and the 2 s of ring-out bring it to
    // 233:01:02. The limit comes from the 32-bit sizes in a WAV file: 2^32 bytes at 176400 bytes
    // per second last 24347 s, or 6:45:47.
    EXPECT_EQ(r.err,
              "trovela-midi: the song would render 233:01:02 of audio, more than the 6:45:47 a "
              "WAV file holds; nothing was rendered\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // Only the input is left, so the refusal came before an output or temporary file could remain.
    EXPECT_EQ(names, std::vector<std::string>{"long.mid"});
}

TEST(SequencerCommandsTest, PlayWithoutASoundServerSaysSoOnceAndTheSynthKeepsUp) {
    ScratchDir dir;
    // Two seconds of a busy song at 96 ticks per quarter note and 500 ms: every 12 ticks
    // (62.5 ms) a four-note chord on three channels and a drum, held for 6 ticks.
    Bytes body;
    for (int step = 0; step < 32; ++step) {
        // The lowest key moves from 40 up to 69 and starts again, and the chord adds 3, 6 and 9 to
        // it, so the keys stay between 40 and 78.
        const auto key = static_cast<std::uint8_t>(40 + step % 30);
        for (std::uint8_t status : {0x90, 0x91, 0x92, 0x99})
            for (int n = 0; n < 4; ++n)
                body.insert(body.end(),
                            {0x00, status, static_cast<std::uint8_t>(key + 3 * n), 0x64});
        // This is the delta time of the first note-off alone; the message it belongs to is added
        // by the loop below.
        body.insert(body.end(), {0x06});
        bool first = true;
        for (std::uint8_t status : {0x80, 0x81, 0x82, 0x89})
            for (int n = 0; n < 4; ++n) {
                // Every later note-off needs a delta time of 0 in front, while the first already
                // has its 6. A second one there would be read as a data byte and spoil the track.
                if (!first) body.push_back(0x00);
                first = false;
                body.insert(body.end(), {status, static_cast<std::uint8_t>(key + 3 * n), 0x00});
            }
        body.push_back(0x06);
        // The delta time of 6 just written needs an event to belong to. With it a step lasts 12
        // ticks, and 32 steps make 384 ticks, or four quarter notes.
        body.insert(body.end(), {0xFF, 0x01, 0x00});  // an empty text closes the step
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    WriteBytes(dir / "busy.mid", SmfChunks(96, {}, {body}));
    WriteBytes(dir / "empty.conf", {});
    // No PulseAudio socket, no ALSA "default" device, no JACK server started on demand.
    Env pulse("PULSE_SERVER", "unix:" + (dir / "no-server").string());
    Env alsa("ALSA_CONFIG_PATH", (dir / "empty.conf").string());
    Env jack("JACK_NO_START_SERVER", "1");
    Env font("TROVELA_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2");
    ToolResult r = RunTool(kTool, {"play", (dir / "busy.mid").string()}, dir);
    // A missing sound output is no failure: the song plays to its end and the exit code stays 0.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Counts how often a text occurs in the error output, going on one character after each match.
    auto count = [&](const std::string& part) {
        int n = 0;
        for (std::size_t at = r.err.find(part); at != std::string::npos;
             at = r.err.find(part, at + 1))
            ++n;
        return n;
    };
    // Exactly one, so neither silence nor a repeat for each block of audio would pass.
    EXPECT_EQ(count("Trovela Synth: no audio output"), 1) << r.err;
    EXPECT_EQ(count("playing silently"), 1) << r.err;
    // Nobody pulled the synthesizer: FluidSynth's queue overflowed and its voices ran out.
    EXPECT_EQ(count("Ringbuffer full"), 0) << r.err;
    EXPECT_EQ(count("Failed to allocate"), 0) << r.err;
}

// The rows with exit code 2 can be refused from the arguments alone. Those with 1 are well formed
// and fail only when the song or the port is opened.
TEST(SequencerCommandsTest, BadArgumentsAreRefusedWithTheReason) {
    ScratchDir dir;
    WriteBytes(dir / "song.mid", Fixture());
    std::string song = (dir / "song.mid").string();
    struct Row {
        std::vector<std::string> args;
        std::string message;
        int exitCode;  // 2 for a bad command line, 1 for a failure
    } rows[] = {
        {{"play"}, "expects one song file", 2},
        {{"play", song, "--transpose", "17:1"},
         "--transpose channel expects a number from 1 to 16",
         2},
        {{"play", song, "--reset", "mt32"}, "--reset expects gm, gs or xg", 2},
        {{"play", song, "--tempo"}, "--tempo needs a value", 2},
        {{"render", song, (dir / "o.wav").string(), "--device", "1"}, "embedded synthesizer", 2},
        {{"render", song, (dir / "o.mp3").string()},
         "Unknown audio file type \".mp3\"",
         2},
        {{"render", (dir / "missing.mid").string(), (dir / "o.flac").string()}, "Unable to open", 1},
        {{"play", (dir / "missing.mid").string()}, "Unable to open", 1},
        {{"play", song, "--device", "3"}, "Unable to open port", 1},
    };
    for (const Row& row : rows) {
        ToolResult r = RunTool(kTool, row.args, dir);
        EXPECT_EQ(r.exitCode, row.exitCode) << row.message;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace trovela::test
