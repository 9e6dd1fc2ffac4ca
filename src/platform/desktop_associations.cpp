/*
 * Makes the program the desktop's default player for a kind of song, and undoes that again.
 * Associate and Dissociate load the user's MIME association file and a second file of remembered
 * defaults into TKeyFile objects, edit them in memory with SplitList and JoinList, and write both
 * back. Associate saves the earlier default before taking its place, which is what Dissociate
 * later puts back. Around these edits they create or delete the desktop entry and the karaoke
 * type's package, then run the desktop's database tools so that the changes are noticed. A
 * std::exception raised on the way ends up as text in the result.
 */
#include "platform/desktop_associations.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/exception.h"
#include "platform/file_io.h"

// POSIX leaves this declaration to the program. RunDesktopTool hands it on so the tools run with
// the same environment, including any XDG folders that FromEnvironment read.
extern char** environ;

namespace trovela {

namespace {

// The first two are the section names of the desktop's own association file; the third is used
// only in the separate file of remembered defaults.
constexpr std::string_view kDefaults = "Default Applications";
constexpr std::string_view kAdded = "Added Associations";
constexpr std::string_view kPrevious = "Previous Defaults";

// Newlines are not in the set, since callers pass text already split into lines. Blank text needs
// the early return: without a first character there is no range to cut.
std::string Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// Unset, empty and relative values all give the fallback, so the result is absolute as long as the
// fallback is.
std::string EnvFolder(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // Relative values are invalid by the base-directory rules and ignored.
    if (value != nullptr && value[0] == '/') return value;
    return fallback;
}

// A missing file reads as empty text, which parses to an empty key file, so the first association
// on a new account needs no special case.
std::string ReadText(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Creates the parent folders first, because a new account may lack them. A folder that cannot be
// made throws, and Associate and Dissociate turn that into their error text.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The characters that force quotes around an Exec argument. "%" is not among them because quotes
// do not protect it; DesktopEntryText doubles it instead.
bool NeedsQuoting(std::string_view arg) {
    return arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

}  // namespace

// MIDI files go by two names, so callers loop over the list and change both together. A value
// outside the enumeration gives an empty list, and those loops then do nothing.
std::vector<std::string> MimeTypesOf(TAssociatedExtension extension) {
    switch (extension) {
        case TAssociatedExtension::Midi: return {"audio/midi", "audio/x-midi"};
        case TAssociatedExtension::Kar: return {std::string(kKaraokeMimeType)};
        case TAssociatedExtension::Mp3: return {"audio/mpeg"};
    }
    return {};
}

TDesktopFolders TDesktopFolders::FromEnvironment() {
    TDesktopFolders f;
    const std::string home = EnvFolder("HOME", "/");
    f.dataHome = EnvFolder("XDG_DATA_HOME", home + "/.local/share");
    f.configHome = EnvFolder("XDG_CONFIG_HOME", home + "/.config");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // The "<=" lets the last folder through, as it has no colon after it: in "/a:/b" the second
    // round ends at 5, the size, and start becomes 6, which stops the loop. Empty and relative
    // entries are dropped, and the order is kept as the search order.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') f.dataDirs.push_back(dir);
        start = end + 1;
    }
    return f;
}

// ---------------------------------------------------------------------------------------------
// Key files

TKeyFile TKeyFile::Parse(std::string_view text) {
    // Keeps one record per line, comments and blanks included, so Text can write back what it does
    // not understand. A record has a key only when it is a "key=value" line; headers, comments and
    // blanks have an empty one, which Set relies on to find its place.
    TKeyFile file;
    std::string section;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        // The record starts in the section read so far; a header line then moves itself and the
        // lines after it to the new section. Lines before the first header have an empty section
        // name.
        Line l{section, {}, line};
        if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
            section = trimmed.substr(1, trimmed.size() - 2);
            l.section = section;
        } else if (!trimmed.empty() && trimmed.front() != '#') {
            const std::size_t eq = trimmed.find('=');
            if (eq != std::string::npos) l.key = Trim(std::string_view(trimmed).substr(0, eq));
        }
        file.FLines.push_back(std::move(l));
        start = end + 1;
    }
    return file;
}

// Line ends come out as a single newline, the last line included, even if the text that was parsed
// had carriage returns or no final newline.
std::string TKeyFile::Text() const {
    std::string out;
    for (const Line& l : FLines) out += l.text + "\n";
    return out;
}

// With duplicate keys the first one counts, the same one that Set overwrites. The value starts
// after the first "=", so it may contain further ones. A missing key and an empty value both give
// empty text; Has tells them apart.
std::string TKeyFile::Get(std::string_view section, std::string_view key) const {
    for (const Line& l : FLines)
        if (l.section == section && l.key == key) return Trim(std::string_view(l.text).substr(l.text.find('=') + 1));
    return {};
}

bool TKeyFile::Has(std::string_view section, std::string_view key) const {
    return std::any_of(FLines.begin(), FLines.end(),
                       [&](const Line& l) { return l.section == section && l.key == key; });
}

void TKeyFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string text = std::string(key) + "=" + std::string(value);
    for (Line& l : FLines)
        if (l.section == section && l.key == key) {
            l.text = text;
            return;
        }
    // After the section's last key, or right after its header when it has none (blank lines
    // and comments that follow the keys stay below them).
    std::size_t at = FLines.size();
    bool found = false;
    // For a header at 0, a key at 1 and a blank line at 2, the header sets the place to 1, the key
    // moves it to 2 and the blank leaves it there, so the new line goes in between key and blank.
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (FLines[i].section != section) continue;
        if (!found || !FLines[i].key.empty()) at = i + 1;
        found = true;
    }
    if (!found) {
        // A new section is set off by one blank line, unless the file is empty or already ends
        // with one.
        if (!FLines.empty() && !Trim(FLines.back().text).empty()) FLines.push_back({"", "", ""});
        FLines.push_back({std::string(section), "", "[" + std::string(section) + "]"});
        at = FLines.size();
    }
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at),
                  Line{std::string(section), std::string(key), text});
}

// Drops every duplicate too; otherwise a second line with the same key would come into force once
// the first is gone.
void TKeyFile::Remove(std::string_view section, std::string_view key) {
    std::erase_if(FLines, [&](const Line& l) { return l.section == section && l.key == key; });
}

// Empty items vanish, so the closing semicolon that JoinList writes adds nothing: "a;b;" gives a
// and b, and joining them gives "a;b;" again.
std::vector<std::string> SplitList(std::string_view value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(';', start), value.size());
        std::string item = Trim(value.substr(start, end - start));
        if (!item.empty()) items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

std::string JoinList(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += item + ";";
    return out;
}

// ---------------------------------------------------------------------------------------------
// Files

std::string DesktopEntryText(const std::string& executable) {
    // The argument is quoted when it must be (inside the quotes ", `, $ and \ are escaped by a
    // backslash); the value as a whole then doubles every backslash and every "%".
    std::string arg = executable;
    if (NeedsQuoting(executable)) {
        arg = "\"";
        for (char c : executable) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
            arg += c;
        }
        arg += '"';
    }
    std::string exec;
    // A backslash in the path is thus escaped twice: a\b becomes a\\b inside the quotes and a\\\\b
    // in the file. The " %f" is added after this loop because its percent sign must stay single to
    // stand for the opened file.
    for (char c : arg) {
        if (c == '\\') exec += '\\';
        if (c == '%') exec += '%';
        exec += c;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Trovela\n"
           "GenericName=Karaoke Player\n"
           "Comment=Play karaoke songs with their lyrics coloured in time\n"
           "Icon=org.trovela.Trovela\n"
           "Exec=" + exec + " %f\n"
           "TryExec=" + (NeedsQuoting(executable) ? std::string("trovela") : executable) + "\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Player;\n"
           "Keywords=karaoke;midi;kar;lyrics;\n"
           "MimeType=audio/midi;audio/x-midi;audio/x-karaoke;audio/mpeg;\n";
}

// The weight of 60 is above the usual 50, so this pattern wins for *.kar over one that gives no
// weight. As a subclass of audio/midi, the type can still be opened by programs that only know
// MIDI.
std::string KaraokeMimePackageText() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"audio/x-karaoke\">\n"
           "    <comment>Karaoke MIDI song</comment>\n"
           "    <sub-class-of type=\"audio/midi\"/>\n"
           "    <glob pattern=\"*.kar\" weight=\"60\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// Looks for a whole line equal to the type in the compiled lists, the user's folder first. A list
// that cannot be read is skipped, so one bad folder does not hide the type in another.
bool MimeTypeKnown(const TDesktopFolders& folders, std::string_view type) {
    std::vector<std::string> dirs{folders.dataHome};
    dirs.insert(dirs.end(), folders.dataDirs.begin(), folders.dataDirs.end());
    for (const std::string& dir : dirs) {
        std::string types;
        try {
            types = ReadText(dir + "/mime/types");
        } catch (const Exception&) {
            continue;
        }
        for (std::size_t start = 0; start < types.size();) {
            std::size_t end = types.find('\n', start);
            if (end == std::string::npos) end = types.size();
            if (std::string_view(types).substr(start, end - start) == type) return true;
            start = end + 1;
        }
    }
    return false;
}

// Waits for the tool to end and gives true only for exit code 0; a tool that is not installed
// gives false. The callers here ignore the result, so a desktop without these tools still gets its
// files written.
bool RunDesktopTool(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::vector<char*> argv;
    // The pointers borrow the strings in `arguments`, which outlive the wait below. The null
    // pointer after them marks the end of the list.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // A signal can interrupt the wait before the tool has ended, so that case waits again.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---------------------------------------------------------------------------------------------
// Associating

TAssociationResult Associate(const TDesktopFolders& folders, const std::string& executable,
                             TAssociatedExtension extension) {
    TAssociationResult result;
    const std::string id(kDesktopId);
    try {
        // The entry is written before the association file names it, so the default does not point
        // to an entry that is yet to come.
        WriteText(folders.ApplicationsFolder() + "/" + id, DesktopEntryText(executable));
        if (extension == TAssociatedExtension::Kar) {
            const std::string package = folders.KaraokeMimePackage();
            std::error_code ec;
            // Once installed, the package itself makes the type known, so the first test is what
            // keeps an existing package up to date. Where the system already knows the type, none
            // is added.
            if (std::filesystem::exists(package, ec) || !MimeTypeKnown(folders, kKaraokeMimeType)) {
                WriteText(package, KaraokeMimePackageText());
                RunDesktopTool({"update-mime-database", folders.dataHome + "/mime"});
            }
        }
        TKeyFile apps = TKeyFile::Parse(ReadText(folders.MimeAppsFile()));
        TKeyFile previous = TKeyFile::Parse(ReadText(folders.PreviousDefaultsFile()));
        for (const std::string& type : MimeTypesOf(extension)) {
            const std::vector<std::string> current = SplitList(apps.Get(kDefaults, type));
            const bool ours = !current.empty() && current.front() == id;
            // Remember what the user had, unless the type is ours already (a second switch-on
            // must not forget the first default).
            if (!ours) previous.Set(kPrevious, type, apps.Get(kDefaults, type));
            // The program goes to the front and the others keep their order behind it: "a;b;"
            // becomes the program, a, b. An entry of its own further back is left out, so it
            // appears once.
            std::vector<std::string> defaults{id};
            for (const std::string& app : current)
                if (app != id) defaults.push_back(app);
            apps.Set(kDefaults, type, JoinList(defaults));
            std::vector<std::string> added = SplitList(apps.Get(kAdded, type));
            if (std::find(added.begin(), added.end(), id) == added.end()) added.insert(added.begin(), id);
            apps.Set(kAdded, type, JoinList(added));
            result.changed = result.changed || !ours;
        }
        // The remembered defaults go to disk first. If the second write fails, the user's default
        // is still in force; the other way round it could be replaced with no record of it.
        WriteText(folders.PreviousDefaultsFile(), previous.Text());
        WriteText(folders.MimeAppsFile(), apps.Text());
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    RunDesktopTool({"update-desktop-database", folders.ApplicationsFolder()});
    return result;
}

TAssociationResult Dissociate(const TDesktopFolders& folders, TAssociatedExtension extension) {
    TAssociationResult result;
    const std::string id(kDesktopId);
    try {
        TKeyFile apps = TKeyFile::Parse(ReadText(folders.MimeAppsFile()));
        TKeyFile previous = TKeyFile::Parse(ReadText(folders.PreviousDefaultsFile()));
        for (const std::string& type : MimeTypesOf(extension)) {
            std::vector<std::string> current = SplitList(apps.Get(kDefaults, type));
            // Only a default that is still the program's is undone. If the user has since chosen
            // another one, it stays, and `changed` is not set for that type.
            if (!current.empty() && current.front() == id) {
                const std::string before = previous.Get(kPrevious, type);
                if (!before.empty())
                    apps.Set(kDefaults, type, before);
                else {
                    // With nothing remembered, the programs behind this one move up: the program
                    // followed by a leaves "a;". If it stood alone, the key is removed rather than
                    // left empty.
                    std::erase(current, id);
                    if (current.empty())
                        apps.Remove(kDefaults, type);
                    else
                        apps.Set(kDefaults, type, JoinList(current));
                }
                result.changed = true;
            }
            std::vector<std::string> added = SplitList(apps.Get(kAdded, type));
            if (std::erase(added, id) > 0) {
                if (added.empty())
                    apps.Remove(kAdded, type);
                else
                    apps.Set(kAdded, type, JoinList(added));
            }
            // Forgotten even when the default was not restored, so an old choice cannot come back
            // after a later switch-on and switch-off.
            previous.Remove(kPrevious, type);
        }
        WriteText(folders.PreviousDefaultsFile(), previous.Text());
        WriteText(folders.MimeAppsFile(), apps.Text());
        // The entry goes with the last association, so a copy naming this build's program
        // does not stay in front of an installed one.
        bool stillOurs = false;
        // One desktop entry serves all three kinds of song, so it must stay while any of their
        // types still lists it. The check reads the edited lists, in which the types just switched
        // off no longer do.
        for (TAssociatedExtension e : {TAssociatedExtension::Midi, TAssociatedExtension::Kar,
                                       TAssociatedExtension::Mp3})
            for (const std::string& type : MimeTypesOf(e)) {
                const std::vector<std::string> added = SplitList(apps.Get(kAdded, type));
                stillOurs = stillOurs || std::find(added.begin(), added.end(), id) != added.end();
            }
        std::error_code ec;
        if (!stillOurs) std::filesystem::remove(folders.ApplicationsFolder() + "/" + id, ec);
        if (extension == TAssociatedExtension::Kar) {
            // Removing gives false when there was no package, so the database is rebuilt only
            // after a package has really gone.
            if (std::filesystem::remove(folders.KaraokeMimePackage(), ec))
                RunDesktopTool({"update-mime-database", folders.dataHome + "/mime"});
        }
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    RunDesktopTool({"update-desktop-database", folders.ApplicationsFolder()});
    return result;
}

}  // namespace trovela
