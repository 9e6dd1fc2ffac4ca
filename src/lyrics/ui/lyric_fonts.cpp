/*
 * Turns lyric fonts and colours into Qt ones and measures text with them. Both measuring methods
 * go through For, which finds or builds a cached entry, so widths and heights come from the same
 * metrics.
 */
#include "lyrics/ui/lyric_fonts.h"

#include <QString>
#include <cstdlib>

namespace trovela {

QColor ToQColor(TLyricColor rgb) {
    return QColor::fromRgb(0xFF000000u | rgb);
}

// Metrics is built from Font, so Font must stay declared before it.
TLyricFonts::TEntry::TEntry(const TLyricFont& key)
    : Key(key), Font(ToQFont(key)), Metrics(Font), Shadow(key.Size / 10) {}

QFont TLyricFonts::ToQFont(const TLyricFont& font) {
    QFont f(QString::fromStdString(font.Name));
    // A non-zero Height wins and loses its sign: -24 gives 24 pixels.
    if (font.Height != 0)
        f.setPixelSize(std::abs(font.Height));
    else
        f.setPointSize(font.Size > 0 ? font.Size : 12);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.StrikeOut);
    return f;
}

const TLyricFonts::TEntry& TLyricFonts::For(const TLyricFont& font) {
    for (const auto& entry : FEntries)
        if (SameFace(entry->Key, font)) return *entry;
    if (FEntries.size() >= 16) FEntries.clear();
    FEntries.push_back(std::make_unique<TEntry>(font));
    return *FEntries.back();
}

int TLyricFonts::TextWidth(std::string_view text, const TLyricFont& font) {
    return For(font).Metrics.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int TLyricFonts::TextHeight(const TLyricFont& font) {
    return For(font).Metrics.height();
}

}  // namespace trovela
