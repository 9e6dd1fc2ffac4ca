#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace trovela {

class TAtomicFileWriter;

// The audio file forms a render writes, chosen by the file's extension.
enum class TAudioFileKind { Wav, Flac, OggVorbis };

// ".wav", ".flac" or ".ogg" (any case); throws Exception "Unknown audio file type ..." naming
// the three for any other name.
TAudioFileKind AudioFileKindOf(const std::string& path);

// Streams 16-bit samples into a WAV (16-bit PCM), FLAC (16-bit) or Ogg Vorbis file through
// libsndfile, without holding them: they go to a temporary beside the destination as they
// come, and Finish puts the file in place. A writer destroyed without Finish (a failure, a
// cancelled render) removes the temporary and leaves the old file as it was.
// Threads: one at a time.
class TAudioFileWriter {
  public:
    // Throws Exception for an unknown extension, EFCreateError when the file cannot be made.
    TAudioFileWriter(const std::string& path, int sampleRate, int channels);
    ~TAudioFileWriter();
    TAudioFileWriter(const TAudioFileWriter&) = delete;
    TAudioFileWriter& operator=(const TAudioFileWriter&) = delete;

    TAudioFileKind Kind() const { return FKind; }
    // Interleaved samples, `frames` per channel. Throws EFCreateError when they cannot be
    // written (a full disk, a WAV file past 4 GB).
    void Append(const std::int16_t* interleaved, std::size_t frames);
    std::uint64_t Frames() const { return FFrames; }
    // Completes the file and renames it over the destination. Throws EFCreateError.
    void Finish();

  private:
    void Close();

    std::string FPath;
    TAudioFileKind FKind;
    int FChannels;
    std::unique_ptr<TAtomicFileWriter> FFile;  // the temporary, its removal and its renaming
    SNDFILE* FSound = nullptr;
    std::uint64_t FFrames = 0;
};

}  // namespace trovela
