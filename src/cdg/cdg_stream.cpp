/*
 * Turns the raw bytes of a graphics file into a CdgStream and converts between packets and
 * milliseconds. Load and FromBytes both end in Build, which checks the size, cuts the bytes to
 * whole packets and insists on at least one graphics packet.
 */
#include "cdg/cdg_stream.h"

#include <cstdint>

#include "platform/file_io.h"

namespace trovela {

namespace {

constexpr std::uint8_t kGraphicsCommand = 0x09;
constexpr std::uint8_t kSixBits = 0x3F;

std::string TooBig(const std::string& name, std::uint64_t maxBytes) {
    return "The CD+G file " + name + " is too big (over " + std::to_string(maxBytes) + " bytes)";
}

}  // namespace

CdgStream CdgStream::Load(const std::string& path, std::uint64_t maxBytes) {
    std::vector<std::uint8_t> bytes;
    // Read failures leave as ECdgError too, so a caller has one type to catch.
    try {
        // One byte over the limit tells a file that is too big from one that just fits.
        bytes = ReadFileAsData(path, maxBytes < UINT64_MAX ? maxBytes + 1 : maxBytes);
    } catch (const EFileTooLarge&) {
        throw ECdgError(TooBig(path, maxBytes));
    } catch (const Exception& e) {
        throw ECdgError(e.what());
    }
    return Build(std::move(bytes), path, maxBytes);
}

CdgStream CdgStream::FromBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                               std::uint64_t maxBytes) {
    // Checked before the copy, so that oversized input is not duplicated first.
    if (bytes.size() > maxBytes) throw ECdgError(TooBig(name, maxBytes));
    return Build(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name, maxBytes);
}

CdgStream CdgStream::Build(std::vector<std::uint8_t>&& bytes, const std::string& name,
                           std::uint64_t maxBytes) {
    if (bytes.size() > maxBytes) throw ECdgError(TooBig(name, maxBytes));
    // With 100 bytes, 4 are trailing and 96 stay, which is 4 packets.
    std::size_t trailing = bytes.size() % kCdgPacketSize;
    std::size_t whole = bytes.size() - trailing;
    if (whole == 0)
        throw ECdgError("The CD+G file " + name + " holds no whole packet (" +
                        std::to_string(bytes.size()) + " bytes)");
    bool graphics = false;
    // The upper two bits are masked off, so a command byte of 0x49 counts as graphics as well.
    for (std::size_t at = 0; at < whole && !graphics; at += kCdgPacketSize)
        graphics = (bytes[at] & kSixBits) == kGraphicsCommand;
    if (!graphics) throw ECdgError("The file " + name + " holds no CD+G graphics");
    bytes.resize(whole);
    return CdgStream(std::move(bytes), trailing);
}

// Rounds up: 1 packet gives 1299 / 300 = 4 ms, 300 packets give exactly 1000.
std::int64_t CdgStream::DurationMs() const {
    return (static_cast<std::int64_t>(PacketCount()) * 1000 + kCdgPacketsPerSecond - 1) /
           kCdgPacketsPerSecond;
}

// The + 1 counts packet 0, which starts at 0 ms. At 3 ms the result is 1, at 4 ms it is 2. No
// stream's length limits it, so a late time can exceed PacketCount().
std::size_t CdgPacketsAt(std::int64_t ms) {
    if (ms < 0) return 0;
    // Packet n starts at n * 10 / 3 ms; those with n * 10 <= ms * 3 have started.
    return static_cast<std::size_t>(ms * 3 / 10) + 1;
}

}  // namespace trovela
