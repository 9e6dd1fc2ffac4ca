/*
 * Checks TQtWaveDevices end to end against a running PulseAudio server. A generated tone is played
 * into a null sink, the sink's monitor is recorded back through a remapped source, and the
 * resulting WAV file is measured. The remapping module is loaded once for the suite and its number
 * kept in a static, while every test gets a temporary folder of its own. Waiting is done by
 * running the Qt event loop, so that the devices' callbacks can arrive meanwhile. Tests that need
 * the monitor skip themselves when it cannot be found.
 */
#include "platform/devices/audio/qt_wave_devices.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/wav_recording.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

// Polls `done` while handling Qt events on this thread; a plain sleep would hold back queued
// signals and timers. `done` is asked once more after the loop, so a condition met by the last
// events still counts, and it must go on giving true once it has.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The condition never holds, so the event loop runs for the full time.
void Pump(int ms) {
    WaitFor([] { return false; }, ms);
}

// Qt lists no PulseAudio monitor sources among its inputs, so a sink's monitor is recorded
// through a source remapped from it: `pactl load-module module-remap-source`. Gives the
// module's number, or an empty text without a PulseAudio server.
QString RemapMonitor(const std::string& sink, const std::string& source) {
    QProcess load;
    load.start("pactl", {"load-module", "module-remap-source",
                         QString::fromStdString("master=" + sink + ".monitor"),
                         QString::fromStdString("source_name=" + source)});
    // A timeout, a missing pactl and a refused module all give the empty text, which Unload and
    // Monitor take as "nothing loaded".
    if (!load.waitForFinished(5000) || load.exitCode() != 0) return {};
    // pactl prints the module's number with a newline, which must go before the number can be an
    // argument of unload-module.
    return QString::fromUtf8(load.readAllStandardOutput()).trimmed();
}

QString LoadNullSink(const std::string& sink) {
    QProcess load;
    load.start("pactl",
               {"load-module", "module-null-sink", QString::fromStdString("sink_name=" + sink)});
    if (!load.waitForFinished(5000) || load.exitCode() != 0) return {};
    return QString::fromUtf8(load.readAllStandardOutput()).trimmed();
}

void Unload(const QString& module) {
    if (!module.isEmpty()) QProcess::execute("pactl", {"unload-module", module});
}

// The index of a source among Qt's inputs once it has seen it, else -1.
int InputIndex(const std::string& source) {
    int index = -1;
    // The list is fetched anew on each pass because Qt may learn of a freshly loaded source only
    // after some events. The index is a position in the list of that moment, so it is looked up
    // shortly before use.
    WaitFor(
        [&index, &source] {
            const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
            for (int i = 0; i < inputs.size(); ++i)
                if (inputs[i].id() == QByteArray::fromStdString(source)) index = i;
            return index >= 0;
        },
        3000);
    return index;
}

// Copies the data chunk as it stands, which gives right values on a little-endian host, as WAV
// samples are little-endian. An odd last byte is dropped, and samples missing from a file shorter
// than its header says stay zero.
std::vector<std::int16_t> ReadSamples16(const std::string& path, const TWavFileInfo& info) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(info.dataOffset));
    std::vector<std::int16_t> s(info.dataBytes / 2);
    in.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    return s;
}

class WaveDevicesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { remap = RemapMonitor("trovela_null", "trovela_null_mic"); }
    static void TearDownTestSuite() { Unload(remap); }
    // The input that records what is played into the test services' null sink.
    static int Monitor() { return remap.isEmpty() ? -1 : InputIndex("trovela_null_mic"); }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trovela-wave-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so `pattern` holds the real folder
        // name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A sine of `hz` at half of full scale, 16-bit mono.
    std::string Tone(double seconds, int rate, double hz) {
        const std::string path = (dir / "tone.wav").string();
        TWavRecordFile f(path, {rate, 1, 16});
        // The frame count is cut to a whole number: 1.5 s at 44100 gives 66150 samples, or 132300
        // bytes.
        const auto n = static_cast<std::size_t>(seconds * rate);
        std::vector<std::int16_t> s(n);
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<std::int16_t>(
                16384 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        f.Append(s.data(), s.size() * 2);
        f.Finish();
        return path;
    }
    fs::path dir;
    // Empty when the module could not be loaded, which makes Monitor give -1 without the
    // three-second search.
    static inline QString remap;
};

TEST_F(WaveDevicesTest, RecordsAToneThatIsPlayedIntoTheNullSink) {
    const int monitor = Monitor();
    if (monitor < 0) GTEST_SKIP() << "no PulseAudio null sink (run under with-test-services.sh)";
    const std::string tone = Tone(1.5, 44100, 440);
    const std::string take = (dir / "take.wav").string();

    TQtWaveDevices devices;
    int ended = 0;
    std::vector<std::string> stops;
    devices.OnPlayEnded = [&ended] { ++ended; };
    devices.OnRecordingEnded = [&stops](const std::string& r) { stops.push_back(r); };
    std::string error;
    ASSERT_TRUE(devices.StartRecording(take, {22050, 1, 16}, monitor, error)) << error;
    // Recording runs before the tone starts, so its onset falls inside the take.
    Pump(200);
    // The default output is the null sink.
    ASSERT_TRUE(devices.Play(tone, -1, error)) << error;
    ASSERT_TRUE(WaitFor([&ended] { return ended > 0; }, 8000))
        << "the end of playing was not reported";
    // Sound may still be on its way through the sink and its monitor when the player reports the
    // end; stopping at once could cut the tail.
    Pump(300);
    devices.StopRecording();
    // Stopping on request must not call OnRecordingEnded.
    EXPECT_TRUE(stops.empty());
    EXPECT_TRUE(devices.LastError().empty()) << devices.LastError();

    const TWavFileInfo info = ReadWavFileInfo(take);
    EXPECT_EQ(info.format, (TWavFormat{22050, 1, 16}));
    const std::vector<std::int16_t> s = ReadSamples16(take, info);
    const double seconds = static_cast<double>(s.size()) / 22050;
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 6.0);
    // The loud part: its level is the tone's (half of full scale, RMS 0.5/sqrt 2) and its
    // zero crossings give 440 Hz.
    std::size_t first = s.size(), last = 0;
    // Finds the first and last samples above 2000, about an eighth of the tone's peak of 16384, so
    // that the silence before and after is left out of the measurements.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 2000) {
            first = std::min(first, i);
            last = i;
        }
    // Also keeps the divisions below from dividing by zero.
    ASSERT_LT(first, last) << "nothing was recorded";
    const double loud = static_cast<double>(last - first) / 22050;
    EXPECT_NEAR(loud, 1.5, 0.15);
    double sum = 0;
    int crossings = 0;
    // Stopping before `last` keeps s[i + 1] inside the vector.
    for (std::size_t i = first; i < last; ++i) {
        sum += static_cast<double>(s[i]) * s[i];
        crossings += (s[i] < 0) != (s[i + 1] < 0);
    }
    const double rms = std::sqrt(sum / static_cast<double>(last - first)) / 32768;
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.05);
    // A sine changes sign twice per period: 1.5 s of 440 Hz gives about 1320 crossings, and 1320 /
    // 2 / 1.5 is 440.
    EXPECT_NEAR(crossings / 2 / loud, 440, 10);
}

TEST_F(WaveDevicesTest, AnEightBitStereoRecordingHasItsForm) {
    const int monitor = Monitor();
    if (monitor < 0) GTEST_SKIP() << "no PulseAudio null sink (run under with-test-services.sh)";
    const std::string take = (dir / "eight.wav").string();
    TQtWaveDevices devices;
    std::string error;
    ASSERT_TRUE(devices.StartRecording(take, {11025, 2, 8}, monitor, error)) << error;
    // A frame is two bytes here, so 11025 bytes are half a second of sound.
    ASSERT_TRUE(WaitFor([&devices] { return devices.RecordedBytes() > 11025; }, 5000));
    devices.PauseRecording();
    Pump(200);
    // The count is taken 200 ms after pausing, which leaves out data that was already under way.
    const std::uint64_t paused = devices.RecordedBytes();
    Pump(500);
    // Nothing comes in while paused (beyond what the device held).
    EXPECT_LT(devices.RecordedBytes() - paused, 11025u / 2);
    devices.ResumeRecording();
    Pump(300);
    devices.StopRecording();
    const TWavFileInfo info = ReadWavFileInfo(take);
    EXPECT_EQ(info.format, (TWavFormat{11025, 2, 8}));
    // The byte count must still be readable after the stop and agree with the finished header.
    EXPECT_EQ(info.dataBytes, devices.RecordedBytes());
    // The header is 44 bytes: 12 for RIFF, 24 for the format chunk and 8 for the data chunk's
    // head. Two-byte frames keep the data even, so no pad byte follows.
    EXPECT_EQ(fs::file_size(take), 44 + info.dataBytes);
}

TEST_F(WaveDevicesTest, ADeviceThatVanishesLeavesAValidFileAndSaysWhy) {
    if (Monitor() < 0) GTEST_SKIP() << "no PulseAudio server";
    // A sink of its own lets this test take a device away without touching the one the other tests
    // share.
    const QString sinkModule = LoadNullSink("trovela_gone");
    const QString module = RemapMonitor("trovela_gone", "trovela_gone_mic");
    ASSERT_FALSE(module.isEmpty());
    const int monitor = InputIndex("trovela_gone_mic");
    ASSERT_GE(monitor, 0);

    const std::string take = (dir / "gone.wav").string();
    TQtWaveDevices devices;
    std::vector<std::string> stops;
    devices.OnRecordingEnded = [&stops](const std::string& r) { stops.push_back(r); };
    std::string error;
    ASSERT_TRUE(devices.StartRecording(take, {22050, 1, 16}, monitor, error)) << error;
    // Waits for more than 0.1 s of sound (44100 bytes a second), so that there is something to
    // keep when the source goes.
    ASSERT_TRUE(WaitFor([&devices] { return devices.RecordedBytes() > 4410; }, 5000));
    QProcess::execute("pactl", {"unload-module", module});
    const bool noticed = WaitFor([&stops] { return !stops.empty(); }, 5000);
    // Unloaded before the assertion, which would leave the test and the sink behind on failure.
    Unload(sinkModule);
    ASSERT_TRUE(noticed) << "the recorder did not notice its device had gone";
    EXPECT_NE(stops[0].find("stopped"), std::string::npos) << stops[0];
    EXPECT_FALSE(devices.IsRecording());
    const TWavFileInfo info = ReadWavFileInfo(take);
    EXPECT_GT(info.dataBytes, 4410u);
    EXPECT_EQ(fs::file_size(take), 44 + info.dataBytes);
}

TEST_F(WaveDevicesTest, FailuresToStartSayWhyAndLeaveTheOldFile) {
    TQtWaveDevices devices;
    std::string error;
    const std::string old = (dir / "old.wav").string();
    std::ofstream(old) << "keep me";
    // A folder that does not exist: refused, whatever the devices.
    EXPECT_FALSE(
        devices.StartRecording((dir / "none" / "x.wav").string(), {11025, 1, 8}, -1, error));
    // rfind from position 0 tests for a prefix: the message must begin with this text.
    EXPECT_EQ(error.rfind("Error starting wave record: ", 0), 0u) << error;
    EXPECT_FALSE(devices.IsRecording());
    // Cleared so that the next check cannot be met by the first failure's message.
    error.clear();
    EXPECT_FALSE(devices.Play(old, -1, error));
    EXPECT_NE(error.find("not a PCM WAV file"), std::string::npos) << error;
    std::ifstream in(old);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

}  // namespace
}  // namespace trovela
