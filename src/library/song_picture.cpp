/*
 * Chooses the background picture for a song row and maintains the small file that names a picture
 * for a whole folder. ChooseSongPicture settles the matter in steps: the ignore option wins, then
 * a row with a full set of columns, then the random choice, and last the ranked sources. Those
 * sources use the folder functions, which report missing files through empty strings instead of
 * exceptions.
 */
#include "library/song_picture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/file_io.h"
#include "platform/paths.h"

namespace trovela {

namespace {

constexpr std::size_t kFolderPictureBytes = 512;

bool HasExtension(const std::string& name, const char* extension) {
    const std::size_t n = std::char_traits<char>::length(extension);
    // A name that is nothing but the extension, such as ".jpg", does not count as a picture.
    if (name.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

std::string WithSlash(std::string folder) {
    // An empty folder stays empty, so the joined path is relative to the working directory; adding
    // "/" would point it at the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string ReadFolderPicture(const std::string& folder) {
    std::ifstream file(WithSlash(folder) + kFolderPictureFile, std::ios::binary);
    if (!file) return {};
    std::string bytes(kFolderPictureBytes, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer makes read() fail, yet gcount() still tells how many bytes
    // arrived, so the stream state is not tested here.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    return bytes;
}

bool WriteFolderPicture(const std::string& folder, const std::string& picture) {
    std::vector<std::uint8_t> bytes(picture.begin(), picture.end());
    // The NUL marks the end of the path for ReadFolderPicture.
    bytes.push_back(0);
    try {
        WriteFileAtomically(WithSlash(folder) + kFolderPictureFile, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DeleteFolderPicture(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path file = WithSlash(folder) + kFolderPictureFile;
    if (!std::filesystem::exists(file, error)) return true;
    return std::filesystem::remove(file, error) && !error;
}

std::string FirstPictureOfFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) names.push_back(it->path().filename().string());
    }
    // Directory iteration has no fixed order, so sorting makes the choice repeatable. It compares
    // bytes, which puts "B.jpg" before "a.jpg".
    std::sort(names.begin(), names.end());
    // The extension is the outer loop, so "z.jpg" is taken before "a.bmp".
    for (const char* extension : {".jpg", ".gif", ".bmp"}) {
        for (const std::string& name : names)
            if (HasExtension(name, extension)) return WithSlash(folder) + name;
    }
    return {};
}

TPictureChoice ChooseSongPicture(const SongRow& row, const TPictureOptions& options,
                                 const std::function<std::size_t()>& random) {
    TPictureChoice choice;
    if (options.ignore) {
        choice.picture = std::string(kNoPictureMark);
        return choice;
    }
    // A full row decides even when its picture column is empty; neither the random choice nor the
    // sources are tried then.
    if (row.columns.size() >= kColumnCount) {
        choice.picture = std::string(row.Column(kColumnPicture));
        return choice;
    }
    if (options.random) {
        // An empty list names no picture: the karaoke window's own background is used.
        if (!options.randomNames.empty()) {
            // The remainder keeps the index inside the list: 17 with 5 names gives 2. Without a
            // `random` function the first name is used.
            const std::size_t index = (random ? random() : 0) % options.randomNames.size();
            choice.picture = WithSlash(options.randomFolder) + options.randomNames[index];
        }
        return choice;
    }
    const std::string folder = FolderOf(row.entry.Path);
    // Sources A and C also record their path in `currentPicture`. As the loop below stops at the
    // first path found, it then equals `picture`; source B leaves it empty.
    auto sourceA = [&] {
        std::string path = ReadFolderPicture(folder);
        if (!path.empty()) choice.currentPicture = path;
        return path;
    };
    auto sourceB = [&] { return options.songBackground; };
    auto sourceC = [&]() -> std::string {
        if (!options.first) return {};
        std::string path = FirstPictureOfFolder(folder);
        if (!path.empty()) choice.currentPicture = path;
        return path;
    };
    using Source = std::function<std::string()>;
    // Holds functions, not paths, so a later source reads the disk only when the earlier ones gave
    // nothing. With order 1, no picture file and `first` off, A and C come back empty and B
    // decides.
    std::vector<Source> order;
    switch (options.order) {
        case 1: order = {sourceA, sourceC, sourceB}; break;
        case 2: order = {sourceB, sourceA, sourceC}; break;
        case 3: order = {sourceC, sourceA, sourceB}; break;
        case 4: order = {sourceB, sourceA}; break;
        default: order = {sourceA, sourceB, sourceC}; break;
    }
    for (const Source& source : order) {
        std::string path = source();
        if (!path.empty()) {
            choice.picture = std::move(path);
            return choice;
        }
    }
    // An empty picture here means that no source had one, which differs from the "0" mark of the
    // ignore option.
    return choice;
}

}  // namespace trovela
