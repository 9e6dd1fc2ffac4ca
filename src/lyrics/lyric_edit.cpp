/*
 * Lists a song's text-like meta events as editable rows and writes the edited rows back as new
 * events. Opening loads the song, decides one encoding from all its texts and decodes each text
 * with it; edits then touch only the rows. The song's events change when the rows are applied,
 * which removes the listed events and inserts those of the rows, and both ways of saving do this
 * first. A row keeps its raw bytes beside the decoded text, so text that was not edited is written
 * back byte for byte.
 */
#include "lyrics/lyric_edit.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <limits>

#include "midi/midi_data.h"
#include "midi/midi_errors.h"
#include "midi/midi_track.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// The most text bytes one meta event holds (its size counts the type byte too).
constexpr std::size_t kMaxTextBytes = 0xFFFE;

// The payload starts with the meta type byte, which Size counts, so the text is one byte shorter
// and an event of size 1 gives an empty string.
std::string TextOf(const TMidiTrack& track, const TMidiEventData& event) {
    const std::uint8_t* payload = track.Payload(event);
    if (payload == nullptr || event.Size < 1) return {};
    return std::string(reinterpret_cast<const char*>(payload) + 1, event.Size - 1u);
}

// The meta type of an event, or -1 when it is not a meta event with a type byte.
int MetaTypeOf(const TMidiTrack& track, const TMidiEventData& event) {
    if (event.Status != 0xFF || event.Size < 1) return -1;
    const std::uint8_t* payload = track.Payload(event);
    return payload == nullptr ? -1 : payload[0];
}

}  // namespace

std::string_view LyricKindName(int type) {
    if (type >= 8 && type <= 15) return "MiscText";
    for (const TLyricKind& kind : kLyricKinds)
        if (kind.type == type) return kind.name;
    return {};
}

std::optional<std::uint8_t> LyricKindType(std::string_view name) {
    for (const TLyricKind& kind : kLyricKinds)
        if (kind.name == name) return kind.type;
    return std::nullopt;
}

std::optional<std::string> Utf8ToCharset(std::string_view utf8, const std::string& charset) {
    const std::string target = charset.empty() ? std::string("WINDOWS-1252") : charset;
    if (target == "UTF-8") return std::string(utf8);
    iconv_t converter = ::iconv_open(target.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // A 3-byte text gets 28 bytes of room; should a conversion need more, iconv fails and the
    // function returns nothing.
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* dest = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = ::iconv(converter, &in, &inLeft, &dest, &outLeft);
    // The second call, with null input, flushes what a stateful character set such as ISO-2022-JP
    // still has to write; it runs only if the first succeeded.
    const bool ok =
        result != static_cast<std::size_t>(-1) &&
        ::iconv(converter, nullptr, nullptr, &dest, &outLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(converter);
    if (!ok) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

SongEncoding TextEncodingOf(const TMidiData& song) {
    std::vector<std::string> texts;
    for (int t = 0; t < song.GetNoTracks(); ++t) {
        const TMidiTrack* track = song.GetTrack(t);
        if (track == nullptr) continue;
        for (std::int32_t i = 0; i < track->Count(); ++i) {
            const TMidiEventData& event = track->GetBuffer()[i];
            if (IsEditedTextType(MetaTypeOf(*track, event))) texts.push_back(TextOf(*track, event));
        }
    }
    return DetectSongEncoding(texts);
}

std::vector<TLyricRow> LyricRowsOf(const TMidiData& song, const SongEncoding& encoding) {
    std::vector<TLyricRow> rows;
    for (int t = 0; t < song.GetNoTracks(); ++t) {
        const TMidiTrack* track = song.GetTrack(t);
        if (track == nullptr) continue;
        for (std::int32_t i = 0; i < track->Count(); ++i) {
            const TMidiEventData& event = track->GetBuffer()[i];
            const int type = MetaTypeOf(*track, event);
            if (!IsEditedTextType(type)) continue;
            TLyricRow row;
            row.track = t;
            row.event = i;
            row.tick = event.Tick;
            row.type = static_cast<std::uint8_t>(type);
            row.original = TextOf(*track, event);
            row.originalText = SongTextToUtf8(row.original, encoding);
            row.text = row.originalText;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

TLyricEdit::TLyricEdit() : FSong(std::make_unique<TMidiData>()) {}

// Defined here because destroying the unique_ptr needs the complete TMidiData, which the header
// only declares.
TLyricEdit::~TLyricEdit() = default;

void TLyricEdit::Open(const std::string& path) {
    // Cleared before loading, so that an exception from the song leaves no rows of the previous
    // file.
    FRows.clear();
    FModified = false;
    FSong->SetFileName(path);
    FSong->Open();
    ReadRows();
}

void TLyricEdit::OpenFromBytes(const std::vector<std::uint8_t>& bytes,
                               const std::string& fileName) {
    FRows.clear();
    FModified = false;
    FSong->SetFileName(fileName);
    FSong->OpenFromBytes(bytes, TMidiData::IsRmidName(fileName));
    ReadRows();
}

void TLyricEdit::ReadRows() {
    // The encoding must come first, since the rows are decoded with it.
    FEncoding = TextEncodingOf(*FSong);
    FRows = LyricRowsOf(*FSong, FEncoding);
}

const std::string& TLyricEdit::FileName() const {
    return FSong->FileName();
}

int TLyricEdit::TrackCount() const {
    return FSong->GetNoTracks();
}

// Takes 64 bits so that the range can be checked before narrowing. The row keeps its place in the
// list whatever its new tick.
bool TLyricEdit::SetTick(std::size_t row, std::int64_t tick) {
    if (row >= FRows.size() || tick < 0 || tick > std::numeric_limits<std::int32_t>::max())
        return false;
    if (FRows[row].tick != tick) {
        FRows[row].tick = static_cast<std::int32_t>(tick);
        FModified = true;
    }
    return true;
}

bool TLyricEdit::SetTickText(std::size_t row, std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text must be one number: "12a", " 12" and "+12" are refused here, while "-5"
    // parses and is refused by SetTick.
    if (text.empty() || error != std::errc() || at != end) return false;
    return SetTick(row, value);
}

bool TLyricEdit::SetKind(std::size_t row, std::string_view kindName) {
    if (row >= FRows.size()) return false;
    const std::optional<std::uint8_t> type = LyricKindType(kindName);
    if (!type) return false;
    // Choosing the name a row already shows keeps its own type (9 stays 9 as "MiscText").
    if (LyricKindName(FRows[row].type) == kindName) return true;
    FRows[row].type = *type;
    FModified = true;
    return true;
}

bool TLyricEdit::SetText(std::size_t row, std::string_view utf8) {
    if (row >= FRows.size() || !IsValidUtf8(utf8)) return false;
    // Works on a copy so that a refused text leaves the row as it was. The limit applies to the
    // bytes to be written, not to the UTF-8 length.
    TLyricRow candidate = FRows[row];
    candidate.text = std::string(utf8);
    if (BytesOf(candidate).size() > kMaxTextBytes) return false;
    if (FRows[row].text != candidate.text) {
        FRows[row] = std::move(candidate);
        FModified = true;
    }
    return true;
}

std::optional<std::size_t> TLyricEdit::Insert(std::size_t row) {
    if (row >= FRows.size()) return std::nullopt;
    const std::size_t added = row + 1;
    // The copy carries the original bytes too, so it writes the same bytes as its source until its
    // text is edited.
    FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(added), FRows[row]);
    // Each following row takes its predecessor's number plus one until the track changes: events 3
    // and 7 become 3, 4 and 5 after the first is duplicated.
    for (std::size_t r = added; r < FRows.size() && FRows[r].track == FRows[r - 1].track; ++r)
        FRows[r].event = FRows[r - 1].event + 1;
    FModified = true;
    return added;
}

bool TLyricEdit::Remove(std::size_t row) {
    if (row >= FRows.size()) return false;
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(row));
    FModified = true;
    return true;
}

std::string TLyricEdit::BytesOf(const TLyricRow& row) const {
    // Decoding and encoding again might not restore the same bytes, so unchanged text takes the
    // stored ones. Typing the old text back has the same effect.
    if (row.text == row.originalText) return row.original;
    if (std::optional<std::string> bytes = Utf8ToCharset(row.text, FEncoding.charset))
        return *bytes;
    return row.text;
}

// The rows are left alone, so this can run again, as for SaveToBytes followed by SaveAs: the
// events inserted last time are deleted before the rows are inserted anew.
void TLyricEdit::Apply() {
    for (int t = 0; t < FSong->GetNoTracks(); ++t) {
        TMidiTrack* track = FSong->GetTrack(t);
        if (track == nullptr) continue;
        track->ResetTrackName();
        // Runs from the last event down, so that a deletion does not move the events still to be
        // visited.
        for (std::int32_t i = track->Count() - 1; i >= 0; --i)
            if (IsEditedTextType(MetaTypeOf(*track, track->GetBuffer()[i]))) track->DeleteEvent(i);
    }
    for (const TLyricRow& row : FRows) {
        TMidiTrack* track = FSong->GetTrack(row.track);
        if (row.track < 0 || row.track >= FSong->GetNoTracks() || track == nullptr) continue;
        const std::string bytes = BytesOf(row);
        track->InsertMetaEvent(row.tick, row.type, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()));
    }
}

std::vector<std::uint8_t> TLyricEdit::SaveToBytes() {
    Apply();
    return FSong->SaveToBytes();
}

void TLyricEdit::SaveAs(const std::string& path) {
    Apply();
    // A copy, because FileName returns a reference and the name is about to change; a failed save
    // puts it back.
    const std::string previous = FSong->FileName();
    FSong->SetFileName(path);
    try {
        FSong->Save();
    } catch (...) {
        FSong->SetFileName(previous);
        throw;
    }
    FModified = false;
}

void TLyricEdit::Save() {
    SaveAs(FSong->FileName());
}

}  // namespace trovela
