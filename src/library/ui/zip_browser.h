#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "library/folder_scan.h"

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace trovela {

class SongList;
struct TLibraryPrompts;

// The zip browser (object name "TFDirZip"): the zip archives found by the scans, one list per
// directory preset (LVZ1 to LVZ4, only the current preset's on show). A row's picture tells
// whether the archive's members are shown as rows of the pane; activating a row shows or
// hides them, "Tout ouvrir" and "Tout fermer" do it for every archive, and "Zik Edit" edits
// the information block of the archive's comment (the titles and artists of its members).
//
// Threads: UI thread only.
class TFDirZip : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPresets = 4;
    // Item data: the archive's full path (the list's column 0).
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kShownRole = Qt::UserRole + 2;

    // What the browser asks of the library window.
    struct Links {
        // Adds the archive's members to the current pane, or removes its rows.
        std::function<void(const std::string& archive, bool add)> ArchiveRows;
        // The archive-contents option ("&ZipOption").
        std::function<bool()> ArchiveContents;
        std::function<void(bool on)> SetArchiveContents;
        // The background reader has every title it can get.
        std::function<bool()> ReaderIdle;
        // The rows of the current pane.
        std::function<const SongList*()> CurrentRows;
    };

    explicit TFDirZip(TLibraryPrompts& prompts, QWidget* parent = nullptr);

    Links& GetLinks() { return FLinks; }
    QListWidget* List(int preset) const { return FLists[static_cast<std::size_t>(preset)]; }
    QListWidget* VisibleList() const { return List(FPreset); }
    int Preset() const { return FPreset; }
    void ShowPreset(int preset);
    void Clear(int preset);
    // Adds an archive unless the list already has a row of its file name.
    void AddArchive(int preset, const ZipBrowserEntry& archive);

    // Shows or hides the members of the archive of a row.
    void ToggleRow(QListWidgetItem* item);
    void OpenAll();   // "Tout ouvrir"
    void CloseAll();  // "Tout fermer"
    // "Zik Edit" on the selected row of the visible list.
    void EditComment();
    void SetStayOnTop(bool on);
    // Drags of a row carry this format: the preset and the row, as "preset row".
    static constexpr const char* kMimeType = "application/x-trovela-zip-row";
    // Copies or moves the archive of a row into a folder (a row dropped on the folder tree).
    // A move takes the archive's member rows out of the pane and the row out of the browser,
    // once the archive really moved. Returns an empty text or why it failed.
    std::string TransferArchive(int preset, int row, const std::string& folder, bool move);

  private:
    void SetShown(QListWidgetItem* item, bool shown);

    TLibraryPrompts& FPrompts;
    Links FLinks;
    std::array<QListWidget*, kPresets> FLists{};
    int FPreset = 0;
    QCheckBox* FTop = nullptr;
};

}  // namespace trovela
