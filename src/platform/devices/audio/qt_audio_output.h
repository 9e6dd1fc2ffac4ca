#pragma once

#include <memory>

#include "mp3/audio_output.h"

namespace trovela {

// Audio outputs over Qt Multimedia's QAudioSink on the system's default device (the
// PulseAudio server here), 16-bit stereo at 44100 Hz (the rate of most songs, which then
// need no resampling of ours) when the device takes it. Each output
// runs its sink on a thread of its own with an event loop, which feeds the sink every few
// milliseconds from the ring the decoding thread writes. A QCoreApplication must exist.
//
// Threads: the factory and Open on the UI thread; see TAudioOutput for the rest.
std::unique_ptr<TAudioOutputFactory> MakeQtAudioOutputFactory();

}  // namespace trovela
