#pragma once

#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "library/row_info.h"
#include "library/tk_item.h"

namespace trovela {

class TSongListModel;

// The background title reader: fills the title and artist columns of the current list's
// rows that have only their index column, while the user works. It runs at background priority and
// reads files only (ReadRowInfo, with its own song-information cache); it never looks at a
// list. The UI thread hands it copies of the rows' entries with their serial numbers
// (Restart) and gets each batch of texts back through a queued call, which finds the rows
// again by serial and fills a row only while it still has just its index column. A row
// removed meanwhile is simply not found; results of an earlier pass (before a Halt, a
// Restart or a change of list) are dropped, so it never writes into a freed or foreign row.
//
// Threads: every public function is for the UI thread. The reading thread only takes work
// from the shared queue (under FLock) and posts results.
class SComment : public QThread {
    Q_OBJECT

  public:
    // `cacheFolder` empty: no cache.
    explicit SComment(std::string cacheFolder, QObject* parent = nullptr);
    // Stops the thread (it ends within one file) and waits for it.
    ~SComment() override;

    // Starts the thread, at background priority (the first show of the main window).
    void Start();
    // The current list: the pane or catalogue list on show. Changing it halts the reading.
    void SetList(TSongListModel* model);
    TSongListModel* List() const { return FModel; }
    // Takes the current list's rows that still need their texts, in row order, and reads them;
    // clears the throttle.
    void Restart();
    // Forgets the work; the thread finishes the file it reads (its result is dropped) and waits
    // for the next Restart.
    void Halt();
    // While the window switches panes each row waits 100 ms more.
    void Throttle();
    void Unthrottle();
    // Waiting after a full pass or a Halt, with every result delivered.
    bool IsIdle() const;
    // Ends the thread (program exit); idempotent.
    void Stop();

    // Rows read in this run, for tests and measurements.
    std::uint64_t RowsRead() const { return FRowsRead.load(); }

  signals:
    // A pass over the current list ended and its last texts are in the rows.
    void PassDone();

  protected:
    void run() override;

  private:
    struct Job {
        std::uint64_t serial;
        std::size_t hint;
        TKItem entry;
    };
    struct Result {
        std::uint64_t serial;
        std::size_t hint;
        RowInfo info;
    };

    void Deliver(std::uint64_t generation, std::vector<Result> results, bool last);
    void Post(std::uint64_t generation, std::vector<Result>& results, bool last);

    std::string FCacheFolder;
    QPointer<TSongListModel> FModel;
    QMetaObject::Connection FResetConnection;

    // Shared with the reading thread, under FLock.
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::vector<Job> FJobs;
    std::size_t FNext = 0;
    std::uint64_t FGeneration = 1;
    bool FQuit = false;
    bool FWaiting = true;

    std::atomic<bool> FThrottled{false};
    std::atomic<int> FInFlight{0};  // batches posted and not yet delivered
    std::atomic<std::uint64_t> FRowsRead{0};
};

}  // namespace trovela
