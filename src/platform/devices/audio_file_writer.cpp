/*
 * Encodes 16-bit samples with libsndfile into a temporary file that replaces the destination only
 * on success. The constructor picks the format from the path's extension and opens the encoder on
 * the atomic writer's temporary; Append feeds it, and Finish closes it, then commits. FSound
 * doubles as the open flag: once it is null, Append does nothing and Finish throws.
 */
#include "platform/devices/audio_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

#include "platform/exception.h"
#include "platform/file_io.h"

namespace trovela {

namespace {

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "/a.b/take" has no extension,
    // "/a.b/take.WAV" gives ".wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

int SndFormat(TAudioFileKind kind) {
    switch (kind) {
        case TAudioFileKind::Wav:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case TAudioFileKind::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case TAudioFileKind::OggVorbis:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

}  // namespace

TAudioFileKind AudioFileKindOf(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".wav") return TAudioFileKind::Wav;
    if (ext == ".flac") return TAudioFileKind::Flac;
    if (ext == ".ogg") return TAudioFileKind::OggVorbis;
    throw Exception("Unknown audio file type \"" + (ext.empty() ? std::string("(none)") : ext) +
                    "\" for " + path + ": the name must end in .wav, .flac or .ogg");
}

// FKind is set before the body runs, so an unknown extension throws before the atomic writer
// exists. A channel count below 1 becomes 1.
TAudioFileWriter::TAudioFileWriter(const std::string& path, int sampleRate, int channels)
    : FPath(path), FKind(AudioFileKindOf(path)), FChannels(std::max(channels, 1)) {
    FFile = std::make_unique<TAtomicFileWriter>(path);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = FChannels;
    info.format = SndFormat(FKind);
    // libsndfile writes the temporary through a path of its own; the atomic writer keeps its
    // lock on it, removes it unless committed and renames it at the end.
    FSound = sf_open(FFile->TemporaryPath().c_str(), SFM_WRITE, &info);
    if (FSound == nullptr)
        throw EFCreateError("Unable to create " + path + ": " + sf_strerror(nullptr));
}

// Close runs before the members are destroyed, so the encoder lets go of the temporary before
// FFile does.
TAudioFileWriter::~TAudioFileWriter() { Close(); }

void TAudioFileWriter::Close() {
    if (FSound != nullptr) sf_close(FSound);
    FSound = nullptr;
}

void TAudioFileWriter::Append(const std::int16_t* interleaved, std::size_t frames) {
    if (FSound == nullptr || frames == 0) return;
    const auto wanted = static_cast<sf_count_t>(frames);
    // A short count is a failure, and FFrames then leaves out the whole block.
    if (sf_writef_short(FSound, interleaved, wanted) != wanted)
        throw EFCreateError("Unable to create " + FPath + ": " + sf_strerror(FSound));
    FFrames += frames;
}

void TAudioFileWriter::Finish() {
    if (FSound == nullptr) throw EFCreateError("Unable to create " + FPath + ": already closed");
    // Closing writes out what the encoder still holds, so it comes before Commit. FSound is
    // cleared before the check, so the destructor cannot close it twice.
    const int closed = sf_close(FSound);
    FSound = nullptr;
    if (closed != 0)
        throw EFCreateError("Unable to create " + FPath + ": " + sf_error_number(closed));
    FFile->Commit();
}

}  // namespace trovela
