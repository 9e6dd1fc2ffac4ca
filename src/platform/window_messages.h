#pragma once

#include <cstdint>

namespace trovela {

// The window messages that cross subsystems, with their numbers (from WM_USER), and the
// thread-safe way to post them. The Qt side (platform_qt) delivers them to the windows as
// posted events carrying the number and the two parameters by value.
inline constexpr std::uint32_t WM_USER = 0x400;
inline constexpr std::uint32_t WM_HANDOVER = WM_USER + 600;         // 1624
inline constexpr std::uint32_t WM_KARA_SYNCHRO = WM_USER + 602;     // 1626, lParam: marker type
inline constexpr std::uint32_t WM_KARA_CHORD = WM_USER + 603;       // 1627, lParam: chord index
inline constexpr std::uint32_t WM_KARA_BACKGROUND = WM_USER + 604;  // 1628
inline constexpr std::uint32_t WM_PLAYER_EVENT = WM_USER + 605;     // 1629, lParam: packed message
inline constexpr std::uint32_t WM_PLAYER_STOP = WM_USER + 610;      // 1634
// The player paused on the timer thread (end of a song in pause mode): the console runs
// its pause handler on the UI thread.
inline constexpr std::uint32_t WM_PLAYER_PAUSE = WM_USER + 611;  // 1635

// Who receives a message.
enum class TMessageTarget : std::uint32_t {
    Library = 0,  // the library window
    Console = 1,  // the player console
    Karaoke = 2,  // the karaoke window
};

// Posts a message to a window of the UI thread.
// Threads: any, the sequencer's timer thread included: lock-free, never allocates, never
// waits. Messages from one thread arrive in the order they were posted.
class TMessagePoster {
  public:
    virtual ~TMessagePoster() = default;
    // False when the message could not be queued (it is dropped).
    virtual bool Post(TMessageTarget target, std::uint32_t message, std::uintptr_t wParam,
                      std::intptr_t lParam) = 0;
};

}  // namespace trovela
