/*
 * Records sound by running parec as a child process whose output comes back through a pipe. A
 * reader thread appends the samples and notes, for each read, the running sample total and the
 * arrival time; Onsets later turns sample positions into times from those notes. FLock guards both
 * lists.
 */
#include "common/monitor_recording.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace trovela::test {

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool MonitorRecording::Start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    FPid = ::fork();
    if (FPid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execlp("parec", "parec", "--device=trovela_null.monitor", "--raw", "--format=s16le",
                 "--channels=1", "--rate=44100", "--latency-msec=2", nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (FPid < 0) {
        ::close(fds[0]);
        return false;
    }
    FFd = fds[0];
    FThread = std::thread([this] {
        std::int16_t chunk[256];
        for (;;) {
            const ssize_t n = ::read(FFd, chunk, sizeof chunk);
            if (n <= 0) break;
            const std::int64_t now = NowNs();
            std::lock_guard guard(FLock);
            FSamples.insert(FSamples.end(), chunk, chunk + n / 2);
            FChunks.push_back({FSamples.size(), now});
        }
    });
    return true;
}

MonitorRecording::~MonitorRecording() {
    // The order matters: ending parec closes the pipe's last write end, so the reader's read
    // returns 0 and the join can finish; only then is the descriptor closed. The test keeps kill
    // from getting -1, which would signal every process it may.
    if (FPid > 0) {
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
    }
    if (FThread.joinable()) FThread.join();
    if (FFd >= 0) ::close(FFd);
}

std::size_t MonitorRecording::Count() {
    std::lock_guard guard(FLock);
    return FSamples.size();
}

std::vector<std::int64_t> MonitorRecording::Onsets(int threshold, std::int64_t since) {
    std::lock_guard guard(FLock);
    std::vector<std::int64_t> onsets;
    std::size_t quiet = kRate;
    for (std::size_t i = 0; i < FSamples.size(); ++i) {
        if (std::abs(static_cast<int>(FSamples[i])) > threshold) {
            if (quiet >= kRate / 10) {
                // TimeOf reads FChunks without locking, relying on the lock held here.
                const std::int64_t t = TimeOf(i);
                if (t >= since) onsets.push_back(t);
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

std::int64_t MonitorRecording::TimeOf(std::size_t sample) const {
    std::int64_t best = 0;
    // Finds the chunk holding the sample, the first whose end is past it. For sample 1000 in a
    // chunk ending at 1256, the estimate is its arrival less 256 samples, about 5.8 ms.
    auto it = std::lower_bound(FChunks.begin(), FChunks.end(), sample + 1,
                               [](const Chunk& c, std::size_t s) { return c.end < s; });
    for (; it != FChunks.end() && it->end <= sample + kRate; ++it) {
        const std::int64_t t =
            it->arrivedNs - static_cast<std::int64_t>(it->end - sample) * 1'000'000'000 / kRate;
        if (best == 0 || t < best) best = t;
    }
    return best;
}

}  // namespace trovela::test
