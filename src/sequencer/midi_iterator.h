#pragma once

#include <cstdint>

#include "sequencer/midi_position.h"

namespace trovela {

// A song position that plays: Iterate advances the time by a step of milliseconds and
// reports every event that becomes due, conductor track first, then slots 1 to 255 in slot
// order (so the synchro and chord tracks come after the file's tracks). After a move,
// Chase reports the skipped events that set up the sound (everything but notes).
//
// Threads: as TMidiPosition. The handler runs on the thread that calls Iterate or Chase.
class TMidiIterator : public TMidiPosition {
  public:
    // Called for each due event with the track slot and the event's index in that track.
    // A plain function and context, so a call on the timer thread never allocates.
    using IterateHandler = void (*)(void* context, int track, std::int32_t index);

    TMidiIterator() = default;
    TMidiIterator(const TMidiIterator& other) = default;
    TMidiIterator& operator=(const TMidiIterator& other) = default;

    void SetOnIterate(IterateHandler handler, void* context) {
        FOnIterate = handler;
        FOnIterateContext = context;
    }

    // One playback step of `stepMs` milliseconds. `track` 0 reports all tracks, another
    // value only that track (the conductor track is always walked).
    void Iterate(int track, std::int32_t stepMs);
    void Chase() override;

    // Set while the owner is being destroyed: a step then only marks the end of the song.
    void SetDestroying(bool value) { FDestroying = value; }

  private:
    void Report(int track, std::int32_t index) {
        if (FOnIterate != nullptr) FOnIterate(FOnIterateContext, track, index);
    }

    IterateHandler FOnIterate = nullptr;
    void* FOnIterateContext = nullptr;
    bool FDestroying = false;
};

}  // namespace trovela
