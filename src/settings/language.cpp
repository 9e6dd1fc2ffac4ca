/*
 * Finds the text for a key in the chosen section of the language file, falling back on the French
 * text its caller passes. The file and the section name sit in one shared state behind the getters
 * and setters. Lookups read that state afresh, so a change to either shows from the next one on.
 */
#include "settings/language.h"

namespace trovela {

namespace {

struct LanguageState {
    std::string locale;
    std::shared_ptr<const IniFile> file;
};

// Built on first use, so it does not depend on the initialisation order of other statics.
LanguageState& State() {
    static LanguageState state;
    return state;
}

}  // namespace

std::string LanguageFilePath(const std::string& appDir) {
    std::string path = appDir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kLanguageFileName;
    return path;
}

const std::string& CurrentLocale() {
    return State().locale;
}

void SetCurrentLocale(std::string locale) {
    State().locale = std::move(locale);
}

// The pointer is borrowed: SetLanguageFile may destroy the file it refers to.
const IniFile* LanguageFile() {
    return State().file.get();
}

void SetLanguageFile(std::shared_ptr<const IniFile> file) {
    State().file = std::move(file);
}

std::string LookupText(std::string_view key, std::string_view frenchDefault) {
    return LookupText(LanguageFile(), CurrentLocale(), key, frenchDefault);
}

std::string LookupText(const IniFile* file, std::string_view locale, std::string_view key,
                       std::string_view frenchDefault) {
    if (file == nullptr || locale.empty()) return std::string(frenchDefault);
    return file->ReadString(locale, key, frenchDefault);
}

std::vector<std::string> LanguageNames() {
    const IniFile* file = LanguageFile();
    return file != nullptr ? file->SectionNames() : std::vector<std::string>{};
}

std::string StripAccelerator(std::string_view text) {
    std::string out(text);
    std::size_t amp = out.find('&');
    if (amp != std::string::npos) out.erase(amp, 1);
    return out;
}

}  // namespace trovela
