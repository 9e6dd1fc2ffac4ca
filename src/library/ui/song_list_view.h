#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;
class QItemSelectionModel;
class QKeyEvent;
class QListView;
class QMenu;
class QStackedLayout;
class QTreeView;

namespace trovela {

class RegistryStore;
class TSongListModel;

// How every song list and the explorer list show their rows.
enum class TViewStyle { Report, List, SmallIcon };

// One song list on screen (LV1 to LV4, LVJUKE): a report view (a tree view without branches,
// rows of uniform height, sortable and movable columns, several rows selectable) and a list
// view of the captions for the "list" and "small icons" styles, both over one model and one
// selection. The object name of the widget is the list's name.
//
// Keys: Enter plays the current row (as a double click), space pauses, a digit asks for the
// go-to-index dialog, Ctrl+X/C/V and Delete are the clipboard keys (the catalogue acts on
// them), any other key is offered to the player console. Header clicks sort, toggling the
// direction on the same column.
//
// Threads: UI thread only.
class TSongListView : public QWidget {
    Q_OBJECT

  public:
    TSongListView(TSongListModel& model, const QString& name, QWidget* parent = nullptr);

    TSongListModel& Model() { return FModel; }
    QTreeView* Report() const { return FReport; }
    QListView* Captions() const { return FCaptions; }
    // The view on show for the current style.
    QAbstractItemView* View() const;
    QItemSelectionModel* Selection() const;

    void SetViewStyle(TViewStyle style);
    TViewStyle ViewStyle() const { return FStyle; }
    // Drops of the list's own rows (the catalogue): on, with the view scrolling near its
    // edges while dragging.
    void AcceptOwnDrops();

    // --- Selection, in row positions
    std::vector<std::size_t> SelectedRows() const;
    // The current row when it is selected, else the first selected row.
    std::optional<std::size_t> SelectedRow() const;
    // Clears the selection and selects one row, makes it current and scrolls to it.
    void SelectOnly(std::size_t row);
    void SelectRows(const std::vector<std::size_t>& rows);
    void ClearSelection();
    void ScrollToCurrent();

    // --- Column layout (widths, order, sort indicator), kept in the settings store as a
    // binary value "Columns" of `key`.
    void SaveColumns(RegistryStore& store, const std::string& key) const;
    void RestoreColumns(const RegistryStore& store, const std::string& key);

  signals:
    // Double click or Enter on a row.
    void RowActivated(int row);
    void PauseKey();
    void DigitKey(QChar digit);
    void CutKey();
    void CopyKey();
    void PasteKey();
    void DeleteKey();
    // Any other key; the receiver sets `handled` when it took it.
    void OtherKey(QKeyEvent* event, bool* handled);
    // After a header click sorted the rows.
    void Sorted();
    // The current row changed (status panels).
    void CurrentRowChanged(int row);
    // A context menu was asked for at this global position.
    void MenuRequested(const QPoint& global);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool HandleKey(QKeyEvent* event);
    void HeaderClicked(int section);

    TSongListModel& FModel;
    QStackedLayout* FStack = nullptr;
    QTreeView* FReport = nullptr;
    QListView* FCaptions = nullptr;
    TViewStyle FStyle = TViewStyle::Report;
    int FSortSection = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

// The song lists' pop-up items "Ecoute &interne" ("Preecoute1") and "Ecoute &externe"
// ("Lectexterne1"): `play(true)` plays the selected row with the built-in player, `play(false)`
// with the external one, whatever the player choice.
void AddForcedPlayItems(QMenu& menu, QObject* context, const std::function<void(bool internal)>& play);

}  // namespace trovela
