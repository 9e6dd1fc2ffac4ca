#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/catalogue_edit.h"

class QComboBox;
class QToolButton;

class QMenu;

namespace trovela {

class SComment;
class TSongListModel;
class TSongListView;
class TSongSearch;
struct LibrarySettings;
struct TLibraryPrompts;

// The "Catalogues" page: one catalogue (a song book whose songs keep their numbers) in the
// list LVJUKE, the catalogue box of the files used, the file commands (new, open, save with
// the conversion of text lists to ".jbk", save as, erase to the trash) and every edit of the
// list: adding rows of a pane with their numbers, moving, dragging, cut, copy and paste,
// comment rows, the row editor, renumbering and path replacement. The rows and the file
// state are the core's CatalogueModel; a save replaces the file atomically.
//
// Threads: UI thread only.
class TCataloguePage : public QWidget {
    Q_OBJECT

  public:
    // Adds the window's items (lyrics, properties) to the list's pop-up menu before it opens.
    std::function<void(QMenu& menu, TSongListView& view)> ExtendMenu;

    // Why the "save changes?" question is asked: its default text differs.
    enum class SaveAsking { BeforeNew, BeforeOpen, Closing };

    TCataloguePage(LibrarySettings& settings, SComment& reader, TLibraryPrompts& prompts,
                   TSongSearch& search, QWidget* parent = nullptr);
    ~TCataloguePage() override;

    CatalogueModel& Catalogue() { return FCatalogue; }
    TSongListView& ListView() { return *FView; }
    TSongListModel& Model() { return *FModel; }
    QComboBox* Box() const { return FBox; }
    const std::vector<SongRow>& ClipboardRows() const { return FClipboard; }
    // The rows of the list that are songs (the counter on this page).
    int SongCount() const;

    // The page was shown: the catalogue list becomes the current list, loaded from the box's
    // text when it is empty.
    void ShowPage();
    // The settings' catalogue box, after they were read; and back into them.
    void ApplySettings();
    void StoreSettings();

    // Asks to save a modified catalogue; false when the user cancelled.
    bool AskToSave(SaveAsking why);
    void NewCatalogue();
    // From the "Ouvrir" button or menu: a file chosen in a dialog.
    void OpenCatalogueDialog();
    // From the catalogue box or the page: the box's text.
    void OpenCatalogueFile(const QString& path);
    void SaveCatalogue();
    void SaveCatalogueAs();
    void EraseCatalogue();
    // Adds the selected rows of `source` before the catalogue's selected row (or at its end
    // when `append`).
    void AddToCatalogue(TSongListView& source, bool append);
    void MoveUp();
    void MoveDown();
    void CutRows();
    void CopyRows();
    void PasteRows();
    void InsertComment();
    // The edit dialog on the selected rows; an MP3 row goes to the tag editor, which shows
    // its picture line only from the list's pop-up (`fromPopup`).
    void EditRows() { EditSelectedRows(false); }
    void EditSelectedRows(bool fromPopup);
    void Renumber();
    void ReplacePathsCommand();

  signals:
    void CountChanged();
    void ModifiedChanged(bool modified);
    void RowActivated(TSongListView* view, int row);
    void DigitTyped(QChar digit);
    // The pop-up's "listen" items: the selected row with the built-in or the external player.
    void PlayForced(bool internal);
    // The print and preview buttons.
    void PrintRequested();
    void PreviewRequested();

  private:
    void BuildWidgets();
    void Load(const QString& path);
    void AddToBox(const QString& path);
    // The ".jbk" conversion question; on Yes `file` becomes its ".jbk" name.
    bool AskJbkConversion(std::string& file);
    // Saves the rows to `file`; a failure is shown and leaves the catalogue modified.
    void WriteCatalogue(const std::string& file);
    void Changed();
    void MoveSelected(int by);
    void DropRows(const std::vector<std::uint64_t>& serials, int target);
    QString DisplayName() const;

    LibrarySettings& FSettings;
    SComment& FReader;
    TLibraryPrompts& FPrompts;
    TSongSearch& FSearch;
    CatalogueModel FCatalogue;
    std::unique_ptr<TSongListModel> FModel;
    TSongListView* FView = nullptr;
    QComboBox* FBox = nullptr;
    QToolButton* FSave = nullptr;
    std::vector<SongRow> FClipboard;
    bool FQuietBox = false;
};

}  // namespace trovela
