#include "requests/qr_code.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace trovela {
namespace {

namespace fs = std::filesystem;

// The 15 format bits as a reader finds them beside the top-left finder, and their second
// copy beside the other two.
std::pair<int, int> FormatBits(const TQrMatrix& m) {
    auto bit = [&m](int x, int y) { return m.Dark(x, y) ? 1 : 0; };
    int first = 0;
    int second = 0;
    for (int i = 0; i <= 5; ++i) first |= bit(8, i) << i;
    first |= bit(8, 7) << 6;
    first |= bit(8, 8) << 7;
    first |= bit(7, 8) << 8;
    for (int i = 9; i < 15; ++i) first |= bit(14 - i, 8) << i;
    for (int i = 0; i < 8; ++i) second |= bit(m.size - 1 - i, 8) << i;
    for (int i = 8; i < 15; ++i) second |= bit(8, m.size - 15 + i) << i;
    return {first, second};
}

// The format word of error correction level M with `mask`, BCH-protected and masked.
int FormatWordOfLevelM(int mask) {
    const int data = (0 << 3) | mask;  // level M is 00
    int rem = data;
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    return ((data << 10) | (rem & 0x3FF)) ^ 0x5412;
}

bool FinderAt(const TQrMatrix& m, int left, int top) {
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
            const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            if (m.Dark(left + x, top + y) != (ring || core)) return false;
        }
    return true;
}

TEST(QrCode, TheMatrixHasTheStructureAReaderLooksFor) {
    const struct {
        std::string text;
        int version;
    } cases[] = {
        {"http://192.168.1.20:8080/", 2},
        {"http://pi:8080", 1},  // 14 bytes: all version 1 holds at level M
        {"http://192.168.178.123:65535/requests?from=karaoke-evening", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto m = EncodeQr(c.text);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->version, c.version);
        EXPECT_EQ(m->size, 17 + 4 * m->version);
        ASSERT_EQ(m->modules.size(), static_cast<std::size_t>(m->size * m->size));
        EXPECT_TRUE(FinderAt(*m, 0, 0));
        EXPECT_TRUE(FinderAt(*m, m->size - 7, 0));
        EXPECT_TRUE(FinderAt(*m, 0, m->size - 7));
        // No finder in the fourth corner: that is how a reader knows which way is up.
        EXPECT_FALSE(FinderAt(*m, m->size - 7, m->size - 7));
        // The timing patterns alternate between the finders.
        for (int i = 8; i < m->size - 8; ++i) {
            EXPECT_EQ(m->Dark(i, 6), i % 2 == 0) << i;
            EXPECT_EQ(m->Dark(6, i), i % 2 == 0) << i;
        }
        EXPECT_TRUE(m->Dark(8, m->size - 8));  // the dark module
        // Both copies of the format agree and say level M with one of the eight masks.
        const auto [first, second] = FormatBits(*m);
        EXPECT_EQ(first, second);
        bool levelM = false;
        for (int mask = 0; mask < 8; ++mask) levelM = levelM || first == FormatWordOfLevelM(mask);
        EXPECT_TRUE(levelM) << std::hex << first;
    }
}

TEST(QrCode, EmptyAndOversizedTextsGiveNoCode) {
    EXPECT_FALSE(EncodeQr("").has_value());
    // Version 40 at level M holds 2331 bytes.
    EXPECT_TRUE(EncodeQr(std::string(2331, 'a')).has_value());
    EXPECT_FALSE(EncodeQr(std::string(2332, 'a')).has_value());
    // A NUL inside does not cut the text short: more bytes, never fewer modules.
    const auto plain = EncodeQr(std::string(60, 'a'));
    const auto withNul = EncodeQr(std::string(30, 'a') + std::string(1, '\0') + std::string(29, 'a'));
    ASSERT_TRUE(plain && withNul);
    EXPECT_EQ(withNul->version, plain->version);
}

// The matrix drawn as a reader would see it (4 pixels a module, the quiet zone around) and
// read back by zbarimg.
TEST(QrCode, AReaderDecodesTheAddressBack) {
    char folderName[] = "/tmp/trovela-qr-XXXXXX";
    ASSERT_NE(::mkdtemp(folderName), nullptr);
    const fs::path folder(folderName);
    for (const std::string text :
         {"http://192.168.1.20:8080/", "http://10.11.12.13:49152/",
          "http://[fd00::1234]:8080/", "http://karaoke-host.local:8080/?code=1234"}) {
        SCOPED_TRACE(text);
        const auto m = EncodeQr(text);
        ASSERT_TRUE(m.has_value());
        const int scale = 4;
        const int side = (m->size + 2 * kQrQuietZone) * scale;
        const fs::path image = folder / "code.pgm";
        {
            std::ofstream out(image, std::ios::binary);
            out << "P5\n" << side << ' ' << side << "\n255\n";
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    out.put(m->Dark(x / scale - kQrQuietZone, y / scale - kQrQuietZone) ? '\0'
                                                                                           : '\xff');
        }
        const fs::path errors = folder / "errors.txt";
        const std::string command =
            "zbarimg --quiet --raw '" + image.string() + "' 2>'" + errors.string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string read;
        std::array<char, 256> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) read += chunk.data();
        const int status = ::pclose(pipe);
        std::ifstream errorText(errors);
        const std::string said((std::istreambuf_iterator<char>(errorText)), {});
        ASSERT_EQ(status, 0) << "zbarimg (package zbar-tools) said: " << read << said;
        while (!read.empty() && (read.back() == '\n' || read.back() == '\r')) read.pop_back();
        EXPECT_EQ(read, text);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace trovela
