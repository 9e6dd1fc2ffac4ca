#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace trovela {

void LowerThisThreadToBackground() {
    // On Linux a nice value belongs to the thread named by its id, not to the whole process.
    // Failing only leaves the thread at its normal weight.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

namespace {

bool RaiseForAudio(pid_t tid) {
    // Below the sequencer's timer (minimum + 10), so MIDI timing wins when both run, and
    // below a sound server's own threads (PulseAudio asks for minimum + 4), which must
    // render what we hand them.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 2;
    if (::sched_setscheduler(tid, SCHED_FIFO, &param) == 0) return true;
    for (int nice = -11; nice < 0; ++nice)
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) return true;
    return false;
}

}  // namespace

bool RaiseThisThreadForAudio() {
    return RaiseForAudio(::gettid());
}

int RaiseThreadsForAudio(const char* name) {
    int raised = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        try {
            raised += RaiseForAudio(static_cast<pid_t>(std::stol(task.path().filename().string())));
        } catch (const std::exception&) {
        }
    }
    return raised;
}

}  // namespace trovela
