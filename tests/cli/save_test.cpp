// trovela-midi save: the writer's per-channel offsets from the command line, and its errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "tool_runner.h"

namespace trovela::test {
namespace {

const std::string kTool = TROVELA_MIDI_EXE;

// One track already in the writer's form (running status where it applies), so that a
// save without offsets gives the same bytes back.
Bytes NotesBody() {
    // The third event needs its own status byte because it changes from 0x90 to 0x80; the second
    // can leave it out. A writer that chose differently would break the byte comparisons below.
    return {
        0x00, 0x90, 0x7D, 0x40,  // channel 1: note 125, velocity 64
        0x10, 0x3C, 0x00,        // channel 1: note 60 ends (velocity 0), running status
        0x00, 0x80, 0x3C, 0x40,  // channel 1: note-off 60, release velocity 64
        0x00, 0x91, 0x3C, 0x64,  // channel 2: note 60, velocity 100
        0x00, 0xB0, 0x07, 0x64,  // channel 1: volume 100
        0x00, 0xFF, 0x2F, 0x00,
    };
}

// Has no extra header bytes, so the header chunk takes 14 bytes and the track chunk follows at
// once; the test that patches a single byte counts on this.
Bytes NotesSong() {
    return SmfChunks(96, {}, {NotesBody()});
}

// Fixes the element type, so literals and path strings can be mixed in one braced list and each
// becomes a std::string.
std::vector<std::string> Args(std::initializer_list<std::string> args) {
    return args;
}

// Channels count from 1 on the command line and from 0 in the status byte, so "1:+5" acts on 0x90
// and 0x80, and "2:-3" on 0x91. The plus sign is allowed in an offset.
TEST(CliSave, AppliesTransposeAndVelocityOffsetsToTheirChannelsOnly) {
    ScratchDir dir;
    WriteBytes(dir / "in.mid", NotesSong());
    // Options may come before, between and after the file names.
    ToolResult result = RunTool(
        kTool,
        Args({"save", "--transpose", "1:+5", (dir / "in.mid").string(), "--velocity", "1:-100",
              (dir / "out.mid").string(), "--transpose", "2:-3", "--velocity", "2:100"}),
        dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // The lower velocity bound is 1 and not 0, since a note-on with velocity 0 means the end of a
    // note: 64 - 100 would otherwise silence the note. For the same reason the existing velocity 0
    // must not be raised or lowered.
    Bytes expected = SmfChunks(96, {},
                               {{
                                   0x00, 0x90, 0x7F, 0x01,  // 125 + 5 clamps to 127, 64 - 100 to 1
                                   0x10, 0x41, 0x00,        // transposed; velocity 0 stays 0
                                   0x00, 0x80, 0x41, 0x40,  // note-off transposed, velocity kept
                                   0x00, 0x91, 0x39, 0x7F,  // channel 2: -3, 100 + 100 clamps
                                   0x00, 0xB0, 0x07, 0x64,  // controllers are not notes
                                   0x00, 0xFF, 0x2F, 0x00,
                               }});
    EXPECT_EQ(ReadBytes(dir / "out.mid"), expected);
    EXPECT_EQ(ReadBytes(dir / "in.mid"), NotesSong()) << "the input is left alone";
}

// Compares whole files, so the two extra header bytes, the second track, the text event and the
// running status all have to survive the round trip.
TEST(CliSave, WithoutOffsetsWritesTheSongBackUnchanged) {
    ScratchDir dir;
    Bytes song = SmfChunks(96, {0xAB, 0xCD},
                           {NotesBody(),
                            {0x00, 0xFF, 0x01, 0x02, 'h', 'i',  //
                             0x00, 0xFF, 0x2F, 0x00}});
    WriteBytes(dir / "in.mid", song);
    ToolResult result =
        RunTool(kTool, Args({"save", (dir / "in.mid").string(), (dir / "out.mid").string()}), dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(dir / "out.mid"), song);
}

// The output holds just the song that was inside the RIFF wrapping, byte for byte.
TEST(CliSave, WritesAnRmidSongAsAPlainSmf) {
    ScratchDir dir;
    WriteBytes(dir / "in.rmi", Rmid(NotesSong()));
    ToolResult result =
        RunTool(kTool, Args({"save", (dir / "in.rmi").string(), (dir / "out.mid").string()}), dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(dir / "out.mid"), NotesSong());
}

// Input and output are the same path, so the song has to be read completely before the file is
// replaced.
TEST(CliSave, MayReplaceItsOwnInputLeavingNoTemporaryFile) {
    ScratchDir dir;
    std::string path = (dir / "song.mid").string();
    WriteBytes(path, NotesSong());
    ToolResult result = RunTool(kTool, Args({"save", path, path, "--transpose", "2:12"}), dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Bytes expected = NotesSong();
    // The header chunk takes 14 bytes and the track's id and length 8. In the body the first three
    // events take 4, 3 and 4 bytes, so channel 2's note-on starts at 11 and its key is at 13,
    // after the delta time and the status.
    expected[14 + 8 + 13] = 0x48;  // channel 2's note 60 becomes 72
    EXPECT_EQ(ReadBytes(path), expected);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // Comparing the complete listing catches a leftover file under whatever name it was written.
    EXPECT_EQ(names, std::vector<std::string>{"song.mid"});
}

TEST(CliSave, WritingToASymbolicLinkReplacesTheSongItNamesAndKeepsTheLink) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "songs");
    WriteBytes(dir / "in.mid", NotesSong());
    // Three bytes that are no song, so the comparison at the end can only pass if the link's
    // target was really rewritten.
    WriteBytes(dir / "songs" / "real.mid", Bytes{1, 2, 3});
    // The target is relative and is resolved from the folder of the link, not from the working
    // directory of the program.
    std::filesystem::create_symlink("songs/real.mid", dir / "link.mid");
    ToolResult result =
        RunTool(kTool, Args({"save", (dir / "in.mid").string(), (dir / "link.mid").string()}), dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Renaming a finished file onto the link's own path would turn the link into a regular file,
    // which this line catches.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.mid"));
    EXPECT_EQ(ReadBytes(dir / "songs" / "real.mid"), NotesSong());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "songs"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"real.mid"}) << "the temporary went beside it";
}

// Each row spoils one thing about an otherwise valid call. The numeric rows sit just outside the
// accepted ranges: channels 0 and 17 around 1 to 16, velocities -128 and 128 around -127 to 127.
TEST(CliSave, RefusesBadArgumentsWithExitCode2AndWritesNothing) {
    struct Row {
        std::vector<std::string> options;  // after "save IN OUT"
        bool withFiles;
        const char* message;
    };
    const Row rows[] = {
        {{}, false, "save takes an input and an output file"},                  // no files at all
        {{"extra.mid"}, true, "save takes an input and an output file"},        // three files
        {{"--transpose"}, true, "--transpose needs a value CH:N"},              // value missing
        {{"--transpose", "0:5"}, true, "invalid --transpose value \"0:5\""},    // channel 0
        {{"--transpose", "17:5"}, true, "invalid --transpose value \"17:5\""},  // channel 17
        {{"--velocity", "1:128"}, true, "invalid --velocity value \"1:128\""},  // too large
        {{"--velocity", "1:-128"}, true, "invalid --velocity value"},           // too small
        {{"--transpose", "1:x"}, true, "invalid --transpose value"},            // not a number
        {{"--transpose", "1:"}, true, "invalid --transpose value"},             // no offset
        {{"--transpose", ":5"}, true, "invalid --transpose value"},             // no channel
        {{"--transpose", "1:5:3"}, true, "invalid --transpose value"},          // trailing part
        {{"--transpose", "+1:5"}, true, "invalid --transpose value"},           // signed channel
        {{"--transpose", "5"}, true, "invalid --transpose value"},              // no colon
        {{"--volume", "1:2"}, true, "unknown option \"--volume\""},
        {{"--transpose=1:2"}, true, "unknown option \"--transpose=1:2\""},
        {{"--velocity", "3:1", "--velocity", "3:2"}, true, "--velocity given twice for channel 3"},
    };
    for (const Row& row : rows) {
        // The options name the row in a failure message, as the rows have no title of their own.
        std::string shown;
        for (const std::string& option : row.options) shown += option + " ";
        SCOPED_TRACE(shown);
        ScratchDir dir;
        // The input is valid and present in every row, so a refusal can only come from the
        // arguments.
        WriteBytes(dir / "in.mid", NotesSong());
        std::vector<std::string> args = {"save"};
        if (row.withFiles) {
            args.push_back((dir / "in.mid").string());
            args.push_back((dir / "out.mid").string());
        }
        // The options go behind the two file names, which makes "extra.mid" the third file.
        args.insert(args.end(), row.options.begin(), row.options.end());
        ToolResult result = RunTool(kTool, args, dir);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("usage: trovela-midi save IN OUT"), std::string::npos);
        // The scratch folder is new for each row, so the output can only exist if this run wrote
        // it.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.mid"));
    }
}

// The command line is well formed in these rows, hence exit code 1 and no demand for the usage
// text.
TEST(CliSave, ReportsUnreadableInputAndUnwritableOutputWithExitCode1) {
    struct Row {
        const char* what;
        Bytes input;         // empty: no input file
        const char* output;  // relative to the scratch folder
        const char* message;
    };
    // The RIFF bytes are stored under a ".mid" name, and the expected message shows they are
    // judged as a plain MIDI file there.
    const Row rows[] = {
        {"missing input", {}, "out.mid", "Unable to open "},
        {"input not a MIDI file",
         {'R', 'I', 'F', 'F', 0, 0, 0, 0},
         "out.mid",
         "Invalid MIDI file ID"},
        {"output folder missing", NotesSong(), "no/such/out.mid", "Unable to create "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        // An empty input means the file is not created at all, which differs from an input file
        // without content.
        if (!row.input.empty()) WriteBytes(dir / "in.mid", row.input);
        // An earlier output stays as it was when the save fails.
        const Bytes earlier = {'o', 'l', 'd'};
        WriteBytes(dir / "out.mid", earlier);
        ToolResult result = RunTool(
            kTool, Args({"save", (dir / "in.mid").string(), (dir / row.output).string()}), dir);
        EXPECT_EQ(result.exitCode, 1);
        // Searching backwards from position 0 can only match at the very start, so this tests the
        // prefix of the message.
        EXPECT_EQ(result.err.rfind("trovela-midi: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_EQ(ReadBytes(dir / "out.mid"), earlier);
    }
}

}  // namespace
}  // namespace trovela::test
