#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "sequencer/midi_render.h"

namespace trovela {

class TMidiData;

// A MIDI song file rendered to an audio file (".wav", ".flac" or ".ogg", see
// TAudioFileWriter) through an embedded synthesizer of its own on `soundFont`, with the
// mix, faster than real time and written as it renders (RenderSong). A cancelled or failed
// render leaves no file and the old one, if any, as it was.
//
// Throws: Exception for an unknown extension, a song that cannot be read, a SoundFont that
// cannot be loaded, or a WAV file that the song would take past 4 GB (checked before
// anything is rendered); EFCreateError when the file cannot be written.
//
// Threads: any one thread; it shares nothing with the machine's devices, so the console runs
// it on a worker thread while a song plays.
TRenderResult RenderSongFile(const std::string& songPath, const std::string& soundFont,
                             const std::string& outPath, const TRenderMix& mix,
                             const std::atomic<bool>* cancel = nullptr,
                             const std::function<void(std::int64_t done, std::int64_t total)>&
                                 progress = {});

// The same for a song already open (read from bytes, or one the caller holds): the render
// plays it and leaves it at its end.
TRenderResult RenderSongFile(TMidiData& song, const std::string& soundFont,
                             const std::string& outPath, const TRenderMix& mix,
                             const std::atomic<bool>* cancel = nullptr,
                             const std::function<void(std::int64_t done, std::int64_t total)>&
                                 progress = {});

}  // namespace trovela
