#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace trovela {

void LowerThisThreadToBackground() {
    // On Linux a nice value belongs to the thread named by its id, not to the whole process.
    // Failing only leaves the thread at its normal weight.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

bool RaiseThisThreadForAudio() {
    // Below the sequencer's timer (minimum + 10): MIDI timing wins when both run.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 5;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return true;
    for (int nice = -11; nice < 0; ++nice)
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice) == 0) return true;
    return false;
}

}  // namespace trovela
