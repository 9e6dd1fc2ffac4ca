#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <array>
#include <memory>

#include "platform/message_queue.h"
#include "platform/window_messages.h"

namespace trovela {

// Delivers window messages to the windows of the UI thread. Post, from any thread, puts
// the message in a lock-free queue and wakes the UI thread through an eventfd; there the
// queue is drained and each message becomes a TWindowMessageEvent posted to the window
// registered for its target, so the windows receive them as posted events, in order.
// Messages for a target without a window are dropped.
//
// Threads: made, given receivers and destroyed on the UI thread; Post from any thread.
class TQtMessagePoster : public QObject, public TMessagePoster {
    Q_OBJECT
  public:
    explicit TQtMessagePoster(QObject* parent = nullptr);
    ~TQtMessagePoster() override;

    void SetReceiver(TMessageTarget target, QObject* receiver);
    QObject* Receiver(TMessageTarget target) const;

    bool Post(TMessageTarget target, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t lParam) override;

    // Moves what is queued to the windows' event queues now (the event loop does it too).
    void Drain();
    std::uint64_t Dropped() const { return FQueue.Dropped(); }

  private:
    TMessageQueue FQueue;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::array<QPointer<QObject>, 3> FReceivers;
};

}  // namespace trovela
