#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "lyrics/lyric_edit.h"

class QTableView;
class QMenu;
class QPushButton;

namespace trovela {

// The grid of the lyrics editor over the editing core: one row per text-like meta event,
// columns "Track", "event", "delta" (the absolute tick), "Type", "Lyrics" and "typenum" (the
// meta type, hidden). "delta", "Type" and "Lyrics" are editable; a refused value (see
// TLyricEdit) leaves the cell as it was. UI thread only.
class TLyricEditModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kTrack = 0, kEvent, kTick, kType, kText, kTypeNumber, kColumns };

    explicit TLyricEditModel(TLyricEdit& edit, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Duplicates a row below it; returns the new row (-1 when `row` is not a row).
    int InsertAfter(int row);
    bool RemoveAt(int row);
    // Opens a song file into the core (see TLyricEdit::Open) and shows its rows.
    void Open(const std::string& path);

  private:
    TLyricEdit& FEdit;
};

// Editors of the grid's cells: the tick as a number from 0, the kind from a list of the six
// kind names, the text as a line.
class TLyricEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

// The lyrics editor window `TFEditLyr`: the grid over its own copy of one song, the buttons
// "Insert", "Delete", "Save as ", "Save" and "Cancel", and the grid's pop-up menu. The window
// deletes itself when it closes. UI thread only.
class TFEditLyr : public QWidget {
    Q_OBJECT
  public:
    // What the window asks of its owner; hooks left empty use the desktop's boxes and file
    // dialog.
    struct Links {
        // The song was written to `path`; `ownFile` for "Save" (false for "Save as ").
        std::function<void(const std::string& path, bool ownFile)> Saved;
        // Closed without writing ("Cancel", or "No" to the question on closing).
        std::function<void()> Cancelled;
        std::function<bool(const QString& text)> AskYesNo;
        std::function<void(const QString& text)> Warning;
        std::function<QString(const QString& proposed, const QString& filter)> SaveFile;
    };

    explicit TFEditLyr(Links links, QWidget* parent = nullptr);
    ~TFEditLyr() override;

    // Opens the song file (its own copy) and fills the grid; throws what the song reader
    // throws. `caption` is the window's caption (the song's file name).
    void Load(const std::string& path, const QString& caption);

    TLyricEdit& Edit() { return *FEdit; }
    TLyricEditModel& Model() { return *FModel; }
    QTableView* Grid() const { return FGrid; }
    // The grid's current row (-1 without one).
    int CurrentRow() const;

    // The commands of the buttons and the pop-up menu; Save and SaveAs return true when the
    // song was written (the window then closes).
    void InsertClick();
    void DeleteClick();
    bool SaveClick();
    bool SaveAsClick();
    void CancelClick();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool WriteTo(const std::string& path, bool ownFile);
    void FitTextColumn();
    bool Ask(const QString& text) const;
    void Warn(const QString& text) const;

    Links FLinks;
    std::unique_ptr<TLyricEdit> FEdit;
    TLyricEditModel* FModel = nullptr;
    QTableView* FGrid = nullptr;
    QMenu* FPopup = nullptr;
    QString FLastFolder;
    bool FReleasing = false;
};

}  // namespace trovela
