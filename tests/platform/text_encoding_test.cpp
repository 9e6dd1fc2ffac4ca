#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace trovela {
namespace {

struct TDetectCase {
    const char* name;
    std::string input;
    bool converted;
    std::string expected;
};

TEST(DetectOemText, ConvertsDosTextAndLeavesWindowsAndUtf8TextAlone) {
    const TDetectCase cases[] = {
        // Plain ASCII has nothing to convert.
        {"ascii", "Au clair", false, "Au clair"},
        // DOS e-acute (0x82) becomes Windows e-acute (0xE9).
        {"dos e-acute", "caf\x82", true, "caf\xE9"},
        // DOS a-grave (0x85) and c-cedilla (0x87).
        {"dos accents", "\x85 \x87", true, "\xE0 \xE7"},
        // 0xA5 is the last byte that marks DOS text (N-tilde).
        {"upper bound", "\xA5", true, "\xD1"},
        // Windows e-acute (0xE9) alone does not mark DOS text.
        {"windows accent", "caf\xE9", false, "caf\xE9"},
        // 0x92 (Windows right quote) marks Windows text even beside DOS-looking bytes.
        {"windows quote", "l\x92\x82t\x82", false, "l\x92\x82t\x82"},
        // 0xA1 (Windows inverted exclamation) marks Windows text too.
        {"windows exclamation", "\xA1Hola\x82", false, "\xA1Hola\x82"},
        // Box drawing has no Windows character: the nearest ASCII sign.
        {"box drawing", "\xC9\xCD\xBB\x82", true, "+=+\xE9"},
        // Valid UTF-8 with multi-byte sequences is today's text: kept as it is.
        {"utf-8", "caf\xC3\xA9", false, "caf\xC3\xA9"},
        // Bytes that are not UTF-8 are DOS text (0xC3 is a box corner there).
        {"broken utf-8", "\x82\xC3", true, "\xE9+"},
    };
    for (const auto& c : cases) {
        std::string text = c.input;
        EXPECT_EQ(DetectOemText(text), c.converted) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(IsMultiByteUtf8, RejectsOverlongSurrogatesAndTruncatedSequences) {
    EXPECT_TRUE(IsMultiByteUtf8("\xE2\x82\xAC"));       // euro sign
    EXPECT_TRUE(IsMultiByteUtf8("a\xF0\x9F\x8E\xA4"));  // microphone emoji
    EXPECT_FALSE(IsMultiByteUtf8("plain"));             // no multi-byte sequence
    EXPECT_FALSE(IsMultiByteUtf8("\xC0\xAF"));          // overlong slash
    EXPECT_FALSE(IsMultiByteUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(IsMultiByteUtf8("\xE2\x82"));          // cut short
    EXPECT_FALSE(IsMultiByteUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(SongTextToUtf8, ReadsWindows1252AndKeepsUtf8) {
    EXPECT_EQ(SongTextToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(SongTextToUtf8("\x80 \x92"), "\xE2\x82\xAC \xE2\x80\x99");  // euro, right quote
    EXPECT_EQ(SongTextToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(SongTextToUtf8("la"), "la");
}

}  // namespace
}  // namespace trovela
