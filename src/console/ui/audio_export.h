#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sequencer/midi_render.h"

class QTimer;
class QWidget;

namespace trovela {

// One audio export of the console's song: the song's bytes and mix, rendered on a worker
// thread of its own (RenderSongFile) while a progress dialog shows how far it is and offers
// to cancel. A cancelled or failed export leaves no file.
//
// Threads: made, polled and destroyed on the UI thread; the worker only renders and writes
// the atomics and, once, the result under the lock. Destroying a running export cancels it
// and waits for the worker.
class TAudioExport : public QObject {
    Q_OBJECT

  public:
    // Starts at once. `dialogParent` owns the progress dialog.
    TAudioExport(std::vector<std::uint8_t> smf, TRenderMix mix, std::string soundFont,
                 std::string outPath, QWidget* dialogParent);
    ~TAudioExport() override;
    TAudioExport(const TAudioExport&) = delete;
    TAudioExport& operator=(const TAudioExport&) = delete;

    bool Running() const { return !FFinished.load(); }
    void Cancel() { FCancel = true; }
    QProgressDialog* Progress() const { return FProgress; }
    const std::string& OutPath() const { return FOutPath; }

  signals:
    // On the UI thread once the worker is done: an empty error on success, "" and
    // `cancelled` when the user stopped it.
    void Finished(bool cancelled, const QString& error);

  private:
    void Poll();

    std::string FOutPath;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FFinished{false};
    std::atomic<std::int64_t> FDone{0};
    std::atomic<std::int64_t> FTotal{0};
    std::mutex FLock;
    std::string FError;      // under FLock
    bool FCancelled = false;  // under FLock
    QPointer<QProgressDialog> FProgress;
    QTimer* FPoll = nullptr;
    std::thread FWorker;
};

}  // namespace trovela
