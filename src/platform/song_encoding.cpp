#include "platform/song_encoding.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/text_encoding.h"

namespace trovela {

namespace {

// Converts `text` from `charset` to UTF-8; none when a byte sequence is not valid there.
std::optional<std::string> Convert(std::string_view text, const std::string& charset) {
    iconv_t converter = ::iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());  // iconv's signature; the input is not written
    std::size_t inLeft = text.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    std::optional<std::string> result;
    if (::iconv(converter, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) &&
        ::iconv(converter, nullptr, nullptr, &outAt, &outLeft) != static_cast<std::size_t>(-1)) {
        out.resize(out.size() - outLeft);
        result = std::move(out);
    }
    ::iconv_close(converter);
    return result;
}

bool HasHighBytes(std::string_view text) {
    for (char ch : text)
        if (static_cast<std::uint8_t>(ch) >= 0x80) return true;
    return false;
}

// What uchardet calls a Western page (or a page it mistakes DOS text for): the choice between
// DOS 850 and Windows-1252 is made here.
bool IsWesternGuess(std::string_view name) {
    static constexpr std::array<std::string_view, 8> kWestern = {
        "ISO-8859-1", "ISO-8859-15", "WINDOWS-1252", "MAC-CENTRALEUROPE",
        "MAC-ROMAN",  "IBM850",      "IBM437",       "ASCII"};
    for (std::string_view western : kWestern)
        if (name == western) return true;
    return false;
}

// Karaoke files come from Windows: where uchardet names the ISO page, the Windows page of the
// same script is the one the file was written in (it holds the ISO page's letters at the same
// places, plus the typographic signs).
std::string WindowsPageOf(std::string_view name) {
    if (name == "ISO-8859-7") return "WINDOWS-1253";
    if (name == "ISO-8859-9") return "WINDOWS-1254";
    if (name == "GB2312") return "GB18030";  // GBK files hold characters GB2312 lacks
    return std::string(name);
}

bool IsLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

bool IsLower(char32_t c) {
    if (c >= U'a' && c <= U'z') return true;
    if (c >= 0xDF && c <= 0xFF) return c != 0xF7;
    if (c >= 0x100 && c <= 0x17F) return c % 2 == 1;  // Latin Extended-A pairs: odd is lower
    return false;
}

// The accented letters of the languages karaoke songs are written in with these pages.
bool IsCommonAccent(char32_t c) {
    constexpr std::u32string_view kCommon = U"äöüßéèêëàâáçîïíôóûùúñÄÖÜÉÈÊÀÂÁÇÎÍÔÓÛÚÑ";
    return kCommon.find(c) != std::u32string_view::npos;
}

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Accented letters that are words of their own ("à" in French, "è" in Italian ...).
bool IsOneLetterWord(char32_t c) {
    constexpr std::u32string_view kWords = U"àèéòóùÀÈÉ";
    return kWords.find(c) != std::u32string_view::npos;
}

bool IsTypographic(char32_t c) {
    constexpr std::u32string_view kSigns = U"“”„‘’‚–—…€«»";
    return kSigns.find(c) != std::u32string_view::npos;
}

// How well a reading of the song's texts looks like words: each character from a byte above
// 0x7F scores by what it is and what stands beside it.
int Plausibility(const std::string& utf8) {
    std::u32string chars;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(utf8, i, c);
        if (length == 0) return -1000000;
        chars.push_back(c);
        i += length;
    }
    int score = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c < 0x80) continue;
        const char32_t before = i > 0 ? chars[i - 1] : U' ';
        const char32_t after = i + 1 < chars.size() ? chars[i + 1] : U' ';
        if (c < 0xA0 || (c >= 0x2500 && c <= 0x259F)) {
            score -= 3;  // a control character or box drawing in a lyric
        } else if (IsLetter(c)) {
            score += IsCommonAccent(c) ? 2 : 1;
            // A capital after a small letter is not how words are written, nor is a letter
            // stuck to a number; an accented letter alone is a word in a few languages only.
            if (!IsLower(c) && IsLower(before)) score -= 4;
            if (IsDigit(before) || IsDigit(after)) score -= 3;
            if (!IsLetter(before) && !IsLetter(after) && !IsOneLetterWord(c)) score -= 2;
        } else if (IsTypographic(c)) {
            // Quotes and dashes stand between words, not inside them.
            score += IsLetter(before) && IsLetter(after) ? -3 : 2;
        } else {
            score -= 1;  // other signs: rare in lyrics
        }
    }
    return score;
}

std::string Joined(std::span<const std::string> texts) {
    std::string all;
    for (const std::string& text : texts) {
        all += text;
        all += '\n';
    }
    return all;
}

bool ValidIn(std::span<const std::string> texts, const std::string& charset) {
    for (const std::string& text : texts)
        if (!Convert(text, charset)) return false;
    return true;
}

}  // namespace

SongEncoding DetectSongEncoding(std::span<const std::string> texts) {
    const std::string all = Joined(texts);
    if (!HasHighBytes(all)) return {};  // ASCII reads the same in every page
    if (IsValidUtf8(all)) return {"UTF-8"};

    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        ::uchardet_new(), ::uchardet_delete);
    std::string guess;
    if (detector && ::uchardet_handle_data(detector.get(), all.data(), all.size()) == 0) {
        ::uchardet_data_end(detector.get());
        const char* name = ::uchardet_get_charset(detector.get());
        if (name != nullptr) guess = name;
    }

    if (guess.empty() || IsWesternGuess(guess)) {
        const std::optional<std::string> dos = Convert(all, "CP850");
        const std::optional<std::string> windows = Convert(all, "WINDOWS-1252");
        const int dosScore = dos ? Plausibility(*dos) : -1000000;
        const int windowsScore = windows ? Plausibility(*windows) : -1000000;
        if (dosScore > windowsScore) return {"CP850"};
        if (windowsScore > dosScore) return {"WINDOWS-1252"};
        return {};  // no telling: each text by itself, as before
    }
    const std::string charset = WindowsPageOf(guess);
    if (!ValidIn(texts, charset)) return {};
    return {charset};
}

std::string SongTextToUtf8(std::string_view text, const SongEncoding& encoding) {
    if (!encoding.charset.empty() && HasHighBytes(text)) {
        // iconv's UTF-8 passes sequences beyond U+10FFFF through unchanged: such output is
        // a text the decision does not fit.
        std::optional<std::string> converted = Convert(text, encoding.charset);
        if (converted && IsValidUtf8(*converted)) return *converted;
    }
    // No decision (or a text the decision does not fit): the rule for a text on its own.
    std::string bytes(text);
    DetectOemText(bytes);
    return SongTextToUtf8(bytes);
}

std::string TitleTextToUtf8(std::string_view text, const SongEncoding& encoding) {
    if (IsMultiByteUtf8(text)) return std::string(text);
    return SongTextToUtf8(text, encoding);
}

const std::vector<SongEncodingChoice>& SongEncodingChoices() {
    static const std::vector<SongEncodingChoice> kChoices = {
        {"UTF-8", "UTF-8"},
        {"WINDOWS-1252", "Western (Windows-1252)"},
        {"CP850", "Western (DOS 850)"},
        {"WINDOWS-1250", "Central European (Windows-1250)"},
        {"WINDOWS-1251", "Cyrillic (Windows-1251)"},
        {"WINDOWS-1253", "Greek (Windows-1253)"},
        {"WINDOWS-1254", "Turkish (Windows-1254)"},
        {"SHIFT_JIS", "Japanese (Shift-JIS)"},
        {"GB18030", "Simplified Chinese (GBK)"},
        {"BIG5", "Traditional Chinese (Big5)"},
    };
    return kChoices;
}

const SongEncodingChoice* FindSongEncodingChoice(std::string_view charset) {
    for (const SongEncodingChoice& choice : SongEncodingChoices())
        if (charset == choice.charset) return &choice;
    return nullptr;
}

}  // namespace trovela
