// CD+G packet streams from any bytes: loading, the screen at times in any order (which must
// equal a straight run of the same packets), and scaling into a small picture.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "cdg/cdg_decoder.h"
#include "cdg/cdg_scaler.h"
#include "cdg/cdg_stream.h"

namespace {

trovela::CdgScreen StraightRun(const trovela::CdgStream& stream, std::size_t count) {
    trovela::CdgScreen screen;
    for (std::size_t i = 0; i < count && i < stream.PacketCount(); ++i)
        trovela::ApplyCdgPacket(screen, stream.Packet(i));
    return screen;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    try {
        const trovela::CdgStream stream = trovela::CdgStream::FromBytes(bytes, "fuzz.cdg");
        Check(stream.PacketCount() == size / trovela::kCdgPacketSize);
        trovela::CdgDecoder decoder(stream);
        const std::size_t count = stream.PacketCount();
        // To the end, back to a third, forward to two thirds, back to the start.
        for (std::size_t at : {count, count / 3, count * 2 / 3, std::size_t{0}, count / 2 + 1}) {
            const trovela::CdgScreen& screen = decoder.ScreenAfter(at);
            Check(screen == StraightRun(stream, at));
            Check(screen.offsetX >= 0 && screen.offsetX < trovela::kCdgTileWidth);
            Check(screen.offsetY >= 0 && screen.offsetY < trovela::kCdgTileHeight);
            for (std::uint8_t index : screen.memory) Check(index < 16);
        }
        // A picture whose size comes from the input, drawn twice (the second from kept tables).
        const int width = 1 + data[0] % 97;
        const int height = 1 + data[1] % 61;
        std::vector<std::uint32_t> picture(static_cast<std::size_t>(width * height));
        trovela::CdgScaler scaler;
        scaler.Draw(decoder.Screen(), picture, width, height, static_cast<std::size_t>(width));
        scaler.Draw(decoder.ScreenAfter(count), picture, width, height,
                    static_cast<std::size_t>(width), 0, true);
    } catch (const trovela::ECdgError&) {
        // Not a CD+G stream: refused with a reason, which is all that is asked.
    }
    return 0;
}
