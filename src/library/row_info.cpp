#include "library/row_info.h"

#include "library/song_info.h"
#include "library/song_info_cache.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

bool CarriesTexts(std::uint8_t kind) {
    return kind == skKar || kind == skMidi || kind == skTxk || kind == skMp3;
}

}  // namespace

RowInfo ReadRowInfo(const TKItem& entry, SongInfoCache* cache) {
    RowInfo row;
    std::optional<SongInfoKey> key;
    if (cache != nullptr && cache->IsOpen() && CarriesTexts(entry.EffectiveKind())) {
        key = SongInfoCache::KeyOf(entry.Path, entry.Kind == skArchive ? entry.MemberName : "");
        if (key) {
            if (std::optional<CachedSongInfo> hit = cache->Find(*key)) {
                row.ok = true;
                row.title = std::move(hit->title);
                row.artist = std::move(hit->artist);
                row.size = hit->size;
                row.fromCache = true;
            }
        }
    }
    if (!row.fromCache) {
        SongInfo info = ReadSongInfo(entry);
        row.ok = info.ok;
        row.title = std::move(info.title);
        row.artist = std::move(info.artist);
        row.size = info.size;
        if (info.ok && key) cache->Store(*key, CachedSongInfo{row.title, row.artist, row.size});
    }
    DetectOemText(row.title);
    DetectOemText(row.artist);
    return row;
}

}  // namespace trovela
