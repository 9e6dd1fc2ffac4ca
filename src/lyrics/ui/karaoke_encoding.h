#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "lyrics/lyric_encoding.h"
#include "lyrics/lyric_timeline.h"

class QAction;
class QActionGroup;
class QMenu;

namespace trovela {

// Where the karaoke window keeps the encodings chosen for songs (the program gives it the
// song-information cache). Without it a choice lasts while the song is shown.
struct TSongEncodingStore {
    // The choice kept for a file ("" none).
    std::function<std::string(const std::string& path, const std::string& member)> Find;
    // Keeps a choice ("" forgets it).
    std::function<void(const std::string& path, const std::string& member,
                       const std::string& charset)>
        Store;
};

// A caption (window title, panel label) as UTF-8 for the screen, in the song's encoding once
// one is decided; before that as captions always were.
QString SongCaptionText(const std::string& caption, const SongEncoding& encoding);

// The karaoke window's text encoding: the "Text encoding" submenu of its popup menu, the
// user's choice for the song shown (looked up and remembered by the song's file), and the
// encoding the timeline's texts are drawn in.
//
// Threads: UI thread only.
class TKaraEncoding {
  public:
    // Adds the submenu to `popup` before `before` (at the end when null). `changed` runs
    // when the encoding the texts are drawn in changes (kept texts are then out of date);
    // `redraw` when a choice from the menu must show at once.
    TKaraEncoding(TLyricTimeline& timeline, QMenu* popup, QAction* before,
                  std::function<void()> changed, std::function<void()> redraw);
    ~TKaraEncoding();
    TKaraEncoding(const TKaraEncoding&) = delete;
    TKaraEncoding& operator=(const TKaraEncoding&) = delete;

    TSongEncodingStore& Store() { return FStore; }

    // The file of the song the window is about to show: its path, and for an archive member
    // the member's name ("" for a plain file). The next song the window starts is that one.
    void SetSongFile(std::string path, std::string member);
    // A song starts (the window's lyrics are cleared): it is the file announced by
    // SetSongFile since the last start, or none; its remembered choice applies.
    void SongStarted();
    const std::string& SongPath() const { return FPath; }
    const std::string& SongMember() const { return FMember; }

    // The menu's choice for the song shown ("" for "Automatic"): applied and redrawn at once,
    // remembered for the song's file.
    void Choose(const std::string& charset);
    const std::string& Choice() const { return FEncoding.Choice(); }
    // What the song's texts gave, whatever the choice.
    const SongEncoding& Detected() const { return FEncoding.Detected(); }

    // Brings the timeline's encoding up to date with its texts and the choice.
    void Update();
    // The submenu's captions again, after the language changed.
    void ApplyLanguage();

    QMenu* Menu() const { return FMenu; }
    // The menu item of an encoding ("" for "Automatic"); null for one the menu lacks.
    QAction* Action(const std::string& charset) const;

  private:
    void ShowChoice();

    TLyricTimeline& FTimeline;
    TTimelineEncoding FEncoding;
    TSongEncodingStore FStore;
    std::function<void()> FChanged;
    std::function<void()> FRedraw;
    std::string FPath, FMember;
    std::string FNextPath, FNextMember;
    bool FNextAnnounced = false;
    QMenu* FMenu = nullptr;
    QActionGroup* FGroup = nullptr;
    std::vector<std::pair<std::string, QAction*>> FActions;  // "" first: "Automatic"
};

}  // namespace trovela
