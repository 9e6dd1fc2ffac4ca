/*
 * Turns stored settings into values the controls can show and back, reads and writes the
 * synthesizer's settings, checks a SoundFont file, and picks a language section for the desktop's
 * locale. The language path has three steps: FromProcess copies the environment,
 * DesktopLanguageCodes makes an ordered list of codes from it, and LanguageForCodes matches that
 * list against the section names. The last two work only on their arguments, so they can be run
 * with made-up locales. Nothing here keeps state between calls.
 */
#include "settings/program_options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/exception.h"

namespace trovela {

namespace {

// Works byte by byte and without the C locale: bytes above 0x7F pass unchanged, so UTF-8 sequences
// stay whole, but accented capitals are not lowered.
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Length of the UTF-8 sequence that starts `text`, or 0 when it is not a valid one.
std::size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 0x6, so two bytes. A
    // continuation byte such as 0xA9 fits no pattern and gives 0.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                        : (lead >> 3) == 0x1E ? 4
                                                              : 0;
    if (length == 0 || length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    // Overlong two-byte forms and the C0/C1 leads are no characters.
    if (length == 2 && lead < 0xC2) return 0;
    return length;
}

// Names of a language a language file's section may bear, besides its code: in English, in
// the language itself (with and without its accents) and in French.
struct LanguageNames {
    const char* code;
    // Slots beyond the names given are null, so a loop over them must test for that.
    std::array<const char*, 5> names;
};

constexpr LanguageNames kLanguageNames[] = {
    {"en", {"English", "Anglais"}},
    {"fr", {"French", "Français", "Francais"}},
    {"de", {"German", "Deutsch", "Allemand"}},
    {"es", {"Spanish", "Español", "Espanol", "Espagnol", "Castellano"}},
    {"it", {"Italian", "Italiano", "Italien"}},
    {"pt", {"Portuguese", "Português", "Portugues", "Portugais"}},
    {"nl", {"Dutch", "Nederlands", "Néerlandais", "Neerlandais"}},
    {"ca", {"Catalan", "Català", "Catala"}},
    {"pl", {"Polish", "Polski", "Polonais"}},
    {"cs", {"Czech", "Čeština", "Cestina", "Tchèque"}},
    {"sk", {"Slovak", "Slovenčina", "Slovencina", "Slovaque"}},
    {"hu", {"Hungarian", "Magyar", "Hongrois"}},
    {"ro", {"Romanian", "Română", "Romana", "Roumain"}},
    {"sv", {"Swedish", "Svenska", "Suédois", "Suedois"}},
    {"da", {"Danish", "Dansk", "Danois"}},
    {"nb", {"Norwegian", "Norsk", "Norvégien", "Norvegien"}},
    {"no", {"Norwegian", "Norsk", "Norvégien", "Norvegien"}},
    {"fi", {"Finnish", "Suomi", "Finnois"}},
    {"el", {"Greek", "Ελληνικά", "Grec"}},
    {"tr", {"Turkish", "Türkçe", "Turkce", "Turc"}},
    {"ru", {"Russian", "Русский", "Russe"}},
    {"uk", {"Ukrainian", "Українська", "Ukrainien"}},
    {"ja", {"Japanese", "日本語", "Japonais"}},
    {"zh", {"Chinese", "中文", "Chinois"}},
    {"ko", {"Korean", "한국어", "Coréen", "Coreen"}},
    {"ar", {"Arabic", "العربية", "Arabe"}},
    {"he", {"Hebrew", "עברית", "Hébreu", "Hebreu"}},
};

// "fr_CA.UTF-8@euro" gives "fr_ca"; "C", "POSIX" and empty give "".
std::string LocaleCode(std::string_view locale) {
    std::string code(locale.substr(0, locale.find_first_of(".@")));
    if (code.empty() || code == "C" || code == "POSIX") return {};
    std::replace(code.begin(), code.end(), '-', '_');
    return LowerAscii(code);
}

// Appends a code and then its bare language, skipping what is already listed. The earlier,
// better-ranked position of a duplicate therefore stays.
void AddCode(std::vector<std::string>& codes, const std::string& code) {
    if (code.empty()) return;
    auto add = [&codes](const std::string& c) {
        if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    };
    add(code);
    if (const std::size_t underscore = code.find('_'); underscore != std::string::npos)
        add(code.substr(0, underscore));
}

}  // namespace

std::int32_t ClampToRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    return std::clamp(value, low, high);
}

std::int32_t SecondsOfMilliseconds(std::int32_t ms, std::int32_t maxSeconds) {
    // Division drops the fraction, so 1999 ms shows as 1 second; negative values end at 0.
    // maxSeconds must not be negative, as std::clamp needs its bounds in order.
    return std::clamp(ms / 1000, 0, maxSeconds);
}

FadeChoice FadeChoiceOf(std::int32_t fadeMs) {
    if (fadeMs == kFadeFastMs) return FadeChoice::Fast;
    if (fadeMs == kFadeSlowMs) return FadeChoice::Slow;
    return FadeChoice::None;
}

std::int32_t FadeMsOf(FadeChoice choice) {
    switch (choice) {
        case FadeChoice::Fast:
            return kFadeFastMs;
        case FadeChoice::Slow:
            return kFadeSlowMs;
        case FadeChoice::None:
            break;
    }
    // FadeChoiceOf reads 0 back as None, so the choice survives the round trip.
    return 0;
}

std::optional<std::string> ValidSeparator(std::string_view text) {
    const std::size_t length = Utf8SequenceLength(text);
    // The first sequence must fill the whole text: "é" is one sequence of two bytes and passes,
    // while "ab" has a first sequence of one byte against a size of two and is refused.
    if (length == 0 || length != text.size()) return std::nullopt;
    // A line break would split the listing's lines.
    if (text[0] == '\n' || text[0] == '\r') return std::nullopt;
    return std::string(text);
}

// ---------------------------------------------------------------------------------------------

void ReadSynthSettings(const RegistryStore& store, SynthSettings& settings) {
    if (auto font = store.ReadText(kSynthKey, "SoundFont"); font && !font->empty())
        settings.soundFont = std::move(*font);
    // Unlike the SoundFont, an empty driver or device is taken over, because empty is itself a
    // choice for these two.
    if (auto driver = store.ReadText(kSynthKey, "AudioDriver")) settings.audioDriver = *driver;
    if (auto device = store.ReadText(kSynthKey, "AudioDevice")) settings.audioDevice = *device;
}

bool WriteSynthSettings(RegistryStore& store, const SynthSettings& settings) {
    store.CreateKey(kSynthKey);
    store.WriteText(kSynthKey, "SoundFont", settings.soundFont);
    store.WriteText(kSynthKey, "AudioDriver", settings.audioDriver);
    store.WriteText(kSynthKey, "AudioDevice", settings.audioDevice);
    // Only the saving is guarded: a failure there becomes false, while anything thrown by the
    // calls above reaches the caller.
    try {
        store.Save();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

std::string SoundFontProblem(const std::string& path) {
    namespace fs = std::filesystem;
    // The checks run from the name to the content, so the file is opened only once its extension
    // and type fit, and the first failure supplies the message.
    if (path.empty()) return "no SoundFont file is named";
    const std::string extension = LowerAscii(fs::path(path).extension().string());
    if (extension != ".sf2" && extension != ".sf3")
        return path + " is not a SoundFont file (.sf2 or .sf3)";
    // With an error_code, status reports failure through it instead of throwing.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) return path + " does not exist";
    if (!fs::is_regular_file(status)) return path + " is not a file";
    std::ifstream in(path, std::ios::binary);
    char header[12] = {};
    // The read also fails when the file did not open, so is_open tells the two causes apart
    // afterwards.
    if (!in.read(header, sizeof header)) {
        if (!in.is_open()) return path + " cannot be read";
        return path + " is too short to be a SoundFont";
    }
    // Bytes 4 to 7 hold the RIFF chunk size and are not compared; the form type follows at byte 8.
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "sfbk", 4) != 0)
        return path + " is not a SoundFont (no RIFF sfbk header)";
    return {};
}

// ---------------------------------------------------------------------------------------------

LocaleEnvironment LocaleEnvironment::FromProcess() {
    auto get = [](const char* name) {
        const char* value = std::getenv(name);
        // An unset variable becomes an empty string, and the code that uses it treats both alike.
        return std::string(value != nullptr ? value : "");
    };
    return {get("LANGUAGE"), get("LC_ALL"), get("LC_MESSAGES"), get("LANG")};
}

// With LANGUAGE "fr_CA:de" and LANG "en_US.UTF-8", the others empty, the result is fr_ca, fr, de,
// en_us, en.
std::vector<std::string> DesktopLanguageCodes(const LocaleEnvironment& env) {
    const std::string& messages = !env.lcAll.empty()        ? env.lcAll
                                  : !env.lcMessages.empty() ? env.lcMessages
                                                            : env.lang;
    const std::string messagesCode = LocaleCode(messages);
    std::vector<std::string> codes;
    if (!messagesCode.empty()) {
        std::string_view list = env.language;
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            AddCode(codes, LocaleCode(list.substr(0, colon)));
            // The last item has no colon and empties the list, which ends the loop. An empty item,
            // as in "fr::de", gives an empty code that AddCode drops.
            list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        }
    }
    // Added last, as the fallback after the LANGUAGE list; if already listed, it keeps its earlier
    // place.
    AddCode(codes, messagesCode);
    return codes;
}

std::string LanguageForCodes(const std::vector<std::string>& codes,
                             const std::vector<std::string>& sections) {
    for (const std::string& code : codes) {
        const std::string language = code.substr(0, code.find('_'));
        // Stays null for a language missing from the table; a section can then match only by its
        // code.
        const LanguageNames* names = nullptr;
        for (const LanguageNames& entry : kLanguageNames)
            if (language == entry.code) names = &entry;
        // The file's order decides between two sections that both name the language.
        for (const std::string& section : sections) {
            // Brings the section into the form of the codes: "fr-CA" becomes "fr_ca".
            std::string lowered = LowerAscii(section);
            std::replace(lowered.begin(), lowered.end(), '-', '_');
            if (lowered == code) return section;
            if (names == nullptr) continue;
            for (const char* name : names->names)
                if (name != nullptr && lowered == LowerAscii(name)) return section;
        }
    }
    return {};
}

}  // namespace trovela
