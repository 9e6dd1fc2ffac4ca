// trovela-demo-song OUT: writes the bundled demo song, "Au clair de la lune" (traditional
// French melody and words, public domain), as a Soft Karaoke file through our own model and
// SMF writer. The committed data/songs/au-clair-de-la-lune.kar is this program's output.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "midi/midi_data.h"

namespace {

using trovela::TEventData;
using trovela::TMidiData;
using trovela::TMidiTrack;

constexpr int kPpqn = 480;
constexpr int kBar = 4 * kPpqn;           // 4/4
constexpr std::uint32_t kTempo = 600000;  // microseconds per quarter: 100 beats a minute
constexpr int kIntroBars = 2;
constexpr int kVerseBars = 16;
constexpr int kInterludeBars = 2;
constexpr int kVerse1 = kIntroBars * kBar;
constexpr int kVerse2 = kVerse1 + (kVerseBars + kInterludeBars) * kBar;
constexpr int kSongEnd = kVerse2 + kVerseBars * kBar;

// Channels as the code numbers them (shown 1 to 16). The melody sits on the fourth channel,
// the one the karaoke window follows until it has guessed the song's own.
constexpr std::uint8_t kBassChannel = 1;
constexpr std::uint8_t kPianoChannel = 2;
constexpr std::uint8_t kMelodyChannel = 3;
constexpr std::uint8_t kDrumChannel = 9;

// Adds events to one track in any order; the model keeps them sorted by tick.
class TrackWriter {
  public:
    TrackWriter(TMidiTrack& track, std::uint8_t channel) : track_(track), channel_(channel) {}

    void Text(int tick, std::uint8_t type, std::string_view text) {
        track_.InsertMetaEvent(tick, type, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()));
    }

    void Meta(int tick, std::uint8_t type, std::initializer_list<std::uint8_t> bytes) {
        track_.InsertMetaEvent(tick, type, bytes.size(), std::data(bytes));
    }

    void Channel(int tick, std::uint8_t kind, std::uint8_t data1, std::uint8_t data2 = 0) {
        TEventData body{};
        body.Status = static_cast<std::uint8_t>(kind | channel_);
        body.Data[0] = data1;
        body.Data[1] = data2;
        track_.InsertEvent(tick, body, 0);
    }

    void Setup(std::uint8_t program, std::uint8_t volume, std::uint8_t pan) {
        Channel(0, 0xC0, program);
        Channel(0, 0xB0, 7, volume);
        Channel(0, 0xB0, 10, pan);
    }

    // A note-on, and its end as a note-on of velocity 0 (kept in running status).
    void Note(int tick, int length, std::uint8_t key, std::uint8_t velocity) {
        Channel(tick, 0x90, key, velocity);
        Channel(tick + length, 0x90, key, 0);
    }

  private:
    TMidiTrack& track_;
    std::uint8_t channel_;
};

// ---- The tune: quarter-note lengths, C major. ----

struct Step {
    std::uint8_t key;
    int quarters;
};

// "Au clair de la lune, mon ami Pierrot": the A phrase, sung three times a verse.
const std::vector<Step> kPhraseA = {{60, 1}, {60, 1}, {60, 1}, {62, 1}, {64, 2}, {62, 2},
                                    {60, 1}, {64, 1}, {62, 1}, {62, 1}, {60, 4}};
// "Ma chandelle est morte, je n'ai plus de feu": the B phrase.
const std::vector<Step> kPhraseB = {{62, 1}, {62, 1}, {62, 1}, {62, 1}, {57, 2}, {57, 2},
                                    {62, 1}, {60, 1}, {59, 1}, {57, 1}, {55, 4}};

std::vector<Step> VerseMelody() {
    std::vector<Step> verse;
    for (const auto* phrase : {&kPhraseA, &kPhraseA, &kPhraseB, &kPhraseA})
        verse.insert(verse.end(), phrase->begin(), phrase->end());
    return verse;
}

// One syllable per sung note. '\' opens a new paragraph (page), '/' a new line. The text
// is in the Windows character set (0xEA "ê", 0xE9 "é"), as karaoke files carry it.
const std::vector<std::vector<const char*>> kVerses = {
    {"\\Au ",   "clair ", "de ",   "la ",     "lu",   "ne,",  // Au clair de la lune,
     "/Mon ",   "a",      "mi ",   "Pier",    "rot,",         // Mon ami Pierrot,
     "/Pr\xEA", "te-",    "moi ",  "ta ",     "plu",  "me",   // Prête-moi ta plume
     "/Pour ",  "\xE9",   "cri",   "re un ",  "mot.",         // Pour écrire un mot.
     "/Ma ",    "chan",   "del",   "le est ", "mor",  "te,",  // Ma chandelle est morte,
     "/Je ",    "n'ai ",  "plus ", "de ",     "feu.",         // Je n'ai plus de feu.
     "/Ou",     "vre-",   "moi ",  "ta ",     "por",  "te",   // Ouvre-moi ta porte
     "/Pour ",  "l'a",    "mour ", "de ",     "Dieu."},       // Pour l'amour de Dieu.
    {"\\Au ", "clair ", "de ",   "la ",   "lu",    "ne,",     // Au clair de la lune,
     "/Pier", "rot ",   "r\xE9", "pon",   "dit :",            // Pierrot répondit :
     "/Je ",  "n'ai ",  "pas ",  "de ",   "plu",   "me,",     // Je n'ai pas de plume,
     "/Je ",  "suis ",  "dans ", "mon ",  "lit.",             // Je suis dans mon lit.
     "/Va ",  "chez ",  "la ",   "voi",   "si",    "ne,",     // Va chez la voisine,
     "/Je ",  "crois ", "qu'el", "le y ", "est,",             // Je crois qu'elle y est,
     "/Car ", "dans ",  "sa ",   "cui",   "si",    "ne",      // Car dans sa cuisine
     "/On ",  "bat ",   "le ",   "bri",   "quet."},           // On bat le briquet.
};

// ---- The accompaniment: two chords a bar, bass on beats 1 and 3, piano just after 2 and 4. ----

struct Chord {
    std::uint8_t root;  // bass note
    std::vector<std::uint8_t> keys;
};

const Chord kC{36, {48, 52, 55}};
const Chord kG{43, {47, 50, 55}};
const Chord kG7{43, {47, 50, 53, 55}};
const Chord kDm{38, {50, 53, 57}};
const Chord kD7{38, {48, 50, 54, 57}};

using Bar = std::vector<const Chord*>;  // two half-bar chords

std::vector<Bar> VerseChords() {
    const std::vector<Bar> a = {{&kC, &kC}, {&kC, &kG}, {&kC, &kG}, {&kC, &kC}};
    const std::vector<Bar> b = {{&kG, &kG}, {&kDm, &kDm}, {&kD7, &kD7}, {&kG, &kG7}};
    std::vector<Bar> verse;
    for (const auto* phrase : {&a, &a, &b, &a})
        verse.insert(verse.end(), phrase->begin(), phrase->end());
    return verse;
}

// The whole song's chords: intro, verse, interlude, verse.
std::vector<Bar> SongChords() {
    const std::vector<Bar> lead = {{&kC, &kC}, {&kG7, &kG7}};
    std::vector<Bar> song = lead;
    std::vector<Bar> verse = VerseChords();
    song.insert(song.end(), verse.begin(), verse.end());
    song.insert(song.end(), lead.begin(), lead.end());
    song.insert(song.end(), verse.begin(), verse.end());
    return song;
}

void WriteConductor(TMidiTrack& track) {
    TrackWriter w(track, 0);
    w.Text(0, 0x03, "Au clair de la lune");
    w.Text(0, 0x02, "Public domain (traditional French song)");
    w.Meta(0, 0x51,
           {static_cast<std::uint8_t>(kTempo >> 16), static_cast<std::uint8_t>(kTempo >> 8),
            static_cast<std::uint8_t>(kTempo)});
    w.Meta(0, 0x58, {4, 2, 24, 8});  // 4/4, a click every quarter, 8 32nds a quarter
    w.Meta(0, 0x59, {0, 0});         // C major
    w.Text(0, 0x06, "Intro");
    w.Text(kVerse1, 0x06, "Couplet 1");
    w.Text(kVerse1 + kVerseBars * kBar, 0x06, "Interlude");
    w.Text(kVerse2, 0x06, "Couplet 2");
    w.Text(kSongEnd, 0x06, "Fin");  // also carries the end of the track to the song's end
}

void WriteWords(TMidiTrack& track) {
    TrackWriter w(track, 0);
    w.Text(0, 0x03, "Words");
    for (const char* header : {"@KMIDI KARAOKE FILE", "@V0100", "@LFRAN", "@TAu clair de la lune",
                               "@TChanson traditionnelle", "@TDomaine public"})
        w.Text(0, 0x01, header);
    const std::vector<Step> melody = VerseMelody();
    for (std::size_t verse = 0; verse < kVerses.size(); ++verse) {
        int tick = verse == 0 ? kVerse1 : kVerse2;
        for (std::size_t i = 0; i < melody.size(); ++i) {
            w.Text(tick, 0x01, kVerses[verse][i]);
            tick += melody[i].quarters * kPpqn;
        }
    }
}

void WriteMelody(TMidiTrack& track) {
    TrackWriter w(track, kMelodyChannel);
    w.Text(0, 0x03, "Melody");
    w.Setup(71, 110, 64);  // clarinet
    const std::vector<Step> melody = VerseMelody();
    for (int start : {kVerse1, kVerse2}) {
        int tick = start;
        for (const Step& step : melody) {
            int length = step.quarters * kPpqn;
            w.Note(tick, length - 30, step.key, 96);  // slightly detached, like sung syllables
            tick += length;
        }
    }
}

void WriteAccompaniment(TMidiTrack& bass, TMidiTrack& piano) {
    TrackWriter b(bass, kBassChannel);
    TrackWriter p(piano, kPianoChannel);
    b.Text(0, 0x03, "Bass");
    b.Setup(32, 100, 64);  // acoustic bass
    p.Text(0, 0x03, "Piano");
    p.Setup(0, 80, 48);  // acoustic grand, a little to the left
    int tick = 0;
    for (const Bar& bar : SongChords()) {
        for (const Chord* chord : bar) {
            b.Note(tick, kPpqn - 40, chord->root, 90);
            // A gentle spread chord just after the beat, so the syllables' beats belong to
            // the melody when the player guesses which channel carries it.
            int spread = 6;
            for (std::uint8_t key : chord->keys) {
                p.Note(tick + kPpqn + spread, kPpqn - 80, key, 64);
                spread += 6;
            }
            tick += 2 * kPpqn;
        }
    }
}

void WriteDrums(TMidiTrack& track) {
    TrackWriter w(track, kDrumChannel);
    w.Text(0, 0x03, "Drums");
    w.Setup(0, 100, 64);  // standard kit
    constexpr std::uint8_t kKick = 36, kSideStick = 37, kHiHat = 42, kCrash = 49;
    for (int tick = 0; tick < kSongEnd; tick += kPpqn) {
        if (tick == 0 || tick == kVerse1 || tick == kVerse2 || tick == kSongEnd - kBar)
            w.Note(tick, 60, kCrash, 80);
        bool strong = (tick / kPpqn) % 2 == 0;
        w.Note(tick, 60, strong ? kKick : kSideStick, strong ? 90 : 70);
        w.Note(tick, 60, kHiHat, 50);
    }
}

void BuildSong(TMidiData& song) {
    song.New();
    song.SetPPQN(kPpqn);
    for (int slot = 0; slot < 6; ++slot) song.AddNewTrack(slot);
    WriteConductor(*song.GetTrack(0));
    WriteWords(*song.GetTrack(1));
    WriteMelody(*song.GetTrack(2));
    WriteAccompaniment(*song.GetTrack(3), *song.GetTrack(4));
    WriteDrums(*song.GetTrack(5));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trovela-demo-song OUT.kar\n");
        return 2;
    }
    try {
        TMidiData song;
        BuildSong(song);
        song.SetFileName(argv[1]);
        song.Save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trovela-demo-song: %s\n", e.what());
        return 1;
    }
    return 0;
}
