/*
 * Converts song texts between code page 850, Windows-1252 and UTF-8, and decides which of them a
 * text holds. DecodeUtf8 is the base of both UTF-8 tests, and their answer steers the rest:
 * DetectOemText leaves multi-byte UTF-8 alone, and SongTextToUtf8 copies it unchanged. DOS text
 * reaches UTF-8 in two steps, first to Windows-1252 in place through one table, then to code
 * points through the other. The functions share only these constant tables.
 */
#include "platform/text_encoding.h"

#include <cstdint>

namespace trovela {

namespace {

// Code page 850 bytes 0x80-0xFF as Windows-1252 bytes.
constexpr std::uint8_t kOemToAnsi[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7,  // 0x80
    0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 0x88
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9,  // 0x90
    0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,  // 0x98
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA,  // 0xA0
    0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // 0xA8
    0x23, 0x23, 0x23, 0x7C, 0x2B, 0xC1, 0xC2, 0xC0,  // 0xB0 shades and box drawing
    0xA9, 0x2B, 0x7C, 0x2B, 0x2B, 0xA2, 0xA5, 0x2B,  // 0xB8
    0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B, 0xE3, 0xC3,  // 0xC0
    0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x3D, 0x2B, 0xA4,  // 0xC8
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x69, 0xCD, 0xCE,  // 0xD0
    0xCF, 0x2B, 0x2B, 0x23, 0x23, 0xA6, 0xCC, 0x23,  // 0xD8
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE,  // 0xE0
    0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,  // 0xE8
    0xAD, 0xB1, 0x5F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8,  // 0xF0
    0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x23, 0xA0,  // 0xF8
};

// Windows-1252 bytes 0x80-0x9F as Unicode (the five unassigned bytes keep their value).
constexpr char16_t kAnsiToUnicode[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The caller must pass i below s.size(), since the first byte is read unchecked. When the result
// is 0, c may already hold a partial value and must not be used.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& c) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t length;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        c = b0 & 0x1Fu;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        c = b0 & 0x0Fu;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        c = b0 & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // gives 0 instead of a read past it.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3Fu);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

bool IsValidUtf8(std::string_view s) {
    char32_t c;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = DecodeUtf8(s, i, c);
        // A length of 0 has to end the loop, as i would otherwise never advance. Empty text passes
        // as valid.
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Unlike IsValidUtf8 this is false for empty and pure ASCII text, which read the same in either
// encoding.
bool IsMultiByteUtf8(std::string_view text) {
    bool multiByte = false;
    char32_t c;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = DecodeUtf8(text, i, c);
        if (n == 0) return false;
        multiByte |= n > 1;
        i += n;
    }
    return multiByte;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char ch : text) {
        // Plain char may be signed; without the cast bytes from 0x80 on could compare as negative
        // and pass for ASCII. From 0xA0 on the byte equals its code point, so only 0x80-0x9F need
        // the table.
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80)
            out += ch;
        else if (b < 0xA0)
            AppendUtf8(out, kAnsiToUnicode[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

// Must run once per text: 0x82 becomes 0xE9, and a second pass would turn that into 0xDA.
void OemToAnsi(std::string& text) {
    for (char& ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b >= 0x80) ch = static_cast<char>(kOemToAnsi[b - 0x80]);
    }
}

bool DetectOemText(std::string& text) {
    if (IsMultiByteUtf8(text)) return false;
    bool oem = false;
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        // Either byte settles the matter even after a DOS byte was seen, so conversion waits until
        // the whole text is scanned and a refused text stays untouched.
        if (b == 0xA1 || b == 0x92) return false;
        if (b >= 0x80 && b <= 0xA5) oem = true;
    }
    // Bytes above 0xA5 do not mark a text as DOS, yet once it is marked they are converted too.
    if (oem) OemToAnsi(text);
    return oem;
}

std::string SongTextToUtf8(std::string_view text) {
    bool plain = true;
    for (char ch : text)
        if (static_cast<std::uint8_t>(ch) >= 0x80) {
            plain = false;
            break;
        }
    // A single malformed sequence sends the whole text through Windows-1252: a lone 0xE9 comes out
    // as C3 A9.
    if (plain || IsMultiByteUtf8(text)) return std::string(text);
    return Windows1252ToUtf8(text);
}

}  // namespace trovela
