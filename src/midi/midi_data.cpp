/*
 * Loads, edits and writes one song in Standard MIDI File form. Open checks the first bytes, reads
 * the rest and hands everything to OpenFromBytes, which unwraps an RMID file if needed. ReadHeader
 * must run before ReadTracks, whose loop depends on the track count in the header. Close brings
 * the song back to its empty state, both before a load and after a failed one. SaveToBytes goes
 * the other way, through WriteHeader and WriteTracks.
 */
#include "midi/midi_data.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "midi/memory_reader.h"
#include "midi/riff_stream.h"
#include "platform/file_io.h"

namespace trovela {

namespace {

// Swaps the two bytes: 180 is 0x00B4 and becomes 0xB400, which a little-endian machine stores as
// 00 B4, the order in the file.
constexpr std::uint16_t ToFileOrder(std::uint16_t v) {
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutRaw16(std::vector<std::uint8_t>& out, std::uint16_t fileOrder) {
    // Header words are kept in file byte order: their memory bytes go out as they are.
    std::uint8_t b[2];
    std::memcpy(b, &fileOrder, 2);
    out.push_back(b[0]);
    out.push_back(b[1]);
}

// Gives the extension with its dot, in capitals. A dot before the last slash belongs to a folder,
// so "a.b/song" has none.
std::string UpperExtension(const std::string& fileName) {
    std::size_t slash = fileName.find_last_of('/');
    std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = fileName.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// No real song comes near this size; a larger file (a sparse one costs no disk space) is
// refused before it is read rather than filling the memory.
constexpr std::uint64_t kMaxSongFileBytes = std::uint64_t{256} << 20;

// The casts precede the shifts because a byte promoted to int and shifted by 24 could reach the
// sign bit. Four readable bytes are required.
std::uint32_t BigEndian32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

// Formats 0, 1 and 2 are all the file format has.
void CheckFormat(int format) {
    // Both callers build the value from two unsigned bytes, so it cannot be negative and the upper
    // bound is enough.
    if (format > 2)
        throw EMidiData("Invalid MIDI file format " + std::to_string(format) +
                        " (0, 1 or 2 expected)");
}

// What the first bytes of a song file allow to check, before the rest is read: a large file
// that is no song is refused at once.
void CheckFileStart(std::span<const std::uint8_t> head, bool rmid) {
    if (rmid) {
        if (head.size() < 4 || std::memcmp(head.data(), "RIFF", 4) != 0)
            throw Exception("Unable to descend into RMID");
        return;
    }
    // Each test runs only when its bytes are present. A shorter file passes here and fails in
    // ReadHeader, where the stream throws at its end.
    if (head.size() >= 4 && std::memcmp(head.data(), "MThd", 4) != 0)
        throw EMidiData("Invalid MIDI file ID");
    if (head.size() >= 8 && BigEndian32(head.data() + 4) < 6)
        throw EMidiData("Invalid MIDI header size");
    if (head.size() >= 10) CheckFormat(head[8] << 8 | head[9]);
}

// A chunk id is four printable ASCII characters; other bytes where a chunk should start mean
// the file is not laid out in chunks there.
bool IsChunkId(const char* id) {
    // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they exceed
    // 0x7E).
    return std::all_of(id, id + 4, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Appends `ext` when the name has no extension: "song.rmi" and "song" both become "song.MID" for
// ".MID".
std::string ChangeExtension(const std::string& fileName, const std::string& ext) {
    std::size_t slash = fileName.find_last_of('/');
    std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fileName + ext;
    return fileName.substr(0, dot) + ext;
}

}  // namespace

// Reads the bytes as they lie in memory, so the result does not depend on the machine's byte
// order.
std::uint16_t TMidiData::FromFileOrder(std::uint16_t v) {
    std::uint8_t b[2];
    std::memcpy(b, &v, 2);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

TMidiData::TMidiData() {
    // Gives the three header words their first values; they have no initialisers in the class.
    Close();
}

TMidiData::~TMidiData() = default;

int TMidiData::GetPPQN() const {
    return FromFileOrder(FDivision);
}

// Only the low 16 bits are kept. Setting the present value again does not mark the song as
// modified.
void TMidiData::SetPPQN(int value) {
    std::uint16_t v = static_cast<std::uint16_t>(value);
    if (v == GetPPQN()) return;
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    std::memcpy(&FDivision, b, 2);
    FModified = true;
}

int TMidiData::GetNoTracks() const {
    return FromFileOrder(FNoTracks);
}

// Changes the header word only; the track slots are neither filled nor emptied.
void TMidiData::SetNoTracks(int value) {
    std::uint16_t v = static_cast<std::uint16_t>(value);
    if (v == GetNoTracks()) return;
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    std::memcpy(&FNoTracks, b, 2);
    FModified = true;
}

int TMidiData::GetFileType() const {
    return FromFileOrder(FFileType);
}

// Setting the present state again does nothing, so an active song is not reloaded. If Open throws,
// the song stays inactive.
void TMidiData::SetActive(bool value) {
    if (value == FActive) return;
    if (!value) {
        Close();
    } else if (!FFileName.empty()) {
        Open();
    } else {
        New();
    }
}

// Null means an empty slot or a number out of range. The song keeps ownership, and the pointer is
// valid only until the slot is refilled, removed or closed.
TMidiTrack* TMidiData::GetTrack(int slot) const {
    if (slot < 0 || slot >= kSlots) return nullptr;
    return FTracks[static_cast<std::size_t>(slot)].get();
}

// Replaces any track already in the slot. The result is true only when slot 0 had to be created as
// well, because the song had no tracks at all.
bool TMidiData::AddNewTrack(int slot) {
    if (slot < 0 || slot >= kSlots) return false;
    bool addedFirst = false;
    if (slot >= 1 &&
        std::all_of(FTracks.begin(), FTracks.end(), [](const auto& t) { return !t; })) {
        // Recurses once at most, since slot 0 fails the test slot >= 1.
        AddNewTrack(0);
        addedFirst = true;
    }
    auto track = std::make_unique<TMidiTrack>(this);
    // 0x2F is the end-of-track meta event, which the file format requires at the end of each
    // track.
    track->InsertMetaEvent(0, 0x2F, 0, nullptr);
    FTracks[static_cast<std::size_t>(slot)] = std::move(track);
    // The count must cover the new slot: slot 2 in a song of two tracks raises it to 3.
    if (slot >= GetNoTracks()) SetNoTracks(slot + 1);
    FModified = true;
    return addedFirst;
}

// In a song of four tracks, removing slot 1 leaves an empty track there and the count at 4;
// removing slot 3 lowers the count to 3.
void TMidiData::RemoveTrack(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    FTracks[static_cast<std::size_t>(slot)].reset();
    int tracks = GetNoTracks();
    if (slot < tracks - 1) {
        // Later tracks keep their numbers.
        auto track = std::make_unique<TMidiTrack>(this);
        track->InsertMetaEvent(0, 0x2F, 0, nullptr);
        FTracks[static_cast<std::size_t>(slot)] = std::move(track);
    } else if (slot == tracks - 1) {
        SetNoTracks(tracks - 1);
    }
    // A slot beyond the file's tracks (the chord and synchro tracks) leaves the count alone.
    FModified = true;
}

void TMidiData::EraseTrack(int slot) {
    TMidiTrack* track = GetTrack(slot);
    if (track == nullptr) return;
    // Runs from the last event down, so a deletion does not shift the events still to be visited.
    // Meta events (status 0xFF), the end of track among them, stay.
    for (std::int32_t i = track->Count() - 1; i >= 0; --i) {
        if (track->GetBuffer()[i].Status != 0xFF) track->DeleteEvent(i);
    }
}

void TMidiData::ReplacePatch(std::uint8_t channel, std::uint8_t newProgram,
                             std::uint8_t oldProgram) {
    // The count is a 16-bit word and may exceed the number of slots, hence the second bound.
    for (int slot = 0; slot < GetNoTracks() && slot < kSlots; ++slot) {
        if (TMidiTrack* track = GetTrack(slot))
            track->ReplacePatch(channel, newProgram, oldProgram);
    }
}

// Holds the header bytes that follow the three standard words. With a length of zero or less,
// `bytes` is not read and the old ones are dropped.
void TMidiData::SetHeaderExtra(const std::uint8_t* bytes, int length) {
    FHeaderExtra.clear();
    if (length > 0) FHeaderExtra.assign(bytes, bytes + length);
    FModified = true;
}

std::string TMidiData::GetShortFileName() const {
    if (FFileName.empty()) return "<Untitled>";
    std::size_t slash = FFileName.find_last_of('/');
    return slash == std::string::npos ? FFileName : FFileName.substr(slash + 1);
}

// Close keeps the file name and clears FActive, so both are set after it.
void TMidiData::New() {
    Close();
    FFileName.clear();
    FActive = true;
}

// Keeps FFileName, which Open needs right after this call. Pointers obtained from GetTrack are
// invalid from here on.
void TMidiData::Close() {
    FHeaderExtra.clear();
    for (auto& track : FTracks) track.reset();
    FFileType = ToFileOrder(1);
    FNoTracks = ToFileOrder(0);
    FDivision = ToFileOrder(kDefaultPPQN);
    FModified = false;
    FActive = false;
}

bool TMidiData::IsRmidName(const std::string& fileName) {
    std::string ext = UpperExtension(fileName);
    return ext == ".RMI" || ext == ".RIFF";
}

void TMidiData::Open() {
    Close();
    bool rmid = IsRmidName(FFileName);
    // "Unable to open <name>" when it cannot be read; a pipe, a device or a file over the
    // size limit is refused without waiting and without reading it.
    TDataFile file(FFileName, kMaxSongFileBytes);
    // 14 bytes make up a standard header: id (4), length (4) and three words (6). The resize cuts
    // the buffer to what a shorter file delivered.
    std::vector<std::uint8_t> bytes(14);
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    CheckFileStart(bytes, rmid);
    file.AppendRest(bytes);
    OpenFromBytes(bytes, rmid);
    // Save writes a plain SMF, so the song gives up its RMID name. A failed load throws before
    // this and keeps the name.
    if (rmid) FFileName = ChangeExtension(FFileName, ".MID");
}

void TMidiData::OpenFromBytes(std::span<const std::uint8_t> bytes, bool rmid) {
    Close();
    // Close leaves these two tables alone, so the previous song's entries are cleared here, before
    // any track is parsed.
    std::memset(FPatchUse, 0, sizeof FPatchUse);
    std::memset(FDrumKeyUse, 0, sizeof FDrumKeyUse);
    FIsRmi = rmid;
    try {
        if (rmid) {
            TRiffStream stream(bytes);
            TRiffChunkInfo& form = stream.Descend("RMID", nullptr, TRiffStream::Find::Riff);
            TRiffChunkInfo& data = stream.Descend("data", &form);
            ReadSong(stream.ChunkData(data));
        } else {
            ReadSong(bytes);
        }
    } catch (...) {
        // The header and the tracks are read straight into the members, so an error midway leaves
        // part of a song to discard.
        Close();
        throw;
    }
    FModified = false;
}

void TMidiData::ReadSong(std::span<const std::uint8_t> smf) {
    TMemoryReader stream(smf);
    ReadHeader(stream);
    ReadTracks(stream);
    FActive = true;
    CreateMarkerTracks();
}

// Fills the slots directly because AddNewTrack would raise the track count to cover them.
void TMidiData::CreateMarkerTracks() {
    for (int slot : {kSynchroTrack, kChordTrack}) {
        auto track = std::make_unique<TMidiTrack>(this);
        track->InsertMetaEvent(0, 0x2F, 0, nullptr);
        FTracks[static_cast<std::size_t>(slot)] = std::move(track);
    }
}

void TMidiData::ReadHeader(TMemoryReader& stream) {
    char id[4];
    stream.Read(id, 4);
    if (std::memcmp(id, "MThd", 4) != 0) throw EMidiData("Invalid MIDI file ID");
    std::uint32_t length = stream.ReadBigEndian32();
    if (length < 6) throw EMidiData("Invalid MIDI header size");
    // The words are stored unconverted, in file order; GetFileType and GetNoTracks convert them
    // when asked.
    stream.Read(&FFileType, 2);
    CheckFormat(GetFileType());
    stream.Read(&FNoTracks, 2);
    stream.Read(&FDivision, 2);
    FHeaderExtra.clear();
    // A length of 8, for instance, leaves two extra bytes, which WriteHeader puts back when the
    // song is saved.
    if (length > 6) {
        auto extra = stream.Take(length - 6);
        FHeaderExtra.assign(extra.begin(), extra.end());
    }
}

void TMidiData::ReadTracks(TMemoryReader& stream) {
    // A file announcing more tracks than the slots for file tracks is refused rather than
    // letting its tracks overwrite the chord and synchro slots.
    int tracks = GetNoTracks();
    if (tracks > kChordTrack) throw EMidiData("Too many tracks (at most 254)");
    // The slot advances only after an "MTrk" chunk, so skipped chunks leave no gaps. The loop
    // still ends, because each pass consumes at least eight bytes or throws.
    for (int slot = 0; slot < tracks;) {
        char id[4];
        stream.Read(id, 4);
        // Chunks of another type are skipped, as readers of the format must; only "MTrk"
        // chunks count as tracks.
        const bool isTrack = std::memcmp(id, "MTrk", 4) == 0;
        if (!isTrack && !IsChunkId(id)) throw EMidiData("Invalid track start ID");
        std::uint32_t length = stream.ReadBigEndian32();
        if (!isTrack) {
            // Tested before Take so that an overlong foreign chunk is reported as EMidiData, not
            // as a stream error.
            if (length > stream.Remaining()) throw EMidiData("Invalid track start ID");
            stream.Take(length);
            continue;
        }
        auto body = stream.Take(length);
        auto track = std::make_unique<TMidiTrack>(this);
        track->Parse(body.data(), body.size());
        FTracks[static_cast<std::size_t>(slot)] = std::move(track);
        ++slot;
    }
}

void TMidiData::WriteHeader(std::vector<std::uint8_t>& out) const {
    out.insert(out.end(), {'M', 'T', 'h', 'd'});
    // The length covers the three words and the extra bytes, but not the id or the length field
    // itself.
    PutBigEndian32(out, static_cast<std::uint32_t>(6 + FHeaderExtra.size()));
    PutRaw16(out, FFileType);
    PutRaw16(out, FNoTracks);
    PutRaw16(out, FDivision);
    out.insert(out.end(), FHeaderExtra.begin(), FHeaderExtra.end());
}

// Stops before slot 254, which keeps the chord and synchro tracks out of the file.
void TMidiData::WriteTracks(std::vector<std::uint8_t>& out) const {
    for (int slot = 0; slot < kChordTrack; ++slot) {
        const TMidiTrack* track = GetTrack(slot);
        if (track == nullptr) continue;
        out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        // The length is known only once the events are written, so four zero bytes hold its place.
        // An index is kept because `out` may move in memory as it grows.
        std::size_t lengthAt = out.size() - 4;
        track->UnParseInto(out, FTranspose, FVelocityOffset);
        // Counts the bytes behind the length field: 300 of them are stored as 00 00 01 2C.
        std::uint32_t length = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
        for (int i = 0; i < 4; ++i)
            out[lengthAt + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
}

std::vector<std::uint8_t> TMidiData::SaveToBytes() const {
    std::vector<std::uint8_t> out;
    // Used only to reserve memory: 14 bytes of header, 8 per chunk and 5 per event, so one track
    // of 100 events gives 522. A low estimate costs a reallocation, nothing more.
    std::size_t estimate = 14 + FHeaderExtra.size();
    for (int slot = 0; slot < kChordTrack; ++slot)
        if (const TMidiTrack* track = GetTrack(slot))
            estimate += 8 + static_cast<std::size_t>(track->Count()) * 5;
    out.reserve(estimate);
    WriteHeader(out);
    WriteTracks(out);
    return out;
}

void TMidiData::Save() {
    WriteFileAtomically(FFileName, SaveToBytes());
    // Cleared after the write, so an exception there leaves the song marked as modified.
    FModified = false;
}

}  // namespace trovela
