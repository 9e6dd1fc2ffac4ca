/*
 * Turns a stream of CD+G packets into the screen they draw and gives that screen for a requested
 * moment, forwards or backwards. ApplyCdgPacket changes a CdgScreen by one packet; CdgDecoder
 * keeps one such screen together with the number of packets already applied to it. Its constructor
 * walks the whole stream once to place checkpoints at memory presets. A request then applies the
 * packets still wanting, restarting from a checkpoint first when that is needed or shorter. Scroll
 * offsets stay apart from the pixel memory and count only when the screen is read through IndexAt
 * or ShownIndices.
 */
#include "cdg/cdg_decoder.h"

#include <algorithm>
#include <cstring>

namespace trovela {

namespace {

constexpr std::uint8_t kGraphicsCommand = 0x09;
constexpr std::uint8_t kSixBits = 0x3F;
constexpr std::size_t kDataStart = 4;
// Memory presets come in runs (a preset is usually sent 16 times over); one checkpoint per
// half second at most keeps the table small on any file and a seek short on every song.
constexpr std::size_t kCheckpointSpacing = kCdgPacketsPerSecond / 2;

// Two bytes per colour, 4 bits per channel: --RRRRGG --GGBBBB.
void LoadColours(std::array<std::uint32_t, 16>& palette, int first, const std::uint8_t* data) {
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t high = data[2 * i] & kSixBits;
        const std::uint32_t low = data[2 * i + 1] & kSixBits;
        const std::uint32_t red = high >> 2;
        const std::uint32_t green = ((high & 0x3) << 2) | (low >> 4);
        const std::uint32_t blue = low & 0xF;
        // Multiplying by 17 spreads 0..15 over 0..255. Bytes 0x2D and 0x1A give red 11, green 5
        // and blue 10, so the entry is 0xFFBB55AA.
        palette[static_cast<std::size_t>(first + i)] =
            0xFF000000u | (red * 17) << 16 | (green * 17) << 8 | (blue * 17);
    }
}

// The fine offsets of a scroll instruction; values beyond a tile's size are taken as its
// last pixel so that no read leaves the screen memory.
void SetOffsets(int& offsetX, int& offsetY, const std::uint8_t* data) {
    offsetX = std::min(data[1] & 0x07, kCdgTileWidth - 1);
    offsetY = std::min(data[2] & 0x0F, kCdgTileHeight - 1);
}

bool IsGraphics(std::span<const std::uint8_t, kCdgPacketSize> packet) {
    return (packet[0] & kSixBits) == kGraphicsCommand;
}

std::uint8_t InstructionOf(std::span<const std::uint8_t, kCdgPacketSize> packet) {
    return packet[1] & kSixBits;
}

void Tile(CdgScreen& screen, const std::uint8_t* data, bool exclusiveOr) {
    const std::uint8_t colour0 = data[0] & 0x0F;
    const std::uint8_t colour1 = data[1] & 0x0F;
    const int row = data[2] & 0x1F;
    const int column = data[3] & kSixBits;
    // Five and six bits can name places beyond the grid (row up to 31, column up to 63); such a
    // tile is dropped whole, before the pointer is made.
    if (row >= kCdgRows || column >= kCdgColumns) return;
    std::uint8_t* top =
        screen.memory.data() + row * kCdgTileHeight * kCdgWidth + column * kCdgTileWidth;
    for (int y = 0; y < kCdgTileHeight; ++y) {
        const std::uint8_t bits = data[4 + y];
        std::uint8_t* line = top + y * kCdgWidth;
        for (int x = 0; x < kCdgTileWidth; ++x) {
            // The leftmost pixel is bit 5.
            const std::uint8_t colour = (bits >> (5 - x)) & 1 ? colour1 : colour0;
            // Drawing the same tile twice with XOR brings the old pixels back: 5 ^ 3 is 6 and 6 ^
            // 3 is 5. Values below 16 stay below 16.
            line[x] = exclusiveOr ? static_cast<std::uint8_t>(line[x] ^ colour) : colour;
        }
    }
}

void Scroll(CdgScreen& screen, const std::uint8_t* data, bool copy) {
    const std::uint8_t colour = data[0] & 0x0F;
    const int horizontal = (data[1] >> 4) & 0x3;  // 1 right, 2 left, by one tile
    const int vertical = (data[2] >> 4) & 0x3;     // 1 down, 2 up, by one tile
    // The fine offsets are replaced even when no tile-sized move follows.
    SetOffsets(screen.offsetX, screen.offsetY, data);
    std::uint8_t* memory = screen.memory.data();
    if (horizontal == 1 || horizontal == 2) {
        for (int y = 0; y < kCdgHeight; ++y) {
            std::uint8_t* line = memory + y * kCdgWidth;
            if (horizontal == 2) {
                // Rotating carries the tile that leaves on the left round to the right edge, which
                // is what a copy scroll wants; a preset scroll then paints it over.
                std::rotate(line, line + kCdgTileWidth, line + kCdgWidth);
                if (!copy) std::memset(line + kCdgWidth - kCdgTileWidth, colour, kCdgTileWidth);
            } else {
                std::rotate(line, line + kCdgWidth - kCdgTileWidth, line + kCdgWidth);
                if (!copy) std::memset(line, colour, kCdgTileWidth);
            }
        }
    }
    if (vertical == 1 || vertical == 2) {
        constexpr int kBand = kCdgTileHeight * kCdgWidth;
        constexpr int kAll = kCdgWidth * kCdgHeight;
        if (vertical == 2) {
            std::rotate(memory, memory + kBand, memory + kAll);
            if (!copy) std::memset(memory + kAll - kBand, colour, kBand);
        } else {
            std::rotate(memory, memory + kAll - kBand, memory + kAll);
            if (!copy) std::memset(memory, colour, kBand);
        }
    }
}

void Border(CdgScreen& screen, std::uint8_t colour) {
    std::uint8_t* memory = screen.memory.data();
    std::memset(memory, colour, kCdgBorderY * kCdgWidth);
    std::memset(memory + (kCdgHeight - kCdgBorderY) * kCdgWidth, colour, kCdgBorderY * kCdgWidth);
    for (int y = kCdgBorderY; y < kCdgHeight - kCdgBorderY; ++y) {
        std::memset(memory + y * kCdgWidth, colour, kCdgBorderX);
        std::memset(memory + y * kCdgWidth + kCdgWidth - kCdgBorderX, colour, kCdgBorderX);
    }
}

}  // namespace

// x and y must lie on the screen; nothing checks them. The offset applies only inside the border,
// so a shifted read near the right or bottom edge can take pixels from the border's memory.
std::uint8_t CdgScreen::IndexAt(int x, int y) const {
    const bool inside = x >= kCdgBorderX && x < kCdgWidth - kCdgBorderX && y >= kCdgBorderY &&
                        y < kCdgHeight - kCdgBorderY;
    if (inside) {
        x += offsetX;
        y += offsetY;
    }
    return memory[static_cast<std::size_t>(y * kCdgWidth + x)];
}

void CdgScreen::ShownIndices(std::span<std::uint8_t, kCdgWidth * kCdgHeight> out) const {
    const std::uint8_t* source = memory.data();
    std::uint8_t* target = out.data();
    if (offsetX == 0 && offsetY == 0) {
        std::memcpy(target, source, out.size());
        return;
    }
    for (int y = 0; y < kCdgHeight; ++y) {
        std::uint8_t* line = target + y * kCdgWidth;
        const std::uint8_t* own = source + y * kCdgWidth;
        if (y < kCdgBorderY || y >= kCdgHeight - kCdgBorderY) {
            std::memcpy(line, own, kCdgWidth);
            continue;
        }
        // Same rule as IndexAt, a line at a time: with offsetX 3 the first inner pixel comes from
        // column kCdgBorderX + 3, while the side strips come from the unshifted line.
        const std::uint8_t* moved = source + (y + offsetY) * kCdgWidth + offsetX;
        std::memcpy(line, own, kCdgBorderX);
        std::memcpy(line + kCdgBorderX, moved + kCdgBorderX, kCdgWidth - 2 * kCdgBorderX);
        std::memcpy(line + kCdgWidth - kCdgBorderX, own + kCdgWidth - kCdgBorderX, kCdgBorderX);
    }
}

void ApplyCdgPacket(CdgScreen& screen, std::span<const std::uint8_t, kCdgPacketSize> packet) {
    if (!IsGraphics(packet)) return;
    const std::uint8_t* data = packet.data() + kDataStart;
    switch (InstructionOf(packet)) {
        case cdgMemoryPreset:
            // Covers the border area too; palette, offsets and transparent colour stay, which is
            // why checkpoints carry them.
            screen.memory.fill(data[0] & 0x0F);
            break;
        case cdgBorderPreset:
            Border(screen, data[0] & 0x0F);
            break;
        case cdgTileBlock:
            Tile(screen, data, false);
            break;
        case cdgTileBlockXor:
            Tile(screen, data, true);
            break;
        case cdgScrollPreset:
            Scroll(screen, data, false);
            break;
        case cdgScrollCopy:
            Scroll(screen, data, true);
            break;
        case cdgDefineTransparent:
            screen.transparent = data[0] & 0x0F;
            break;
        case cdgColourTableLow:
            LoadColours(screen.palette, 0, data);
            break;
        case cdgColourTableHigh:
            LoadColours(screen.palette, 8, data);
            break;
        default:
            break;
    }
}

CdgDecoder::CdgDecoder(const CdgStream& stream) : stream_(stream) {
    // One pass over the packets follows what a memory preset does not repaint (the colours,
    // the offsets, the transparent colour), so a seek can start at any preset.
    Checkpoint state;
    // A checkpoint at packet 0 with the starting state, so back() below and the search in
    // ScreenAfter have one to use.
    checkpoints_.push_back(state);
    for (std::size_t i = 0; i < stream_.PacketCount(); ++i) {
        const auto packet = stream_.Packet(i);
        if (!IsGraphics(packet)) continue;
        const std::uint8_t* data = packet.data() + kDataStart;
        switch (InstructionOf(packet)) {
            case cdgMemoryPreset:
                // With a spacing of 150, presets at packets 100, 160 and 200 leave one new
                // checkpoint, at 160.
                if (i >= checkpoints_.back().packet + kCheckpointSpacing) {
                    // The state is that before packet i: the preset itself is applied again after
                    // a restart and fills the memory.
                    state.packet = i;
                    checkpoints_.push_back(state);
                }
                break;
            case cdgScrollPreset:
            case cdgScrollCopy:
                SetOffsets(state.offsetX, state.offsetY, data);
                break;
            case cdgDefineTransparent:
                state.transparent = data[0] & 0x0F;
                break;
            case cdgColourTableLow:
                LoadColours(state.palette, 0, data);
                break;
            case cdgColourTableHigh:
                LoadColours(state.palette, 8, data);
                break;
            default:
                break;
        }
    }
}

void CdgDecoder::Restart(const Checkpoint& checkpoint) {
    screen_.memory.fill(0);
    screen_.palette = checkpoint.palette;
    screen_.offsetX = checkpoint.offsetX;
    screen_.offsetY = checkpoint.offsetY;
    screen_.transparent = checkpoint.transparent;
    applied_ = checkpoint.packet;
    // A restart changes the screen too, so the version goes up even when the request goes back in
    // time.
    ++version_;
}

const CdgScreen& CdgDecoder::ScreenAt(std::int64_t ms) {
    return ScreenAfter(CdgPacketsAt(ms));
}

// Brings the one kept screen to the state after the first `count` packets; the reference returned
// shows another picture once a later call moves the screen.
const CdgScreen& CdgDecoder::ScreenAfter(std::size_t count) {
    count = std::min(count, stream_.PacketCount());
    if (count == applied_) return screen_;
    // For 0 the search below would find no checkpoint before the first one to step back to.
    if (count == 0) {
        Restart(checkpoints_.front());
        return screen_;
    }
    // The last checkpoint whose preset is among the packets wanted.
    auto next = std::upper_bound(
        checkpoints_.begin(), checkpoints_.end(), count,
        [](std::size_t value, const Checkpoint& c) { return value <= c.packet; });
    // With checkpoints at 0 and 160, a count of 160 covers packets 0 to 159 and starts at 0; a
    // count of 161 starts at 160.
    const Checkpoint& start = *(next - 1);  // the first one (packet 0) is wanted for count > 0
    // Going back needs a restart; going forward restarts only when a checkpoint lies ahead. With
    // checkpoints at 160 and 400, moving from 200 to 390 just goes on, while moving to 450 jumps
    // to 400.
    if (count < applied_ || start.packet > applied_) Restart(start);
    for (; applied_ < count; ++applied_) {
        const auto packet = stream_.Packet(applied_);
        if (!IsGraphics(packet)) continue;
        ApplyCdgPacket(screen_, packet);
        ++version_;
    }
    return screen_;
}

}  // namespace trovela
