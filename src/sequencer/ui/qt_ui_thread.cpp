/*
 * Queues functions onto the Qt application object's event loop and hands the device service a pump
 * that processes pending Qt events.
 */
#include "sequencer/ui/qt_ui_thread.h"

#include <QCoreApplication>

#include "platform/midi_device.h"

namespace trovela {

void TQtUiThreadPoster::PostToUiThread(std::function<void()> function) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(function),
                              Qt::QueuedConnection);
}

void InstallQtPendingMessagesPump() {
    SetPendingMessagesPump([] { QCoreApplication::processEvents(); });
}

}  // namespace trovela
