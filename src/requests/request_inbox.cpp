/*
 * Holds song requests until they are accepted or refused, and remembers the outcome. A decision
 * moves a request from FWaiting to FDecided, and an accepted song goes to the rotation; with
 * direct acceptance the waiting list is passed by. Each change is stored and counted in FRevision
 * before the callbacks run, so they see the new state.
 */
#include "requests/request_inbox.h"

#include <algorithm>

namespace trovela {

namespace {
// Enough to answer every phone of an evening; older decisions read as "Unknown".
constexpr std::size_t kDecisionsKept = 4096;
}  // namespace

TRequestId TRequestInbox::Add(TSongRequest request, std::int64_t now) {
    request.id = FNextId++;
    request.receivedAt = now;
    const TRequestId id = request.id;
    if (FAcceptDirectly) {
        // A result of 0 from the rotation means the song was not queued, and the request then
        // reads as refused.
        const bool queued = FRotation.AddRequest(request.singer, std::move(request.song)) != 0;
        Decided(id, queued ? TRequestState::Accepted : TRequestState::Refused);
        return id;
    }
    FWaiting.push_back(std::move(request));
    ++FRevision;
    Notify();
    return id;
}

bool TRequestInbox::Accept(TRequestId id) {
    auto it = std::find_if(FWaiting.begin(), FWaiting.end(),
                           [id](const TSongRequest& r) { return r.id == id; });
    if (it == FWaiting.end()) return false;
    // Taken out of the list before the decision is announced, so listeners no longer find it
    // waiting. False is also returned when the rotation does not queue the song, though the
    // request is then decided.
    TSongRequest request = std::move(*it);
    FWaiting.erase(it);
    const bool queued = FRotation.AddRequest(request.singer, std::move(request.song)) != 0;
    Decided(id, queued ? TRequestState::Accepted : TRequestState::Refused);
    return queued;
}

bool TRequestInbox::Refuse(TRequestId id) {
    auto it = std::find_if(FWaiting.begin(), FWaiting.end(),
                           [id](const TSongRequest& r) { return r.id == id; });
    if (it == FWaiting.end()) return false;
    FWaiting.erase(it);
    Decided(id, TRequestState::Refused);
    return true;
}

const TSongRequest* TRequestInbox::Find(TRequestId id) const {
    for (const auto& r : FWaiting)
        if (r.id == id) return &r;
    return nullptr;
}

TRequestState TRequestInbox::StateOf(TRequestId id) const {
    if (Find(id)) return TRequestState::Waiting;
    for (const auto& [decided, state] : FDecided)
        if (decided == id) return state;
    // Reached for an id that was never given out as well as for a decision already dropped.
    return TRequestState::Unknown;
}

void TRequestInbox::Decided(TRequestId id, TRequestState state) {
    // Decisions are appended in order, so the first entry is the oldest.
    if (FDecided.size() >= kDecisionsKept) FDecided.erase(FDecided.begin());
    FDecided.emplace_back(id, state);
    ++FRevision;
    Notify();
}

void TRequestInbox::Notify() {
    if (FChanged) FChanged();
    // A listener may add another while it runs: each is called from a copy, by index.
    for (std::size_t i = 0; i < FListeners.size(); ++i) {
        // Adding a listener can move the vector's storage, which would destroy a function while it
        // runs. The size is read anew each turn, so a listener added now is called in this same
        // round.
        const std::function<void()> listener = FListeners[i];
        if (listener) listener();
    }
}

}  // namespace trovela
