#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace trovela {

// The songs' lengths read on a thread of their own, so that a drop of many songs never waits
// for their files: the UI thread asks for files, the reading thread reads them one by one
// and calls `ready` when answers wait; the UI thread takes them. A file read once is
// answered from memory while its size and date stay the same, and a file asked for again
// while it waits is read once.
//
// Threads: Ask, Take and the destructor are for the owner's thread (the UI thread); `ready`
// is called on the reading thread (it should only post a call to the owner's thread). The
// destructor stops the thread after the file it reads.
class TSongLengthReader {
  public:
    using TRead = std::function<std::optional<std::int32_t>(const std::string& path,
                                                            const std::string& member)>;
    struct TAnswer {
        std::string path;
        std::string member;
        std::optional<std::int32_t> lengthMs;  // none: the file gave no length
    };

    // `read` is ReadSongLengthMs unless given.
    explicit TSongLengthReader(std::function<void()> ready, TRead read = {});
    ~TSongLengthReader();
    TSongLengthReader(const TSongLengthReader&) = delete;
    TSongLengthReader& operator=(const TSongLengthReader&) = delete;

    void Ask(const std::string& path, const std::string& member);
    // The answers since the last call, in the order they came.
    std::vector<TAnswer> Take();
    // Nothing waits to be read or taken.
    bool Idle() const;

  private:
    using TKey = std::pair<std::string, std::string>;
    struct TKnown {
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        std::optional<std::int32_t> lengthMs;
    };

    void Run();

    std::function<void()> FReady;
    TRead FRead;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TKey> FWaiting;        // under FLock
    std::vector<TAnswer> FAnswers;    // under FLock
    std::map<TKey, TKnown> FKnown;    // under FLock
    bool FReading = false;            // under FLock: the thread reads a file
    bool FQuit = false;               // under FLock
    std::thread FThread;
};

}  // namespace trovela
