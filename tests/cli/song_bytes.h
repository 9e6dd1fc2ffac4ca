#pragma once
// Small song files written byte by byte: the chunk lengths are computed so that a fixture
// shows only the events it is about.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace trovela::testing {

using Bytes = std::vector<std::uint8_t>;

inline void PutBig32(Bytes& out, std::size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void PutLittle32(Bytes& out, std::size_t value) {
    for (int shift = 0; shift <= 24; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A Standard MIDI File: header words (format 1, as many tracks as bodies), optional header
// extra bytes, then one "MTrk" chunk per body.
inline Bytes Smf(std::uint16_t division, const Bytes& headerExtra,
                 std::initializer_list<Bytes> bodies) {
    Bytes out = {'M', 'T', 'h', 'd'};
    PutBig32(out, 6 + headerExtra.size());
    std::size_t tracks = bodies.size();
    out.insert(out.end(),
               {0, 1, static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
    out.insert(out.end(), headerExtra.begin(), headerExtra.end());
    for (const Bytes& body : bodies) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBig32(out, body.size());
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// An RMID file: a RIFF form "RMID" whose "data" chunk holds the SMF.
inline Bytes Rmid(const Bytes& smf) {
    Bytes data = {'d', 'a', 't', 'a'};
    PutLittle32(data, smf.size());
    data.insert(data.end(), smf.begin(), smf.end());
    if (smf.size() % 2 != 0) data.push_back(0);  // chunks are padded to an even length
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLittle32(out, 4 + data.size());
    out.insert(out.end(), {'R', 'M', 'I', 'D'});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace trovela::testing
