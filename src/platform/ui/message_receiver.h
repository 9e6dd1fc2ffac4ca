#pragma once

#include <QObject>
#include <cstdint>

namespace trovela {

// A plain receiver of window messages: it turns each TWindowMessageEvent into the signal
// Received. It stands for a window (console, karaoke window, library window) until that
// window exists and receives the messages itself. Lives and signals on the UI thread; any
// thread may post to it.
class TMessageReceiver : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    void Received(quint32 message, quintptr wParam, qintptr lParam);

  protected:
    bool event(QEvent* event) override;
};

}  // namespace trovela
