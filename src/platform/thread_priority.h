#pragma once

namespace trovela {

// Lowers the calling thread to the weakest time-sharing weight (nice 19), for background work
// that should only use what the user does not. Unlike an idle scheduling class, such a
// thread still runs promptly when woken, so halting and joining it stays quick on a busy
// machine. Call it from the thread itself.
void LowerThisThreadToBackground();

}  // namespace trovela
