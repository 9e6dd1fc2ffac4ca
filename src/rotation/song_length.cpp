/*
 * Works out a song's playing time by the kind its name shows, on one of two paths: a file on disk
 * or a member of an archive. Both end in the same two measurers, MidiLength for bytes in memory
 * and AudioLength for a file the decoder opens by path. Text karaoke and CD+G songs are first led
 * to the file that holds their music. Failures come back as an empty optional.
 */
#include "rotation/song_length.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

#include "library/cdg_partner.h"
#include "library/extraction.h"
#include "library/song_info.h"
#include "library/song_kind.h"
#include "library/zip_archive.h"
#include "library/zip_member_names.h"
#include "midi/midi_data.h"
#include "mp3/audio_decoder.h"
#include "sequencer/midi_position.h"

namespace trovela {

namespace {

// Larger "MIDI files" are not songs; reading them whole would only cost memory.
constexpr std::size_t kMaxMidiBytes = 64u << 20;

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the fstat check
    // then turns away whatever is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::vector<std::uint8_t>> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) <= kMaxMidiBytes) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // A read may return fewer bytes than asked, so it repeats until the buffer is full; an
        // error or an early end leaves got short and the result empty.
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got == data.size()) bytes = std::move(data);
    }
    ::close(fd);
    return bytes;
}

std::optional<std::int32_t> MidiLength(std::span<const std::uint8_t> bytes, const std::string& name) {
    try {
        TMidiData song;
        song.OpenFromBytes(bytes, TMidiData::IsRmidName(name));
        TMidiPosition position;
        position.SetMidiData(&song);
        const std::int32_t ms = position.TimeMax();
        position.SetMidiData(nullptr);
        // A length of zero counts as none, just like an exception while opening.
        if (ms > 0) return ms;
    } catch (...) {
        // Not a MIDI file the player could open: no length.
    }
    return std::nullopt;
}

std::optional<std::int32_t> AudioLength(const std::string& path) {
    TDecodeError error = TDecodeError::None;
    const auto decoder = OpenAudioDecoder(path, error);
    if (!decoder) return std::nullopt;
    const std::int64_t ms = decoder->DurationMs();
    if (ms <= 0) return std::nullopt;
    // Durations above the 32-bit range, about 24.8 days, are cut to the largest value instead of
    // wrapping.
    return static_cast<std::int32_t>(std::min<std::int64_t>(ms, std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::int32_t> LengthOfFile(const std::string& path) {
    switch (KindOfName(path)) {
        case skKar:
        case skMidi: {
            const auto bytes = ReadWholeFile(path);
            return bytes ? MidiLength(*bytes, path) : std::nullopt;
        }
        case skTxk: {
            const std::string companion = CompanionPath(path, "MID");
            const auto bytes = ReadWholeFile(companion);
            return bytes ? MidiLength(*bytes, companion) : std::nullopt;
        }
        case skMp3:
        case skOgg:
            return AudioLength(path);
        case skCdg: {
            const CdgPartner partner = Mp3PartnerOfFile(path);
            return partner.found ? AudioLength(partner.name) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// The decoders read files only: the member goes to a private file of the extraction folder
// for as long as the decoder looks at it.
std::optional<std::int32_t> AudioLengthOfMember(const ZipArchive& archive, std::size_t index) {
    std::string name;
    try {
        name = ExtractionFolder() + "/length-XXXXXX";
    } catch (...) {
        return std::nullopt;
    }
    // mkstemp replaces the six X's in name in place and creates the file, so the later steps need
    // only the name and the descriptor can be closed.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return std::nullopt;
    ::close(fd);
    std::optional<std::int32_t> ms;
    // Extraction and decoding share one try block so that an exception from either still reaches
    // the unlink below.
    try {
        archive.ExtractMember(index, name);
        ms = AudioLength(name);
    } catch (...) {
        ms.reset();
    }
    ::unlink(name.c_str());
    return ms;
}

std::optional<std::int32_t> MidiLengthOfMember(const ZipArchive& archive, std::size_t index,
                                               const std::string& name) {
    // One byte above the limit is asked for, so that a member of exactly 64 MiB passes while a
    // longer one, even if the read stops at the cap, shows a size over the limit.
    const std::vector<std::uint8_t> bytes = archive.ReadMember(index, kMaxMidiBytes + 1);
    if (bytes.empty() || bytes.size() > kMaxMidiBytes) return std::nullopt;
    return MidiLength(bytes, name);
}

std::optional<std::int32_t> LengthOfMember(const std::string& path, const std::string& member) {
    try {
        const ZipArchive archive = ZipArchive::Open(path);
        const auto index = LocateMember(archive, member);
        if (!index) return std::nullopt;
        switch (KindOfName(member)) {
            case skKar:
            case skMidi:
                return MidiLengthOfMember(archive, *index, member);
            case skTxk: {
                const std::string companion = ReplaceLastThree(member, "MID");
                const auto at = LocateMember(archive, companion);
                // The companion's name goes along with its index, since MidiLength tells an RMID
                // file by the name.
                return at ? MidiLengthOfMember(archive, *at, companion) : std::nullopt;
            }
            case skMp3:
            case skOgg:
                return AudioLengthOfMember(archive, *index);
            case skCdg: {
                const CdgPartner partner = Mp3PartnerOfMember(archive, member);
                if (!partner.found) return std::nullopt;
                // The partner is found by name and then located again, because extraction needs
                // its index.
                const auto at = LocateMember(archive, partner.name);
                return at ? AudioLengthOfMember(archive, *at) : std::nullopt;
            }
            default:
                return std::nullopt;
        }
    } catch (...) {
        // A damaged or vanished archive: no length.
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::int32_t> ReadSongLengthMs(const std::string& path, const std::string& member) {
    if (path.empty()) return std::nullopt;
    return member.empty() ? LengthOfFile(path) : LengthOfMember(path, member);
}

}  // namespace trovela
