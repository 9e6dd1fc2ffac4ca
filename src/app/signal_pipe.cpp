/*
 * Carries signal numbers from a handler to the event loop through a non-blocking pipe. A handler
 * gets no object, so both pipe ends live in file-level variables, and a set gWriteFd also marks
 * that an instance exists. WriteSignalNumber puts in one byte per signal, the notifier wakes
 * ReadPipe, and that emits Received for each byte: SIGINT arrives as Received(2).
 */
#include "app/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace trovela {

namespace {

// The write end, read by the handler: a plain int that is set before any handler runs.
std::atomic<int> gWriteFd{-1};
int gReadFd = -1;

extern "C" void WriteSignalNumber(int signalNumber) {
    const int savedErrno = errno;
    const int fd = gWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe drops the byte: enough of the same signals are already waiting.
        [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
    }
    // The interrupted code may be about to read errno, which write can change.
    errno = savedErrno;
}

}  // namespace

TSignalPipe::TSignalPipe(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    int fds[2];
    if (gWriteFd.load() >= 0 || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    gReadFd = fds[0];
    gWriteFd.store(fds[1]);
    FNotifier = std::make_unique<QSocketNotifier>(gReadFd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TSignalPipe::ReadPipe);
    for (int number : signalNumbers) {
        if (FCount == static_cast<int>(FSignals.size())) break;
        struct sigaction action {};
        action.sa_handler = WriteSignalNumber;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(number, &action, nullptr) == 0)
            FSignals[static_cast<std::size_t>(FCount++)] = number;
    }
    FInstalled = true;
}

TSignalPipe::~TSignalPipe() {
    if (!FInstalled) return;
    // Default actions return before the pipe goes, so that no later signal writes to a closed
    // descriptor.
    for (int i = 0; i < FCount; ++i) std::signal(FSignals[static_cast<std::size_t>(i)], SIG_DFL);
    FNotifier.reset();
    const int writeFd = gWriteFd.exchange(-1);
    close(writeFd);
    close(gReadFd);
    gReadFd = -1;
}

void TSignalPipe::ReadPipe() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = read(gReadFd, bytes, sizeof bytes);
        // An empty pipe gives -1 because it is non-blocking, and that ends the loop.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) emit Received(bytes[i]);
    }
}

}  // namespace trovela
