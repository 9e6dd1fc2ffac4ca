#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "library/song_file_ops.h"

class QFileSystemModel;
class QMenu;
class QMimeData;
class QTreeView;
class QUrl;

namespace trovela {

class SComment;
class TFDirZip;
class TFEditLyr;
class TSongListView;
struct LibrarySettings;
struct TLibraryPrompts;

// The song lists as a small file manager: renaming a row's file by editing its caption,
// sending selected rows' files to the trash (or deleting members from their archive), copying
// or moving rows' files onto a folder of the folder tree, adding files dropped from the
// desktop to the list on show, and the pop-up items "Properties", the lyrics editor and the
// lyric text file in the desktop's text editor. Every failure is told with its reason and
// leaves the files as they were. UI thread only.
class TSongFileCommands : public QObject {
    Q_OBJECT
  public:
    TSongFileCommands(TLibraryPrompts& prompts, LibrarySettings& settings, SComment& reader,
                      QWidget* window);

    // The list on show (where desktop drops and the lyrics command go).
    std::function<TSongListView*()> CurrentList;
    // Opens a lyric text file in the desktop's text editor (default: QDesktopServices).
    std::function<void(const QString& path)> OpenTextFile;
    // A lyrics editor window was opened (tests and test hooks find it here).
    std::function<void(TFEditLyr* editor)> EditorOpened;

    // Caption edits of this list rename files.
    void AttachList(TSongListView& view);
    // The folder tree takes drops of rows from these lists (others are refused).
    void AttachTree(QTreeView& tree, QFileSystemModel& folders,
                    std::vector<TSongListView*> sources);
    // The folder tree also takes archive rows of the zip browser.
    void SetZipBrowser(TFDirZip* zip) { FZip = zip; }
    // The window takes files dropped from the desktop.
    void AcceptDesktopDrops(QWidget& window);
    // The pop-up items of a list: "Lyrics", "Properties" and, on the panes' lists, the
    // delete item.
    void AddMenuItems(QMenu& menu, TSongListView& view, bool withDelete);

    // The commands themselves.
    void RenameRow(TSongListView& view, std::size_t row, const QString& typed);
    void DeleteRows(TSongListView& view);
    // The selected rows' files (or those of the rows with these serial numbers) copied or
    // moved into `folder`; moved rows leave the list.
    void TransferRows(TSongListView& view, const std::string& folder, TransferMode mode);
    void TransferRows(TSongListView& view, const std::vector<std::uint64_t>& serials,
                      const std::string& folder, TransferMode mode);
    void AddDroppedFiles(TSongListView& view, const QList<QUrl>& urls);
    // "Lyrics" and "Edit midi": the lyrics editor for a MIDI, karaoke or text karaoke row
    // (also members), the lyric text of a text karaoke or MP3 row in the text editor.
    void OpenLyrics(TSongListView& view);
    void ShowProperties(TSongListView& view);

  signals:
    // Rows were removed from a list (deleted or moved away): the count changed.
    void RowsRemoved();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The list whose rows a drag carries (none for any other drag), and the rows.
    TSongListView* SourceOf(const QMimeData* data, std::vector<std::uint64_t>* serials) const;
    void OpenTextEditor(const QString& path);
    void Warn(const QString& text) const;

    TLibraryPrompts& FPrompts;
    LibrarySettings& FSettings;
    SComment& FReader;
    QWidget* FWindow;
    QPointer<TFDirZip> FZip;
    QTreeView* FTree = nullptr;
    QFileSystemModel* FFolders = nullptr;
    std::vector<TSongListView*> FSources;
};

}  // namespace trovela
