// Reading and writing Standard MIDI Files and RMID files, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "midi/midi_data.h"
#include "platform/file_io.h"

namespace trovela {
namespace {

using test::Bytes;
using test::SmfHeader;
using test::Chunk;
using test::Join;
using test::TrackChunk;

// A format 1 file of the given track bodies.
Bytes Song(const std::vector<Bytes>& bodies, std::uint16_t division = 96) {
    // The bodies go in as they are, so a test can leave out the end event or cut an event short.
    // The first body starts at byte 22 of the file, after the 14-byte header and the 8 bytes of
    // chunk id and length.
    return test::SmfChunks(division, {}, bodies);
}

// Returns the message of the error, or an empty string if the bytes were read. On an error it also
// checks that nothing half read remains: no track 0, and the division back at its default of 180
// instead of the file's.
std::string OpenError(const Bytes& bytes, bool rmid = false) {
    TMidiData song;
    try {
        song.OpenFromBytes(bytes, rmid);
    } catch (const std::exception& e) {
        EXPECT_FALSE(song.Active());
        EXPECT_EQ(song.GetTrack(0), nullptr);
        EXPECT_EQ(song.GetPPQN(), 180);
        return e.what();
    }
    return "";
}

class TempDir : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("trovela-midi-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Returns the full path, ready for SetFileName.
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = (dir / name).string();
        WriteFileAtomically(path, bytes);
        return path;
    }
};

// A format 1 song of two tracks that uses running status, a text event between channel
// messages, a sysex event and a track name.
const Bytes kTrack0 = {0x00, 0xFF, 0x03, 0x04, 'S',  'o',  'n',  'g',   // name
                       0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // tempo
                       0x00, 0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7,  // sysex
                       0x00, 0xFF, 0x2F, 0x00};
// Added up, the deltas put the seven events at ticks 0, 0, 16, 16, 32, 64 and 64.
const Bytes kTrack1 = {0x00, 0xC1, 0x05,                         // program 5 on channel 2
                       0x00, 0x91, 0x3C, 0x64,                   // note-on
                       0x10, 0x3E, 0x64,                         // running status
                       0x00, 0xFF, 0x01, 0x03, 'a',  'b',  'c',  // text in between
                       0x10, 0x40, 0x64,                         // running status survives it
                       0x20, 0x81, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};

// The same events as the writer puts them: the status is repeated after the meta event.
const Bytes kTrack1Written = {0x00, 0xC1, 0x05, 0x00, 0x91, 0x3C, 0x64, 0x10, 0x3E, 0x64,
                              0x00, 0xFF, 0x01, 0x03, 'a',  'b',  'c',  0x10, 0x91, 0x40,
                              0x64, 0x20, 0x81, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};

TEST(SmfRead, ReadsEventsPayloadsAndRunningStatus) {
    TMidiData song;
    song.OpenFromBytes(Song({kTrack0, kTrack1}), false);
    EXPECT_TRUE(song.Active());
    EXPECT_FALSE(song.FModified);
    EXPECT_EQ(song.GetFileType(), 1);
    EXPECT_EQ(song.GetNoTracks(), 2);
    EXPECT_EQ(song.GetPPQN(), 96);

    const TMidiTrack& t0 = *song.GetTrack(0);
    EXPECT_EQ(t0.GetTrackName(), "Song");
    const TMidiEventData& sysex = *t0.GetEvent(2);
    EXPECT_EQ(sysex.Status, 0xF0);
    // The size leaves out the status byte 0xF0 but counts the closing 0xF7. The unary plus hands
    // over a copy of the value, since EXPECT_EQ takes its arguments by reference.
    EXPECT_EQ(+sysex.Size, 5);
    EXPECT_EQ(Bytes(t0.Payload(sysex), t0.Payload(sysex) + 5),
              (Bytes{0x43, 0x10, 0x4C, 0x00, 0xF7}));

    const TMidiTrack& t1 = *song.GetTrack(1);
    ASSERT_EQ(t1.Count(), 7);
    // Channels count from 0 here: the low half of status 0xC1 is 1, which the data above calls
    // channel 2.
    EXPECT_EQ(t1.FChannel, 1);
    EXPECT_EQ(t1.FPatch, 5);
    const TMidiEventData& third = *t1.GetEvent(2);
    EXPECT_EQ(third.Status, 0x91);
    // Events hold the time since the start of the track, not the delta: 0 + 0 + 16.
    EXPECT_EQ(+third.Tick, 16);
    EXPECT_EQ(third.Data[0], 0x3E);
    const TMidiEventData& text = *t1.GetEvent(3);
    // The payload of a meta event starts with its type byte, so "abc" takes four bytes.
    EXPECT_EQ(+text.Size, 4);
    EXPECT_EQ(Bytes(t1.Payload(text), t1.Payload(text) + 4), (Bytes{0x01, 'a', 'b', 'c'}));
    EXPECT_EQ(t1.GetEvent(4)->Data[0], 0x40);
    EXPECT_EQ(t1.GetEvent(4)->Status, 0x91);
    EXPECT_EQ(+t1.GetEvent(5)->Tick, 64);
    // The first text or name event names the track.
    EXPECT_EQ(t1.GetTrackName(), "abc");

    // Chord and synchro tracks are made empty, the slots between stay empty.
    for (int slot : {TMidiData::kChordTrack, TMidiData::kSynchroTrack}) {
        ASSERT_NE(song.GetTrack(slot), nullptr);
        EXPECT_EQ(song.GetTrack(slot)->Count(), 1);
    }
    EXPECT_EQ(song.GetTrack(2), nullptr);
}

TEST(SmfRead, FillsTheProgramAndDrumKeyMaps) {
    TMidiData song;
    // The status 0x99 is a note-on for channel 9. The track holds no program change, and its
    // second note has velocity 0.
    Bytes drums = {0x00, 0x99, 36, 100, 0x00, 0x99, 38, 0, 0x00, 0xFF, 0x2F, 0x00};
    Bytes noProgram = {0x00, 0x93, 60, 100, 0x00, 0xFF, 0x2F, 0x00};
    song.OpenFromBytes(Song({kTrack1, drums, noProgram}), false);
    // The maps hold one bit per channel: program 5 is chosen on channel 1, so bit 1 is set.
    EXPECT_EQ(song.FPatchUse[5], 1u << 1);
    // Tracks without a program change mark program 0 for their note-on channels.
    EXPECT_EQ(song.FPatchUse[0], (1u << 9) | (1u << 3));
    EXPECT_EQ(song.FDrumKeyUse[36], 1u << 9);
    EXPECT_EQ(song.FDrumKeyUse[38], 1u << 9);  // any velocity
    // Key 60 is played on channels 1 and 3, but only notes of the drum channel count here.
    EXPECT_EQ(song.FDrumKeyUse[60], 0u);
}

TEST(SmfRead, ZeroTracksGiveAnActiveSongWithOnlyTheMarkerTracks) {
    TMidiData song;
    song.OpenFromBytes(SmfHeader(0, 0, 120), false);
    EXPECT_TRUE(song.Active());
    int tracks = 0;
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) tracks += song.GetTrack(slot) != nullptr;
    // These two are the chord and synchro tracks, which are made even when the file holds no
    // track.
    EXPECT_EQ(tracks, 2);
}

TEST(SmfRead, MissingEndOfTrackIsAddedAndBytesAfterTheFirstEndAreIgnored) {
    TMidiData song;
    // The last event is at tick 0x30, and the added end event must take that time too.
    Bytes noEnd = {0x00, 0x90, 60, 100, 0x30, 0x80, 60, 0};
    // The last two bytes form no complete event, so going on past the end event would fail instead
    // of merely adding a note.
    Bytes afterEnd = {0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 1, 2, 0xDE, 0xAD};
    song.OpenFromBytes(Song({noEnd, afterEnd}), false);
    const TMidiTrack& t0 = *song.GetTrack(0);
    ASSERT_EQ(t0.Count(), 3);
    EXPECT_EQ(+t0.GetEvent(2)->Tick, 0x30);
    EXPECT_EQ(t0.GetEvent(2)->Status, 0xFF);
    EXPECT_EQ(t0.Payload(*t0.GetEvent(2))[0], 0x2F);
    EXPECT_EQ(song.GetTrack(1)->Count(), 1);
}

TEST(SmfRead, ReportsTheFaultOfABadFileAndLeavesTheSongClosed) {
    Bytes extraHeader = SmfHeader(1, 1, 96);
    struct Case {
        const char* why;
        Bytes bytes;
        std::string message;
    };
    Bytes badId = Song({kTrack0});
    badId[0] = 'm';
    Bytes shortHeader = SmfHeader(1, 0, 96);
    // Bytes 4 to 7 hold the header length, highest byte first. The smallest allowed is 6, so 5
    // cannot hold the three header fields.
    shortHeader[7] = 5;
    Bytes badTrackId = Song({kTrack0});
    // Byte 14 starts the first track's id, and its fourth letter becomes a control character. A
    // printable letter there would make it an unknown chunk, which is skipped rather than refused.
    badTrackId[14 + 3] = 0x01;
    Bytes truncated = Song({kTrack0});
    // The chunk still announces its full length, but three of its bytes are gone.
    truncated.resize(truncated.size() - 3);
    // Several cases sit just past a limit. The length 0x84 0x80 0x00 means 4 * 16384 = 65536, one
    // over the largest payload, and is refused for its size although the data is missing too. A
    // delta may take four bytes, so the fifth is one too many. A count of 255 tracks is one more
    // than there are slots for.
    const Case cases[] = {
        {"lower-case id", badId, "Invalid MIDI file ID"},
        {"header length 5", shortHeader, "Invalid MIDI header size"},
        {"bytes that are no chunk id where a track is expected", badTrackId,
         "Invalid track start ID"},
        {"track begins with a data byte", Song({{0x00, 0x3C, 0x64}}), "Error in Running Status"},
        {"chunk shorter than its length", truncated, "Stream read error"},
        {"file shorter than a header", Bytes{'M', 'T', 'h'}, "Stream read error"},
        {"note cut at the chunk end", Song({{0x00, 0x90, 0x3C}}),
         "Track data ends inside an event"},
        {"meta length past the chunk", Song({{0x00, 0xFF, 0x01, 0x7F, 'a'}}),
         "Track data ends inside an event"},
        {"delta cut at the chunk end", Song({{0x81}}), "Track data ends inside an event"},
        {"five-byte delta", Song({{0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F, 0x00}}),
         "Invalid variable-length quantity"},
        {"sysex longer than 65535", Song({{0x00, 0xF0, 0x84, 0x80, 0x00}}),
         "Event data too long (more than 65535 bytes)"},
        {"more tracks than slots", SmfHeader(1, 255, 96), "Too many tracks (at most 254)"},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenError(c.bytes), c.message) << c.why;
}

TEST(SmfRead, ChunksOfAnotherTypeAreSkippedAndOnlyTracksCount) {
    const Bytes unknown = Chunk("XFIH", {1, 2, 3, 4, 5});
    const Bytes track0 = Chunk("MTrk", kTrack0);
    const Bytes track1 = Chunk("MTrk", kTrack1);
    struct Case {
        const char* why;
        Bytes bytes;
    };
    // The id of four spaces is valid, since a space is the lowest printable ASCII character, and a
    // length of 0 must not stop the search for the next track.
    const Case cases[] = {
        {"between the header and the first track",
         Join({SmfHeader(1, 2, 96), unknown, track0, track1})},
        {"between the tracks", Join({SmfHeader(1, 2, 96), track0, unknown, track1})},
        {"several, one of them empty",
         Join({SmfHeader(1, 2, 96), unknown, Chunk("    ", {}), track0, unknown, track1})},
        {"after the last track", Join({SmfHeader(1, 2, 96), track0, track1, unknown})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TMidiData song;
        song.OpenFromBytes(c.bytes, false);
        // The header announces two tracks, and the skipped chunk must not use up one of them.
        EXPECT_EQ(song.GetNoTracks(), 2);
        ASSERT_NE(song.GetTrack(1), nullptr);
        EXPECT_EQ(song.GetTrack(0)->GetTrackName(), "Song");
        EXPECT_EQ(song.GetTrack(1)->Count(), 7);
        EXPECT_EQ(song.GetTrack(2), nullptr);
        // The writer keeps the tracks, not the chunks it does not know.
        EXPECT_EQ(song.SaveToBytes(), Song({kTrack0, kTrack1Written}));
    }
}

// A chunk is skipped only if its id is four printable characters and its announced length fits in
// the file. The last case passes both tests, so its chunk is skipped and the reader then runs into
// the end of the file while looking for the track.
TEST(SmfRead, WhatIsNoChunkOrLacksItsTracksIsStillRefused) {
    struct Case {
        const char* why;
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        // 256 bytes announced, 2 present: nothing to skip to.
        {"an unknown chunk longer than the file",
         Join({SmfHeader(1, 1, 96), Bytes{'X', 'F', 'I', 'H', 0, 0, 1, 0, 1, 2}}),
         "Invalid track start ID"},
        {"a byte outside printable ASCII in the id",
         Join({SmfHeader(1, 1, 96), Bytes{'M', 'T', 'r', 0xE9, 0, 0, 0, 0}}),
         "Invalid track start ID"},
        // The header announces a track that the file does not hold.
        {"only an unknown chunk", Join({SmfHeader(1, 1, 96), Chunk("MTrX", kTrack0)}),
         "Stream read error"},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenError(c.bytes), c.message) << c.why;
}

TEST(SmfRead, OnlyFormatsZeroOneAndTwoAreRead) {
    for (std::uint16_t format : {0, 1, 2}) {
        TMidiData song;
        Bytes bytes = Song({kTrack0});
        // The format fills bytes 8 and 9, highest first, so changing the low byte is enough for
        // these values.
        bytes[9] = static_cast<std::uint8_t>(format);
        song.OpenFromBytes(bytes, false);
        EXPECT_EQ(song.GetFileType(), format);
    }
    // A bare 14-byte header of format 7 was once taken for an empty song.
    EXPECT_EQ(OpenError(SmfHeader(7, 0, 96)), "Invalid MIDI file format 7 (0, 1 or 2 expected)");
    EXPECT_EQ(OpenError(SmfHeader(3, 0, 96)), "Invalid MIDI file format 3 (0, 1 or 2 expected)");
    // The format is read as unsigned: 0xFFFF is reported as 65535, not as -1.
    EXPECT_EQ(OpenError(SmfHeader(0xFFFF, 1, 96)),
              "Invalid MIDI file format 65535 (0, 1 or 2 expected)");
}

TEST(SmfRead, TicksThatOverflowAreRefused) {
    // Each event is an empty text with the largest four-byte delta, 0x0FFFFFFF or 268435455. Each
    // delta is valid alone, but twenty of them add up to 5368709100, more than 32 bits can hold.
    Bytes body;
    for (int i = 0; i < 20; ++i)
        body.insert(body.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    EXPECT_EQ(OpenError(Song({body})), "Event time out of range");
}

TEST(SmfWrite, RoundTripIsByteExact) {
    Bytes original = Song({kTrack0, kTrack1Written});
    TMidiData song;
    song.OpenFromBytes(original, false);
    EXPECT_EQ(song.SaveToBytes(), original);
    // Running status across a meta event is read, and written with the status repeated.
    song.OpenFromBytes(Song({kTrack0, kTrack1}), false);
    // The same song object is opened again without a Close, so this also shows that the second
    // read replaces the first instead of adding to it.
    EXPECT_EQ(song.SaveToBytes(), original);
}

TEST(SmfWrite, HeaderExtraBytesAreKeptAndWrittenBack) {
    Bytes original = SmfHeader(1, 1, 96);
    // Six bytes for the standard fields and two more, which are put in right after them.
    original[7] = 8;
    original.insert(original.end(), {0xAB, 0xCD});
    // The track must be found behind the extra bytes, at 16 and not at 14.
    Bytes t = TrackChunk({0x00, 0xFF, 0x2F, 0x00});
    original.insert(original.end(), t.begin(), t.end());
    TMidiData song;
    song.OpenFromBytes(original, false);
    EXPECT_EQ(song.HeaderExtra(), (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(song.SaveToBytes(), original);
}

TEST(SmfWrite, RunningStatusIsUsedUntilAMetaOrSysexEvent) {
    TMidiData song;
    song.AddNewTrack(0);
    TMidiTrack& track = *song.GetTrack(0);
    TEventData on{0x90, {60, 100, 0, 0}};
    // The events share tick 0, and those inserted later come after the earlier ones but before the
    // track's end event.
    track.InsertEvent(0, on, 0);
    on.Data[0] = 62;
    track.InsertEvent(0, on, 0);
    track.InsertMetaEvent(0, 0x01, 1, reinterpret_cast<const std::uint8_t*>("x"));
    on.Data[0] = 64;
    track.InsertEvent(0, on, 0);
    // The second note leaves out its status because it equals the one before. The text event
    // breaks that chain, so the third note spells out 0x90 again.
    Bytes expected = {0x00, 0x90, 60,   100,  0x00, 62,  100,  0x00, 0xFF, 0x01,
                      0x01, 'x',  0x00, 0x90, 64,   100, 0x00, 0xFF, 0x2F, 0x00};
    Bytes all = song.SaveToBytes();
    // Skips the 14 bytes of the file header and the 8 of the track chunk's id and length.
    EXPECT_EQ(Bytes(all.begin() + 22, all.end()), expected);
}

TEST(SmfWrite, TranspositionAndVelocityOffsetsApplyOnlyToTheBytesWritten) {
    // Channel 1 (shown 2): note 125 and a note-on of velocity 64; channel 0 untouched.
    Bytes body = {0x00, 0x91, 125, 64, 0x00, 0x91, 60,  0,  0x00, 0x81, 125,  64,
                  0x00, 0x90, 125, 64, 0x00, 0xA1, 125, 10, 0x00, 0xFF, 0x2F, 0x00};
    TMidiData song;
    song.OpenFromBytes(Song({body}), false);
    // Note 125 + 5 = 130 is held at 127, while 60 + 5 gives 65. The note-off moves by the same
    // rule as its note-on, otherwise the note would never be ended.
    song.FTranspose[1] = 5;
    // Velocity 64 - 100 = -36 is raised to 1 and not to 0, because a note-on of velocity 0 means
    // note-off.
    song.FVelocityOffset[1] = -100;
    Bytes all = song.SaveToBytes();
    Bytes expected = {0x00, 0x91, 127,  1,   // clamped note and velocity
                      0x00, 65,   0,         // a note-on of velocity 0 stays 0
                      0x00, 0x81, 127,  64,  // note-off transposed, velocity untouched
                      0x00, 0x90, 125,  64,  // other channel untouched
                      0x00, 0xA1, 125,  10,  // aftertouch is not a note
                      0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Bytes(all.begin() + 22, all.end()), expected);
    // The song itself is unchanged.
    EXPECT_EQ(song.GetTrack(0)->GetEvent(0)->Data[0], 125);
    EXPECT_EQ(song.GetTrack(0)->GetEvent(0)->Data[1], 64);
}

TEST(SmfWrite, SystemStatusesWithoutDataRoundTrip) {
    // A lone 0xF6 carries nothing; writing a length after it would shift the next event.
    Bytes body = {0x00, 0xF6, 0x05, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00};
    Bytes original = Song({body});
    TMidiData song;
    song.OpenFromBytes(original, false);
    // The three events are the lone status, the note and the end. A length read after 0xF6 would
    // have taken the next delta, 0x05, for itself.
    ASSERT_EQ(song.GetTrack(0)->Count(), 3);
    EXPECT_EQ(song.SaveToBytes(), original);
}

TEST(SmfWrite, MarkerTracksAreNeverWritten) {
    Bytes original = Song({kTrack1Written});
    TMidiData song;
    song.OpenFromBytes(original, false);
    // An event is put into the marker track so that there is something to leak into the file. The
    // result must still hold the single track that was read.
    song.GetTrack(TMidiData::kSynchroTrack)->InsertMetaEvent(10, 0x60, 0, nullptr);
    EXPECT_EQ(song.SaveToBytes(), original);
}

TEST(SongLifecycle, CloseRestoresTheDefaultHeader) {
    TMidiData song;
    song.OpenFromBytes(Song({kTrack0, kTrack1}), false);
    song.Close();
    EXPECT_EQ(song.GetFileType(), 1);
    EXPECT_EQ(song.GetNoTracks(), 0);
    // The song had a division of 96, so 180 shows that the value was reset and not merely left
    // alone.
    EXPECT_EQ(song.GetPPQN(), 180);
    EXPECT_FALSE(song.Active());
    EXPECT_FALSE(song.FModified);
    // The loop runs over all slots, so the chord and synchro tracks must be gone as well.
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) EXPECT_EQ(song.GetTrack(slot), nullptr);
}

TEST(SongLifecycle, TrackSlotsAreAddedRemovedAndErased) {
    TMidiData song;
    song.New();
    EXPECT_TRUE(song.Active());
    EXPECT_EQ(song.GetShortFileName(), "<Untitled>");
    EXPECT_TRUE(song.AddNewTrack(3));  // slot 0 comes first into an empty song
    EXPECT_NE(song.GetTrack(0), nullptr);
    // The count reaches one past the highest file track: slot 3 gives 4.
    EXPECT_EQ(song.GetNoTracks(), 4);
    EXPECT_FALSE(song.AddNewTrack(1));
    song.RemoveTrack(1);  // refilled so that slot 3 keeps its number
    ASSERT_NE(song.GetTrack(1), nullptr);
    // A single event shows that slot 1 holds a fresh, empty track.
    EXPECT_EQ(song.GetTrack(1)->Count(), 1);
    EXPECT_EQ(song.GetNoTracks(), 4);
    song.RemoveTrack(3);
    EXPECT_EQ(song.GetTrack(3), nullptr);
    // Slot 3 was the last one, so nothing behind it needs its number kept and the count drops.
    EXPECT_EQ(song.GetNoTracks(), 3);
    // The marker slots lie beyond the file's tracks: removing one keeps the count.
    song.AddNewTrack(TMidiData::kSynchroTrack);
    // Sets the count to a known value, so that the check below sees only what RemoveTrack does to
    // it.
    song.SetNoTracks(3);
    song.RemoveTrack(TMidiData::kSynchroTrack);
    EXPECT_EQ(song.GetNoTracks(), 3);

    TMidiTrack& track = *song.GetTrack(0);
    track.InsertEvent(0, TEventData{0x90, {60, 1, 0, 0}}, 0);
    track.InsertEvent(0, TEventData{0xF0, {0, 0, 0, 0}}, 0);
    track.InsertMetaEvent(0, 0x01, 0, nullptr);
    // The note and the sysex event go, while the text and the end event stay, which makes two. The
    // track object itself remains, so the reference taken above is still good.
    song.EraseTrack(0);
    for (int i = 0; i < track.Count(); ++i) EXPECT_EQ(track.GetEvent(i)->Status, 0xFF);
    EXPECT_EQ(track.Count(), 2);
}

TEST(SongLifecycle, HeaderSettersMarkTheSongModifiedOnlyOnChange) {
    TMidiData song;
    // 180 is already the default, so this call changes nothing.
    song.SetPPQN(180);
    EXPECT_FALSE(song.FModified);
    song.SetPPQN(480);
    EXPECT_TRUE(song.FModified);
    EXPECT_EQ(song.GetPPQN(), 480);
    // 480 is 0x01E0, and the division fills bytes 12 and 13 of the header.
    EXPECT_EQ(song.SaveToBytes()[12], 0x01);  // big-endian on file
    EXPECT_EQ(song.SaveToBytes()[13], 0xE0);
}

// Wraps a song in a RIFF file of the given form type, which must have four letters. Only the two
// low bytes of the data chunk's size are filled in, so the song must be shorter than 65536 bytes.
Bytes Rmid(const Bytes& smf, const char* form = "RMID") {
    Bytes data = {'d',
                  'a',
                  't',
                  'a',
                  static_cast<std::uint8_t>(smf.size()),
                  static_cast<std::uint8_t>(smf.size() >> 8),
                  0,
                  0};
    data.insert(data.end(), smf.begin(), smf.end());
    // RIFF chunks start at even offsets. The padding byte is not counted in the chunk's own size.
    if (data.size() & 1) data.push_back(0);
    // It stands ahead of the data chunk and has an odd size, so a reader that skips 3 bytes
    // instead of 4 misses the next chunk.
    Bytes info = {'I', 'N', 'F', 'O', 3, 0, 0, 0, 'a', 'b', 'c', 0};  // skipped, padded
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    out.insert(out.end(), form, form + 4);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), data.begin(), data.end());
    // The RIFF size leaves out its own id and size field, 8 bytes. It is stored lowest byte first,
    // the reverse of the order inside the song.
    std::uint32_t size = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return out;
}

TEST_F(TempDir, RmidFilesAreReadByExtensionAndSavedAsMidBeside) {
    Bytes smf = Song({kTrack0, kTrack1Written});
    for (const char* name : {"song.rmi", "song.RMI", "song.riff"}) {
        TMidiData song;
        // The three names cover both letter cases of the extension and its second spelling. All of
        // them save to the same song.MID, which each pass writes again.
        song.SetFileName(Write(name, Rmid(smf)));
        song.SetActive(true);
        EXPECT_TRUE(song.FIsRmi) << name;
        EXPECT_EQ(song.GetTrack(1)->Count(), 7) << name;
        // Opening already moves the name to the .MID file, so Save writes a plain song there and
        // leaves the RMID file as it was.
        EXPECT_EQ(song.FileName(), (dir / "song.MID").string()) << name;
        song.Save();
        EXPECT_EQ(ReadWholeFile((dir / "song.MID").string()), smf);
        EXPECT_FALSE(song.FModified);
    }
    // Any other extension is a plain SMF, even when the bytes are RIFF.
    TMidiData song;
    song.SetFileName(Write("song.mid", Rmid(smf)));
    // Read as a plain song, the file starts with "RIFF" where the id "MThd" must stand.
    EXPECT_THROW(song.Open(), EMidiData);
}

TEST(RmidRead, ReportsMissingChunksAndBadContent) {
    Bytes smf = Song({kTrack0});
    Bytes noData = Rmid(smf);
    // The offset passes the RIFF id and size (8), the form type (4) and the whole INFO chunk (8 +
    // 3 + 1 padding = 12). Chunk ids are compared with their case.
    noData[8 + 4 + 12] = 'D';  // "data" becomes "Data"
    Bytes notSmf = Rmid(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0});
    struct Case {
        const char* why;
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        {"form type is not RMID", Rmid(smf, "WAVE"), "Unable to descend into RMID"},
        {"no data chunk", noData, "Unable to descend into data"},
        {"data chunk holds no SMF", notSmf, "Invalid MIDI file ID"},
        {"empty file", Bytes{}, "Unable to descend into RMID"},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenError(c.bytes, true), c.message) << c.why;
}

TEST_F(TempDir, OpeningAMissingFileSaysWhichFile) {
    TMidiData song;
    song.SetFileName((dir / "absent.kar").string());
    try {
        song.SetActive(true);
        // Reached only if no error was thrown, which fails the test.
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open " + (dir / "absent.kar").string());
    }
    EXPECT_FALSE(song.Active());
}

TEST_F(TempDir, ANamedPipeGivenAsASongIsRefusedAtOnce) {
    const std::string path = (dir / "song.kar").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    TMidiData song;
    song.SetFileName(path);
    // Without a writer an ordinary open of the pipe would wait forever.
    auto opening = std::async(std::launch::async, [&song] { song.SetActive(true); });
    // After ten seconds the open counts as blocked. Opening the pipe's writing end lets the
    // waiting reader go on; otherwise the future, which waits for its task when destroyed, would
    // hang the test run.
    if (opening.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        // The task uses the local song by reference, so it must end before FAIL leaves the
        // function.
        opening.wait();
        FAIL() << "opening the pipe blocked";
    }
    try {
        // An error thrown in the other thread is kept in the future and thrown again here.
        opening.get();
        FAIL() << "a pipe was read as a song";
    } catch (const ENotRegularFile& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to open " + path + ": it is a named pipe, not a file");
    }
    EXPECT_FALSE(song.Active());
}

// Bytes this process has read from files so far.
std::uint64_t BytesRead() {
    // Linux lists its counters here as name and number pairs. The one named rchar counts what read
    // calls returned, even when it came from the cache.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    // Without that file there is no count, and the caller leaves out its check.
    return 0;
}

std::string MakeSparseFile(const std::filesystem::path& path, const Bytes& start, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    // Growing the file this way leaves a hole that reads as zeros and takes no disk space, so even
    // gigabytes are made at once.
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path.string();
}

TEST_F(TempDir, AHugeSongFileIsRefusedBeforeItIsRead) {
    // Returns the error's message, or "opened" if there was none, so that a file wrongly accepted
    // shows up in the comparison.
    auto openError = [](const std::string& path) -> std::string {
        TMidiData song;
        song.SetFileName(path);
        try {
            song.Open();
        } catch (const std::exception& e) {
            EXPECT_FALSE(song.Active());
            return e.what();
        }
        return "opened";
    };
    const std::uint64_t before = BytesRead();
    // A valid header followed by 4 GB of nothing (sparse: no disk space).
    const std::string huge = MakeSparseFile(dir / "huge.mid", SmfHeader(1, 1, 96), off_t{4} << 30);
    // 4 << 30 is exactly 2 to the power of 32, so a size cut to 32 bits would look like 0 and slip
    // under the limit. The valid header makes sure that the size alone is the reason for the
    // refusal.
    EXPECT_EQ(openError(huge), "Unable to open " + huge + ": the file is too large (over 256 MB)");
    // Under the limit, a file that is no song is refused from its first bytes.
    struct Case {
        const char* name;
        Bytes start;
        std::string message;
    };
    // An empty start gives a file of nothing but zeros. At 200 MB the files stay under the limit,
    // so the refusal must come from their content.
    const Case cases[] = {
        {"zeros.mid", {}, "Invalid MIDI file ID"},
        {"format7.mid", SmfHeader(7, 0, 96), "Invalid MIDI file format 7 (0, 1 or 2 expected)"},
        {"zeros.rmi", {}, "Unable to descend into RMID"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openError(MakeSparseFile(dir / c.name, c.start, off_t{200} << 20)), c.message)
            << c.name;
    if (std::ifstream("/proc/self/io")) {
        // One MiB covers the few small reads of all four attempts, while reading even one of the
        // files whole would go far beyond it.
        EXPECT_LT(BytesRead() - before, std::uint64_t{1} << 20) << "the files were read whole";
    }
}

TEST_F(TempDir, SavingReplacesTheFileAtomically) {
    std::string path = Write("a.mid", Bytes{1, 2, 3});
    TMidiData song;
    song.OpenFromBytes(Song({kTrack1Written}), false);
    // Naming the song after it was read from memory keeps its tracks; Save then writes them over
    // the three bytes at that path.
    song.SetFileName(path);
    song.Save();
    EXPECT_EQ(ReadWholeFile(path), Song({kTrack1Written}));
    // A folder that does not exist: the error names the file.
    song.SetFileName((dir / "missing" / "b.mid").string());
    EXPECT_THROW(song.Save(), EFCreateError);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    // The one entry is a.mid, after a save that succeeded and one that failed.
    EXPECT_EQ(entries, 1);  // no temporary file left behind
}

}  // namespace
}  // namespace trovela
