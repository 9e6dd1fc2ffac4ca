/*
 * Takes a song from a list of events to the MIDI messages the console sends for it, with no sound
 * device and no waiting on real time. The song builder turns its per-track events into file bytes,
 * the fixture saves them in a temporary folder and has the console load them, and the test then
 * fires the timer by hand. What the sequencer sends is read back from the capture device as packed
 * integers that compare directly with expected values. Posted messages arrive only when the event
 * loop is run, so a test loads, steps (which also delivers) and only then compares.
 */
#pragma once

// Songs written byte by byte and a console wired to the capture device, a hand-stepped timer
// and a receiver standing for the library window.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/kf_player.h"
#include "console/piano.h"
#include "platform/midi_capture.h"
#include "platform/midi_device_service.h"
#include "platform/periodic_timer.h"
#include "platform_qt/message_receiver.h"
#include "platform_qt/qt_message_poster.h"

namespace trovela::test {

// A Standard MIDI File of format 1, one event list per track.
class TConsoleSong {
  public:
    explicit TConsoleSong(int ppqn = 480) : FPPQN(ppqn) {}

    // The other adders all end up here. `bytes` starts with the status byte, since no running
    // status is applied, and events may be added in any tick order.
    TConsoleSong& Event(int track, std::int32_t tick, std::vector<std::uint8_t> bytes) {
        // Using track 2 first also makes tracks 0 and 1; left empty, they are still written,
        // holding just an end-of-track.
        if (static_cast<int>(FTracks.size()) <= track)
            FTracks.resize(static_cast<std::size_t>(track) + 1);
        FTracks[static_cast<std::size_t>(track)].push_back({tick, std::move(bytes)});
        return *this;
    }
    TConsoleSong& NoteOn(int track, std::int32_t tick, int channel, int key, int velocity) {
        return Event(track, tick, {Byte(0x90 | channel), Byte(key), Byte(velocity)});
    }
    TConsoleSong& NoteOff(int track, std::int32_t tick, int channel, int key) {
        return Event(track, tick, {Byte(0x80 | channel), Byte(key), 0});
    }
    // A note-on and its note-off `length` ticks later.
    TConsoleSong& Note(int track, std::int32_t tick, int channel, int key, int velocity,
                       std::int32_t length) {
        NoteOn(track, tick, channel, key, velocity);
        return NoteOff(track, tick + length, channel, key);
    }
    TConsoleSong& Program(int track, std::int32_t tick, int channel, int program) {
        return Event(track, tick, {Byte(0xC0 | channel), Byte(program)});
    }
    TConsoleSong& Controller(int track, std::int32_t tick, int channel, int number, int value) {
        return Event(track, tick, {Byte(0xB0 | channel), Byte(number), Byte(value)});
    }
    TConsoleSong& Meta(int track, std::int32_t tick, std::uint8_t type, std::string_view text) {
        // The length is a single byte, which is a complete variable-length quantity for texts of
        // up to 127 bytes.
        std::vector<std::uint8_t> bytes{0xFF, type, Byte(static_cast<int>(text.size()))};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Event(track, tick, std::move(bytes));
    }
    TConsoleSong& Lyric(int track, std::int32_t tick, std::string_view text) {
        return Meta(track, tick, 0x05, text);
    }
    TConsoleSong& Tempo(int track, std::int32_t tick, std::uint32_t microseconds) {
        // The tempo is three bytes, high byte first: 500000 is 0x07A120, written 07 A1 20.
        return Event(
            track, tick,
            {0xFF, 0x51, 0x03, Byte(static_cast<int>(microseconds >> 16)),
             Byte(static_cast<int>(microseconds >> 8)), Byte(static_cast<int>(microseconds))});
    }
    // `power` is the exponent of the denominator, so 4/4 is (4, 2) and 6/8 is (6, 3).
    TConsoleSong& TimeSignature(int track, std::int32_t tick, int numerator, int power) {
        return Event(track, tick, {0xFF, 0x58, 0x04, Byte(numerator), Byte(power), 24, 8});
    }

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
        Put16(out, static_cast<int>(FTracks.size()));
        Put16(out, FPPQN);
        for (const auto& track : FTracks) {
            // Sorting a copy keeps this method const and the order of adding intact, so more
            // events can be added and the song built again.
            auto events = track;
            // Stability matters where events share a tick: a note-off added before the next
            // note-on of the same key must stay before it.
            std::stable_sort(events.begin(), events.end(),
                             [](const TEvent& a, const TEvent& b) { return a.Tick < b.Tick; });
            std::vector<std::uint8_t> body;
            std::int32_t last = 0;
            for (const auto& e : events) {
                // Times are stored as the distance from the previous event: ticks 0, 480, 960
                // become 0, 480, 480. The sort keeps these distances from going negative, provided
                // no tick is below 0.
                PutVarLen(body, static_cast<std::uint32_t>(e.Tick - last));
                body.insert(body.end(), e.Bytes.begin(), e.Bytes.end());
                last = e.Tick;
            }
            // The end-of-track has delta 0, so the track ends at the tick of its last event.
            body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
            out.insert(out.end(), {'M', 'T', 'r', 'k'});
            // Taken once the body is complete, because the chunk length counts the end-of-track
            // too.
            const auto n = static_cast<std::uint32_t>(body.size());
            out.insert(out.end(), {Byte(static_cast<int>(n >> 24)), Byte(static_cast<int>(n >> 16)),
                                   Byte(static_cast<int>(n >> 8)), Byte(static_cast<int>(n))});
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    }

    void WriteTo(const std::string& path) const {
        const auto bytes = Bytes();
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    static std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v); }

  private:
    struct TEvent {
        std::int32_t Tick;
        std::vector<std::uint8_t> Bytes;
    };
    static void PutVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
        // Seven bits go in each byte, so five bytes hold any 32-bit value. Groups are collected
        // lowest first and written out reversed, with the high bit set on all but the last: 480
        // gives 0x60 then 0x83, and is written 83 60.
        std::uint8_t buffer[5];
        int n = 0;
        buffer[n++] = static_cast<std::uint8_t>(value & 0x7F);
        while ((value >>= 7) != 0) buffer[n++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
        while (n > 0) out.push_back(buffer[--n]);
    }
    static void Put16(std::vector<std::uint8_t>& out, int v) {
        // High byte first: 480 becomes 01 E0.
        out.push_back(Byte(v >> 8));
        out.push_back(Byte(v));
    }

    int FPPQN;
    std::vector<std::vector<TEvent>> FTracks;
};

// Lets the event loop run until `done` holds (or a few seconds pass).
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Processing returns early when nothing is pending; the short sleep keeps the loop from
        // spinning and gives other threads time to run.
        QThread::usleep(200);
    }
    return true;
}

// The short messages the capture device received, packed, in order.
inline std::vector<std::uint32_t> ShortMessages(const TMidiCapture& capture) {
    std::vector<std::uint32_t> out;
    for (const TCapturedMessage& m : capture.Messages())
        if (m.kind == TCapturedMessage::Kind::Short) out.push_back(m.message);
    return out;
}

// Note-on, channel 0, key 60, velocity 100 packs to 0x643C90, leaving the status in the low byte.
inline std::uint32_t Packed(int status, int d1, int d2 = 0) {
    return static_cast<std::uint32_t>(status | (d1 << 8) | (d2 << 16));
}

// The short messages of one kind (status high nibble) on one channel.
inline std::vector<std::uint32_t> MessagesOf(const std::vector<std::uint32_t>& all, int kind,
                                             int channel) {
    // `kind` is the status with a zero channel nibble: 0x90 with channel 3 matches status 0x93. A
    // note-on with velocity 0 counts as 0x90, not as a note-off.
    std::vector<std::uint32_t> out;
    for (std::uint32_t m : all)
        if (static_cast<int>(m & 0xF0) == kind && static_cast<int>(m & 0x0F) == channel)
            out.push_back(m);
    return out;
}

// A console on the capture device, its player stepped by hand, with a piano window and a
// receiver for the library window's messages.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The device service is shared by the whole process, so messages left by an earlier test
        // are cleared here.
        TMidiDeviceService& service = TMidiDeviceService::Instance();
        service.UseCaptureDevice(true);
        service.Capture().Clear();
        auto timer = std::make_unique<TManualTimer>();
        // Kept before ownership moves to the console, as `timer` is null afterwards. The pointer
        // must not be used once the console is gone.
        FTimer = timer.get();
        poster = std::make_unique<TQtMessagePoster>();
        console = std::make_unique<TKFPlayer>(*poster, std::move(timer));
        console->Links().ShowError = [this](const QString& text) { errors.push_back(text); };
        piano = std::make_unique<TPiano1>();
        console->SetPianoWindow(piano.get());
        library = std::make_unique<TMessageReceiver>();
        poster->SetReceiver(TMessageTarget::Library, library.get());
        QObject::connect(library.get(), &TMessageReceiver::Received,
                         [this](quint32 message, quintptr, qintptr) {
                             if (message == WM_PLAYER_STOP) ++libraryStops;
                         });
        ASSERT_TRUE(dir.isValid());
    }

    // The console holds a reference to the poster and a pointer to the piano, so it goes first.
    // Left to the members' reverse order of destruction, the piano would go before it.
    void TearDown() override {
        console.reset();
        piano.reset();
        poster.reset();
    }

    TMidiCapture& Capture() { return TMidiDeviceService::Instance().Capture(); }

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    std::string Write(const TConsoleSong& song, const char* name = "song.mid") {
        const std::string path = Path(name);
        song.WriteTo(path);
        return path;
    }

    // Loads a song and lets the player thread's steps run.
    void Load(const std::string& path, bool startPaused = false) {
        // Read before loading, so that a run finishing quickly is still noticed: from 1, the wait
        // ends once the count reaches 2.
        const int before = console->PlayerThread().SongsRun();
        console->LoadSong(path, 5, "", startPaused);
        ASSERT_TRUE(WaitUntil([&] { return console->PlayerThread().SongsRun() > before; }));
    }

    // Steps the sequencer `n` times (4 ms each) and delivers what it posted.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // The mark is set before the timer fires, so the step runs under its own number.
            // Numbering continues between calls: Step(3) then Step(2) uses 1 to 3, then 4 and 5.
            Capture().SetMark(++FSteps);
            FTimer->Step();
        }
        // Delivery happens once, after all `n` steps; a test that needs windows to react between
        // steps calls Step() repeatedly.
        Deliver();
    }

    // Twice: what a window posts while it handles a message arrives too.
    void Deliver() {
        for (int i = 0; i < 2; ++i) {
            poster->Drain();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<TQtMessagePoster> poster;
    std::unique_ptr<TKFPlayer> console;
    std::unique_ptr<TPiano1> piano;
    std::unique_ptr<TMessageReceiver> library;
    std::vector<QString> errors;
    int libraryStops = 0;
    TManualTimer* FTimer = nullptr;
    std::int64_t FSteps = 0;
};

}  // namespace trovela::test
