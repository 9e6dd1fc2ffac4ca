/*
 * Registers one Qt event type on first use and keeps it thereafter.
 */
#include "platform/ui/window_message_event.h"

namespace trovela {

QEvent::Type TWindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace trovela
