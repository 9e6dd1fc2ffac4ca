/*
 * Unpacks posted window message events into a Qt signal, leaving other events to QObject.
 */
#include "platform/ui/message_receiver.h"

#include "platform/ui/window_message_event.h"

namespace trovela {

bool TMessageReceiver::event(QEvent* event) {
    if (event->type() != TWindowMessageEvent::EventType()) return QObject::event(event);
    // The type check above is what makes this cast valid.
    const auto* message = static_cast<const TWindowMessageEvent*>(event);
    emit Received(message->Message(), message->WParam(), message->LParam());
    return true;
}

}  // namespace trovela
