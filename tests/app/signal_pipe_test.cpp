// Signals reach the event loop through the self-pipe: the handler itself does nothing else.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <vector>

#include "app/signal_pipe.h"

namespace trovela {
namespace {

void ProcessEvents() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(SignalPipe, EachSignalArrivesOnTheEventLoopInTheOrderRaised) {
    TSignalPipe pipe({SIGUSR1, SIGUSR2});
    ASSERT_TRUE(pipe.Installed());
    std::vector<int> received;
    QObject::connect(&pipe, &TSignalPipe::Received,
                     [&received](int number) { received.push_back(number); });
    std::raise(SIGUSR2);
    std::raise(SIGUSR1);
    std::raise(SIGUSR2);
    // Nothing happens inside the handler: the numbers wait for the event loop.
    EXPECT_TRUE(received.empty());
    ProcessEvents();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], SIGUSR2);
    EXPECT_EQ(received[1], SIGUSR1);
    EXPECT_EQ(received[2], SIGUSR2);
}

TEST(SignalPipe, TheDefaultActionsComeBackWhenThePipeGoes) {
    {
        TSignalPipe pipe({SIGUSR2});
        struct sigaction current {};
        sigaction(SIGUSR2, nullptr, &current);
        EXPECT_NE(current.sa_handler, SIG_DFL);
        // Only one pipe per process: a second one installs nothing.
        TSignalPipe second({SIGUSR2});
        EXPECT_FALSE(second.Installed());
    }
    struct sigaction current {};
    sigaction(SIGUSR2, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace trovela
