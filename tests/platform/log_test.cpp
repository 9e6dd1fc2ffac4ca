/*
 * Checks a log that writes plain lines every time and other lines once per distinct text.
 * CapturedLog sits between the log and the tests: it registers a handler when built, gathers what
 * arrives under a lock, and hands out a copy through Lines. What LogOnce remembers outlives a
 * single capture, so each capture starts by forgetting it.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trovela {
namespace {

// Collects the program's log lines while it lives.
class CapturedLog {
  public:
    CapturedLog() {
        // A text remembered from an earlier test would make LogOnce return false here and write
        // nothing.
        ForgetLoggedLines();
        SetLogHandler(&CapturedLog::Take, this);
    }
    // The handler was given a pointer to this object, so it has to be taken out before the members
    // are destroyed.
    ~CapturedLog() { SetLogHandler(nullptr, nullptr); }
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

  private:
    static void Take(const char* line, void* self) {
        auto* log = static_cast<CapturedLog*>(self);
        std::lock_guard guard(log->lock_);
        log->lines_.emplace_back(line);
    }
    std::mutex lock_;
    std::vector<std::string> lines_;
};

TEST(Log, EachDistinctLineIsWrittenOnceAndPlainLinesEveryTime) {
    CapturedLog log;
    EXPECT_TRUE(LogOnce("fluidsynth: warning: Ringbuffer full"));
    EXPECT_FALSE(LogOnce("fluidsynth: warning: Ringbuffer full"));
    EXPECT_TRUE(LogOnce("fluidsynth: warning: Ringbuffer ful"));  // another text
    LogLine("plain");
    LogLine("plain");
    const std::vector<std::string> expected = {"fluidsynth: warning: Ringbuffer full",
                                               "fluidsynth: warning: Ringbuffer ful", "plain",
                                               "plain"};
    EXPECT_EQ(log.Lines(), expected);
}

TEST(Log, ThreadsLoggingTheSameLineAtOnceWriteItOnce) {
    CapturedLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                LogOnce("the same line");
                LogOnce(("line " + std::to_string(i % 50)).c_str());
            }
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(lines.size(), 51u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "the same line"), 1);
}

TEST(Log, PastTheRememberedTextsLinesAreWrittenRatherThanLost) {
    CapturedLog log;
    for (int i = 0; i < 5000; ++i) LogOnce(("text " + std::to_string(i)).c_str());
    EXPECT_EQ(log.Lines().size(), 5000u);
    EXPECT_TRUE(LogOnce("text 4999")) << "no room was left to remember it";
}

}  // namespace
}  // namespace trovela
