#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"

namespace trovela {

// The language texts. Every caption, hint and message has a French text built in at the place
// that shows it; the language file "Trovela.ini" beside the program may replace it, one
// section per language. The section in use is the process-wide CurrentLocale.
// User-interface thread only.

// Name of the language file and its place beside the program.
inline constexpr std::string_view kLanguageFileName = "Trovela.ini";
std::string LanguageFilePath(const std::string& appDir);

// The language section in use; empty until the user chooses one (every text is then French).
const std::string& CurrentLocale();
void SetCurrentLocale(std::string locale);

// The program's reader on the language file; nullptr until one is set (every text is then
// French). Setting it makes its texts apply to the next lookup.
const IniFile* LanguageFile();
void SetLanguageFile(std::shared_ptr<const IniFile> file);

// The text of `key` in the section CurrentLocale of the language file, or `frenchDefault`
// when the file, the section or the key is missing, or no language is chosen. The same key may
// be looked up at several places with different defaults; each keeps its own.
std::string LookupText(std::string_view key, std::string_view frenchDefault);
// The same lookup in a given file and section (windows that keep a reader of their own).
std::string LookupText(const IniFile* file, std::string_view locale, std::string_view key,
                       std::string_view frenchDefault);

// The languages offered to the user: the sections of the language file, in its order.
std::vector<std::string> LanguageNames();

// Removes the first "&" of a menu caption and nothing else, giving a button hint or a page
// caption ("&Ouvrir..." gives "Ouvrir..."; "Ab&&c" gives "Ab&c").
std::string StripAccelerator(std::string_view text);

}  // namespace trovela
