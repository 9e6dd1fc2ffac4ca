/*
 * Connects the singers' rotation to the jukebox. Taking a song goes through the rotation's
 * TakeNext, remembers the singer and hands back a playable row with the song's key and tempo.
 * Asking for the caption goes through PeekNext and builds text only. RowOfSong and NextUpCaption
 * do the conversions for these two paths.
 */
#include "rotation/rotation_jukebox.h"

#include <utility>

#include "library/tk_item.h"

namespace trovela {

SongRow RowOfSong(const TRotationSong& song) {
    SongRow row;
    if (song.member.empty()) {
        row.entry = TKItem::FromPath(song.path);
        row.caption = CaptionOfName(song.path);
    } else {
        row.entry = TKItem(skArchive);
        row.entry.Path = song.path;
        row.entry.MemberName = song.member;
        row.entry.MemberKind = TKItem::FromPath(song.member).Kind;
        row.caption = CaptionOfName(song.member);
    }
    if (!song.title.empty()) {
        // The columns get their full size before the title goes in; an untitled song leaves them
        // empty.
        row.columns.assign(kColumnCount, "");
        row.columns[kColumnTitle] = song.title;
    }
    return row;
}

std::string NextUpCaption(const TNextUp& next) {
    const std::string& title =
        next.song.title.empty() ? CaptionOfName(next.song.member.empty() ? next.song.path : next.song.member)
                                : next.song.title;
    return next.name + " \u2014 " + title;
}

TRotationJukebox::TRotationJukebox(TRotation& rotation, std::function<std::int64_t()> now)
    : FRotation(rotation), FNow(std::move(now)) {}

bool TRotationJukebox::TakeNext(SongRow& row, TSongKeyTempo& keyTempo) {
    const std::optional<TNextUp> next = FRotation.TakeNext(FNow ? FNow() : 0);
    // With no next song, row, keyTempo and the last singer stay as they were.
    if (!next) return false;
    FSinging = next->singer;
    row = RowOfSong(next->song);
    keyTempo = {next->song.key, next->song.tempo};
    if (Called) Called(*next);
    return true;
}

std::string TRotationJukebox::NextCaption() {
    const std::optional<TNextUp> next = FRotation.PeekNext();
    return next ? NextUpCaption(*next) : std::string();
}

}  // namespace trovela
