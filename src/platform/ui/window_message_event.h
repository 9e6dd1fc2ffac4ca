#pragma once

#include <QEvent>
#include <cstdint>

namespace trovela {

// A window message delivered to a window of the UI thread: its number (window_messages.h)
// and the two parameters, by value.
class TWindowMessageEvent : public QEvent {
  public:
    TWindowMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType()), FMessage(message), FWParam(wParam), FLParam(lParam) {}

    // The one event type of every window message.
    static QEvent::Type EventType();

    std::uint32_t Message() const { return FMessage; }
    std::uintptr_t WParam() const { return FWParam; }
    std::intptr_t LParam() const { return FLParam; }

  private:
    std::uint32_t FMessage;
    std::uintptr_t FWParam;
    std::intptr_t FLParam;
};

}  // namespace trovela
