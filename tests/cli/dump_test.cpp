// trovela-midi dump: the documented text format, byte for byte, and its failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "tool_runner.h"

namespace trovela::test {
namespace {

const std::string kTool = TROVELA_MIDI_EXE;

// Two tracks that show every kind of line: header extra, a name with a quote and a
// backslash, a binary meta event, both system exclusive forms, running status (also after
// a text event), one- and two-byte channel messages, a system status without data, and
// text holding UTF-8, a Windows-1252 byte and a control character.
Bytes DumpFixture() {
    Bytes conductor = {
        0x00, 0xFF, 0x03, 0x05, 'T',  'e',  '"',  '\\', 'x',  // track name
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,             // tempo: binary meta
        0x00, 0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7,       // system exclusive
        0x00, 0xF7, 0x02, 0x01, 0x02,                         // escaped system exclusive
        0x00, 0xFF, 0x2F, 0x00,
    };
    Bytes notes = {
        0x00, 0xFF, 0x01, 0x08, 'l', 'a', ' ', 0xC3, 0xA9, ' ', 0xE9, 0x0A,  // "la é é\n"
        0x00, 0xC1, 0x05,                                                    // program change
        0x00, 0x91, 0x3C, 0x64,                                              // note-on
        0x60, 0x3D, 0x50,                                                    // running status
        0x00, 0xFF, 0x01, 0x01, 'x',                                         // text in between
        0x10, 0x3C, 0x00,                                                    // running status again
        0x00, 0xE1, 0x00, 0x40,                                              // pitch bend
        0x00, 0xF6,                                                          // tune request
        0x00, 0xFF, 0x2F, 0x00,
    };
    return SmfChunks(96, {0x00, 0x01}, {conductor, notes});
}

const char* const kFixtureDump = R"(header format 1 tracks 2 division 96
header-extra len=2 00 01
track 0 events 5
  0 FF 03 len=5 "Te\"\\x"
  0 FF 51 len=3 07 A1 20
  0 F0 len=5 43 10 4C 00 F7
  0 F7 len=2 01 02
  0 FF 2F len=0
track 1 events 9
  0 FF 01 len=8 "la é \xE9\x0A"
  0 C1 05
  0 91 3C 64
  96 91 3D 50
  96 FF 01 len=1 "x"
  112 91 3C 00
  112 E1 00 40
  112 F6
  112 FF 2F len=0
)";

TEST(CliDump, PrintsTheDocumentedFormatByteForByte) {
    ScratchDir dir;
    WriteBytes(dir / "song.mid", DumpFixture());
    ToolResult result = RunTool(kTool, {"dump", (dir / "song.mid").string()}, dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, kFixtureDump);
    EXPECT_EQ(result.err, "");
}

TEST(CliDump, ReadsRmidFilesByTheirExtensionOnly) {
    struct Row {
        const char* name;
        bool rmid;  // the file holds the RIFF wrapping
        bool succeeds;
    };
    const Row rows[] = {
        {"song.rmi", true, true},    // the usual RMID extension
        {"SONG.RMI", true, true},    // compared without case
        {"song.riff", true, true},   // the other RMID extension
        {"song.mid", true, false},   // RIFF bytes under a MIDI name are not unwrapped
        {"song.rmi", false, false},  // a plain SMF under an RMID name is refused
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.rmid ? " holding RMID" : " holding SMF"));
        ScratchDir dir;
        WriteBytes(dir / row.name, row.rmid ? Rmid(DumpFixture()) : DumpFixture());
        ToolResult result = RunTool(kTool, {"dump", (dir / row.name).string()}, dir);
        if (row.succeeds) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.out, kFixtureDump);
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_NE(result.err.find("trovela-midi: "), std::string::npos) << result.err;
        }
    }
}

TEST(CliDump, ReportsBadArgumentsAndBadFilesWithoutPrintingADump) {
    struct Row {
        const char* what;
        std::vector<std::string> args;  // "@" stands for the written file
        Bytes file;
        int exitCode;
        const char* message;  // expected in the error output
    };
    const Bytes track = {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00};
    Bytes wrongId = SmfChunks(96, {}, {track});
    wrongId[0] = 'm';  // the id is compared with its case
    Bytes shortHeader = SmfChunks(96, {}, {track});
    shortHeader[7] = 5;
    Bytes wrongTrackId = SmfChunks(96, {}, {track});
    wrongTrackId[17] = 0x01;  // not a chunk id: a chunk of another type would be skipped
    Bytes cutFile = SmfChunks(96, {}, {track});
    cutFile.resize(cutFile.size() - 3);  // shorter than the chunk length says
    const Row rows[] = {
        {"no file", {}, {}, 2, "dump takes one song file"},
        {"two files", {"@", "@"}, track, 2, "usage: trovela-midi dump FILE"},
        {"missing file", {"/nonexistent/song.mid"}, {}, 1, "Unable to open /nonexistent/song.mid"},
        {"a folder", {"/"}, {}, 1, "Unable to open /"},
        {"empty file", {"@"}, {}, 1, ""},
        {"not MThd", {"@"}, wrongId, 1, "Invalid MIDI file ID"},
        {"header length 5", {"@"}, shortHeader, 1, "Invalid MIDI header size"},
        {"not MTrk", {"@"}, wrongTrackId, 1, "Invalid track start ID"},
        {"data byte first",
         {"@"},
         SmfChunks(96, {}, {{0x00, 0x3C, 0x64}}),
         1,
         "Error in Running Status"},
        {"event cut by the chunk end", {"@"}, SmfChunks(96, {}, {{0x00, 0x90, 0x3C}}), 1, ""},
        {"file cut inside a chunk", {"@"}, cutFile, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        std::vector<std::string> args = {"dump"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        for (std::string& arg : args) {
            if (arg != "@") continue;
            arg = (dir / "song.mid").string();
            WriteBytes(arg, row.file);
        }
        ToolResult result = RunTool(kTool, args, dir);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("trovela-midi: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    }
}

TEST(CliDump, RefusesANamedPipeAtOnceInsteadOfWaitingForAWriter) {
    ScratchDir dir;
    const std::string fifo = (dir / "f.kar").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto running = std::async(std::launch::async, [&] {
        return RunTool(kTool, {"dump", fifo}, dir);
    });
    if (running.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        // Give the blocked open its writer so that the test ends.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        running.wait();
        FAIL() << "dump waited for a writer of the pipe";
    }
    const ToolResult result = running.get();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "trovela-midi: Unable to open " + fifo + ": it is a named pipe, not a file\n");
}

}  // namespace
}  // namespace trovela::test
