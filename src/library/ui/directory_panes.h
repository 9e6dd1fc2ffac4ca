#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "library/folder_scan.h"
#include "library/song_list.h"
#include "library/ui/song_list_view.h"

class QBoxLayout;
class QFileSystemModel;
class QMenu;
class QListView;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace trovela {

class RegistryStore;
class SComment;
class TFDirZip;
class TKDFind;
class TSongListModel;
struct LibrarySettings;
struct TLibraryPrompts;

// The "Repertoires" page of the library window: four directory presets, each with a folder and
// a song list of its own (LV1 to LV4), the folder tree that chooses the folder of the preset on
// show, the scan that fills a list from its folder (zip archives go to the zip browser, their
// members become rows when archive contents are on, sub-folders are listed when asked), the
// explorer mode that shows the folder's own files instead, and the view styles.
//
// The folders, the sub-folder and archive options live in the settings given; the panes change
// them as the user works. The scan reads the disk on a worker thread while this thread keeps
// serving events; its rows go into the list in one insertion.
//
// Threads: UI thread only.
class TDirectoryPanes : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPresets = 4;

    TDirectoryPanes(LibrarySettings& settings, SComment& reader, TLibraryPrompts& prompts,
                    QWidget* parent = nullptr);
    ~TDirectoryPanes() override;

    void SetZipBrowser(TFDirZip* zip) { FZip = zip; }
    // Adds the window's items (file commands) to a list's pop-up menu before it opens.
    std::function<void(QMenu& menu, TSongListView& view)> ExtendMenu;

    // --- Presets and lists
    // The preset on show, -1 before the first one is shown.
    int CurrentPreset() const { return FCurrent; }
    TSongListView& ListView(int preset) { return *FViews[static_cast<std::size_t>(preset)]; }
    TSongListModel& Model(int preset) { return *FModels[static_cast<std::size_t>(preset)]; }
    SongList& Rows(int preset) { return FLists[static_cast<std::size_t>(preset)]; }
    // The list on show (preset 0's before any is shown).
    TSongListView& CurrentView();

    // Puts a preset's list on show.
    void SwitchPane(int preset);
    // Pressing a preset button: the list on show, filled from its folder when empty.
    void PressPreset(int preset);
    // The page was shown: the saved preset (`Current`) is pressed, or the pressed one again.
    void ShowPage();
    // Empties the preset's list and lists its folder again. Returns false when the folder
    // could not be listed at all.
    bool ReloadPane(int preset);
    // Gives the current preset (preset 0 when none) a folder and lists it.
    void ChooseFolder(const std::string& folder);
    // F5: the tree's folder becomes the current preset's and is listed again.
    void Refresh();
    // Adds an archive's members to the current list, or removes every row of the archive.
    void ArchiveRows(const std::string& archive, bool add);
    // "&Editer info mp3": the tag editor on the selected row of the list on show, when it is
    // an MP3 song; 1 when the tag was written (the row then shows it), else 0.
    int EditMp3Tag();
    // Ends a running scan (closing the window).
    void CancelScan();
    bool Scanning() const { return FScanning; }

    // --- Options
    void SetSubFolders(bool on);
    void SetViewStyle(TViewStyle style);
    TViewStyle ViewStyle() const { return FStyle; }
    void SetExplorerMode(bool on);
    bool ExplorerMode() const { return FExplorer; }
    void SetListFont(const QFont& font);

    // --- Widgets, for the window and tests
    QTreeView* FolderTree() const { return FTree; }
    QFileSystemModel* FolderModel() const { return FTreeModel; }
    QListView* ExplorerList() const { return FExplorerList; }
    QToolButton* PresetButton(int preset) const { return FPresetButtons[static_cast<std::size_t>(preset)]; }
    QToolButton* SubButton() const { return FSubButton; }
    QToolButton* ExplorerButton() const { return FExplorerButton; }
    // The progress window of a scan with sub-folders, while it runs.
    TKDFind* ProgressWindow() const { return FProgress; }

    // The settings' sub-folder button and tree width, after the settings were read.
    void ApplySettings();
    int TreeWidth() const;

    // Column layouts: "Zora\Dir\1" to "\4".
    void SaveColumns(RegistryStore& store) const;
    void RestoreColumns(const RegistryStore& store);

  signals:
    void CountChanged(int rows);
    // Status panels: the size and the path of the row that became current (empty: clear).
    void StatusChanged(const QString& size, const QString& path);
    void RowActivated(TSongListView* view, int row);
    void AddToCatalogueRequested(bool append);
    // The pop-up's "listen" items: the selected row with the built-in or the external player.
    void PlayForced(bool internal);
    void ZipBrowserToggled();
    void ListKey(TSongListView* view, QKeyEvent* event, bool* handled);
    void DigitTyped(QChar digit);
    void PauseKey();
    void ScanDone(int preset);

  private:
    void BuildToolRow(QBoxLayout* layout);
    void TreeFolderChanged();
    void SelectTreeFolder(const std::string& folder);
    ScanOptions Options(bool members);
    void InsertScanResult(int preset, ScanResult result, bool renumber);
    void ShowRowStatus(int preset, int row);
    void UpdateExplorer();

    LibrarySettings& FSettings;
    SComment& FReader;
    TLibraryPrompts& FPrompts;
    TFDirZip* FZip = nullptr;

    std::array<SongList, kPresets> FLists;
    std::array<std::unique_ptr<TSongListModel>, kPresets> FModels;
    std::array<TSongListView*, kPresets> FViews{};
    std::array<QToolButton*, kPresets> FPresetButtons{};
    int FCurrent = -1;

    QSplitter* FSplitter = nullptr;
    QTreeView* FTree = nullptr;
    QFileSystemModel* FTreeModel = nullptr;
    QStackedWidget* FStack = nullptr;
    QListView* FExplorerList = nullptr;
    QFileSystemModel* FExplorerModel = nullptr;
    QToolButton* FSubButton = nullptr;
    QToolButton* FExplorerButton = nullptr;
    std::array<QToolButton*, 3> FStyleButtons{};
    TViewStyle FStyle = TViewStyle::Report;
    bool FExplorer = false;
    bool FTreeQuiet = false;

    bool FScanning = false;
    std::atomic<bool> FCancel{false};
    int FPendingReload = -1;
    TKDFind* FProgress = nullptr;
};

}  // namespace trovela
