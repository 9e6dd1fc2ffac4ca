#include "library/row_info.h"

#include <vector>

#include "library/song_info.h"
#include "library/song_info_cache.h"
#include "platform/song_encoding.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

bool CarriesTexts(std::uint8_t kind) {
    return kind == skKar || kind == skMidi || kind == skTxk || kind == skMp3;
}

// Bytes above ASCII a row's texts need before a non-Western page is believed.
constexpr int kFewestForAPage = 4;

int HighBytes(const std::string& text) {
    int count = 0;
    for (char ch : text) count += static_cast<unsigned char>(ch) >= 0x80;
    return count;
}

bool IsWesternOrUtf8(const std::string& charset) {
    return charset.empty() || charset == "CP850" || charset == "WINDOWS-1252" || charset == "UTF-8";
}

}  // namespace

void DecodeListTexts(std::span<std::string* const> texts, const std::string& chosen) {
    std::vector<std::string> copies;
    copies.reserve(texts.size());
    int highBytes = 0;
    for (const std::string* text : texts) {
        copies.push_back(*text);
        highBytes += HighBytes(*text);
    }
    SongEncoding encoding = chosen.empty() ? DetectSongEncoding(copies) : SongEncoding{chosen};
    if (chosen.empty() && !IsWesternOrUtf8(encoding.charset) &&
        (FindSongEncodingChoice(encoding.charset) == nullptr || highBytes < kFewestForAPage)) {
        // A title and an artist are a few words: a page other than the Western ones is taken
        // only when it is one karaoke files come in and the texts hold enough of its letters
        // ("Señor" alone reads as Baltic as well as it reads as Spanish).
        encoding = {};
    }
    const std::string& charset = encoding.charset;
    for (std::string* text : texts) {
        if (charset.empty()) {
            // No clear answer: each text by the rule for a text alone, as rows always were.
            DetectOemText(*text);
        } else if (charset == "CP850") {
            // DOS text, also a word that would not look like it on its own ("Straße").
            if (!IsMultiByteUtf8(*text)) OemToAnsi(*text);
        } else if (charset != "WINDOWS-1252" && charset != "UTF-8") {
            // Another code page: the row keeps the text as UTF-8, which the lists show as such.
            *text = SongTextToUtf8(*text, encoding);
        }
    }
}

void DecodeRowTexts(std::string& title, std::string& artist, const std::string& chosen) {
    std::string* const texts[] = {&title, &artist};
    DecodeListTexts(texts, chosen);
}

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
    std::string chosen;
    if (cache != nullptr && CarriesTexts(entry.EffectiveKind()))
        chosen = cache->FindEncoding(entry.Path, entry.Kind == skArchive ? entry.MemberName : "");
    DecodeRowTexts(row.title, row.artist, chosen);
    return row;
}

}  // namespace trovela
