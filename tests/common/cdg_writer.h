#pragma once
// Writes CD+G packet streams for the tests: each call adds one packet after the last, or at
// a given time, with empty packets in between (as a disc has them).

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace trovela::test {

class CdgWriter {
  public:
    using Data = std::array<std::uint8_t, 16>;

    // The next packet goes at `index` (not before the packets already written).
    CdgWriter& AtPacket(std::size_t index) {
        if (index < count()) throw std::logic_error("CDG packets are written in time order");
        bytes_.resize(index * 24, 0);
        return *this;
    }
    // The next packet goes at the first packet starting at or after `ms`.
    CdgWriter& AtMs(std::int64_t ms) { return AtPacket(static_cast<std::size_t>((ms * 3 + 9) / 10)); }
    CdgWriter& Empty(std::size_t packets = 1) { return AtPacket(count() + packets); }

    // Any packet: command byte, instruction byte and the 16 data bytes.
    CdgWriter& Raw(std::uint8_t command, std::uint8_t instruction, const Data& data) {
        const std::uint8_t parity[2] = {0xA5, 0x5A};  // never read; not left zero on purpose
        bytes_.push_back(command);
        bytes_.push_back(instruction);
        bytes_.insert(bytes_.end(), parity, parity + 2);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        bytes_.insert(bytes_.end(), 4, 0x3C);
        return *this;
    }
    CdgWriter& Graphics(std::uint8_t instruction, const Data& data) {
        return Raw(0x09, instruction, data);
    }

    CdgWriter& MemoryPreset(int colour, int repeat = 0) {
        return Graphics(1, {Byte(colour), Byte(repeat)});
    }
    CdgWriter& BorderPreset(int colour) { return Graphics(2, {Byte(colour)}); }
    // A tile: `bits` gives its 12 rows, bit 5 the leftmost pixel (colour1 where set).
    CdgWriter& Tile(int row, int column, int colour0, int colour1,
                    const std::array<std::uint8_t, 12>& bits, bool exclusiveOr = false) {
        Data data{Byte(colour0), Byte(colour1), Byte(row), Byte(column)};
        for (std::size_t i = 0; i < 12; ++i) data[4 + i] = bits[i];
        return Graphics(exclusiveOr ? 38 : 6, data);
    }
    // A tile of one colour.
    CdgWriter& Block(int row, int column, int colour) {
        std::array<std::uint8_t, 12> bits{};
        bits.fill(0x3F);
        return Tile(row, column, 0, colour, bits);
    }
    // horizontal: 0 none, 1 right, 2 left; vertical: 0 none, 1 down, 2 up.
    CdgWriter& Scroll(bool copy, int colour, int horizontal, int offsetX, int vertical,
                      int offsetY) {
        return Graphics(copy ? 24 : 20, {Byte(colour), Byte(horizontal << 4 | offsetX),
                                         Byte(vertical << 4 | offsetY)});
    }
    CdgWriter& Transparent(int colour) { return Graphics(28, {Byte(colour)}); }
    // Eight colours as 0xRGB, for the low (0-7) or the high (8-15) half of the table.
    CdgWriter& Colours(bool high, const std::array<std::uint16_t, 8>& rgb) {
        Data data{};
        for (std::size_t i = 0; i < 8; ++i) {
            const int red = rgb[i] >> 8 & 0xF, green = rgb[i] >> 4 & 0xF, blue = rgb[i] & 0xF;
            data[2 * i] = Byte(red << 2 | green >> 2);
            data[2 * i + 1] = Byte((green & 0x3) << 4 | blue);
        }
        return Graphics(high ? 31 : 30, data);
    }

    std::size_t count() const { return bytes_.size() / 24; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    static std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace trovela::test
