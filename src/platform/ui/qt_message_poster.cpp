/*
 * Carries messages from any thread to QObjects on the UI thread. Post fills the queue; the
 * notifier on its wake descriptor, or a queued call when there is none, runs Drain, which turns
 * each entry into a posted Qt event.
 */
#include "platform/ui/qt_message_poster.h"

#include <QCoreApplication>

#include "platform/ui/window_message_event.h"

namespace trovela {

TQtMessagePoster::TQtMessagePoster(QObject* parent) : QObject(parent) {
    if (FQueue.WakeFd() >= 0) {
        FNotifier = std::make_unique<QSocketNotifier>(FQueue.WakeFd(), QSocketNotifier::Read);
        connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    }
}

TQtMessagePoster::~TQtMessagePoster() = default;

void TQtMessagePoster::SetReceiver(TMessageTarget target, QObject* receiver) {
    FReceivers[static_cast<std::size_t>(target)] = receiver;
}

QObject* TQtMessagePoster::Receiver(TMessageTarget target) const {
    return FReceivers[static_cast<std::size_t>(target)];
}

bool TQtMessagePoster::Post(TMessageTarget target, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
    TQueuedMessage m;
    m.target = static_cast<std::uint32_t>(target);
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    bool queued = FQueue.Push(m);
    // Without an eventfd the UI thread could not be woken: drain through the event loop.
    if (queued && !FNotifier)
        QMetaObject::invokeMethod(
            this, [this] { Drain(); }, Qt::QueuedConnection);
    return queued;
}

void TQtMessagePoster::Drain() {
    // Taken before the queue is emptied, so that a message pushed during the loop can still signal
    // a new wake.
    FQueue.TakeWake();
    TQueuedMessage m;
    while (FQueue.Pop(m)) {
        // The number comes from a cast in Post, so it is checked before it indexes the array.
        if (m.target >= FReceivers.size()) continue;
        QObject* receiver = FReceivers[m.target];
        // The QPointer reads as null once its receiver is destroyed, as well as when none was set.
        if (receiver == nullptr) continue;
        // Qt owns the event from here and deletes it after delivery.
        QCoreApplication::postEvent(receiver,
                                    new TWindowMessageEvent(m.message, m.wParam, m.lParam));
    }
}

}  // namespace trovela
