/*
 * Runs song requests through TRequestInbox and checks what they do to a real TRotation. A request
 * added with Add waits until Accept or Refuse decides it, or is decided at once when direct
 * acceptance is on. Accepting puts the song at the end of the singer's queue, creating the singer
 * if needed. Decided requests leave the waiting list but can still be looked up by state for a
 * while. Listeners and the revision number tell observers when the list has changed.
 */
#include "requests/request_inbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovela {
namespace {

// The path is what tells requests apart in these tests. The title is built from it, and must be
// set before the caption that copies it.
TSongRequest Request(const std::string& singer, const std::string& path) {
    TSongRequest r;
    r.singer = singer;
    r.song.path = path;
    r.song.title = "Title of " + path;
    r.caption = "12  " + r.song.title;
    r.client = "192.168.1.20";
    return r;
}

struct InboxFixture : ::testing::Test {
    // Declared before the inbox that is built on it, so it is constructed first and destroyed
    // last.
    TRotation rotation;
    TRequestInbox inbox{rotation};
    int changes = 0;

    void SetUp() override {
        inbox.SetChanged([this] { ++changes; });
    }

    // Paths come in singing order. An unknown singer and a singer with no songs both give an empty
    // list.
    std::vector<std::string> QueueOf(const std::string& name) const {
        std::vector<std::string> paths;
        if (const TSinger* s = rotation.FindByName(name))
            for (const auto& song : s->queue) paths.push_back(song.path);
        return paths;
    }
};

// What a request becomes, for each way the host (or the setting) decides.
TEST_F(InboxFixture, EachDecisionLeavesTheRotationAndTheRequestsStateAsTheHostMeantIt) {
    enum class Way { Accept, Refuse, Directly };
    const struct {
        const char* what;
        Way way;
        std::string singer;
        bool singerKnown;  // the singer is in the rotation before the request
        TRequestState state;
        std::size_t queued;  // songs in the singer's queue afterwards
        std::size_t singers;
    } cases[] = {
        {"accept, new singer", Way::Accept, "Ana", false, TRequestState::Accepted, 1, 2},
        {"accept, known singer", Way::Accept, "Bob", true, TRequestState::Accepted, 2, 1},
        {"accept, name in other case", Way::Accept, "  bob ", true, TRequestState::Accepted, 2, 1},
        {"refuse", Way::Refuse, "Ana", false, TRequestState::Refused, 0, 1},
        {"directly, new singer", Way::Directly, "Ana", false, TRequestState::Accepted, 1, 2},
        {"directly, known singer", Way::Directly, "Bob", true, TRequestState::Accepted, 2, 1},
        // A name that is only blanks cannot make a singer: the request cannot be queued.
        {"accept, blank name", Way::Accept, "   ", false, TRequestState::Refused, 0, 1},
        {"directly, empty name", Way::Directly, "", false, TRequestState::Refused, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own rotation and inbox, so counts and singers do not carry over from
        // the case before.
        TRotation rot;
        TRequestInbox box(rot);
        // Bob starts with one song, so an accepted request for him gives a queue of 2 without a
        // new singer, while Ana's gives a queue of 1 and a second singer.
        const TSingerId bob = rot.AddSinger("Bob");
        TRotationSong first;
        first.path = "/songs/bob-first.kar";
        rot.AddSong(bob, first);
        box.SetAcceptDirectly(c.way == Way::Directly);
        int changed = 0;
        box.SetChanged([&changed] { ++changed; });

        const TRequestId id = box.Add(Request(c.singer, "/songs/asked.kar"), 1000);
        ASSERT_NE(id, 0u);
        if (c.way == Way::Directly) {
            EXPECT_TRUE(box.Waiting().empty());
        } else {
            ASSERT_EQ(box.Waiting().size(), 1u);
            EXPECT_EQ(box.StateOf(id), TRequestState::Waiting);
            EXPECT_EQ(box.Waiting()[0].receivedAt, 1000);
            const bool done = c.way == Way::Accept ? box.Accept(id) : box.Refuse(id);
            // Refuse succeeds in its case, but Accept must return false when the name cannot make
            // a singer. For the blank name the state is Refused and the way is Accept, so both
            // halves are false.
            EXPECT_EQ(done, c.state != TRequestState::Refused || c.way == Way::Refuse);
        }
        EXPECT_TRUE(box.Waiting().empty());
        // Find covers waiting requests only. After the decision StateOf is what still answers for
        // the ID.
        EXPECT_EQ(box.Find(id), nullptr);
        EXPECT_EQ(box.StateOf(id), c.state);
        EXPECT_EQ(rot.size(), c.singers);
        // The lookup must match as the inbox does: "  bob " finds Bob despite the case and the
        // blanks around it.
        const TSinger* singer = rot.FindByName(c.singer);
        EXPECT_EQ(singer != nullptr ? singer->queue.size() : 0u, c.queued);
        // A refused new singer is not in the rotation, so the pointer is null there and must not
        // be followed.
        if (c.queued > 0) {
            EXPECT_EQ(singer->queue.back().path, "/songs/asked.kar");
        }
        // Every step the list shows changed is told: the arrival (unless taken directly)
        // and the decision.
        EXPECT_EQ(changed, c.way == Way::Directly ? 1 : 2);
    }
}

TEST_F(InboxFixture, ARequestIsDecidedOnceAndUnknownIdsAreRefusedQuietly) {
    const TRequestId a = inbox.Add(Request("Ana", "/a.kar"), 1);
    const TRequestId b = inbox.Add(Request("Ana", "/b.kar"), 2);
    EXPECT_NE(a, b);
    EXPECT_TRUE(inbox.Accept(a));
    EXPECT_FALSE(inbox.Accept(a));
    EXPECT_FALSE(inbox.Refuse(a));
    EXPECT_TRUE(inbox.Refuse(b));
    EXPECT_FALSE(inbox.Accept(b));
    EXPECT_FALSE(inbox.Accept(9999));
    EXPECT_FALSE(inbox.Refuse(0));
    EXPECT_EQ(inbox.StateOf(9999), TRequestState::Unknown);
    // The accepted song went in once, the refused one never.
    EXPECT_EQ(QueueOf("Ana"), std::vector<std::string>{"/a.kar"});
    // Two arrivals, one acceptance and one refusal make 4. The calls that returned false must not
    // notify.
    EXPECT_EQ(changes, 4);
}

TEST_F(InboxFixture, WaitingRequestsKeepTheirOrderAndDecisionsTakeTheRightOne) {
    std::vector<TRequestId> ids;
    for (const char* path : {"/1.kar", "/2.kar", "/3.kar", "/4.kar"})
        ids.push_back(inbox.Add(Request("Cleo", path), 5));
    // After this refusal "/3.kar" moves up to second place, so the next decision takes the right
    // song only if requests are found by ID and not by position.
    EXPECT_TRUE(inbox.Refuse(ids[1]));
    EXPECT_TRUE(inbox.Accept(ids[2]));
    ASSERT_EQ(inbox.Waiting().size(), 2u);
    EXPECT_EQ(inbox.Waiting()[0].song.path, "/1.kar");
    EXPECT_EQ(inbox.Waiting()[1].song.path, "/4.kar");
    EXPECT_EQ(inbox.Find(ids[3])->client, "192.168.1.20");
    EXPECT_TRUE(inbox.Accept(ids[0]));
    // The queue follows the order of the decisions, not of the arrivals: "/3.kar" was accepted
    // before "/1.kar".
    EXPECT_EQ(QueueOf("Cleo"), (std::vector<std::string>{"/3.kar", "/1.kar"}));
}

TEST_F(InboxFixture, TheOldestDecisionsAreForgottenFirstAndWaitingOnesNever) {
    // Added before direct acceptance is switched on. The switch must leave a request that is
    // already waiting undecided.
    const TRequestId waiting = inbox.Add(Request("Dan", "/waiting.kar"), 0);
    inbox.SetAcceptDirectly(true);
    const TRequestId first = inbox.Add(Request("Dan", "/first.kar"), 0);
    TRequestId last = first;
    // Far more decisions than an evening needs to answer.
    for (int i = 0; i < 5000; ++i) last = inbox.Add(Request("Dan", "/more.kar"), 0);
    EXPECT_EQ(inbox.StateOf(first), TRequestState::Unknown);
    EXPECT_EQ(inbox.StateOf(last), TRequestState::Accepted);
    // The subtraction relies on IDs being handed out one after another. Together with the check on
    // the first request, it puts the number of remembered decisions between 4001 and 5000.
    EXPECT_EQ(inbox.StateOf(last - 4000), TRequestState::Accepted);
    EXPECT_EQ(inbox.StateOf(waiting), TRequestState::Waiting);
    EXPECT_TRUE(inbox.Accept(waiting));
    EXPECT_EQ(inbox.StateOf(waiting), TRequestState::Accepted);
}

TEST_F(InboxFixture, TheRevisionMovesWithEveryChangeTheListShows) {
    const auto r0 = inbox.Revision();
    const TRequestId id = inbox.Add(Request("Eve", "/e.kar"), 0);
    const auto r1 = inbox.Revision();
    EXPECT_GT(r1, r0);
    // This ID has not been handed out, so the call fails, and a failed call must not move the
    // revision.
    EXPECT_FALSE(inbox.Refuse(id + 1));
    EXPECT_EQ(inbox.Revision(), r1);
    inbox.Refuse(id);
    EXPECT_GT(inbox.Revision(), r1);
}

TEST_F(InboxFixture, TheServerAndTheHostsListAreBothToldOfEveryChange) {
    std::vector<std::string> calls;
    inbox.SetChanged([&calls] { calls.push_back("server"); });
    inbox.AddChangedListener([&calls] { calls.push_back("list"); });
    // A listener that adds another while it is called (a view made on the first request).
    bool added = false;
    // The additions happen while the inbox is going through its listeners. Eight of them make it
    // likely that a growing vector would reallocate, which would break a loop still holding
    // iterators into it.
    inbox.AddChangedListener([&] {
        calls.push_back("maker");
        if (!added) {
            // Without this flag each later change would add eight more listeners, and the count
            // below would not hold.
            added = true;
            for (int i = 0; i < 8; ++i) inbox.AddChangedListener([&calls] { calls.push_back("late"); });
        }
    });
    const TRequestId id = inbox.Add(Request("Fay", "/f.kar"), 0);
    // Listeners added during a notification are already called in that same round, after those
    // that were there before.
    EXPECT_EQ(calls, (std::vector<std::string>{"server", "list", "maker", "late", "late", "late",
                                               "late", "late", "late", "late", "late"}));
    calls.clear();
    inbox.Refuse(id);
    // One server, one list, one maker and the eight late listeners make 11.
    EXPECT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls.front(), "server");
}

}  // namespace
}  // namespace trovela
