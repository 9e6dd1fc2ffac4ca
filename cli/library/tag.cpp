// trovela-library tag FILE.mp3 [--title T] [--artist A] [--album A] [--year Y] [--comment C]
// [--genre N] [--track N]: shows the ID3 version 1 tag, or sets the fields given.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "library/id3v1.h"
#include "rows_output.h"

namespace trovela::library_cli {

namespace {

constexpr const char* kUsage =
    "tag FILE.mp3 [--title T] [--artist A] [--album A] [--year Y] [--comment C] [--genre N] "
    "[--track N]";

// Accepts a decimal number within low and high, both included, and leaves value untouched on
// failure. The limit of six characters, sign included, keeps the number far inside the range of
// long, so strtol cannot overflow.
bool ReadInt(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 6) return false;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // The end pointer must reach the end of the text: "12a" stops at the "a" and "-" does not move
    // at all, so both are refused.
    if (end != text.c_str() + text.size() || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

std::string Show(const std::string& path, const Id3v1Tag& tag) {
    std::string out = "file\t" + Field(path) + "\n";
    out += "title\t" + Field(tag.Title) + "\n";
    out += "artist\t" + Field(tag.Artist) + "\n";
    out += "album\t" + Field(tag.Album) + "\n";
    out += "year\t" + Field(tag.Year) + "\n";
    out += "comment\t" + Field(tag.Comment) + "\n";
    out += "track\t" + std::to_string(tag.Track) + "\n";
    out += "genre\t" + std::to_string(tag.Genre) + "\t" + Field(tag.GenreName) + "\n";
    return out;
}

int RunTag(const std::vector<std::string>& args) {
    std::string file;
    // The new values wait here, each with a flag, because the file's own tag is read only after
    // all arguments have been checked.
    Id3v1Tag wanted;
    bool title = false, artist = false, album = false, year = false, comment = false;
    bool genre = false, track = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A bare "--" is too short to count as an option, and "-x" lacks the second dash, so both
        // are taken as the file name.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (i + 1 >= args.size()) return UsageError(arg + " needs a value", kUsage);
            // The next argument is taken whatever it looks like, so a title may itself begin with
            // dashes: "--title --artist" sets the title to "--artist".
            const std::string& value = args[++i];
            // Gives 0 after storing the value, or the 2 of UsageError, which is passed on through
            // bad once the option has been handled. The width counts bytes, not characters: a
            // letter that takes two bytes in UTF-8 uses two of the 30.
            auto text = [&](bool& set, std::string& field, std::size_t width) {
                if (value.size() > width)
                    return UsageError(
                        arg.substr(2) + " is longer than " + std::to_string(width) + " bytes",
                        kUsage);
                set = true;
                field = value;
                return 0;
            };
            int bad = 0;
            if (arg == "--title") {
                bad = text(title, wanted.Title, 30);
            } else if (arg == "--artist") {
                bad = text(artist, wanted.Artist, 30);
            } else if (arg == "--album") {
                bad = text(album, wanted.Album, 30);
            } else if (arg == "--year") {
                bad = text(year, wanted.Year, 4);
            } else if (arg == "--comment") {
                bad = text(comment, wanted.Comment, 30);
            } else if (arg == "--genre") {
                // The upper bound stops one short of kUnknownGenre, so that value cannot be set by
                // number.
                if (!ReadInt(value, -1, kUnknownGenre - 1, wanted.Genre))
                    return UsageError("genre must be a number from 0 to 143, or -1", kUsage);
                genre = true;
            } else if (arg == "--track") {
                if (!ReadInt(value, 0, 255, wanted.Track))
                    return UsageError("track must be a number from 0 to 255", kUsage);
                track = true;
            } else {
                return UsageError("unknown option " + arg, kUsage);
            }
            if (bad != 0) return bad;
        } else if (file.empty()) {
            file = arg;
        } else {
            return UsageError("tag takes one file", kUsage);
        }
    }
    if (file.empty()) return UsageError("tag takes one file", kUsage);
    Id3v1Tag tag;
    // Reading the stored tag first lets the fields that were not given keep their values when the
    // tag is written back.
    bool hasTag = ReadId3v1File(tag, file);
    // The flags decide, not the texts: --title with an empty value counts as a change and clears
    // the title.
    bool change = title || artist || album || year || comment || genre || track;
    if (!change) {
        if (!hasTag) return WriteOut("file\t" + Field(file) + "\nno ID3v1 tag\n") ? 0 : 1;
        return WriteOut(Show(file, tag)) ? 0 : 1;
    }
    if (title) tag.Title = wanted.Title;
    if (artist) tag.Artist = wanted.Artist;
    if (album) tag.Album = wanted.Album;
    if (year) tag.Year = wanted.Year;
    if (comment) tag.Comment = wanted.Comment;
    if (genre) tag.Genre = wanted.Genre;
    // The track is merged before the length check, so the check sees the final pair. A stored
    // comment of 30 bytes together with "--track 5" is refused, while "--track 0" lets it stay.
    // The refusal comes before the write, so the file is left as it was.
    if (track) tag.Track = wanted.Track;
    // With a track number the comment has 28 bytes.
    if (tag.Track > 0 && tag.Comment.size() > 28)
        return UsageError("comment is longer than 28 bytes (the track number takes two)", kUsage);
    WriteId3v1File(tag, file);
    Id3v1Tag written;
    // The tag is read back so that the output shows what the file holds, not what was asked for.
    ReadId3v1File(written, file);
    return WriteOut(Show(file, written)) ? 0 : 1;
}

const CommandRegistration kTag({"tag", kUsage, RunTag});

}  // namespace

}  // namespace trovela::library_cli
