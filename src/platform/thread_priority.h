#pragma once

namespace trovela {

// Lowers the calling thread to the weakest time-sharing weight (nice 19), for background work
// that should only use what the user does not. Unlike an idle scheduling class, such a
// thread still runs promptly when woken, so halting and joining it stays quick on a busy
// machine. Call it from the thread itself.
void LowerThisThreadToBackground();

// Raises the calling thread for feeding sound: a low real-time priority (SCHED_FIFO) when
// the system grants it, else the strongest time-sharing weight it allows (down to nice -11),
// so a busy machine does not starve the sound device. The thread must sleep between short
// bursts of work. Gives false when neither was granted (the thread keeps its weight).
bool RaiseThisThreadForAudio();

// The same for every thread of this process whose name is `name` (a library's own threads
// the sound depends on, such as a sound server client's event loop). Gives how many were
// raised. Reads /proc: not for a real-time thread.
int RaiseThreadsForAudio(const char* name);

}  // namespace trovela
