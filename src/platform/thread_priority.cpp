#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace trovela {

void LowerThisThreadToBackground() {
    // On Linux a nice value belongs to the thread named by its id, not to the whole process.
    // Failing only leaves the thread at its normal weight.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

}  // namespace trovela
