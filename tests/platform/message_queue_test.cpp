/*
 * Checks a bounded queue that carries messages from several producer threads to one consumer, with
 * a descriptor that poll can watch. Push returns false on a full queue and Pop returns false on an
 * empty one, so neither waits. A consumer woken through the descriptor calls TakeWake and then
 * pops until nothing is left.
 */
#include "platform/message_queue.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include <vector>

namespace trovela {
namespace {

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A timeout of 0 makes poll report the present state and return at once.
    return poll(&p, 1, 0) == 1;
}

TEST(MessageQueueTest, MessagesComeOutInOrderWithTheirValues) {
    TMessageQueue q(8);
    for (std::uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(q.Push({i % 3, 1600 + i, i, -static_cast<std::intptr_t>(i)}));
    TQueuedMessage m;
    for (std::uint32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(q.Pop(m));
        EXPECT_EQ(m.target, i % 3);
        EXPECT_EQ(m.message, 1600 + i);
        EXPECT_EQ(m.wParam, i);
        EXPECT_EQ(m.lParam, -static_cast<std::intptr_t>(i));
    }
    EXPECT_FALSE(q.Pop(m));
}

TEST(MessageQueueTest, AFullQueueDropsAndCountsInsteadOfWaiting) {
    TMessageQueue q(4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.Push({0, 1, 0, i}));
    // With all 4 places taken the fifth message is refused, and the one at the front stays as it
    // was.
    EXPECT_FALSE(q.Push({0, 1, 0, 99}));
    EXPECT_EQ(q.Dropped(), 1u);
    TQueuedMessage m;
    ASSERT_TRUE(q.Pop(m));
    EXPECT_EQ(m.lParam, 0);
    EXPECT_TRUE(q.Push({0, 1, 0, 4}));  // room again
}

TEST(MessageQueueTest, TheWakeDescriptorIsReadableWhileMessagesWait) {
    TMessageQueue q;
    ASSERT_GE(q.WakeFd(), 0);
    EXPECT_FALSE(Readable(q.WakeFd()));
    q.Push({0, 1, 0, 0});
    q.Push({0, 2, 0, 0});
    EXPECT_TRUE(Readable(q.WakeFd()));
    q.TakeWake();
    // Taking the wake clears the descriptor while both messages are still queued, so the consumer
    // has to drain the queue afterwards.
    EXPECT_FALSE(Readable(q.WakeFd()));
    TQueuedMessage m;
    while (q.Pop(m)) {
    }
    q.Push({0, 3, 0, 0});  // a message after the drain wakes again
    EXPECT_TRUE(Readable(q.WakeFd()));
}

TEST(MessageQueueTest, ConcurrentProducersKeepTheirOwnOrder) {
    TMessageQueue q(1 << 16);
    constexpr int kPerThread = 20000;
    std::vector<std::thread> producers;
    for (std::uint32_t t = 0; t < 3; ++t) {
        producers.emplace_back([&q, t] {
            for (int i = 0; i < kPerThread; ++i) {
                while (!q.Push({t, 0, 0, i})) std::this_thread::yield();
            }
        });
    }
    // Starting at -1 makes 0 the first value expected from each producer; a lost, doubled or
    // swapped message breaks the step of one.
    std::vector<std::intptr_t> last(3, -1);
    int received = 0;
    TQueuedMessage m;
    while (received < 3 * kPerThread) {
        if (!q.Pop(m)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(m.lParam, last[m.target] + 1) << "producer " << m.target;
        last[m.target] = m.lParam;
        ++received;
    }
    for (auto& p : producers) p.join();
    EXPECT_FALSE(q.Pop(m));
}

}  // namespace
}  // namespace trovela
