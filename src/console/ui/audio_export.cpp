/*
 * Renders a song to an audio file on a worker thread while a progress dialog follows it on the UI
 * thread. The worker leaves its progress in atomics and its outcome under FLock, then raises
 * FFinished. A timer runs Poll, which moves the bar and, once FFinished is up, joins the worker
 * and emits Finished a single time.
 */
#include "console/ui/audio_export.h"

#include <QProgressDialog>
#include <QTimer>
#include <exception>

#include "midi/midi_data.h"
#include "platform/devices/song_render.h"

namespace trovela {

TAudioExport::TAudioExport(std::vector<std::uint8_t> smf, TRenderMix mix, std::string soundFont,
                           std::string outPath, QWidget* dialogParent)
    : FOutPath(std::move(outPath)) {
    FProgress = new QProgressDialog("Exporting audio…", "Cancel", 0, 1000, dialogParent);
    FProgress->setObjectName("ExportProgress");
    FProgress->setWindowTitle("Export audio");
    FProgress->setMinimumDuration(0);
    // With closing and resetting off, a full bar does not take the dialog down before Poll has
    // seen the worker finish.
    FProgress->setAutoClose(false);
    FProgress->setAutoReset(false);
    FProgress->setValue(0);
    FProgress->show();
    connect(FProgress, &QProgressDialog::canceled, this, [this] { Cancel(); });

    FWorker = std::thread([this, smf = std::move(smf), mix, soundFont = std::move(soundFont)] {
        std::string error;
        bool cancelled = false;
        // An exception leaving a thread's function would end the program, so its text becomes the
        // export's error instead.
        try {
            TMidiData song;
            song.OpenFromBytes(smf, false);
            const TRenderResult result = RenderSongFile(
                song, soundFont, FOutPath, mix, &FCancel,
                [this](std::int64_t done, std::int64_t total) {
                    FTotal.store(total);
                    FDone.store(done);
                });
            cancelled = result.cancelled;
        } catch (const std::exception& e) {
            error = e.what();
        }
        {
            std::lock_guard lock(FLock);
            FError = error;
            FCancelled = cancelled;
        }
        // Raised after the result is stored, so a Poll that sees it finds both fields complete.
        FFinished = true;
    });

    // The worker's progress is read ten times a second: it posts nothing to the UI thread.
    FPoll = new QTimer(this);
    FPoll->setInterval(100);
    connect(FPoll, &QTimer::timeout, this, &TAudioExport::Poll);
    FPoll->start();
}

TAudioExport::~TAudioExport() {
    // Asked for before the join, which would otherwise last for the whole render.
    FCancel = true;
    if (FWorker.joinable()) FWorker.join();
    delete FProgress;
}

void TAudioExport::Poll() {
    if (FProgress && FProgress->wasCanceled()) Cancel();
    const std::int64_t total = FTotal.load();
    // The total is 0 until the first report, which would divide by zero. 30 done of 120 gives 250
    // of 1000.
    if (total > 0 && FProgress) FProgress->setValue(static_cast<int>(FDone.load() * 1000 / total));
    if (!FFinished.load()) return;
    FPoll->stop();
    if (FWorker.joinable()) FWorker.join();
    if (FProgress) FProgress->hide();
    QString error;
    bool cancelled = false;
    {
        std::lock_guard lock(FLock);
        error = QString::fromStdString(FError);
        cancelled = FCancelled;
    }
    emit Finished(cancelled, error);
}

}  // namespace trovela
