// trovela-midi dump FILE: the song as the model reads it, one event per line.
// The text format is stable (docs/trovela-midi.md); tests compare it byte for byte.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "midi/midi_data.h"

namespace trovela::cli {

namespace {

void AppendHex(std::string& out, std::uint8_t byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

void AppendHexBytes(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(' ');
        AppendHex(out, bytes[i]);
    }
}

// Length of a well-formed UTF-8 sequence for a code point of U+00A0 or above starting at
// `bytes`, or 0. Such sequences are shown as they are; anything else is escaped, so the
// dump stays valid UTF-8 and control characters never reach the terminal.
std::size_t PrintableUtf8Length(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t lead = bytes[0];
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (length > count) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (bytes[i] & 0x3Fu);
    }
    static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length]) return 0;          // overlong form
    if (code >= 0xD800 && code <= 0xDFFF) return 0;  // surrogate
    if (code > 0x10FFFF || code < 0xA0) return 0;    // out of range, C1 controls
    return length;
}

void AppendQuoted(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < count) {
        std::uint8_t c = bytes[i];
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c >= 0x20 && c <= 0x7E) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (std::size_t n = PrintableUtf8Length(bytes + i, count - i); n > 0) {
            out.append(reinterpret_cast<const char*>(bytes + i), n);
            i += n;
        } else {
            out += "\\x";
            AppendHex(out, c);
            ++i;
        }
    }
    out.push_back('"');
}

// Meta types 0x01 to 0x0F hold text (text, copyright, track name, lyric, marker, ...).
bool IsTextMeta(std::uint8_t type) {
    return type >= 0x01 && type <= 0x0F;
}

void AppendEvent(std::string& out, const TMidiTrack& track, const TMidiEventData& event) {
    out += "  ";
    out += std::to_string(event.Tick);
    out.push_back(' ');
    AppendHex(out, event.Status);
    if (IsChannelStatus(event.Status)) {
        AppendHexBytes(out, event.Data, static_cast<std::size_t>(DataBytesOf(event.Status)));
    } else if (event.Status == 0xFF) {
        const std::uint8_t* payload = track.Payload(event);
        if (payload == nullptr || event.Size == 0) {
            out += " ?? len=0";  // a meta event without its type byte: never read from a file
        } else {
            std::uint8_t type = payload[0];
            std::size_t length = event.Size - 1u;
            out.push_back(' ');
            AppendHex(out, type);
            out += " len=" + std::to_string(length);
            if (IsTextMeta(type)) {
                out.push_back(' ');
                AppendQuoted(out, payload + 1, length);
            } else {
                AppendHexBytes(out, payload + 1, length);
            }
        }
    } else if (event.Status == 0xF0 || event.Status == 0xF7) {
        const std::uint8_t* payload = track.Payload(event);
        out += " len=" + std::to_string(event.Size);
        if (payload != nullptr) AppendHexBytes(out, payload, event.Size);
    }
    // Other system statuses carry no data.
    out.push_back('\n');
}

std::string DumpSong(const TMidiData& song) {
    std::string out;
    out += "header format " + std::to_string(song.GetFileType()) + " tracks " +
           std::to_string(song.GetNoTracks()) + " division " + std::to_string(song.GetPPQN()) +
           "\n";
    const std::vector<std::uint8_t>& extra = song.HeaderExtra();
    if (!extra.empty()) {
        out += "header-extra len=" + std::to_string(extra.size());
        AppendHexBytes(out, extra.data(), extra.size());
        out.push_back('\n');
    }
    // The chord and synchro slots are the player's own and never part of the file.
    for (int slot = 0; slot < TMidiData::kChordTrack; ++slot) {
        const TMidiTrack* track = song.GetTrack(slot);
        if (track == nullptr) continue;
        out += "track " + std::to_string(slot) + " events " + std::to_string(track->Count()) + "\n";
        const TMidiEventData* events = track->GetBuffer();
        for (std::int32_t i = 0; i < track->Count(); ++i) AppendEvent(out, *track, events[i]);
    }
    return out;
}

int RunDump(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty()) {
        std::fprintf(stderr, "trovela-midi: dump takes one song file\nusage: trovela-midi %s\n",
                     "dump FILE");
        return 2;
    }
    TMidiData song;
    song.SetFileName(args[0]);
    song.SetActive(true);  // reads the file, as an RMID file when its extension says so
    std::string text = DumpSong(song);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "trovela-midi: cannot write the dump\n");
        return 1;
    }
    return 0;
}

const CommandRegistration kDump({"dump", "dump FILE", RunDump});

}  // namespace

}  // namespace trovela::cli
