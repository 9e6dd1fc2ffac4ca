// The track model: ordering of insertions, finding, ranges, names, programs, capacity.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "midi/midi_data.h"

namespace trovela {
namespace {

// Builds the body of a channel message. The body is zeroed first, so data bytes not given here are
// 0, and `d2` may be left out for one-byte messages such as a program change (0xC0). The tests
// insert it with size 0, since the message fits in the record and needs no separate payload.
TEventData Channel(std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0) {
    TEventData body{};
    body.Status = status;
    body.Data[0] = d1;
    body.Data[1] = d2;
    return body;
}

// Ticks and first data bytes of a track, to compare orders at a glance.
std::vector<std::pair<int, int>> TicksAndData(const TMidiTrack& track) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < track.Count(); ++i) {
        const TMidiEventData& e = *track.GetEvent(i);
        // A meta event (0xFF) has its type as the first payload byte, and it is listed negated: an
        // end-of-track shows as -0x2F. MIDI data bytes are 0 to 127, so a negative value cannot be
        // mistaken for one.
        int data = e.Status == 0xFF ? -track.Payload(e)[0] : e.Data[0];
        // The unary plus makes a plain copy of `Tick`. Records are 11 bytes apart, so the second
        // one starts at byte 11 and its tick is misaligned; `emplace_back` takes references, which
        // must not bind to a packed field.
        out.emplace_back(+e.Tick, data);
    }
    return out;
}

class TrackTest : public ::testing::Test {
  protected:
    // Tracks that a test builds on its own are given a pointer to this song. As a fixture member
    // it outlives those locals.
    TMidiData song;
    // The song owns the track returned. Such a track already holds an end-of-track at tick 0, so
    // its count starts at 1, whereas a bare `TMidiTrack track(&song)` starts empty.
    TMidiTrack& NewTrack(int slot = 0) {
        song.AddNewTrack(slot);
        return *song.GetTrack(slot);
    }
};

TEST_F(TrackTest, EventRecordsKeepTheirPackedElevenByteLayout) {
    // 4 bytes of tick, 2 of size, 1 of status and 4 of data make 11. With ordinary alignment the
    // compiler would pad the record to 12.
    EXPECT_EQ(sizeof(TMidiEventData), 11u);
    EXPECT_EQ(offsetof(TMidiEventData, Tick), 0u);
    EXPECT_EQ(offsetof(TMidiEventData, Size), 4u);
    EXPECT_EQ(offsetof(TMidiEventData, Status), 6u);
    EXPECT_EQ(offsetof(TMidiEventData, Data), 7u);
}

TEST_F(TrackTest, InsertingIntoAnEmptyTrackPutsTheEventAtIndexZero) {
    TMidiTrack track(&song);
    TMidiEventData* e = track.InsertEvent(50, Channel(0x90, 60, 100), 0);
    EXPECT_EQ(track.Count(), 1);
    EXPECT_EQ(e, track.GetBuffer());
    EXPECT_EQ(+e->Tick, 50);
    // The track was never added to the song, yet inserting marks the song as modified through the
    // pointer given to the constructor.
    EXPECT_TRUE(song.FModified);
}

TEST_F(TrackTest, EventsAtOneTickKeepInsertionOrderAndEndOfTrackStaysLast) {
    TMidiTrack& track = NewTrack();  // end-of-track at 0
    track.InsertEvent(0, Channel(0x90, 1, 1), 0);
    track.InsertEvent(0, Channel(0x90, 2, 1), 0);
    track.InsertEvent(0, Channel(0x90, 3, 1), 0);
    // A new event goes behind those already at its tick, with the end-of-track as the one
    // exception: it is passed over and stays last.
    std::vector<std::pair<int, int>> expected = {{0, 1}, {0, 2}, {0, 3}, {0, -0x2F}};
    EXPECT_EQ(TicksAndData(track), expected);
}

TEST_F(TrackTest, InsertingAfterTheEndOfTrackMovesTheEndToTheNewTick) {
    TMidiTrack& track = NewTrack();
    track.InsertEvent(100, Channel(0x90, 7, 1), 0);
    std::vector<std::pair<int, int>> expected = {{100, 7}, {100, -0x2F}};
    EXPECT_EQ(TicksAndData(track), expected);
    // An event between existing ones lands in tick order.
    track.InsertEvent(40, Channel(0x80, 8), 0);
    expected = {{40, 8}, {100, 7}, {100, -0x2F}};
    EXPECT_EQ(TicksAndData(track), expected);
}

TEST_F(TrackTest, InsertingLaterThanALastEventThatIsNotAnEndFails) {
    TMidiTrack track(&song);
    track.InsertEvent(10, Channel(0x90, 1, 1), 0);
    try {
        // The last event is at tick 10 and is no end-of-track, so there is nothing to push back to
        // tick 20 and the insertion throws. The count checked below shows that the track is left
        // as it was.
        track.InsertEvent(20, Channel(0x90, 2, 1), 0);
        FAIL() << "expected EMidiData";
    } catch (const EMidiData& e) {
        EXPECT_STREQ(e.what(), "System error inserting event");
    }
    EXPECT_EQ(track.Count(), 1);
}

TEST_F(TrackTest, FindEventNoReturnsFirstOrLastOfEqualTicksAndMinusOneBeyond) {
    TMidiTrack track(&song);
    // Events at 0, 10, 10, 10, 20 and an end-of-track at 30.
    track.InsertMetaEvent(30, 0x2F, 0, nullptr);
    // The end-of-track went in first, at 30, so that the rising ticks from here on all fall before
    // it. Without it, the insertion at 10 would be later than the last event and would throw.
    track.InsertEvent(0, Channel(0x90, 1, 1), 0);
    track.InsertEvent(10, Channel(0x90, 2, 1), 0);
    track.InsertEvent(10, Channel(0x90, 3, 1), 0);
    track.InsertEvent(10, Channel(0x90, 4, 1), 0);
    track.InsertEvent(20, Channel(0x90, 5, 1), 0);
    // The expected values in the table are indices, so they mean something only if all six events
    // are in place.
    ASSERT_EQ(track.Count(), 6);
    struct Case {
        int tick;
        TFindEventType kind;
        int expected;
    };
    const Case cases[] = {
        {10, TFindEventType::feFirst, 1},  // first of three at tick 10
        {10, TFindEventType::feLast, 3},   // third of three
        {5, TFindEventType::feFirst, 1},   // no event at 5: the first later one
        {5, TFindEventType::feLast, 1},    {0, TFindEventType::feFirst, 0},
        {30, TFindEventType::feLast, 5},    // the end-of-track
        {31, TFindEventType::feFirst, -1},  // later than every event
        {31, TFindEventType::feLast, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(track.FindEventNo(c.tick, c.kind), c.expected) << "tick " << c.tick;
    }
    TMidiTrack empty(&song);
    EXPECT_EQ(empty.FindEventNo(0, TFindEventType::feFirst), -1);
    EXPECT_EQ(empty.FindEvent(0, TFindEventType::feFirst), nullptr);
}

TEST_F(TrackTest, EventIndexOutsideTheTrackIsRefused) {
    TMidiTrack& track = NewTrack();
    // The track holds one event, so these are -1 and 1, the nearest wrong index on either side of
    // the valid 0.
    for (int index : {-1, track.Count()}) {
        try {
            track.GetEvent(index);
            FAIL() << index;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid event no");
        }
        EXPECT_THROW(track.DeleteEvent(index), Exception);
    }
}

TEST_F(TrackTest, GrowingByInsertionsStopsAtTheCapacityWithoutAddingAnEvent) {
    TMidiTrack& track = NewTrack();  // the end-of-track is the first of the events
    // The end-of-track counts towards the capacity, so 95231 insertions fill the track. Each tick
    // is later than the end at that moment, which therefore moves along with it.
    for (int i = 1; i < 95232; ++i) track.InsertEvent(i, Channel(0x90, 60, 1), 0);
    EXPECT_EQ(track.Count(), 95232);
    try {
        // Tick 0 would put this event near the front and shift nearly all records. The refusal has
        // to come before anything moves: the checks below find the end still at the last index and
        // data byte 60, not 61, in front of it.
        track.InsertEvent(0, Channel(0x90, 61, 1), 0);
        FAIL() << "expected EVirtualMemory";
    } catch (const EVirtualMemory& e) {
        EXPECT_STREQ(e.what(), "Size exceeds capacity");
    }
    EXPECT_EQ(track.Count(), 95232);
    EXPECT_EQ(+track.GetEvent(95231)->Tick, 95231);  // the end moved with the song
    EXPECT_EQ(track.GetEvent(95230)->Data[0], 60);
}

TEST_F(TrackTest, RecordReferencesStayValidWhileTheTrackGrows) {
    TMidiTrack& track = NewTrack();
    TMidiEventData* end = track.GetEvent(0);
    for (int i = 0; i < 5000; ++i) track.InsertEvent(0, Channel(0x90, 60, 1), 0);
    EXPECT_EQ(track.GetBuffer() + 5000, track.GetEvent(5000));
    // `end` was taken when the end-of-track was at index 0, and 5000 insertions have since pushed
    // that event to index 5000. The pointer still addresses the first slot, which now holds
    // another event: a kept pointer names a place in the buffer, not an event.
    EXPECT_EQ(end, track.GetBuffer());  // the buffer start never moves
}

TEST_F(TrackTest, DeletingEventsAndRangesKeepsTheRestInOrder) {
    TMidiTrack& track = NewTrack();
    // The data byte repeats the tick to make the order readable. The indices become 0 for tick 10,
    // 1 and 2 for 20, 3 for 30, 4 for 40 and 5 for the end.
    for (int tick : {10, 20, 20, 30, 40}) track.InsertEvent(tick, Channel(0x90, tick, 1), 0);
    std::int32_t last = 0;
    std::int32_t first = 0;
    // The out parameters come with `last` before `first`, and both indices are inclusive.
    ASSERT_TRUE(track.GetEventRange(15, 30, last, first));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    // A range ending between events stops at the earlier one.
    ASSERT_TRUE(track.GetEventRange(15, 35, last, first));
    EXPECT_EQ(last, 3);
    // A range starting after every event is empty.
    EXPECT_FALSE(track.GetEventRange(100, 200, last, first));
    // Removes indices 1 to 3, both events at tick 20 among them.
    track.DeleteRange(15, 30);
    std::vector<std::pair<int, int>> expected = {{10, 10}, {40, 40}, {40, -0x2F}};
    EXPECT_EQ(TicksAndData(track), expected);
}

TEST_F(TrackTest, MetaPayloadsAreCopiedAndReleasedWithTheirEvents) {
    TMidiTrack& track = NewTrack();
    const std::string text = "Hello";
    TMidiEventData* e = track.InsertMetaEvent(5, 0x01, text.size(),
                                              reinterpret_cast<const std::uint8_t*>(text.data()));
    // The size counts the type byte as well as the text: 1 + 5 = 6.
    EXPECT_EQ(+e->Size, 6);
    EXPECT_EQ(e->Status, 0xFF);
    const std::uint8_t* payload = track.Payload(*e);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload[0], 0x01);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload) + 1, 5), "Hello");
    track.DeleteEvent(0);  // freed here; ASan reports a leak or double free otherwise
    EXPECT_EQ(track.Count(), 1);
}

TEST_F(TrackTest, PayloadsTooLargeForTheSizeFieldAreRefused) {
    TMidiTrack& track = NewTrack();
    std::vector<std::uint8_t> big(65535, 0x41);
    // The size field has 16 bits and includes the type byte. 65535 data bytes need 65536 and do
    // not fit; one byte fewer gives exactly 65535, the largest size accepted.
    EXPECT_THROW(track.InsertMetaEvent(0, 0x01, big.size(), big.data()), EMidiData);
    EXPECT_EQ(track.Count(), 1);
    EXPECT_NO_THROW(track.InsertMetaEvent(0, 0x01, big.size() - 1, big.data()));
    EXPECT_EQ(+track.GetEvent(0)->Size, 65535);
}

TEST_F(TrackTest, TrackNameIsSetReplacedAndFollowsItsEvent) {
    TMidiTrack& track = NewTrack();
    EXPECT_EQ(track.GetTrackName(), "");
    track.SetTrackName("Melody");
    EXPECT_EQ(track.GetTrackName(), "Melody");
    ASSERT_NE(track.NameEvent(), nullptr);
    EXPECT_EQ(+track.NameEvent()->Tick, 0);
    // Events inserted before the name do not make it point at another event.
    track.InsertEvent(0, Channel(0xC0, 5), 0);
    track.SetTrackName("Lead voice");
    EXPECT_EQ(track.GetTrackName(), "Lead voice");
    int names = 0;
    for (int i = 0; i < track.Count(); ++i) {
        const TMidiEventData& e = *track.GetEvent(i);
        // The status is tested first because only then does the payload begin with a meta type; a
        // channel message keeps its data in the record itself.
        if (e.Status == 0xFF && track.Payload(e)[0] == 0x03) ++names;
    }
    EXPECT_EQ(names, 1);
    track.ResetTrackName();
    EXPECT_EQ(track.GetTrackName(), "");
}

TEST_F(TrackTest, InitWritesPortNameAndEndInThatOrder) {
    TMidiTrack track(&song);
    track.Init();
    std::vector<std::pair<int, int>> expected = {{0, -0x21}, {0, -0x03}, {0, -0x2F}};
    EXPECT_EQ(TicksAndData(track), expected);
    track.SetTrackName("Piano");
    EXPECT_EQ(track.GetTrackName(), "Piano");
    // Still three events: the name event written by `Init` is replaced, not joined by a second
    // one.
    EXPECT_EQ(track.Count(), 3);
}

TEST_F(TrackTest, SetChannelRewritesEveryChannelMessage) {
    TMidiTrack& track = NewTrack();
    track.InsertEvent(0, Channel(0x92, 60, 90), 0);
    track.InsertEvent(1, Channel(0xB2, 7, 100), 0);
    track.InsertMetaEvent(2, 0x01, 0, nullptr);
    track.SetChannel(5);
    // Only the low four bits, the channel, change: 0x92 becomes 0x95. In the meta status 0xFF
    // those bits are no channel, so it has to stay whole.
    EXPECT_EQ(track.GetEvent(0)->Status, 0x95);
    EXPECT_EQ(track.GetEvent(1)->Status, 0xB5);
    EXPECT_EQ(track.GetEvent(2)->Status, 0xFF);
}

TEST_F(TrackTest, ReplacePatchRewritesOneMatchAndInsertsIntoTracksWithout) {
    for (int slot = 0; slot < 5; ++slot) {
        TMidiTrack& track = NewTrack(slot);
        if (slot == 1) track.InsertEvent(0, Channel(0xC3, 10), 0);
        track.InsertEvent(10, Channel(0x93, 60, 100), 0);
        // A program change after the first note is not looked at.
        track.InsertEvent(20, Channel(0xC3, 10), 0);
    }
    // On channel 3, program 10 becomes 42. Track 1 has that program ahead of its note and gets it
    // rewritten; the other four get a new program change at tick 0. Track 1 started with four
    // events and the others with three, so all end with four.
    song.ReplacePatch(3, 42, 10);
    for (int slot = 0; slot < 5; ++slot) {
        const TMidiTrack& track = *song.GetTrack(slot);
        int programsBeforeNote = 0;
        for (int i = 0; i < track.Count(); ++i) {
            const TMidiEventData& e = *track.GetEvent(i);
            // Stops at the first note, which leaves the program change at tick 20 out of the
            // count.
            if ((e.Status & 0xF0) == 0x90) break;
            if (e.Status == 0xC3) {
                EXPECT_EQ(e.Data[0], 42);
                EXPECT_EQ(+e.Tick, 0);
                ++programsBeforeNote;
            }
        }
        EXPECT_EQ(programsBeforeNote, 1) << "track " << slot;
        EXPECT_EQ(track.FPatch, 42);
        EXPECT_EQ(track.Count(), 4);  // one program change before the note in every track
    }
}

TEST_F(TrackTest, SetPatchRewritesTheFirstProgramOfAnyChannelOrInsertsOnTheTrackChannel) {
    TMidiTrack& withProgram = NewTrack(0);
    withProgram.InsertEvent(0, Channel(0xC7, 3), 0);
    withProgram.SetPatch(20);
    // The event keeps its own channel, 7; only the program number is rewritten.
    EXPECT_EQ(withProgram.GetEvent(0)->Status, 0xC7);
    EXPECT_EQ(withProgram.GetEvent(0)->Data[0], 20);

    TMidiTrack& without = NewTrack(1);
    without.FChannel = 4;
    without.InsertEvent(5, Channel(0x94, 60, 100), 0);
    // The insertions above set the flag, so it must be cleared for the next check to tell
    // anything.
    song.FModified = false;
    without.SetPatch(0);  // equal to FPatch: nothing changes
    EXPECT_FALSE(song.FModified);
    without.SetPatch(33);
    // With no program change to rewrite, one is inserted at tick 0, ahead of the note at 5, and
    // its status takes the channel from `FChannel`: 0xC0 + 4.
    EXPECT_EQ(without.GetEvent(0)->Status, 0xC4);
    EXPECT_EQ(without.GetEvent(0)->Data[0], 33);
    EXPECT_EQ(+without.GetEvent(0)->Tick, 0);
}

}  // namespace
}  // namespace trovela
