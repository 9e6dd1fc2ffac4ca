/*
 * Checks that a CD+G stream either loads or fails with a reason, from a file and from memory
 * alike. Each test builds its packets with a writer, puts the bytes into a scratch folder and
 * loads them; a decoder on top of the stream then shows which tiles really arrived. Sizes are
 * counted in packets of 24 bytes, so the limits and remainders expected here all follow from that
 * number.
 */
#include "cdg/cdg_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "cdg/cdg_decoder.h"
#include "common/cdg_writer.h"
#include "cli/tool_runner.h"

namespace trovela {
namespace {

using test::CdgWriter;
using test::ScratchDir;

// A successful load returns "(loaded)", which holds neither a path nor a reason, so the callers'
// searches fail on it. Only ECdgError is turned into text; another exception type would escape
// into the test.
std::string LoadError(const std::string& path, std::uint64_t maxBytes = kCdgMaxFileBytes) {
    try {
        CdgStream::Load(path, maxBytes);
    } catch (const ECdgError& e) {
        return e.what();
    }
    return "(loaded)";
}

TEST(CdgStreamLoad, RefusesWhatIsNoCdgWithAReasonNamingTheFile) {
    ScratchDir scratch;
    CdgWriter song;
    song.MemoryPreset(1).Block(1, 1, 2).Empty(11);  // 13 packets, 312 bytes
    const std::vector<std::uint8_t> zeros(24 * 10, 0);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t maxBytes;
        const char* reason;
    } cases[] = {
        {"empty.cdg", {}, kCdgMaxFileBytes, "holds no whole packet (0 bytes)"},
        {"short.cdg", std::vector<std::uint8_t>(23, 0x09), kCdgMaxFileBytes,
         "holds no whole packet (23 bytes)"},
        // An MP3 or a silent stream named ".cdg": packets, but not one draws.
        {"silent.cdg", zeros, kCdgMaxFileBytes, "holds no CD+G graphics"},
        {"big.cdg", song.bytes(), 24 * 12, "is too big (over 288 bytes)"},
        // One byte over the limit is too big as well.
        {"edge.cdg", song.bytes(), 24 * 13 - 1, "is too big (over 311 bytes)"},
    };
    // Each case runs twice, through a file and through memory. The path is looked for only in the
    // file's error, while the reason has to appear in both.
    for (const auto& c : cases) {
        const std::string path = scratch / c.name;
        test::WriteBytes(path, c.bytes);
        const std::string error = LoadError(path, c.maxBytes);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        try {
            CdgStream::FromBytes(c.bytes, c.name, c.maxBytes);
            ADD_FAILURE() << c.name << " was taken from memory";
        } catch (const ECdgError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // The exact limit still loads.
    const std::string exact = scratch / "exact.cdg";
    // The limit is inclusive: 13 packets of 24 bytes make 312, which passes with a limit of 312
    // and fails above with 311.
    test::WriteBytes(exact, song.bytes());
    EXPECT_EQ(CdgStream::Load(exact, song.bytes().size()).PacketCount(), 13u);

    const std::string missing = scratch / "missing.cdg";
    EXPECT_NE(LoadError(missing).find(missing), std::string::npos);
    EXPECT_NE(LoadError(scratch.path()).find(scratch.path().string()), std::string::npos)
        << "a folder is no CD+G file";
}

TEST(CdgStreamLoad, ACutFilePlaysItsWholePacketsAndCountsTheRest) {
    ScratchDir scratch;
    CdgWriter song;
    song.MemoryPreset(2).AtMs(1000).Block(4, 4, 7).AtMs(2000).Block(5, 5, 8);
    std::vector<std::uint8_t> cut = song.bytes();
    // Cut inside the last packet: the tile at two seconds is lost, the one before is not.
    cut.resize(cut.size() - 9);
    const std::string path = scratch / "cut.cdg";
    test::WriteBytes(path, cut);
    CdgStream stream = CdgStream::Load(path);
    EXPECT_EQ(stream.PacketCount(), song.count() - 1);
    // Nine of the last packet's 24 bytes were removed, so 15 stay behind as a remainder that is
    // counted but not played.
    EXPECT_EQ(stream.TrailingBytes(), 15u);

    CdgStream whole = CdgStream::FromBytes(song.bytes(), "whole.cdg");
    EXPECT_EQ(whole.TrailingBytes(), 0u);
    CdgDecoder cutDecoder(stream);
    CdgDecoder wholeDecoder(whole);
    // 1999 ms is the last moment before the lost tile was due at 2000 ms, so both screens must
    // still be equal.
    EXPECT_EQ(cutDecoder.ScreenAt(1999), wholeDecoder.ScreenAt(1999));
    const CdgScreen& end = cutDecoder.ScreenAt(3000);
    // A tile is 6 pixels wide and 12 high, so tile 4, 4 starts at x 24, y 48 and has its colour 7.
    EXPECT_EQ(end.IndexAt(24, 48), 7);
    // Tile 5, 5 starts at x 30, y 60. Its packet was the one cut, so the preset colour 2 still
    // shows there instead of 8.
    EXPECT_EQ(end.IndexAt(30, 60), 2);
}

}  // namespace
}  // namespace trovela
