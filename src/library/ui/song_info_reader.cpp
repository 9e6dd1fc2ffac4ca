/*
 * Jobs travel to the reading thread in FJobs under FLock, and results come back in batches as
 * queued calls that run on the UI thread. A generation number links the two ways: Restart, Halt
 * and Stop raise it, and Deliver drops a batch that carries an older one. The reading loop works
 * on copies of the entries, so the list and FModel stay with the UI thread and need no lock.
 * Restart may come before Start, because the jobs wait in the queue, but Stop is final.
 */
#include "library/ui/song_info_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "library/song_info_cache.h"
#include "library/ui/song_list_model.h"
#include "platform/thread_priority.h"

namespace trovela {

namespace {

// A batch goes out at 48 rows or once 30 ms have passed, whichever comes first. The test runs
// after each row, so one slow file can stretch a batch beyond 30 ms.
constexpr std::size_t kBatchRows = 48;
constexpr auto kBatchTime = std::chrono::milliseconds(30);
constexpr auto kThrottleWait = std::chrono::milliseconds(100);

}  // namespace

SComment::SComment(std::string cacheFolder, QObject* parent)
    : QThread(parent), FCacheFolder(std::move(cacheFolder)) {
    setObjectName(QStringLiteral("SComment"));
}

SComment::~SComment() {
    Stop();
}

void SComment::Start() {
    // A finished thread is not started again: FQuit stays set after Stop, so run() would leave at
    // once.
    if (!isRunning() && !isFinished()) start();
}

void SComment::Stop() {
    {
        std::lock_guard lock(FLock);
        FQuit = true;
        ++FGeneration;
        FJobs.clear();
        FNext = 0;
    }
    FWake.notify_all();
    if (isRunning()) wait();
}

void SComment::SetList(TSongListModel* model) {
    if (FModel == model) return;
    Halt();
    // Without this, a reset of the earlier list would halt the reading of the new one. A sort
    // through the model is a layout change and no reset, so the pass goes on and its rows are
    // found by serial.
    if (FResetConnection) disconnect(FResetConnection);
    FModel = model;
    // A list loaded or cleared under the reader: what it reads now is for rows that are gone.
    if (model != nullptr)
        FResetConnection =
            connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &SComment::Halt);
}

// The jobs are built before the lock is taken, so the reader is held up only for the swap. With no
// list, or no row to read, the queue ends up empty and PassDone is not emitted.
void SComment::Restart() {
    std::vector<Job> jobs;
    if (FModel != nullptr) {
        const SongList& list = FModel->List();
        jobs.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const SongRow& row = list[i];
            if (row.columns.size() == 1 && !row.IsComment()) jobs.push_back({row.serial, i, row.entry});
        }
    }
    FThrottled = false;
    {
        std::lock_guard lock(FLock);
        ++FGeneration;
        FJobs = std::move(jobs);
        FNext = 0;
    }
    FWake.notify_all();
}

void SComment::Halt() {
    {
        std::lock_guard lock(FLock);
        ++FGeneration;
        FJobs.clear();
        FNext = 0;
    }
    FWake.notify_all();
}

void SComment::Throttle() {
    FThrottled = true;
}

void SComment::Unthrottle() {
    FThrottled = false;
    FWake.notify_all();
}

bool SComment::IsIdle() const {
    std::lock_guard lock(FLock);
    const bool noWork = FNext >= FJobs.size();
    // Post counts a batch before the thread takes FLock again to set FWaiting, so no posted batch
    // can slip between the two tests.
    return (FWaiting || !isRunning()) && noWork && FInFlight.load() == 0;
}

void SComment::Post(std::uint64_t generation, std::vector<Result>& results, bool last) {
    ++FInFlight;
    QMetaObject::invokeMethod(
        this,
        [this, generation, last, batch = std::move(results)]() mutable {
            Deliver(generation, std::move(batch), last);
        },
        Qt::QueuedConnection);
    results.clear();
}

void SComment::run() {
    LowerThisThreadToBackground();
    std::unique_ptr<SongInfoCache> cache;
    if (!FCacheFolder.empty()) cache = std::make_unique<SongInfoCache>(FCacheFolder);
    std::vector<Result> batch;
    auto batchStart = std::chrono::steady_clock::now();
    std::uint64_t batchGeneration = 0;
    for (;;) {
        Job job;
        std::uint64_t generation = 0;
        bool lastOfPass = false;
        {
            std::unique_lock lock(FLock);
            if (FNext >= FJobs.size() || FQuit) {
                FWaiting = true;
                FWake.wait(lock, [&] { return FQuit || FNext < FJobs.size(); });
            }
            // Also when work was already there the first time round (a Restart before the
            // thread got going): the thread is busy from here until it waits again.
            FWaiting = false;
            if (FQuit) break;
            generation = FGeneration;
            job = std::move(FJobs[FNext++]);
            lastOfPass = FNext >= FJobs.size();
        }
        if (generation != batchGeneration) {
            batch.clear();  // the rest of an abandoned pass
            batchGeneration = generation;
            batchStart = std::chrono::steady_clock::now();
        }
        if (FThrottled) {
            std::unique_lock lock(FLock);
            FWake.wait_for(lock, kThrottleWait,
                           [&] { return FQuit || FGeneration != generation || !FThrottled; });
            if (FQuit) break;
            // The job in hand is dropped: a Restart has queued afresh what is still wanted, and a
            // Halt wants nothing.
            if (FGeneration != generation) continue;
        }
        try {
            RowInfo info = ReadRowInfo(job.entry, cache.get());
            ++FRowsRead;
            batch.push_back({job.serial, job.hint, std::move(info)});
        } catch (const std::exception& e) {
            // A row that throws ends the pass; the next Restart reads again.
            std::fprintf(stderr, "trovela: reading %s: %s\n", job.entry.Path.c_str(), e.what());
            std::lock_guard lock(FLock);
            // A Restart during the read has put in new jobs, and those must stay.
            if (FGeneration == generation) {
                FJobs.clear();
                FNext = 0;
            }
            lastOfPass = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (lastOfPass || batch.size() >= kBatchRows || now - batchStart >= kBatchTime) {
            if (cache && lastOfPass) cache->Flush();
            Post(generation, batch, lastOfPass);
            batchStart = now;
        }
    }
    if (cache) cache->Flush();
}

void SComment::Deliver(std::uint64_t generation, std::vector<Result> results, bool last) {
    // Counted down before any return, so that dropped batches do not keep IsIdle false.
    --FInFlight;
    {
        std::lock_guard lock(FLock);
        if (generation != FGeneration) return;  // a pass abandoned since
    }
    if (FModel == nullptr) return;
    SongList& list = FModel->List();
    // Rows cut or inserted above shift every later row by the same amount: the shift of the
    // last row found is the best guess for the next.
    std::ptrdiff_t shift = 0;
    for (Result& r : results) {
        // With two rows inserted above, hint 10 is found at 12, and hint 11 is then looked for at
        // 13. Rows cut above give a negative shift: hint 1 with shift -3 would be -2 and wrap to a
        // huge index, so the guess stops at 0.
        const auto guess = static_cast<std::size_t>(
            std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(r.hint) + shift));
        const std::optional<std::size_t> at = list.FindSerial(r.serial, guess);
        if (at) shift = static_cast<std::ptrdiff_t>(*at) - static_cast<std::ptrdiff_t>(r.hint);
        // The row may have been filled meanwhile (a zip comment, an edit): it keeps its texts.
        if (!at || list[*at].columns.size() != 1) continue;
        list.Update(*at, [&](SongRow& row) {
            row.SetColumn(kColumnTitle, std::move(r.info.title));
            row.SetColumn(kColumnArtist, std::move(r.info.artist));
            if (r.info.size) row.entry.Size = *r.info.size;
        });
    }
    if (last) emit PassDone();
}

}  // namespace trovela
