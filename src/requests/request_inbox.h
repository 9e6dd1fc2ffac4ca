#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rotation/rotation.h"

namespace trovela {

using TRequestId = std::uint64_t;

// A song asked for from a phone: who asks, the song as the song book resolved its id (a
// phone never names a file), how the list shows it, and where it came from.
struct TSongRequest {
    TRequestId id = 0;
    std::string singer;           // trimmed, length-limited by the server
    TRotationSong song;           // the file the song book's id stands for
    std::string caption;          // "number  title — artist", as the song book shows it
    std::string client;           // the phone's address, for the host's eyes only
    std::int64_t receivedAt = 0;  // seconds since the epoch
};

// What became of a request, for the phone that sent it.
enum class TRequestState { Waiting, Accepted, Refused, Unknown };

// The requests waiting for the host's decision. With "accept directly" on, a request goes
// straight to the rotation and never waits here.
//
// Threads: UI thread only (the server hands requests over on the UI thread).
class TRequestInbox {
  public:
    explicit TRequestInbox(TRotation& rotation) : FRotation(rotation) {}

    bool AcceptDirectly() const { return FAcceptDirectly; }
    void SetAcceptDirectly(bool on) { FAcceptDirectly = on; }

    // Takes a request (its id and time are given here). Accepted at once when the setting
    // says so; else it waits in the list.
    TRequestId Add(TSongRequest request, std::int64_t now);

    // The host's decisions. Accept puts the song in the singer's queue (making the singer if
    // new); both return false for a request no longer waiting.
    bool Accept(TRequestId id);
    bool Refuse(TRequestId id);

    const std::vector<TSongRequest>& Waiting() const { return FWaiting; }
    const TSongRequest* Find(TRequestId id) const;
    TRequestState StateOf(TRequestId id) const;

    // Called after every change of the waiting list or of a request's state. SetChanged
    // replaces the one callback; AddChangedListener adds one more (the host's list beside
    // the server), called after it in the order added.
    void SetChanged(std::function<void()> changed) { FChanged = std::move(changed); }
    void AddChangedListener(std::function<void()> listener) {
        FListeners.push_back(std::move(listener));
    }
    std::uint64_t Revision() const { return FRevision; }

  private:
    void Notify();
    void Decided(TRequestId id, TRequestState state);

    TRotation& FRotation;
    bool FAcceptDirectly = false;
    std::vector<TSongRequest> FWaiting;
    // The decisions of the evening's latest requests, for the phones asking what became of
    // theirs; the oldest are forgotten first.
    std::vector<std::pair<TRequestId, TRequestState>> FDecided;
    TRequestId FNextId = 1;
    std::uint64_t FRevision = 0;
    std::function<void()> FChanged;
    std::vector<std::function<void()>> FListeners;
};

}  // namespace trovela
