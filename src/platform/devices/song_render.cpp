/*
 * Renders a song into an audio file by joining a synthesizer, a render loop and a file writer. One
 * synthesizer object takes the MIDI messages and also yields the samples, while a thin sink passes
 * each rendered block on to the writer. The path overload opens the song and hands it to the
 * overload for an open song, which checks the length, builds the parts, runs RenderSong and
 * finishes the file.
 */
#include "platform/devices/song_render.h"

#include <cstdio>

#include "midi/midi_data.h"
#include "platform/devices/audio_file_writer.h"
#include "platform/devices/embedded_synth.h"
#include "platform/exception.h"
#include "platform/midi_device.h"
#include "platform/wav_file_writer.h"

namespace trovela {

namespace {

// The synthesizer as the render's device and its sound source.
class TRenderSynth final : public TMidiDevice, public TRenderSource {
  public:
    explicit TRenderSynth(const std::string& soundFont)
        : FSynth(soundFont, TSynthOutput::Pulled) {}
    void SendShort(std::uint32_t message) override { FSynth.SendShort(message); }
    void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size) override {
        FSynth.SendLong(status, payload, size);
    }
    void Reset() override { FSynth.SystemReset(); }
    void Render(std::int16_t* interleaved, int frames) override {
        FSynth.Render(interleaved, frames);
    }

  private:
    TEmbeddedSynth FSynth;
};

class TFileSink final : public TRenderSink {
  public:
    // Holds only a reference, so the writer must outlive the sink.
    explicit TFileSink(TAudioFileWriter& writer) : FWriter(writer) {}
    void Append(const std::int16_t* interleaved, std::size_t frames) override {
        FWriter.Append(interleaved, frames);
    }

  private:
    TAudioFileWriter& FWriter;
};

// Hours do not wrap and the fraction of a second is dropped: 24347000 ms is 24347 s, giving
// 6:45:47.
std::string Duration(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

}  // namespace

TRenderResult RenderSongFile(const std::string& songPath, const std::string& soundFont,
                             const std::string& outPath, const TRenderMix& mix,
                             const std::atomic<bool>* cancel,
                             const std::function<void(std::int64_t, std::int64_t)>& progress) {
    AudioFileKindOf(outPath);  // a wrong name is refused before the song is read
    TMidiData song;
    song.SetFileName(songPath);
    song.SetActive(true);
    return RenderSongFile(song, soundFont, outPath, mix, cancel, progress);
}

TRenderResult RenderSongFile(TMidiData& song, const std::string& soundFont,
                             const std::string& outPath, const TRenderMix& mix,
                             const std::atomic<bool>* cancel,
                             const std::function<void(std::int64_t, std::int64_t)>& progress) {
    constexpr int kRate = TEmbeddedSynth::kSampleRate;
    const TAudioFileKind kind = AudioFileKindOf(outPath);
    // A song longer than a WAV file holds (6:45:47 at 44.1 kHz, 16-bit stereo) is refused
    // before anything is rendered: a damaged song with one event near the last tick would
    // otherwise render for hours and fail at the end.
    if (kind == TAudioFileKind::Wav) {
        const auto maxMs =
            static_cast<std::int64_t>(TWavFileWriter::MaxFramesOf(2) * 1000 / kRate);
        const std::int64_t songMs = RenderedMs(song, mix);
        // A song of exactly the maximum length still passes.
        if (songMs > maxMs)
            throw Exception("the song would render " + Duration(songMs) +
                            " of audio, more than the " + Duration(maxMs) +
                            " a WAV file holds; nothing was rendered");
    }
    // Built before the writer, so a SoundFont that fails to load throws before the output is
    // touched.
    TRenderSynth synth(soundFont);
    TAudioFileWriter writer(outPath, kRate, 2);
    TFileSink sink(writer);
    // The synthesizer is passed twice, as device and as sound source, so the samples pulled come
    // from the same FSynth that received the messages.
    const TRenderResult result = RenderSong(song, synth, synth, sink, kRate, mix, cancel, progress);
    // Finish is what completes the file. A cancelled render skips it, and so does an exception
    // from RenderSong, which leaves the function before this line.
    if (!result.cancelled) writer.Finish();
    return result;
}

}  // namespace trovela
