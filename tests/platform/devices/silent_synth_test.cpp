// The embedded synthesizer on a machine without a sound server: it says so once, keeps
// consuming what it is sent, and uses a server that starts later from the next opening on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_device_service.h"
#include "platform/exception.h"
#include "platform/log.h"

namespace trovela {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTestFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class CapturedLog {
  public:
    CapturedLog() {
        ForgetLoggedLines();
        SetLogHandler(&CapturedLog::Take, this);
    }
    ~CapturedLog() { SetLogHandler(nullptr, nullptr); }
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }
    int Count(const std::string& part) {
        const std::vector<std::string> lines = Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(part) != std::string::npos;
        }));
    }

  private:
    static void Take(const char* line, void* self) {
        auto* log = static_cast<CapturedLog*>(self);
        std::lock_guard guard(log->lock_);
        log->lines_.emplace_back(line);
    }
    std::mutex lock_;
    std::vector<std::string> lines_;
};

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// No audio output reachable: the PulseAudio socket named does not exist, ALSA has no
// "default" device, and JACK may not start a server of its own.
class NoSoundServer {
  public:
    NoSoundServer()
        : folder_(MakeFolder()),
          pulse_("PULSE_SERVER", "unix:" + folder_ + "/no-server"),
          alsa_("ALSA_CONFIG_PATH", folder_ + "/empty.conf"),
          jack_("JACK_NO_START_SERVER", std::string("1")) {}
    ~NoSoundServer() { std::filesystem::remove_all(folder_); }

  private:
    static std::string MakeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trovela-no-sound-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        std::ofstream(pattern + "/empty.conf") << "";
        return pattern;
    }
    std::string folder_;
    ScopedEnv pulse_, alsa_, jack_;
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(SilentSynth, WithoutASoundServerItSaysSoOnceAndKeepsConsumingWhatItIsSent) {
    CapturedLog log;
    NoSoundServer none;
    TEmbeddedSynth synth(kTestFont, TSynthOutput::Audio);
    ASSERT_TRUE(synth.AudioDriver().empty()) << "a driver started without a server";
    EXPECT_TRUE(synth.Draining());
    EXPECT_NE(synth.SilentReason().find("no audio output"), std::string::npos);

    // Two seconds of a busy song as the sequencer sends it: a chord and a drum every 20 ms,
    // each released 100 ms later. Nobody pulling the synthesizer, its event queue overflowed
    // within a second and its voices never ended.
    for (int step = 0; step < 100; ++step) {
        const auto key = static_cast<std::uint32_t>(40 + step % 40);
        for (std::uint32_t channel : {0u, 1u, 2u, 9u}) {
            synth.SendShort(0x90 | channel | (key << 8) | (100u << 16));
            if (step >= 5) synth.SendShort(0x80 | channel | ((key - 5) << 8));
        }
        std::this_thread::sleep_for(20ms);
    }
    // All sound off on every channel: the voices end as the drained sound plays on. Nobody
    // pulling, all 256 of them stayed taken.
    for (std::uint32_t channel : {0u, 1u, 2u, 9u}) synth.SendShort(0xB0 | channel | (120u << 8));
    EXPECT_TRUE(WaitUntil([&] { return synth.ActiveVoices() == 0; }, 5s))
        << synth.ActiveVoices() << " voices still sound";

    // A second synthesizer of the same run says nothing more.
    { TEmbeddedSynth second(kTestFont, TSynthOutput::Audio); }
    EXPECT_EQ(log.Count("Trovela Synth: no audio output"), 1);
    EXPECT_EQ(log.Count("Ringbuffer full"), 0);
    EXPECT_EQ(log.Count("Failed to allocate"), 0);
}

TEST(SilentSynth, FluidSynthsMessagesReachTheProgramsLogEachDistinctOneOnce) {
    CapturedLog log;
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(TEmbeddedSynth("/nonexistent/a.sf2", TSynthOutput::Pulled), Exception);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty()) << "FluidSynth said nothing of the missing SoundFont";
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("fluidsynth: ", 0), 0u) << line;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
    EXPECT_GE(log.Count("/nonexistent/a.sf2"), 1);
}

// The test command runs a PulseAudio server (see scripts/with-test-services.sh).
bool PulseAudioRuns() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime != nullptr && std::getenv("PULSE_SERVER") == nullptr &&
           ::stat((std::string(runtime) + "/pulse/native").c_str(), &st) == 0;
}

TEST(SilentSynth, ASoundServerThatStartsLaterIsUsedFromTheNextOpeningOn) {
    if (!PulseAudioRuns()) GTEST_SKIP() << "no PulseAudio server runs for this test";
    CapturedLog log;
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    service.UseCaptureDevice(false);
    service.SetSoundFont(kTestFont);
    service.SetSynthOutput(TSynthOutput::Pulled);  // a fresh synthesizer below
    service.SetSynthOutput(TSynthOutput::Audio);
    std::optional<NoSoundServer> none;
    none.emplace();
    {
        std::unique_ptr<TMidiDevice> device;
        ASSERT_EQ(service.Open(0, device), TMidiOpenResult::Opened);
        EXPECT_TRUE(service.Synth().AudioDriver().empty());
        EXPECT_TRUE(service.Synth().Draining());
        device->SendShort(0x7F3C90);
        device->Reset();
    }
    none.reset();  // the server is reachable from now on
    {
        std::unique_ptr<TMidiDevice> device;
        ASSERT_EQ(service.Open(0, device), TMidiOpenResult::Opened);
        EXPECT_EQ(service.Synth().AudioDriver(), "pulseaudio") << service.Synth().SilentReason();
        EXPECT_FALSE(service.Synth().Draining());
        EXPECT_TRUE(service.Synth().SilentReason().empty());
        device->Reset();
    }
    EXPECT_EQ(log.Count("Trovela Synth: audio output through pulseaudio now."), 1);
    service.SetSynthOutput(TSynthOutput::Pulled);
}

}  // namespace
}  // namespace trovela
