/*
 * Turns LRC text into timed entries. The text goes through LyricFileText and is cut into lines;
 * each line first gives up its leading bracket tags, which set header values, an offset or a list
 * of start times. What remains becomes one entry per start time, or one per word when it holds
 * word tags. The offset sits in a state shared by the lines and is applied once after the last
 * line, so a tag near the end also moves entries read before it.
 */
#include "lyrics/lrc_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "lyrics/text_lyrics_reader.h"
#include "midi/tick_math.h"

namespace trovela {

namespace {

constexpr std::int64_t kNumberLimit = 100'000'000;  // beyond any song, far from overflow

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// A whole number as "%d" reads it: spaces, a sign, digits. False when no digit follows.
bool ReadNumber(std::string_view text, std::size_t& i, std::int64_t& value) {
    std::size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    bool negative = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) negative = text[j++] == '-';
    if (j >= text.size() || !IsDigit(text[j])) return false;
    std::int64_t v = 0;
    while (j < text.size() && IsDigit(text[j])) {
        // Digits past the limit are still consumed but no longer counted, so the value stays below
        // 1,000,000,000: "1234567890" gives 123456789 and reading goes on after the last digit.
        if (v < kNumberLimit) v = v * 10 + (text[j] - '0');
        ++j;
    }
    value = negative ? -v : v;
    i = j;
    return true;
}

// A time tag's inside, or nothing when it does not begin like one.
std::optional<std::int32_t> WordTime(std::string_view inside) {
    if (inside.empty() || !IsDigit(inside[0])) return std::nullopt;
    for (char c : inside)
        if (!IsDigit(c) && c != ':' && c != '.' && c != ',') return std::nullopt;
    return LrcTimeMs(inside);
}

// A prefix test that ignores the tag's case; `name` must be given in lower case, since only the
// tag is lowered.
bool TagIs(std::string_view tag, std::string_view name) {
    if (tag.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (Lower(tag[i]) != name[i]) return false;
    return true;
}

// The value of a header tag: after the two letters and one separator character.
std::string TagValue(std::string_view tag) {
    return tag.size() > 3 ? std::string(tag.substr(3)) : std::string();
}

struct TWord {
    std::string Text;
    std::int32_t Time;
};

}  // namespace

// For "01:23.45" the loop collects 1 and 23, giving 83 s, and the fraction adds 450 ms: 83450.
// With three numbers the first counts as hours, so "1:02:03" is 3723000.
std::int32_t LrcTimeMs(std::string_view tag) {
    std::int64_t numbers[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (count < 3 && ReadNumber(tag, i, numbers[count])) {
        ++count;
        if (count < 3 && i < tag.size() && tag[i] == ':')
            ++i;
        else
            break;
    }
    std::int64_t seconds = 0;
    if (count == 1) seconds = numbers[0];
    if (count == 2) seconds = numbers[0] * 60 + numbers[1];
    if (count == 3) seconds = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
    std::int64_t ms = seconds * 1000;
    // Hundredths as most files write them, or tenths or milliseconds.
    if (count > 0 && i < tag.size() && (tag[i] == '.' || tag[i] == ',')) {
        std::int64_t fraction = 0;
        int digits = 0;
        for (++i; i < tag.size() && IsDigit(tag[i]); ++i)
            if (digits < 3) {
                fraction = fraction * 10 + (tag[i] - '0');
                ++digits;
            }
        // Scales one or two digits up to milliseconds: ".5" becomes 500 and ".45" becomes 450.
        // Digits after the third were skipped above.
        for (; digits > 0 && digits < 3; ++digits) fraction *= 10;
        ms += seconds < 0 ? -fraction : fraction;
    }
    return ms < 0 ? 0 : SaturatedInt32(ms);
}

bool ReadLrcLine(std::string_view line, TLyricEntries& entries, TLrcState& state) {
    // The leading tags, one after the other.
    std::vector<std::int32_t> times;
    std::size_t pos = 0;
    while (true) {
        // `open` runs ahead over blanks while `pos` moves only past a complete tag, so blanks
        // between the last tag and the text stay in the text.
        std::size_t open = pos;
        while (open < line.size() && (line[open] == ' ' || line[open] == '\t')) ++open;
        if (open >= line.size() || line[open] != '[') break;
        const std::size_t close = line.find(']', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view tag = line.substr(open + 1, close - open - 1);
        pos = close + 1;
        if (TagIs(tag, "ar")) {
            entries.Artist = TagValue(tag);
            entries.HasArtist = true;
        } else if (TagIs(tag, "ti")) {
            entries.Title = TagValue(tag);
            entries.HasTitle = true;
        } else if (TagIs(tag, "by")) {
            entries.By = TagValue(tag);
            entries.HasBy = true;
        } else if (TagIs(tag, "offset")) {
            std::size_t i = 6;
            while (i < tag.size() && (tag[i] == ':' || tag[i] == ' ')) ++i;
            std::int64_t value = 0;
            if (ReadNumber(tag, i, value)) state.OffsetMs = SaturatedInt32(value);
        } else if (tag.empty() || static_cast<unsigned char>(tag[0]) <= '9') {
            // An empty tag, or one starting with a space or a sign, also lands here; contents
            // without a readable number give the time 0.
            times.push_back(LrcTimeMs(tag));
        }
    }
    if (times.empty()) return false;
    const std::string_view text = line.substr(pos);

    // Word tags split the text into words with their own times.
    std::vector<TWord> words;
    std::string lead;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos) {
                if (const auto t = WordTime(text.substr(i + 1, close - i - 1))) {
                    words.push_back({"", *t});
                    i = close + 1;
                    continue;
                }
            }
        }
        (words.empty() ? lead : words.back().Text) += text[i];
        ++i;
    }
    // A tag with no text after it, such as a closing time at the end of the line, gives no entry.
    // If no word is left, the line is handled as one without word tags.
    std::erase_if(words, [](const TWord& w) { return w.Text.empty(); });
    // Spaces before the first word tag are no word of their own.
    if (!words.empty() && lead.find_first_not_of(" \t") == std::string::npos) lead.clear();

    for (const std::int32_t time : times) {
        if (words.empty()) {
            entries.Add(lead.empty() ? std::string(" ") : lead, time);
            continue;
        }
        // Word times belong to the line's first time tag; a line sung again at another time
        // keeps its rhythm.
        const std::int64_t shift = std::int64_t{time} - times.front();
        bool first = true;
        if (!lead.empty()) {
            entries.Add(lead, time, true);
            first = false;
        }
        for (const TWord& word : words) {
            const std::int64_t at = std::max<std::int64_t>(0, word.Time + shift);
            entries.Add(word.Text, SaturatedInt32(at), first);
            first = false;
        }
    }
    return true;
}

bool ReadLrcText(std::string_view text, TLyricEntries& entries) {
    const std::string content = LyricFileText(text);
    TLrcState state;
    bool any = false;
    // The line is read before `any` is looked at; the other way round, `||` would skip the
    // remaining lines after the first success.
    for (std::string_view line : SplitTextLines(content))
        any = ReadLrcLine(line, entries, state) || any;
    if (state.OffsetMs != 0) {
        // The same shift for all keeps the order.
        for (XList& item : entries.Items) {
            // An offset of 500 moves 2000 to 1500 and 300 to 0. The subtraction is done in 64 bits
            // because it may leave the 32-bit range.
            const std::int64_t t = std::int64_t{item.Time} - state.OffsetMs;
            item.Time = SaturatedInt32(std::max<std::int64_t>(0, t));
        }
    }
    return any;
}

}  // namespace trovela
