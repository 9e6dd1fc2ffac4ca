#include "sequencer/midi_position.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <utility>
#include <vector>

#include "common/song_builder.h"
#include "sequencer/midi_iterator.h"

namespace trovela {
namespace {

using test::TModelSong;

// Milliseconds at a tick, through a fresh position.
std::int32_t TimeAt(const TMidiData& song, std::int32_t tick) {
    TMidiPosition p;
    p.SetMidiData(&song);
    p.MoveTo(tick);
    return p.Time();
}

// Records what an iterator reports, as (track, tick, status); the end-of-track event every
// track ends with is left out.
struct Reported {
    int track;
    std::int32_t tick;
    std::uint8_t status;
    bool operator==(const Reported&) const = default;
};

void PrintTo(const Reported& r, std::ostream* os) {
    *os << "{track " << r.track << ", tick " << r.tick << ", status " << std::hex << int{r.status}
        << std::dec << "}";
}

class Recorder {
  public:
    explicit Recorder(TMidiIterator& it, const TMidiData& song) : song_(song) {
        it.SetOnIterate(&Recorder::Handle, this);
    }
    std::vector<Reported> Take() { return std::exchange(events_, {}); }

  private:
    static void Handle(void* self, int track, std::int32_t index) {
        auto* r = static_cast<Recorder*>(self);
        const TMidiTrack& t = *r->song_.GetTrack(track);
        const TMidiEventData& e = t.GetBuffer()[index];
        const std::uint8_t* payload = t.Payload(e);
        if (e.Status == 0xFF && payload != nullptr && payload[0] == 0x2F) return;
        r->events_.push_back({track, e.Tick, e.Status});
    }
    const TMidiData& song_;
    std::vector<Reported> events_;
};

TEST(MidiPositionTest, ASongWithoutTempoEventsPlaysAt600MsPerQuarterNote) {
    TModelSong s(480);
    s.Short(1, 0, 0x90, 60, 100);
    EXPECT_EQ(TimeAt(s.song, 960), 1200);
    TMidiPosition p;
    EXPECT_EQ(p.PPQN(), 180);  // without a song
    EXPECT_EQ(p.Tempo(), 600);
}

TEST(MidiPositionTest, TicksConvertToMillisecondsAcrossTempoChanges) {
    TModelSong s(480);
    s.Tempo(0, 500000).Tempo(960, 250000).Tempo(1440, 461538);
    struct Row {
        std::int32_t tick;
        std::int32_t ms;
    } rows[] = {
        {480, 500},                  // first tempo: 500 ms per quarter
        {960, 1000},                 // exactly at the change
        {1200, 1125},                // half a quarter at 250 ms
        {1440, 1250}, {1920, 1711},  // 461,538 us is truncated to 461 ms
    };
    for (const Row& row : rows) EXPECT_EQ(TimeAt(s.song, row.tick), row.ms) << row.tick;
}

// Six minutes of a syllable marker every quarter note under tempos that are not whole
// milliseconds: the last syllable's time, reached by moving there, by playing there in timer
// steps, and as the song's length, is the file's tempo map (summed here in exact
// microseconds), not the whole-millisecond tempo's, which ends up to a fifth of a second early.
TEST(MidiPositionTest, TimesFollowTheFilesTempoToTheMicrosecondOverAWholeSong) {
    struct Change {
        std::int32_t quarter;  // the quarter note the tempo starts at
        std::uint32_t microseconds;
    };
    struct Case {
        const char* name;
        std::vector<Change> tempos;
    };
    const Case cases[] = {
        {"500,001 us", {{0, 500001}}},
        {"461,538 us", {{0, 461538}}},
        {"999 us over whole ms", {{0, 600999}}},
        {"changes", {{0, 461538}, {200, 333333}, {450, 500001}, {600, 428571}}},
    };
    constexpr std::int32_t kPPQN = 480;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TModelSong s(kPPQN);
        for (const Change& t : c.tempos) s.Tempo(t.quarter * kPPQN, t.microseconds);
        // The file's own map: microseconds at each quarter note, summed exactly.
        std::vector<std::int64_t> atQuarter{0};
        std::size_t change = 0;
        while (atQuarter.back() < 360'000'000) {
            const auto quarter = static_cast<std::int32_t>(atQuarter.size() - 1);
            while (change + 1 < c.tempos.size() && c.tempos[change + 1].quarter <= quarter)
                ++change;
            atQuarter.push_back(atQuarter.back() + c.tempos[change].microseconds);
        }
        const auto lastQuarter = static_cast<std::int32_t>(atQuarter.size() - 1);
        for (std::int32_t q = 0; q <= lastQuarter; ++q)
            s.Meta(TMidiData::kSynchroTrack, q * kPPQN, 0x60, {0, 0, 0, 0});
        s.Short(1, 0, 0x90, 60, 100).Short(1, lastQuarter * kPPQN, 0x80, 60, 0);
        const double exactMs = static_cast<double>(atQuarter.back()) / 1000.0;

        EXPECT_NEAR(TimeAt(s.song, lastQuarter * kPPQN), exactMs, 1.0);
        // Half way through a quarter note too, where the tick is not on a tempo boundary.
        const std::int32_t mid = lastQuarter / 2;
        EXPECT_NEAR(TimeAt(s.song, mid * kPPQN + kPPQN / 2),
                    static_cast<double>(atQuarter[static_cast<std::size_t>(mid)] +
                                        (atQuarter[static_cast<std::size_t>(mid) + 1] -
                                         atQuarter[static_cast<std::size_t>(mid)]) /
                                            2) /
                        1000.0,
                    1.0);
        TMidiPosition length;
        length.SetMidiData(&s.song);
        EXPECT_NEAR(length.TimeMax(), exactMs, 1.0);

        // Played in 4 ms steps, the last marker comes in the step that reaches its time.
        TMidiIterator it;
        it.SetMidiData(&s.song);
        std::int32_t lastMarkerStep = -1;
        struct Seen {
            TMidiIterator* it;
            std::int32_t* at;
        } seen{&it, &lastMarkerStep};
        it.SetOnIterate(
            [](void* context, int track, std::int32_t) {
                auto* state = static_cast<Seen*>(context);
                if (track == TMidiData::kSynchroTrack) *state->at = state->it->Time();
            },
            &seen);
        while (!it.EndOfSong()) it.Iterate(0, 4);
        EXPECT_GE(lastMarkerStep, exactMs - 1.0);
        EXPECT_LT(lastMarkerStep, exactMs + 4.0 + 1.0);
    }
}

TEST(MidiPositionTest, TempoOffsetFollowsTheBeatsPerMinuteFormula) {
    TModelSong s(480);
    s.Tempo(0, 500000).Short(1, 4800, 0x90, 60, 1);
    TMidiPosition p;
    p.SetMidiData(&s.song);
    p.MoveTo(0);
    EXPECT_EQ(p.SetDeltaT(10), 462);  // shown: round(60000 / 130)
    EXPECT_EQ(p.TempoUs(), 461538);   // timed: 60,000,000 / 130
    p.MoveTo(4800);
    EXPECT_EQ(p.Time(), 4615);  // ten quarter notes at 130 bpm, not 4620
    EXPECT_EQ(p.SetDeltaT(0), 500);
    EXPECT_EQ(p.TempoUs(), 500000);
}

TEST(MidiPositionTest, BeatsPerMinuteCountsInTheDenominatorsNoteValue) {
    struct Row {
        std::int32_t ms;
        std::int32_t denominator;
        std::int32_t bpm;
    } rows[] = {
        {500, 2, 120},  // x/4
        {500, 3, 240},  // 6/8 shows eighth notes per minute
        {500, 1, 60},   // x/2
        {600, 2, 100},  // the default tempo
        {461, 2, 130},  // integer division
    };
    for (const Row& row : rows)
        EXPECT_EQ(TMidiPosition::BeatsPerMinute(row.ms, row.denominator), row.bpm);
}

TEST(MidiPositionTest, BarsAndBeatsFollowTimeSignatures) {
    {
        TModelSong s(480);
        s.TimeSig(0, 3, 2).Short(1, 3000, 0x90, 60, 1);
        TMidiPosition p;
        p.SetMidiData(&s.song);
        p.MoveTo(1500);
        EXPECT_EQ(std::make_tuple(p.Bar(), p.Beat(), p.BeatTick()), std::make_tuple(1, 0, 60));
    }
    {
        // A change in the middle of a bar closes that bar.
        TModelSong s(480);
        s.TimeSig(0, 3, 2).TimeSig(1500, 4, 2).Short(1, 3000, 0x90, 60, 1);
        TMidiPosition p;
        p.SetMidiData(&s.song);
        p.MoveTo(1500);
        EXPECT_EQ(std::make_tuple(p.Bar(), p.Beat(), p.BeatTick()), std::make_tuple(2, 0, 0));
        p.MoveTo(1500 + 4 * 480 + 480 + 7);
        EXPECT_EQ(std::make_tuple(p.Bar(), p.Beat(), p.BeatTick()), std::make_tuple(3, 1, 7));
    }
    {
        TModelSong s(480);
        s.TimeSig(0, 6, 3).Short(1, 3000, 0x90, 60, 1);
        TMidiPosition p;
        p.SetMidiData(&s.song);
        p.MoveTo(0);
        EXPECT_EQ(p.BeatTicks(), 240);
        EXPECT_EQ(p.BarTicks(), 1440);
    }
}

TEST(MidiPositionTest, SetBarPosFindsTheTickOfABarAcrossASignatureChange) {
    TModelSong s(480);
    s.TimeSig(0, 3, 2).TimeSig(1500, 4, 2).Short(1, 9000, 0x90, 60, 1);
    TMidiPosition p;
    p.SetMidiData(&s.song);
    p.SetBarPos(1, 0, 10);  // still in 3/4
    EXPECT_EQ(p.Position(), 1440 + 10);
    p.SetBarPos(0, 0, 0);
    p.SetBarPos(3, 1, 0);  // bar 2 starts at the change (tick 1500), then 4/4
    EXPECT_EQ(p.Position(), 1500 + 1920 + 480);
    EXPECT_EQ(p.Numerator(), 4);
}

TEST(MidiPositionTest, MovingBackKeepsTheTempoOffsetButSetBarPosBackClearsIt) {
    TModelSong s(480);
    s.Tempo(0, 500000).Short(1, 9600, 0x90, 60, 1);
    TMidiPosition p;
    p.SetMidiData(&s.song);
    p.MoveTo(4800);
    p.SetDeltaT(10);
    p.SetPosition(480);
    EXPECT_EQ(p.DeltaT(), 10);
    EXPECT_EQ(p.Tempo(), 462);
    EXPECT_EQ(p.Time(), 461);  // 461.538 ms
    p.MoveTo(4800);
    p.SetBarPos(0, 1, 0);
    EXPECT_EQ(p.DeltaT(), 0);
    EXPECT_EQ(p.Tempo(), 500);
    EXPECT_EQ(p.Time(), 500);
}

TEST(MidiPositionTest, LastTickIsTheLastChannelMessageOfAnyTrack) {
    TModelSong s(480);
    s.Short(1, 100, 0x90, 60, 1).Short(1, 900, 0x80, 60, 0).Meta(1, 5000, 0x01, {'x'});
    s.Short(2, 1200, 0xB0, 7, 100);
    // A track of meta events only counts its first event.
    s.Meta(3, 0, 0x03, {'n'}).Meta(3, 7000, 0x01, {'y'});
    TMidiPosition p;
    EXPECT_EQ(p.LastTick(), 0);
    p.SetMidiData(&s.song);
    EXPECT_EQ(p.LastTick(), 1200);
}

TEST(MidiPositionTest, TimeMaxLeavesThePositionAsItWas) {
    TModelSong s(480);
    s.Tempo(0, 500000).Short(1, 0, 0xC0, 5).Short(1, 480, 0x90, 60, 1).Short(1, 1920, 0x80, 60, 0);
    TMidiIterator it;
    it.SetMidiData(&s.song);
    Recorder rec(it, s.song);
    it.Iterate(0, 600);                // reaches tick 576: program change and note-on reported
    EXPECT_EQ(rec.Take().size(), 3u);  // the tempo, the program change and the note-on
    std::int32_t position = it.Position();
    std::int32_t time = it.Time();
    EXPECT_EQ(it.TimeMax(), 2000);
    EXPECT_EQ(it.Position(), position);
    EXPECT_EQ(it.Time(), time);
    // Nothing already reported comes again.
    it.Iterate(0, 1500);
    std::vector<Reported> expected = {{1, 1920, 0x80}};
    EXPECT_EQ(rec.Take(), expected);
}

TEST(MidiIteratorTest, EventsDueInOneStepComeConductorFirstThenBySlot) {
    TModelSong s(480);
    s.Short(3, 100, 0x93, 60, 1).Short(1, 100, 0x91, 60, 1).Short(1, 50, 0xC1, 4);
    s.Tempo(0, 500000);
    s.Meta(TMidiData::kSynchroTrack, 100, 0x60).Chord(100, 0);
    TMidiIterator it;
    it.SetMidiData(&s.song);
    Recorder rec(it, s.song);
    it.Iterate(0, 4);  // 4 ms: tick 3
    std::vector<Reported> first = {{0, 0, 0xFF}};
    EXPECT_EQ(rec.Take(), first);
    it.Iterate(0, 200);  // tick 195
    std::vector<Reported> second = {
        {1, 50, 0xC1}, {1, 100, 0x91}, {3, 100, 0x93}, {254, 100, 0xFF}, {255, 100, 0xFF},
    };
    EXPECT_EQ(rec.Take(), second);
}

TEST(MidiIteratorTest, ATempoChangeInsideAStepTakesEffectAtItsTick) {
    TModelSong s(480);
    s.Tempo(0, 500000).Tempo(480, 250000).Short(1, 960, 0x90, 60, 1);
    TMidiIterator it;
    it.SetMidiData(&s.song);
    Recorder rec(it, s.song);
    it.Iterate(0, 600);  // 500 ms to tick 480, then 100 ms at 250 ms per quarter
    EXPECT_EQ(it.Position(), 480 + 192);
    EXPECT_EQ(it.Tempo(), 250);
    it.Iterate(0, 150);
    EXPECT_EQ(it.Position(), 960);
    EXPECT_TRUE(it.EndOfSong());  // the last events are reached
}

TEST(MidiIteratorTest, TheEndFlagIsSetWhenEveryTrackIsWalked) {
    TModelSong s(480);
    s.Short(1, 480, 0x90, 60, 1);
    TMidiIterator it;
    it.SetMidiData(&s.song);
    Recorder rec(it, s.song);
    EXPECT_FALSE(it.EndOfSong());
    it.Iterate(0, 500);
    EXPECT_FALSE(it.EndOfSong());
    it.Iterate(0, 200);
    EXPECT_TRUE(it.EndOfSong());

    TModelSong empty(480);
    TMidiPosition p;
    p.SetMidiData(&empty.song);
    EXPECT_TRUE(p.EndOfSong());  // no track holds an event
}

TEST(MidiIteratorTest, ChaseReportsSkippedSettingsButNotNotes) {
    TModelSong s(480);
    s.Short(2, 100, 0xC2, 7).Short(2, 200, 0x92, 60, 90).Short(2, 300, 0xB2, 10, 20);
    s.Short(2, 400, 0x82, 60, 0).Short(2, 1000, 0x92, 62, 90).Short(2, 2000, 0x82, 62, 0);
    TMidiIterator it;
    it.SetMidiData(&s.song);
    Recorder rec(it, s.song);
    it.SetPosition(1000);
    std::vector<Reported> chased = {{2, 100, 0xC2}, {2, 300, 0xB2}};
    EXPECT_EQ(rec.Take(), chased);
    EXPECT_EQ(it.NextEvent(2), 4);  // the note at the target is still to come
    it.Iterate(0, 1);
    std::vector<Reported> next = {{2, 1000, 0x92}};
    EXPECT_EQ(rec.Take(), next);
}

TEST(MidiIteratorTest, RewindingAFormat0SongPlaysItsFirstTickAgain) {
    // Everything in the conductor track, as in a format 0 file.
    TModelSong s(480);
    s.Tempo(0, 500000).Short(0, 0, 0xC0, 3).Short(0, 0, 0x90, 60, 90).Short(0, 480, 0x80, 60, 0);
    TMidiIterator it;
    it.SetMidiData(&s.song);
    Recorder rec(it, s.song);
    it.Iterate(0, 1000);
    EXPECT_EQ(rec.Take().size(), 4u);
    it.SetPosition(0);
    EXPECT_TRUE(rec.Take().empty());  // nothing lies before tick 0
    it.Iterate(0, 4);
    std::vector<Reported> again = {{0, 0, 0xFF}, {0, 0, 0xC0}, {0, 0, 0x90}};
    EXPECT_EQ(rec.Take(), again);
    EXPECT_EQ(it.Tempo(), 500);
}

TEST(MidiIteratorTest, AttachingASongMovesBackToThePreviousTick) {
    TModelSong a(480), b(480);
    a.Short(1, 2000, 0x90, 60, 1);
    b.Short(1, 100, 0xC1, 9).Short(1, 3000, 0x90, 60, 1);
    TMidiIterator it;
    it.SetMidiData(&a.song);
    it.MoveTo(960);
    Recorder rec(it, b.song);
    it.SetMidiData(&b.song);
    EXPECT_EQ(it.Position(), 960);
    std::vector<Reported> chased = {{1, 100, 0xC1}};
    EXPECT_EQ(rec.Take(), chased);
}

TEST(MidiPositionTest, DamagedTimingValuesNeverDivideByZero) {
    TModelSong s(480);
    s.song.SetPPQN(0);
    s.Tempo(0, 0).TimeSig(10, 0, 0).TimeSig(20, 4, 200).Short(1, 100, 0x90, 1, 1);
    TMidiIterator it;
    it.SetMidiData(&s.song);
    EXPECT_EQ(it.PPQN(), 180);  // division 0 plays at the default division
    it.Iterate(0, 4);
    it.SetDeltaT(-300);  // far below 0 bpm
    it.Iterate(0, 4);
    it.MoveTo(90);
    it.SetBarPos(2, 1, 1);
    EXPECT_GE(it.Tempo(), 1);
    EXPECT_GE(it.BarTicks(), 1);
}

TEST(MidiPositionTest, TimesAndPositionsNearTheEndOfTheRangeStayAtItsEnd) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // One tick per quarter note at 600 ms: the last tick lies 40,000 years in.
    test::TModelSong s(1);
    s.Short(1, 10, 0x90, 60, 100).Short(1, kMax - 5, 0x80, 60, 0).Tempo(kMax - 5, 500000);
    EXPECT_EQ(TimeAt(s.song, 10), 6000);
    EXPECT_EQ(TimeAt(s.song, kMax - 5), kMax);
    TMidiPosition p;
    p.SetMidiData(&s.song);
    EXPECT_EQ(p.TimeMax(), kMax);
    p.SetEndPosition();
    EXPECT_EQ(p.Position(), kMax - 5);
    EXPECT_EQ(p.Time(), kMax);
    // A bar far beyond the range lands at its end, not before the start.
    p.SetBarPos(kMax, 3, 0);
    EXPECT_EQ(p.Position(), kMax);
    EXPECT_EQ(p.Time(), kMax);
}

TEST(MidiIteratorTest, StepsPastTheEndOfTheRangeHoldThePositionThere) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // 65,535 ticks per quarter note at 1 ms per quarter note: 2^31 ticks in 33 seconds.
    test::TModelSong s(65535);
    s.Tempo(0, 1000).Short(1, 0, 0x90, 60, 100).Short(1, kMax - 1, 0x80, 60, 0);
    TMidiIterator it;
    it.SetMidiData(&s.song);
    Recorder rec(it, s.song);
    it.Iterate(0, 4);
    std::vector<Reported> start = {{0, 0, 0xFF}, {1, 0, 0x90}};
    EXPECT_EQ(rec.Take(), start);
    std::int32_t last = it.Position();
    for (int step = 0; step < 10 && !it.EndOfSong(); ++step) {
        it.Iterate(0, 30000);
        EXPECT_GE(it.Position(), last) << "the position never wraps back";
        EXPECT_GE(it.Time(), 0);
        last = it.Position();
    }
    EXPECT_TRUE(it.EndOfSong());
    EXPECT_EQ(it.Position(), kMax);
    std::vector<Reported> off = {{1, kMax - 1, 0x80}};
    EXPECT_EQ(rec.Take(), off);
}

}  // namespace
}  // namespace trovela
