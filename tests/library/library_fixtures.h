#pragma once
// Small song, archive and list files made by the tests themselves.

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/tool_runner.h"

namespace trovela::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline void PutBE32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A meta event at delta time 0: FF type length text (lengths below 128 only).
inline void PutMeta(Bytes& track, std::uint8_t type, const std::string& text) {
    if (text.size() >= 128) throw std::logic_error("fixture texts stay below 128 bytes");
    track.push_back(0);
    track.push_back(0xFF);
    track.push_back(type);
    track.push_back(static_cast<std::uint8_t>(text.size()));
    track.insert(track.end(), text.begin(), text.end());
}

// A format-0 Standard MIDI File whose one track holds the given meta events, a note, and its
// end. `padding` text events of filler come first (to push texts past a block boundary).
inline Bytes SongFile(const std::vector<std::pair<std::uint8_t, std::string>>& metas,
                      std::size_t paddingBytes = 0) {
    Bytes track;
    while (paddingBytes > 0) {
        std::size_t n = std::min<std::size_t>(paddingBytes, 100);
        PutMeta(track, 0x01, std::string(n, '.'));
        paddingBytes -= n;
    }
    for (const auto& [type, text] : metas) PutMeta(track, type, text);
    const std::uint8_t tail[] = {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80,
                                 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), std::begin(tail), std::end(tail));
    Bytes file = ToBytes("MThd");
    PutBE32(file, 6);
    const std::uint8_t header[] = {0, 0, 0, 1, 0, 96};
    file.insert(file.end(), std::begin(header), std::end(header));
    Bytes chunk = ToBytes("MTrk");
    file.insert(file.end(), chunk.begin(), chunk.end());
    PutBE32(file, static_cast<std::uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// A karaoke file: "@T" title and artist events among the usual karaoke header events.
inline Bytes KarFile(const std::string& title, const std::string& artist,
                     std::size_t paddingBytes = 0) {
    std::vector<std::pair<std::uint8_t, std::string>> metas = {
        {0x01, "@KMIDI KARAOKE FILE"}, {0x01, "@V0100"}, {0x01, "@T" + title}};
    if (!artist.empty()) metas.push_back({0x01, "@T" + artist});
    metas.push_back({0x01, "@LENGL"});
    metas.push_back({0x01, "\\Hel"});
    return SongFile(metas, paddingBytes);
}

// A few MPEG-1 layer III frame headers with silent bodies: enough for a tag to sit behind.
inline Bytes Mp3Frames() {
    Bytes b;
    for (int frame = 0; frame < 3; ++frame) {
        const std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};
        b.insert(b.end(), std::begin(header), std::end(header));
        b.resize(b.size() + 413, 0);
    }
    return b;
}

// Frames followed by an ID3 version 1 tag (texts cut to their widths, NUL padded).
inline Bytes TaggedMp3(const std::string& title, const std::string& artist,
                       const std::string& album, const std::string& year,
                       const std::string& comment, std::uint8_t genre) {
    Bytes b = Mp3Frames();
    auto field = [&b](const std::string& text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            b.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    };
    field("TAG", 3);
    field(title, 30);
    field(artist, 30);
    field(album, 30);
    field(year, 4);
    field(comment, 30);
    b.push_back(genre);
    return b;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    WriteBytes(path, bytes);
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    WriteFile(path, ToBytes(text));
}

struct ZipEntry {
    std::string name;
    Bytes bytes;
};

// A zip archive made with libzip. Names are stored as given (hostile ones included).
inline void MakeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
    for (const ZipEntry& entry : entries) {
        zip_source_t* source =
            zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        if (source == nullptr ||
            zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW) < 0) {
            zip_discard(archive);
            throw std::runtime_error("cannot add " + entry.name);
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path.string());
}

// Gives an archive a comment of any bytes (libzip itself accepts only UTF-8 comments): the
// end record of an archive without comment is its last 22 bytes.
inline void SetRawComment(const std::filesystem::path& path, const std::string& comment) {
    Bytes bytes = ReadBytes(path);
    if (bytes.size() < 22 || bytes[bytes.size() - 22] != 'P' || bytes[bytes.size() - 21] != 'K')
        throw std::runtime_error("the archive already has a comment");
    bytes[bytes.size() - 2] = static_cast<std::uint8_t>(comment.size() & 0xFF);
    bytes[bytes.size() - 1] = static_cast<std::uint8_t>(comment.size() >> 8);
    bytes.insert(bytes.end(), comment.begin(), comment.end());
    WriteBytes(path, bytes);
}

inline std::string ZipComment(const std::filesystem::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open " + path.string());
    int length = 0;
    const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
    std::string text =
        comment != nullptr ? std::string(comment, static_cast<std::size_t>(length)) : "";
    zip_discard(archive);
    return text;
}

// Sets a file's modification time, seconds since the epoch.
inline void SetMtime(const std::filesystem::path& path, std::time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace trovela::test
