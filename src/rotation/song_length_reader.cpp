/*
 * Runs a queue of length requests through one worker thread. Ask adds a key and wakes Run, which
 * pops it, reads the file with the lock released, remembers the result and stores an answer for
 * Take. One mutex guards the queues, the memory and both flags.
 */
#include "rotation/song_length_reader.h"

#include <algorithm>

#include "library/song_info_cache.h"
#include "rotation/song_length.h"

namespace trovela {

TSongLengthReader::TSongLengthReader(std::function<void()> ready, TRead read)
    : FReady(std::move(ready)), FRead(read ? std::move(read) : TRead(ReadSongLengthMs)) {}

TSongLengthReader::~TSongLengthReader() {
    {
        std::lock_guard lock(FLock);
        FQuit = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TSongLengthReader::Ask(const std::string& path, const std::string& member) {
    TKey key{path, member};
    {
        std::lock_guard lock(FLock);
        // Only waiting keys are compared: a file being read has already left the queue, so asking
        // for it again queues it once more.
        if (std::find(FWaiting.begin(), FWaiting.end(), key) != FWaiting.end()) return;
        FWaiting.push_back(std::move(key));
        if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    }
    FWake.notify_one();
}

std::vector<TSongLengthReader::TAnswer> TSongLengthReader::Take() {
    std::lock_guard lock(FLock);
    std::vector<TAnswer> answers;
    answers.swap(FAnswers);
    return answers;
}

bool TSongLengthReader::Idle() const {
    std::lock_guard lock(FLock);
    return FWaiting.empty() && !FReading && FAnswers.empty();
}

void TSongLengthReader::Run() {
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FQuit || !FWaiting.empty(); });
        // Quitting wins over waiting work: requests still queued at destruction are dropped.
        if (FQuit) return;
        const TKey key = FWaiting.front();
        FWaiting.pop_front();
        FReading = true;
        std::optional<TKnown> known;
        if (const auto it = FKnown.find(key); it != FKnown.end()) known = it->second;
        lock.unlock();

        // The file's size and date decide whether what was read before still holds.
        const auto now = SongInfoCache::KeyOf(key.first, key.second);
        std::optional<std::int32_t> length;
        if (known && now && known->size == now->size && known->mtimeNs == now->mtimeNs)
            length = known->lengthMs;
        else
            length = now ? FRead(key.first, key.second) : std::nullopt;

        lock.lock();
        // A file whose size and date cannot be had is answered with no length and not remembered,
        // so a later request looks at it again.
        if (now) FKnown[key] = TKnown{now->size, now->mtimeNs, length};
        FAnswers.push_back({key.first, key.second, length});
        FReading = false;
        // Decided under the lock; an Ask that arrives afterwards brings its own call.
        const bool last = FWaiting.empty();
        lock.unlock();
        // One call per batch: the owner takes every answer waiting.
        if (last && FReady) FReady();
        lock.lock();
    }
}

}  // namespace trovela
