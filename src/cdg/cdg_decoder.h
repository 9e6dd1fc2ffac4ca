#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cdg/cdg_stream.h"

namespace trovela {

inline constexpr int kCdgWidth = 300;   // the screen memory, border included
inline constexpr int kCdgHeight = 216;
inline constexpr int kCdgTileWidth = 6;
inline constexpr int kCdgTileHeight = 12;
inline constexpr int kCdgColumns = kCdgWidth / kCdgTileWidth;   // 50
inline constexpr int kCdgRows = kCdgHeight / kCdgTileHeight;    // 18
// The border is one tile wide on every side; the picture inside it is 288 x 192.
inline constexpr int kCdgBorderX = kCdgTileWidth;
inline constexpr int kCdgBorderY = kCdgTileHeight;

// The instructions of a graphics packet (low six bits of its second byte).
enum CdgInstruction : std::uint8_t {
    cdgMemoryPreset = 1,
    cdgBorderPreset = 2,
    cdgTileBlock = 6,
    cdgScrollPreset = 20,
    cdgScrollCopy = 24,
    cdgDefineTransparent = 28,
    cdgColourTableLow = 30,
    cdgColourTableHigh = 31,
    cdgTileBlockXor = 38,
};

// The screen as the packets left it: 16-colour indices, the colour table, the fine scroll
// offsets and the transparent colour.
struct CdgScreen {
    // Row after row, kCdgWidth indices (0 to 15) each: the screen memory as drawn, before the
    // fine scroll offsets move the picture inside the border.
    std::array<std::uint8_t, kCdgWidth * kCdgHeight> memory{};
    // 0xFFRRGGBB; the table's 4 bits per channel spread over 8 (0xF gives 0xFF).
    std::array<std::uint32_t, 16> palette{};
    int offsetX = 0;  // 0 to 5: the picture inside the border shows memory from x + offsetX
    int offsetY = 0;  // 0 to 11
    int transparent = -1;  // the colour index drawn see-through, -1 for none

    // The colour index seen at (x, y) of the 300 x 216 screen (0 <= x < 300, 0 <= y < 216):
    // the border shows the memory where it is, the inside shows it moved by the fine scroll
    // offsets.
    std::uint8_t IndexAt(int x, int y) const;
    // The 300 x 216 indices as shown (IndexAt for every pixel), row after row.
    void ShownIndices(std::span<std::uint8_t, kCdgWidth * kCdgHeight> out) const;

    bool operator==(const CdgScreen&) const = default;
};

// Applies one packet to a screen (packets of another command are ignored, as are
// instructions this screen does not know and tiles outside the screen).
void ApplyCdgPacket(CdgScreen& screen, std::span<const std::uint8_t, kCdgPacketSize> packet);

// The screen of a stream at a given time. Moving forward applies the packets since the last
// call; moving backward (or far forward) starts again from the last memory preset at or
// before the time, which repaints the whole screen, so a seek costs at most the packets since
// that preset. The stream must outlive the decoder.
//
// One thread uses a decoder (the one that draws it).
class CdgDecoder {
  public:
    explicit CdgDecoder(const CdgStream& stream);

    // The screen at `ms` from the start of the song.
    const CdgScreen& ScreenAt(std::int64_t ms);
    // The screen after the first `count` packets (clamped to the stream's length).
    const CdgScreen& ScreenAfter(std::size_t count);
    const CdgScreen& Screen() const { return screen_; }
    // How many packets the screen has applied.
    std::size_t Applied() const { return applied_; }
    // Grows whenever a packet applied since the last call may have changed what is shown, so
    // that a caller scales the picture again only when it changed.
    std::uint64_t Version() const { return version_; }

  private:
    // A memory preset: the packet's index and what the screen held apart from its memory
    // just before it (the preset repaints all of the memory).
    struct Checkpoint {
        std::size_t packet = 0;
        std::array<std::uint32_t, 16> palette{};
        int offsetX = 0;
        int offsetY = 0;
        int transparent = -1;
    };
    void Restart(const Checkpoint& checkpoint);

    const CdgStream& stream_;
    std::vector<Checkpoint> checkpoints_;  // in packet order; the first is the start
    CdgScreen screen_;
    std::size_t applied_ = 0;
    std::uint64_t version_ = 0;
};

}  // namespace trovela
