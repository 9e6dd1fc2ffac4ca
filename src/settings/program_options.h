#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

namespace trovela {

// The program-wide choices of the options and first-use dialogs: their ranges, how a stored
// value shows in a control and back, the embedded synthesizer's own settings, and the
// language a new user is offered from the desktop's locale. Plain data and rules; the
// dialogs and the windows apply them. User-interface thread only.

// Seconds between two jukebox songs, as the options dialog offers them.
inline constexpr std::int32_t kJukeDelayMinSeconds = 1;
inline constexpr std::int32_t kJukeDelayMaxSeconds = 120;
// Seconds between two background pictures and seconds a song's title is shown; the karaoke
// window keeps both in milliseconds.
inline constexpr std::int32_t kBackDelayMaxSeconds = 300;
inline constexpr std::int32_t kTitleDelayMaxSeconds = 60;

// A stored value brought into the range a control offers (a hand-edited settings file may
// hold anything).
std::int32_t ClampToRange(std::int32_t value, std::int32_t low, std::int32_t high);
// Milliseconds kept by the karaoke window as the whole seconds a scroll bar shows, clamped.
std::int32_t SecondsOfMilliseconds(std::int32_t ms, std::int32_t maxSeconds);

// The reset sent to the MIDI device before a song, in the order of the list.
inline constexpr std::array<const char*, 4> kResetNames{"GM", "GS", "XG", "NONE"};

// The fade-out when a MIDI song is stopped: milliseconds between two steps.
enum class FadeChoice : std::uint8_t { None, Slow, Fast };
inline constexpr std::int32_t kFadeSlowMs = 50;
inline constexpr std::int32_t kFadeFastMs = 10;
// 10 shows "Fast", 50 "Slow", any other value "None" (the value itself is kept until the
// user picks a button).
FadeChoice FadeChoiceOf(std::int32_t fadeMs);
std::int32_t FadeMsOf(FadeChoice choice);

// The listing separator is one character (one UTF-8 code point). nullopt for anything else,
// so the field can refuse it and keep the stored separator.
std::optional<std::string> ValidSeparator(std::string_view text);

// ---------------------------------------------------------------------------------------------
// The embedded synthesizer

// Registry key of the synthesizer's settings, below the program's root.
inline constexpr std::string_view kSynthKey = "Synth";
inline constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

// Its SoundFont and the audio output it sounds through. An empty driver is the automatic
// choice (pulseaudio, else alsa, else jack); an empty device is the driver's default.
struct SynthSettings {
    std::string soundFont = kDefaultSoundFont;
    std::string audioDriver;
    std::string audioDevice;

    bool operator==(const SynthSettings&) const = default;
};

// Reads "Synth" over `settings`: each value present and of text type replaces its member; an
// empty SoundFont keeps the default. Missing values keep what `settings` holds.
void ReadSynthSettings(const RegistryStore& store, SynthSettings& settings);
// Writes the three values, creating the key, and saves the settings file; false when the file
// could not be written (the values stay in the store).
bool WriteSynthSettings(RegistryStore& store, const SynthSettings& settings);

// Why `path` cannot be a SoundFont, in a sentence; empty when it can be tried: a regular,
// readable file named .sf2 or .sf3 (any case) that starts as a RIFF "sfbk" file does.
std::string SoundFontProblem(const std::string& path);

// ---------------------------------------------------------------------------------------------
// The desktop's language

// The locale variables that choose the language of messages, as the process has them.
struct LocaleEnvironment {
    std::string language;    // LANGUAGE: a colon-separated list, best first
    std::string lcAll;       // LC_ALL
    std::string lcMessages;  // LC_MESSAGES
    std::string lang;        // LANG

    static LocaleEnvironment FromProcess();
};

// The language codes the desktop asks for, best first, lower case, each as "ll" or "ll_tt"
// followed by its "ll" ("fr_ca", "fr"); no duplicates. The messages locale is LC_ALL, else
// LC_MESSAGES, else LANG; LANGUAGE comes before it unless that locale is "C" or "POSIX" (as
// gettext does). "C", "POSIX" and empty values ask for nothing.
std::vector<std::string> DesktopLanguageCodes(const LocaleEnvironment& env);

// The first section of the language file that one of `codes` names, trying the codes in
// order: a section named by the code itself ("fr", "fr_CA"), or by the language's name in
// English, in the language itself or in French ("French", "Français", "Francais"). Names
// compare without case (ASCII letters). Empty when the file has none of them.
std::string LanguageForCodes(const std::vector<std::string>& codes,
                             const std::vector<std::string>& sections);

}  // namespace trovela
