/*
 * Hands functions to the user-interface thread through Qt's event queue, and lets the MIDI device
 * service have pending events processed.
 */
#include "platform_qt/qt_ui_thread.h"

#include <QCoreApplication>

#include "platform/midi_device_service.h"

namespace trovela {

// Queued even when called on that thread itself, so the function does not run inside this call.
void TQtUiThreadPoster::PostToUiThread(std::function<void()> function) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(function),
                              Qt::QueuedConnection);
}

void InstallQtPendingMessagesPump() {
    TMidiDeviceService::Instance().SetPendingMessagesPump(
        [] { QCoreApplication::processEvents(); });
}

}  // namespace trovela
