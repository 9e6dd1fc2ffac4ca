/*
 * Shows the inbox's waiting requests in a table and passes the host's decisions back to the inbox.
 * The model keeps no copy of the rows: it reads the inbox at every call, and a refresh is just a
 * model reset. Decisions go from the buttons or a double click through Decide to Accept or Refuse;
 * the inbox's change listener leads back to Refresh, which redraws the table, title and buttons.
 * Requests are tracked by id across a redraw, since row numbers shift as requests come and go, and
 * id 0 stands for no request.
 */
#include "requests/ui/request_list_panel.h"
#include "settings/ui/ui_text.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace trovela {

namespace {

// Expects UTF-8 bytes; the length is passed along, so the text does not end at an embedded zero
// byte.
QString Text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

TRequestListModel::TRequestListModel(const TRequestInbox& inbox, QObject* parent)
    : QAbstractTableModel(parent), FInbox(inbox) {}

// The reset makes the view ask for everything again, but also clears its current index.
// TRequestListPanel::Refresh therefore notes the current request before calling this and selects
// it again afterwards.
void TRequestListModel::Refresh() {
    beginResetModel();
    endResetModel();
}

// Any row outside the list gives 0, including the -1 of an invalid index, so callers can pass the
// view's current row unchecked.
TRequestId TRequestListModel::RequestAt(int row) const {
    const auto& waiting = FInbox.Waiting();
    return row >= 0 && static_cast<std::size_t>(row) < waiting.size()
               ? waiting[static_cast<std::size_t>(row)].id
               : 0;
}

// Gives -1 when the request is not waiting.
int TRequestListModel::RowOf(TRequestId id) const {
    const auto& waiting = FInbox.Waiting();
    for (std::size_t i = 0; i < waiting.size(); ++i)
        if (waiting[i].id == id) return static_cast<int>(i);
    return -1;
}

// A flat table: only the invalid root index has rows, a cell has no children.
int TRequestListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FInbox.Waiting().size());
}

int TRequestListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TRequestListModel::data(const QModelIndex& index, int role) const {
    // The inbox can shrink before the view is told, so an index may point past the last request;
    // it gets an empty value instead of reading outside the list.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TSongRequest& r = FInbox.Waiting()[static_cast<std::size_t>(index.row())];
    if (role == Qt::ToolTipRole && index.column() == kSong) return Text(r.caption);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case kSinger:
            return Text(r.singer);
        case kSong:
            // A request without a caption shows the song's title instead.
            return Text(r.caption.empty() ? r.song.title : r.caption);
        case kTime:
            // Seconds since the epoch, shown in the computer's local time.
            return QDateTime::fromSecsSinceEpoch(r.receivedAt).toString(QStringLiteral("HH:mm"));
        case kPhone:
            return Text(r.client);
        default:
            return {};
    }
}

QVariant TRequestListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
        case kSinger:
            return UiText("reqsinger", "Chanteur");
        case kSong:
            return UiText("reqsong", "Chanson");
        case kTime:
            return UiText("reqtime", "Heure");
        case kPhone:
            return UiText("reqphone", "Téléphone");
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------------------------

TRequestListPanel::TRequestListPanel(TRequestInbox& inbox, QWidget* parent)
    : QWidget(parent), FInbox(inbox) {
    setObjectName(QStringLiteral("RequestListPanel"));
    FModel = new TRequestListModel(inbox, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTitle = new QLabel(this);
    FTitle->setObjectName(QStringLiteral("RequestsTitle"));
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    layout->addWidget(FTitle);
    FView = new QTableView(this);
    FView->setObjectName(QStringLiteral("RequestsView"));
    FView->setModel(FModel);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->verticalHeader()->hide();
    FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 6);
    FView->horizontalHeader()->setSectionResizeMode(TRequestListModel::kSinger,
                                                    QHeaderView::ResizeToContents);
    FView->horizontalHeader()->setSectionResizeMode(TRequestListModel::kSong, QHeaderView::Stretch);
    FView->horizontalHeader()->setSectionResizeMode(TRequestListModel::kTime,
                                                    QHeaderView::ResizeToContents);
    FView->horizontalHeader()->setSectionResizeMode(TRequestListModel::kPhone,
                                                    QHeaderView::ResizeToContents);
    layout->addWidget(FView, 1);
    auto* buttons = new QHBoxLayout;
    FAccept = new QPushButton(this);
    FAccept->setObjectName(QStringLiteral("AcceptRequest"));
    FRefuse = new QPushButton(this);
    FRefuse->setObjectName(QStringLiteral("RefuseRequest"));
    FDirectly = new QCheckBox(this);
    FDirectly->setObjectName(QStringLiteral("AcceptDirectly"));
    // Needs the title, the view, both buttons and the box in place: it sets their texts and also
    // runs Refresh, which enables or disables the buttons.
    ApplyLanguage();
    buttons->addWidget(FAccept);
    buttons->addWidget(FRefuse);
    buttons->addStretch(1);
    buttons->addWidget(FDirectly);
    layout->addLayout(buttons);

    connect(FAccept, &QPushButton::clicked, this, [this] { Decide(true); });
    connect(FRefuse, &QPushButton::clicked, this, [this] { Decide(false); });
    connect(FView, &QTableView::doubleClicked, this, [this] { Decide(true); });
    // Runs when the host toggles the box. ShowAcceptDirectly blocks this signal, so showing the
    // inbox's setting neither writes it back nor calls AcceptDirectlyChanged.
    connect(FDirectly, &QCheckBox::toggled, this, [this](bool on) {
        FInbox.SetAcceptDirectly(on);
        if (AcceptDirectlyChanged) AcceptDirectlyChanged(on);
    });
    // The inbox outlives nothing it is given: the panel may go first, the call then does
    // nothing.
    QPointer<TRequestListPanel> self(this);
    inbox.AddChangedListener([self] {
        if (self) self->InboxChanged();
    });
    ShowAcceptDirectly();
    Refresh();
}

TRequestId TRequestListPanel::CurrentRequest() const {
    return FModel->RequestAt(FView->currentIndex().row());
}

// Leaves the selection as it is when the request no longer waits.
void TRequestListPanel::SelectRequest(TRequestId id) {
    const int row = FModel->RowOf(id);
    if (row >= 0) FView->setCurrentIndex(FModel->index(row, 0));
}

// RotationChanged is called only on success; a request that could not be accepted leaves the
// rotation alone.
bool TRequestListPanel::Accept(TRequestId id) {
    const bool done = FInbox.Accept(id);
    if (done && RotationChanged) RotationChanged();
    return done;
}

bool TRequestListPanel::Refuse(TRequestId id) {
    return FInbox.Refuse(id);
}

// The row is read before the decision because the inbox's change refreshes the list, and Refresh
// falls back to the first row once the decided request is gone. Deciding row 1 of 4 then selects
// row 1 again, now holding the former row 2; deciding the last, row 3, gives min(3, 2) = 2. An
// emptied list is left without a selection.
void TRequestListPanel::Decide(bool accept) {
    const TRequestId id = CurrentRequest();
    if (id == 0) return;
    const int row = FView->currentIndex().row();
    if (accept)
        Accept(id);
    else
        Refuse(id);
    // The next request takes the place of the one decided, for a run of decisions.
    if (FModel->rowCount() > 0)
        FView->setCurrentIndex(FModel->index(std::min(row, FModel->rowCount() - 1), 0));
    ShowButtons();
}

void TRequestListPanel::ShowAcceptDirectly() {
    const QSignalBlocker block(FDirectly);
    FDirectly->setChecked(FInbox.AcceptDirectly());
}

// The listener is not told what changed, so while requests are accepted directly any change of the
// inbox reports the rotation as changed, even if it only removed a request.
void TRequestListPanel::InboxChanged() {
    // A request taken directly changed the rotation without a decision here.
    const bool directly = FInbox.AcceptDirectly();
    Refresh();
    if (directly && RotationChanged) RotationChanged();
}

void TRequestListPanel::ApplyLanguage() {
    FAccept->setText(UiText("reqaccept", "A&ccepter"));
    FAccept->setToolTip(UiText("reqaccepthint",
                               "Met la chanson dans la file du chanteur (un nouveau chanteur entre dans la rotation)"));
    FRefuse->setText(UiText("reqrefuse", "Re&fuser"));
    FDirectly->setText(UiText("requestsdirectly", "Accepter directement"));
    FDirectly->setToolTip(UiText("reqdirectlyhint", "Les requêtes entrent dans la rotation sans attendre ici"));
    // The model translates its headers when asked, so the header only has to be told to fetch them
    // again.
    emit FModel->headerDataChanged(Qt::Horizontal, 0, TRequestListModel::kColumns - 1);
    // The title holds a translated text with the number waiting, which Refresh composes.
    if (FTitle != nullptr && FView != nullptr) Refresh();
}

void TRequestListPanel::Refresh() {
    // Must come before the model's reset, after which the view has no current row and this would
    // give 0.
    const TRequestId current = CurrentRequest();
    FModel->Refresh();
    const auto waiting = FInbox.Waiting().size();
    FTitle->setText(waiting == 0 ? UiText("requests", "Requêtes des téléphones")
                                 : UiText("reqwaiting", "Requêtes des téléphones (%s en attente)")
                                       .replace(QStringLiteral("%s"), QString::number(waiting)));
    // Keeps the same request selected even if its row moved: when row 0 leaves, a request chosen
    // in row 2 is found again in row 1. If it is gone, or nothing was chosen, the first request is
    // selected, so the buttons have something to act on whenever requests wait.
    if (current != 0 && FModel->RowOf(current) >= 0)
        SelectRequest(current);
    else if (waiting > 0)
        FView->setCurrentIndex(FModel->index(0, 0));
    // Comes last, as it depends on the selection just made.
    ShowButtons();
}

void TRequestListPanel::ShowButtons() {
    const bool any = CurrentRequest() != 0;
    FAccept->setEnabled(any);
    FRefuse->setEnabled(any);
}

}  // namespace trovela
