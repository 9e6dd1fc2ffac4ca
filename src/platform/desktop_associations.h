#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// Making the desktop open song files with Trovela, the freedesktop way: Trovela's desktop
// entry in $XDG_DATA_HOME/applications, and Trovela as the default application of the file's
// MIME types in $XDG_CONFIG_HOME/mimeapps.list. The default each type had before is kept in a
// file of our own and put back when the association is removed (if the default is still
// ours then: a choice the user made since is left alone). UI thread (blocking file work and
// the short runs of the desktop's database tools).

// The application's desktop entry name, also the AppStream component's name.
inline constexpr std::string_view kDesktopId = "org.trovela.Trovela.desktop";
// Type of karaoke files, defined for ".kar" by a shared-mime-info package of our own when the
// system's database has no such type.
inline constexpr std::string_view kKaraokeMimeType = "audio/x-karaoke";

// The extensions the "Associations" menu offers.
enum class TAssociatedExtension { Midi, Kar, Mp3 };
std::vector<std::string> MimeTypesOf(TAssociatedExtension extension);

// The folders of the freedesktop base-directory rules.
struct TDesktopFolders {
    std::string dataHome;                // $XDG_DATA_HOME, else ~/.local/share
    std::string configHome;              // $XDG_CONFIG_HOME, else ~/.config
    std::vector<std::string> dataDirs;   // $XDG_DATA_DIRS, else /usr/local/share, /usr/share
    static TDesktopFolders FromEnvironment();

    std::string ApplicationsFolder() const { return dataHome + "/applications"; }
    std::string MimeAppsFile() const { return configHome + "/mimeapps.list"; }
    // Where the defaults replaced by ours are remembered.
    std::string PreviousDefaultsFile() const { return configHome + "/trovela/previous-defaults.list"; }
    std::string KaraokeMimePackage() const { return dataHome + "/mime/packages/trovela-karaoke.xml"; }
};

// A key file such as mimeapps.list, edited without losing what it does not touch: comments,
// blank lines, other sections and keys stay as they were, in their order.
class TKeyFile {
  public:
    static TKeyFile Parse(std::string_view text);
    std::string Text() const;

    // The value of a key, empty when the section or the key is missing.
    std::string Get(std::string_view section, std::string_view key) const;
    bool Has(std::string_view section, std::string_view key) const;
    // Sets a key (added at the end of its section, the section added at the end when missing).
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void Remove(std::string_view section, std::string_view key);

  private:
    struct Line {
        std::string section;  // the section the line belongs to
        std::string key;      // empty for comments, blank lines and section headers
        std::string text;     // the whole line as written
    };
    std::vector<Line> FLines;
};

// The items of a ";"-separated list value (empty items dropped), and back.
std::vector<std::string> SplitList(std::string_view value);
std::string JoinList(const std::vector<std::string>& items);

// The text of Trovela's desktop entry starting `executable` with the file's path (%f), quoted
// as the desktop entry rules ask when the path holds blanks or other reserved characters.
std::string DesktopEntryText(const std::string& executable);

// The shared-mime-info package that names ".kar" files audio/x-karaoke (a kind of MIDI file).
std::string KaraokeMimePackageText();

// True when one of the MIME databases of the folders (data home first) knows `type`.
bool MimeTypeKnown(const TDesktopFolders& folders, std::string_view type);

// What an association step did, for the log; `error` is empty on success.
struct TAssociationResult {
    bool changed = false;
    std::string error;
};

// Makes Trovela (its entry written for `executable`) the default of the extension's types.
TAssociationResult Associate(const TDesktopFolders& folders, const std::string& executable,
                             TAssociatedExtension extension);
// Gives the extension's types back to the defaults they had before Associate.
TAssociationResult Dissociate(const TDesktopFolders& folders, TAssociatedExtension extension);

// Runs a program found on PATH with these arguments (never through a shell) and waits for it;
// false when it is missing or fails. Output is discarded.
bool RunDesktopTool(const std::vector<std::string>& arguments);

}  // namespace trovela
