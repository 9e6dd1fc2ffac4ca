#pragma once

#include <QObject>
#include <array>
#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace trovela {

// Turns POSIX signals into a Qt signal on the UI thread. The handler only writes the signal's
// number into a pipe (the one thing a handler may safely do); a QSocketNotifier on the pipe
// reads it on the event loop, where Received runs with no restriction.
//
// One instance per process. Threads: made and destroyed on the UI thread.
class TSignalPipe : public QObject {
    Q_OBJECT

  public:
    // Installs the handlers for `signals` (each once; SA_RESTART, so interrupted system calls
    // of other threads resume).
    explicit TSignalPipe(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    // Puts the default actions back.
    ~TSignalPipe() override;

    bool Installed() const { return FInstalled; }

  signals:
    void Received(int signalNumber);

  private:
    void ReadPipe();

    bool FInstalled = false;
    std::array<int, 8> FSignals{};
    int FCount = 0;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace trovela
