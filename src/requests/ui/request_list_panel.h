#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "requests/request_inbox.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace trovela {

// The requests waiting for the host, oldest first: singer, song, time received, phone.
class TRequestListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum TColumn { kSinger, kSong, kTime, kPhone, kColumns };

    explicit TRequestListModel(const TRequestInbox& inbox, QObject* parent = nullptr);

    // Everything again from the inbox.
    void Refresh();
    TRequestId RequestAt(int row) const;
    int RowOf(TRequestId id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const TRequestInbox& FInbox;
};

// The host's "Requests" list beside the rotation: the waiting requests, Accept (into the
// singer's queue, making the singer if new), Refuse, and the "Accept directly" box. It redraws
// whenever the inbox changes.
//
// Threads: UI thread only.
class TRequestListPanel : public QWidget {
    Q_OBJECT

  public:
    explicit TRequestListPanel(TRequestInbox& inbox, QWidget* parent = nullptr);

    TRequestListModel& Model() { return *FModel; }
    QTableView* View() const { return FView; }

    // The chosen request (0 when none).
    TRequestId CurrentRequest() const;
    void SelectRequest(TRequestId id);
    // The host's decisions on a request; false when it no longer waits (or, for Accept,
    // could not join a queue).
    bool Accept(TRequestId id);
    bool Refuse(TRequestId id);
    // Shows the inbox's setting; the box changes it (and tells AcceptDirectlyChanged).
    void ShowAcceptDirectly();
    void Refresh();
    // Captions and hints in the language in use.
    void ApplyLanguage();

    // Called after a decision put a song in the rotation (the "Singers" page redraws).
    std::function<void()> RotationChanged;
    // Called when the host switches "Accept directly" (the options keep it).
    std::function<void(bool)> AcceptDirectlyChanged;

  private:
    void InboxChanged();
    void Decide(bool accept);
    void ShowButtons();

    TRequestInbox& FInbox;
    TRequestListModel* FModel = nullptr;
    QLabel* FTitle = nullptr;
    QTableView* FView = nullptr;
    QPushButton* FAccept = nullptr;
    QPushButton* FRefuse = nullptr;
    QCheckBox* FDirectly = nullptr;
};

}  // namespace trovela
