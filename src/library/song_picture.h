#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "library/tk_item.h"

namespace trovela {

// Where a song's background picture comes from. Three sources, each giving a path or
// nothing:
//   A  the folder picture file "image.txt" in the song's folder,
//   B  the user's song background of the karaoke window,
//   C  the first ".jpg", else ".gif", else ".bmp" file of the song's folder (only with the
//      "first" option).
// The order value (setting choiceImage) ranks them: 0 A B C, 1 A C B, 2 B A C, 3 C A B,
// 4 B A (C never tried); any other value as 0.
struct TPictureOptions {
    int order = 4;
    bool first = false;   // source C allowed
    bool ignore = false;  // no picture at all: the picture is "0"
    std::string songBackground;  // source B, empty when none is set
    // The picture list dialog's random choice: a random name of `randomNames` in
    // `randomFolder`.
    bool random = false;
    std::string randomFolder;
    std::vector<std::string> randomNames;
};

// The picture a row's song is played with, and the karaoke window's current picture path
// when source A or C gave it (empty otherwise).
struct TPictureChoice {
    std::string picture;
    std::string currentPicture;
};

inline constexpr const char* kFolderPictureFile = "image.txt";
inline constexpr const char* kNoPictureMark = "0";

// The picture path kept in `folder` + "image.txt": its first 512 bytes up to the first NUL;
// empty when the file is missing or unreadable.
std::string ReadFolderPicture(const std::string& folder);
// Writes `picture` and one NUL byte as `folder` + "image.txt", replacing the file
// atomically. False when it could not be written (nothing is changed then).
bool WriteFolderPicture(const std::string& folder, const std::string& picture);
// Deletes `folder` + "image.txt" when it exists; false when it exists and stays.
bool DeleteFolderPicture(const std::string& folder);
// The first "*.jpg" of `folder` in name order, else the first "*.gif", else "*.bmp"
// (extensions compared without case); empty when there is none.
std::string FirstPictureOfFolder(const std::string& folder);

// The picture of `row`: its picture column when the row has all seven column values, else
// the random choice when it is on, else the first source of the order that gives one.
// `random` gives a pseudo-random number (used only for the random choice).
TPictureChoice ChooseSongPicture(const SongRow& row, const TPictureOptions& options,
                                 const std::function<std::size_t()>& random);

}  // namespace trovela
