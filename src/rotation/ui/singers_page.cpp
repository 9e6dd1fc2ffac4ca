/*
 * The host's page for the singers' rotation: two table models that read the rotation directly, and
 * the widget that edits it. Refresh resets both models after a change, puts the selection back and
 * starts the save timer when the revision has moved. The queue model's singer is the page's
 * current singer, on whom the key boxes, the commands and drops on the queue act. Song lengths are
 * read in the background and come back through TakeLengths. The evening is written while
 * FKeepEvening holds, which RestoreEvening turns on and a failed load or save turns off.
 */
#include "rotation/ui/singers_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "library/song_list.h"
#include "library/ui/song_list_model.h"
#include "library/ui/path_text.h"
#include "library/ui/song_list_view.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

QString Text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// File names are the file system's bytes.
QString FileText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// Rounds up to whole seconds, so a countdown reaches 0:00 only at zero: 61001 ms becomes 62
// seconds and shows as 1:02, while 61000 ms shows as 1:01.
QString Duration(std::int64_t ms) {
    const std::int64_t seconds = (ms + 999) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString SongTitle(const TRotationSong& song) {
    if (!song.title.empty()) return Text(song.title);
    return FileText(CaptionOfName(song.member.empty() ? song.path : song.member));
}

QString Signed(int value) {
    return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Turns a row of a song list into a song to queue, with the row's caption filling in for an empty
// title column. The length is not set here; AddSongs asks for it later.
TRotationSong SongOfRow(const SongRow& row) {
    TRotationSong song;
    song.path = row.entry.Path;
    if (row.entry.IsMember()) song.member = row.entry.MemberName;
    song.title = std::string(row.Column(kColumnTitle));
    if (song.title.empty()) song.title = row.caption;
    return song;
}

// Reads the drag as an identifier, a count and that many row serials. The identifier is the
// address of the source model, so it is only compared with the models of the given views and not
// turned back into a pointer; a drag from none of them gives no songs.
std::vector<TRotationSong> SongsOfRowDrag(const QMimeData* data,
                                          const std::vector<TSongListView*>& views) {
    std::vector<TRotationSong> songs;
    if (data == nullptr) return songs;
    const QByteArray bytes = data->data(QString::fromLatin1(TSongListModel::kMimeType));
    if (bytes.isEmpty()) return songs;
    QDataStream in(bytes);
    quint64 id = 0;
    quint32 count = 0;
    in >> id >> count;
    for (TSongListView* view : views) {
        if (id != static_cast<quint64>(reinterpret_cast<quintptr>(&view->Model()))) continue;
        const SongList& list = view->Model().List();
        // The count comes from the drag data, so the stream's status bounds the loop too: if 10
        // rows are announced but only 4 serials follow, the fifth read ends it.
        for (quint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
            quint64 serial = 0;
            in >> serial;
            if (in.status() != QDataStream::Ok) break;
            const auto at = list.FindSerial(serial);
            if (!at) continue;
            const SongRow& row = list[*at];
            if (row.IsComment() || row.entry.Path.empty()) continue;
            songs.push_back(SongOfRow(row));
        }
        break;
    }
    return songs;
}

// ---------------------------------------------------------------------------------------------
// The singers

TSingersModel::TSingersModel(TRotation& rotation, QObject* parent)
    : QAbstractTableModel(parent), FRotation(rotation) {}

// The waits and the next singer are copies taken here, while rowCount and data read the singers
// straight from the rotation. After singers are added, moved or removed this has to run, or the
// view keeps drawing the old rows.
void TSingersModel::Refresh() {
    beginResetModel();
    FWaits = FRotation.EstimatedWaits(RemainingMs ? RemainingMs() : 0, GapMs ? GapMs() : 0);
    const auto next = FRotation.PeekNext();
    FNext = next ? next->singer : 0;
    endResetModel();
}

// Updates the wait column without a reset while the number of singers is the same, so the
// selection survives the call made each second.
void TSingersModel::RefreshWaits() {
    std::vector<TSingerWait> waits =
        FRotation.EstimatedWaits(RemainingMs ? RemainingMs() : 0, GapMs ? GapMs() : 0);
    if (waits.size() != FWaits.size()) {
        // The singers changed under the model: only a full refresh draws them right.
        Refresh();
        return;
    }
    // One range spans the first to the last changed row: with changes in rows 1 and 4, rows 1 to 4
    // are redrawn.
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < waits.size(); ++i) {
        if (waits[i].waitMs == FWaits[i].waitMs && waits[i].songsBefore == FWaits[i].songsBefore)
            continue;
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    // The new waits go in before the signal, because views answer dataChanged by reading data
    // again.
    FWaits = std::move(waits);
    if (first >= 0) emit dataChanged(index(first, kWait), index(last, kWait), {Qt::DisplayRole});
}

// The states are read by position in data: 0 inactive, 1 skipping, 2 sung this round, 3 regular.
// The captions are read by column number, so reordering either list has to go with its reader.
void TSingersModel::ApplyLanguage() {
    FNextWord = UiText("rotnext", "suivant (%s)");
    FStates = {UiText("rotstinactive", "inactif"), UiText("rotstskip", "passe ce tour"),
               UiText("rotstsang", "a chanté ce tour"), UiText("rotstregular", "habitué")};
    FCaptions = {UiText("rotcolsinger", "Chanteur"), UiText("rotcolnext", "Prochaine chanson"),
                 UiText("rotcolsongs", "Chansons"), UiText("rotcolwait", "Attente"),
                 UiText("rotcolkey", "Tonalité"), UiText("rotcolstate", "État")};
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

// Gives 0 for a row outside the list, including the -1 of an invalid index; callers take 0 as no
// singer.
TSingerId TSingersModel::SingerAt(int row) const {
    const auto& singers = FRotation.Singers();
    return row >= 0 && static_cast<std::size_t>(row) < singers.size()
               ? singers[static_cast<std::size_t>(row)].id
               : 0;
}

int TSingersModel::RowOf(TSingerId id) const {
    const auto at = FRotation.IndexOf(id);
    return at ? static_cast<int>(*at) : -1;
}

int TSingersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRotation.size());
}

int TSingersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TSingersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const TSinger& s = FRotation.Singers()[row];
    if (role == Qt::FontRole && s.id == FNext && index.column() == kName) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::ForegroundRole && (!s.active || s.skipTurn)) return QColor(Qt::gray);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case kName:
            return Text(s.name);
        case kNextSong:
            return s.queue.empty() ? QString() : SongTitle(s.queue.front());
        case kSongs:
            return static_cast<int>(s.queue.size());
        case kWait: {
            // The waits can be fewer than the singers until the next refresh, so a row past their
            // end uses a default wait instead of reading outside the vector.
            const TSingerWait& w = row < FWaits.size() ? FWaits[row] : TSingerWait{};
            // A negative wait leaves the cell empty; a singer with no songs before theirs gets the
            // time set inside the word for next.
            if (w.waitMs < 0) return QString();
            return w.songsBefore == 0
                       ? QString::fromStdString(FormatText(FNextWord.toStdString(),
                                                           Duration(w.waitMs).toStdString()))
                       : Duration(w.waitMs);
        }
        case kKey:
            // Key 2 with tempo 0 shows +2; with tempo -5 it shows +2 / -5.
            return s.tempo == 0 ? Signed(s.key) : QStringLiteral("%1 / %2").arg(Signed(s.key), Signed(s.tempo));
        case kState: {
            QStringList states;
            if (FStates.size() < 4) return {};
            if (!s.active) states << FStates[0];
            if (s.skipTurn) states << FStates[1];
            if (s.sangThisRound) states << FStates[2];
            if (s.regular) states << FStates[3];
            return states.join(QStringLiteral(", "));
        }
        default:
            return {};
    }
}

QVariant TSingersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return section >= 0 && section < FCaptions.size() ? FCaptions[section] : QVariant();
}

// ---------------------------------------------------------------------------------------------
// The queue of a singer

TQueueModel::TQueueModel(TRotation& rotation, QObject* parent)
    : QAbstractTableModel(parent), FRotation(rotation) {}

void TQueueModel::ShowSinger(TSingerId id) {
    beginResetModel();
    FSinger = id;
    endResetModel();
}

// A singer whom Current no longer finds is dropped between the two reset calls, because the rows
// go with them.
void TQueueModel::Refresh() {
    beginResetModel();
    if (Current() == nullptr) FSinger = 0;
    endResetModel();
}

int TQueueModel::rowCount(const QModelIndex& parent) const {
    const TSinger* s = Current();
    return parent.isValid() || s == nullptr ? 0 : static_cast<int>(s->queue.size());
}

int TQueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TQueueModel::data(const QModelIndex& index, int role) const {
    const TSinger* s = Current();
    if (s == nullptr || !index.isValid() || index.row() >= rowCount()) return {};
    const TRotationSong& song = s->queue[static_cast<std::size_t>(index.row())];
    if (role == Qt::ToolTipRole) return FileText(song.member.empty() ? song.path : song.path + " | " + song.member);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
        case kTitle:
            return SongTitle(song);
        case kLength:
            return song.lengthMs > 0 ? Duration(song.lengthMs) : QStringLiteral("?");
        case kKey:
            // The cell editor gets the plain integer, the display the signed text such as +3.
            return role == Qt::EditRole ? QVariant(song.key) : QVariant(Signed(song.key));
        case kTempo:
            return role == Qt::EditRole ? QVariant(song.tempo) : QVariant(Signed(song.tempo));
        default:
            return {};
    }
}

QVariant TQueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return section >= 0 && section < FCaptions.size() ? FCaptions[section] : QVariant();
}

void TQueueModel::ApplyLanguage() {
    FCaptions = {UiText("rotcolsong", "Chanson"), UiText("rotcollength", "Durée"),
                 UiText("rotcolkey", "Tonalité"), UiText("rottempo", "Tempo")};
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

Qt::ItemFlags TQueueModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == kKey || index.column() == kTempo) f |= Qt::ItemIsEditable;
    return f;
}

// Edits one value and passes the other through unchanged, since SetSongKey takes both. Typing 15
// in the key column stores 12 and keeps the tempo.
bool TQueueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const TSinger* s = Current();
    if (s == nullptr || role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok) return false;
    const auto row = static_cast<std::size_t>(index.row());
    const TRotationSong& song = s->queue[row];
    // Keys of both players stay within what either can play.
    const int key = index.column() == kKey ? std::clamp(number, -12, 12) : song.key;
    const int tempo = index.column() == kTempo ? std::clamp(number, -50, 50) : song.tempo;
    if (!FRotation.SetSongKey(FSinger, row, key, tempo)) return false;
    emit dataChanged(index, index);
    emit Edited();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The page

TSingersPage::TSingersPage(std::string regularsFile, QWidget* parent)
    : QWidget(parent), FStore(std::move(regularsFile)) {
    setObjectName(QStringLiteral("SingersPage"));
    DropFormats = {QString::fromLatin1(TSongListModel::kMimeType)};
    FJukebox = std::make_unique<TRotationJukebox>(FRotation, NowSeconds);
    // Runs inside the jukebox's TakeNext, after the rotation's own call has returned, so the save
    // and the redraw see the rotation as that call left it.
    FJukebox->Called = [this](const TNextUp& next) {
        SaveIfRegular(next.singer);
        Refresh();
    };
    // Answers come on the reading thread; they are taken on this one.
    FLengths = std::make_unique<TSongLengthReader>([this] {
        // The queued call crosses to the page's thread through its event loop; several can be
        // pending, and a later one that finds no answers changes nothing.
        QMetaObject::invokeMethod(this, &TSingersPage::TakeLengths, Qt::QueuedConnection);
    });
    // Build makes the buttons and the place entries without text and ApplyLanguage fills them, so
    // the order cannot be turned round.
    Build();
    ApplyLanguage();
}

TSingersPage::~TSingersPage() {
    // The reading thread ends before the page it reports to.
    FLengths.reset();
    // The last changes of the evening (the program is closing: no message now).
    if (FKeepEvening && FRotation.Revision() != FSavedRevision) {
        // A save timer still waiting would not fire once the page is gone, so an unsaved revision
        // is written here directly.
        try {
            FStore.SaveEvening(FRotation);
        } catch (const ERegularsFile&) {
        }
    }
}

void TSingersPage::Build() {
    FSingersModel = new TSingersModel(FRotation, this);
    FQueueModel = new TQueueModel(FRotation, this);
    // Buttons are kept with their text key and French fallback, which lets ApplyLanguage relabel
    // them in one loop. A null layout leaves the placing to the caller.
    auto button = [this](const char* name, const char* key, const char* french, QWidget* parentWidget,
                         QBoxLayout* into) {
        auto* b = new QPushButton(parentWidget);
        b->setObjectName(QString::fromLatin1(name));
        if (into != nullptr) into->addWidget(b);
        FButtons.push_back({b, {key, french}});
        return b;
    };

    auto* layout = new QVBoxLayout(this);
    // Two rows of commands: the singers' names and places, then the evening's commands.
    auto* top = new QHBoxLayout;
    FName = new QLineEdit(this);
    FName->setObjectName(QStringLiteral("SingerName"));
    FName->setMaxLength(60);
    FAdd = button("AddSinger", "rotadd", "&Ajouter le chanteur", this, nullptr);
    FPlace = new QComboBox(this);
    FPlace->setObjectName(QStringLiteral("NewSingerPlace"));
    // Entry 0 stands for the end of the rotation and entry 1 for the current round; the change
    // handler and RestoreEvening rely on these positions.
    FPlace->addItem(QString());
    FPlace->addItem(QString());
    top->addWidget(FName, 1);
    top->addWidget(FAdd);
    top->addWidget(FPlace);
    layout->addLayout(top);

    auto* evening = new QHBoxLayout;
    FRotationButton = button("RotationJukebox", "rotjukebox", "&Jukebox de la rotation", this, evening);
    FAfterNext = new QCheckBox(this);
    FAfterNext->setObjectName(QStringLiteral("ShowAfterNext"));
    evening->addWidget(FAfterNext);
    evening->addStretch(1);
    FRegulars = button("Regulars", "rotregulars", "&Habitués", this, evening);
    FNewEvening = button("NewEvening", "rotnewevening", "Nouvelle soirée...", this, evening);
    layout->addLayout(evening);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    FSplitter = splitter;
    splitter->setChildrenCollapsible(false);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    FSingersView = new QTableView(left);
    FSingersView->setObjectName(QStringLiteral("SingersView"));
    FSingersView->setModel(FSingersModel);
    FSingersView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FSingersView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Widths for what the columns hold (names and titles get the room, numbers little);
    // measured once, not from the rows, so a long evening redraws as fast as a short one.
    const QFontMetrics metrics = FSingersView->fontMetrics();
    // The width of count letters n plus 12 pixels: at 8 pixels a letter, chars(18) is 156.
    const auto chars = [&metrics](int count) { return metrics.horizontalAdvance(QLatin1Char('n')) * count + 12; };
    QHeaderView* header = FSingersView->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(TSingersModel::kNextSong, QHeaderView::Stretch);
    header->resizeSection(TSingersModel::kName, chars(18));
    header->resizeSection(TSingersModel::kSongs, chars(6));
    header->resizeSection(TSingersModel::kWait, chars(11));
    header->resizeSection(TSingersModel::kKey, chars(7));
    header->resizeSection(TSingersModel::kState, chars(16));
    FSingersView->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    leftLayout->addWidget(FSingersView, 1);
    auto* commands = new QHBoxLayout;
    QPushButton* up = button("SingerUp", "rotup", "Monter", left, commands);
    QPushButton* down = button("SingerDown", "rotdown", "Descendre", left, commands);
    QPushButton* skip = button("SkipTurn", "rotskip", "&Passer ce tour", left, commands);
    FActive = button("SingerActive", "rotinactive", "&Inactif", left, commands);
    QPushButton* remove = button("RemoveSinger", "rotremove", "Retirer", left, commands);
    QPushButton* keep = button("SaveRegular", "rotkeep", "Garder comme habitué", left, commands);
    commands->addStretch(1);
    leftLayout->addLayout(commands);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    FQueueOf = new QLabel(right);
    FQueueOf->setObjectName(QStringLiteral("QueueOf"));
    QFont bold = FQueueOf->font();
    bold.setBold(true);
    FQueueOf->setFont(bold);
    rightLayout->addWidget(FQueueOf);
    auto* keys = new QHBoxLayout;
    FKeyLabel = new QLabel(right);
    keys->addWidget(FKeyLabel);
    FKey = new QSpinBox(right);
    FKey->setObjectName(QStringLiteral("SingerKey"));
    FKey->setRange(-12, 12);
    keys->addWidget(FKey);
    FTempoLabel = new QLabel(right);
    keys->addWidget(FTempoLabel);
    FTempo = new QSpinBox(right);
    FTempo->setObjectName(QStringLiteral("SingerTempo"));
    FTempo->setRange(-50, 50);
    keys->addWidget(FTempo);
    keys->addStretch(1);
    rightLayout->addLayout(keys);
    FQueueView = new QTableView(right);
    FQueueView->setObjectName(QStringLiteral("QueueView"));
    FQueueView->setModel(FQueueModel);
    FQueueView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FQueueView->setSelectionMode(QAbstractItemView::SingleSelection);
    FQueueView->horizontalHeader()->setSectionResizeMode(TQueueModel::kTitle, QHeaderView::Stretch);
    FQueueView->horizontalHeader()->resizeSection(TQueueModel::kLength, chars(7));
    FQueueView->horizontalHeader()->resizeSection(TQueueModel::kKey, chars(6));
    FQueueView->horizontalHeader()->resizeSection(TQueueModel::kTempo, chars(7));
    FQueueView->verticalHeader()->setDefaultSectionSize(FQueueView->fontMetrics().height() + 6);
    rightLayout->addWidget(FQueueView, 1);
    auto* songCommands = new QHBoxLayout;
    QPushButton* songUp = button("SongUp", "rotup", "Monter", right, songCommands);
    QPushButton* songDown = button("SongDown", "rotdown", "Descendre", right, songCommands);
    QPushButton* songRemove = button("RemoveSong", "rotremovesong", "Retirer la chanson", right, songCommands);
    songCommands->addStretch(1);
    rightLayout->addLayout(songCommands);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    // The waits count down while a song plays; the evening is kept soon after a change.
    FTick = new QTimer(this);
    FTick->setInterval(1000);
    connect(FTick, &QTimer::timeout, this, &TSingersPage::Tick);
    FTick->start();
    FSave = new QTimer(this);
    // The page starts this timer only while it is idle, so a run of changes does not push the
    // write back: it comes 300 ms after the start and covers what changed up to then.
    FSave->setSingleShot(true);
    FSave->setInterval(300);
    connect(FSave, &QTimer::timeout, this, [this] { SaveEvening(); });

    // Rows of the song lists are dropped on a singer or on the queue on show.
    for (QTableView* view : {FSingersView, FQueueView}) {
        // Drag events reach the viewport rather than the table itself, so the filter sits there
        // and eventFilter compares against the viewports.
        view->setAcceptDrops(true);
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }

    connect(FAdd, &QPushButton::clicked, this, [this] { AddSinger(FName->text()); });
    connect(FName, &QLineEdit::returnPressed, this, [this] { AddSinger(FName->text()); });
    // Connected after the entries were added, because the first entry becomes current on its own
    // and would otherwise run this handler.
    connect(FPlace, &QComboBox::currentIndexChanged, this, [this](int index) {
        FRotation.SetNewSingerPlace(index == 1 ? TNewSingerPlace::CurrentRound
                                               : TNewSingerPlace::EndOfRotation);
    });
    connect(FRotationButton, &QPushButton::clicked, this, &TSingersPage::RotationJukeboxToggled);
    connect(FNewEvening, &QPushButton::clicked, this, [this] { NewEvening(true); });
    connect(FRegulars, &QPushButton::clicked, this, &TSingersPage::ShowRegularsMenu);
    connect(FSingersView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // ShowSingerKey reads the singer from the queue model, so the queue has to change
                // first. With no current row, SingerAt gets -1 and both show nobody.
                FQueueModel->ShowSinger(FSingersModel->SingerAt(current.row()));
                ShowSingerKey();
            });
    connect(up, &QPushButton::clicked, this, [this] {
        SingerCommand([this](TSingerId id) {
            const auto at = FRotation.IndexOf(id);
            if (at && *at > 0) FRotation.MoveSinger(id, *at - 1);
        });
    });
    connect(down, &QPushButton::clicked, this, [this] {
        SingerCommand([this](TSingerId id) {
            const auto at = FRotation.IndexOf(id);
            if (at) FRotation.MoveSinger(id, *at + 1);
        });
    });
    connect(skip, &QPushButton::clicked, this, [this] {
        SingerCommand([this](TSingerId id) { FRotation.SetSkipTurn(id, !FRotation.Find(id)->skipTurn); });
    });
    connect(FActive, &QPushButton::clicked, this, [this] {
        SingerCommand([this](TSingerId id) { FRotation.SetActive(id, !FRotation.Find(id)->active); });
    });
    connect(remove, &QPushButton::clicked, this,
            [this] { SingerCommand([this](TSingerId id) { FRotation.RemoveSinger(id); }); });
    connect(keep, &QPushButton::clicked, this, [this] {
        // SaveRegular refreshes by itself, so it does not go through SingerCommand.
        if (const TSingerId id = CurrentSinger()) SaveRegular(id);
    });
    // Both boxes share this handler, and it writes both values. SelectSinger puts back the row
    // that the model's reset dropped. The page's own Refresh is not called, so the evening's save
    // is left to the next Tick.
    auto keyChanged = [this] {
        const TSingerId id = CurrentSinger();
        if (id == 0) return;
        FRotation.SetSingerKey(id, FKey->value(), FTempo->value());
        SaveIfRegular(id);
        FSingersModel->Refresh();
        SelectSinger(id);
    };
    connect(FKey, &QSpinBox::valueChanged, this, keyChanged);
    connect(FTempo, &QSpinBox::valueChanged, this, keyChanged);
    // A step of -1 moves the song up, 1 moves it down and 0 removes it. The first song cannot move
    // up, and row - 1 would wrap there.
    auto songCommand = [this](int step) {
        const TSingerId id = FQueueModel->Singer();
        const QModelIndex current = FQueueView->currentIndex();
        if (id == 0 || !current.isValid()) return;
        const auto row = static_cast<std::size_t>(current.row());
        if (step == 0) {
            FRotation.RemoveSong(id, row);
        } else if (step < 0 && row == 0) {
            return;
        } else {
            FRotation.MoveSong(id, row, step < 0 ? row - 1 : row + 1);
        }
        SaveIfRegular(id);
        Refresh();
        // After a removal the same row number holds the song that followed, and after a move the
        // selection travels with the song. Refresh has reset the queue's table, so the row has to
        // be chosen again.
        const int target = step == 0 ? current.row() : current.row() + step;
        FQueueView->setCurrentIndex(FQueueModel->index(std::clamp(target, 0, FQueueModel->rowCount() - 1), 0));
    };
    connect(songUp, &QPushButton::clicked, this, [songCommand] { songCommand(-1); });
    connect(songDown, &QPushButton::clicked, this, [songCommand] { songCommand(1); });
    connect(songRemove, &QPushButton::clicked, this, [songCommand] { songCommand(0); });
    // An edited key or tempo belongs to the singer's saved songs, so a regular is stored again
    // before the singers' table is redrawn and its row chosen anew.
    connect(FQueueModel, &TQueueModel::Edited, this, [this] {
        SaveIfRegular(FQueueModel->Singer());
        FSingersModel->Refresh();
        SelectSinger(FQueueModel->Singer());
    });
}

bool TSingersPage::ShowAfterNext() const {
    return FAfterNext->isChecked();
}

void TSingersPage::Error(const QString& text) {
    if (ShowError)
        ShowError(text);
    else
        QMessageBox::warning(this, UiText("rotsingers", "Chanteurs"), text);
}

TSingerId TSingersPage::CurrentSinger() const {
    // The singer whose songs are on show: it stays the same singer when a call or another
    // change of the rotation moves the rows under the selection.
    return FQueueModel->Singer();
}

// Id 0 and a singer no longer listed both give row -1 and clear the queue and the key boxes.
void TSingersPage::SelectSinger(TSingerId id) {
    const int row = FSingersModel->RowOf(id);
    if (row < 0) {
        FQueueModel->ShowSinger(0);
        ShowSingerKey();
        return;
    }
    FSingersView->setCurrentIndex(FSingersModel->index(row, 0));
    // The row-change signal does this when the current row changes; when the row was current
    // already no signal comes, and the queue is set here.
    if (FQueueModel->Singer() != id) FQueueModel->ShowSinger(id);
    ShowSingerKey();
}

void TSingersPage::ShowSingerKey() {
    const TSinger* s = FRotation.Find(CurrentSinger());
    // Without the blockers each setValue would run the key handler. Going from a singer with tempo
    // 10 to one with key 3 and tempo 0, setting the key first would store tempo 10 for the new
    // singer.
    const QSignalBlocker keyBlock(FKey);
    const QSignalBlocker tempoBlock(FTempo);
    FKey->setValue(s != nullptr ? s->key : 0);
    FTempo->setValue(s != nullptr ? s->tempo : 0);
    FKey->setEnabled(s != nullptr);
    FTempo->setEnabled(s != nullptr);
    FActive->setText(s != nullptr && !s->active ? UiText("rotactive", "&Actif")
                                                : UiText("rotinactive", "&Inactif"));
    FQueueOf->setText(s != nullptr ? Formatted("rotqueueof", "Chansons de %s", Text(s->name))
                                   : UiText("rotnoone", "Choisissez un chanteur pour voir ses chansons"));
}

void TSingersPage::Refresh() {
    // Noted before the resets, which drop the tables' selection without a row-change signal. A
    // singer who has left is not selected again; the refreshed queue model's value is used
    // instead.
    const TSingerId current = CurrentSinger();
    FSingersModel->Refresh();
    FQueueModel->Refresh();
    SelectSinger(current != 0 && FRotation.Find(current) != nullptr ? current : FQueueModel->Singer());
    if (FKeepEvening && FRotation.Revision() != FSavedRevision && !FSave->isActive()) FSave->start();
}

void TSingersPage::ApplyLanguage() {
    for (const auto& [b, text] : FButtons) b->setText(UiText(text.first, text.second));
    FName->setPlaceholderText(UiText("rotname", "Nom du chanteur"));
    FPlace->setItemText(0, UiText("rotplaceend", "Nouveaux chanteurs à la fin de la rotation"));
    FPlace->setItemText(1, UiText("rotplaceround", "Nouveaux chanteurs dans ce tour"));
    FRotationButton->setToolTip(UiText("rotjukeboxhint", "Joue à tour de rôle la prochaine chanson de chaque chanteur"));
    FAfterNext->setText(UiText("rotafter", "Montrer le suivant aussi"));
    FAfterNext->setToolTip(UiText("rotafterhint", "Entre deux chansons, la fenêtre karaoké montre aussi qui chante après le prochain chanteur"));
    FKeyLabel->setText(UiText("rotkey", "Tonalité du chanteur"));
    FKey->setSuffix(QLatin1Char(' ') + UiText("rotsemitones", "demi-tons"));
    FTempoLabel->setText(UiText("rottempo", "Tempo"));
    FTempo->setToolTip(UiText("rottempohint", "Décalage de tempo : battements par minute pour les chansons MIDI, pour cent pour les chansons MP3 et Ogg"));
    FNewEvening->setToolTip(UiText("rotneweveninghint", "Vide la rotation ; les habitués restent enregistrés"));
    FSingersModel->ApplyLanguage();
    FQueueModel->ApplyLanguage();
    // Comes last because the active button is also in FButtons: the loop gives it its plain text,
    // and this sets the one for the current singer, along with the queue's heading.
    ShowSingerKey();
}

void TSingersPage::Tick() {
    // The waits follow the song playing now; the rows themselves change only on Refresh.
    FSingersModel->RefreshWaits();
    // Catches changes that move the revision without passing through Refresh, such as a new key
    // for a singer, within about a second.
    if (FKeepEvening && FRotation.Revision() != FSavedRevision && !FSave->isActive()) FSave->start();
}

// Turns keeping on and loads the stored evening. When loading fails, keeping is turned off again,
// so that a file which could not be read is not overwritten by the evening now starting.
void TSingersPage::RestoreEvening() {
    FKeepEvening = true;
    std::optional<TEvening> evening;
    try {
        evening = FStore.LoadEvening();
    } catch (const ERegularsFile& error) {
        FKeepEvening = false;
        Error(QString::fromStdString(error.what()) + QLatin1Char(' ') +
              UiText("rotnotkept", "La soirée ne sera pas gardée tant que ce fichier n'est pas réparé ou retiré."));
        return;
    }
    if (!evening) {
        FSavedRevision = FRotation.Revision();
        return;
    }
    FRotation.Restore(std::move(evening->singers));
    FRotation.SetNewSingerPlace(evening->place);
    {
        // The rotation already has the place; the blocker stops the box from setting it a second
        // time through its handler.
        const QSignalBlocker block(FPlace);
        FPlace->setCurrentIndex(evening->place == TNewSingerPlace::CurrentRound ? 1 : 0);
    }
    // Taken after both Restore and SetNewSingerPlace, so what was just loaded counts as saved and
    // the Refresh below starts no write.
    FSavedRevision = FRotation.Revision();
    Refresh();
    // The next singer's queue on show, as the host will look at it first.
    if (CurrentSinger() == 0) {
        const auto next = FRotation.PeekNext();
        // If nobody is next the first row is shown, and SingerAt gives 0 for an empty rotation.
        SelectSinger(next ? next->singer : FSingersModel->SingerAt(0));
    }
    AskMissingLengths();
}

// True means the stored evening matches the rotation, whether it was written now or nothing had
// changed; false means it is not being kept.
bool TSingersPage::SaveEvening() {
    FSave->stop();
    if (!FKeepEvening) return false;
    if (FRotation.Revision() == FSavedRevision) return true;
    try {
        FStore.SaveEvening(FRotation);
    } catch (const ERegularsFile& error) {
        // Said once; the evening goes on without being kept.
        FKeepEvening = false;
        // The flag is down before the message opens, since Tick can go on running behind the box
        // and would otherwise start another save.
        Error(QString::fromStdString(error.what()) + QLatin1Char(' ') +
              UiText("rotnotkept", "La soirée ne sera pas gardée tant que ce fichier n'est pas réparé ou retiré."));
        return false;
    }
    FSavedRevision = FRotation.Revision();
    return true;
}

bool TSingersPage::NewEvening(bool ask) {
    if (ask && !FRotation.Singers().empty()) {
        const QString question = UiText("rotneweveningask", "Commencer une nouvelle soirée ? Les chanteurs de la rotation et leurs chansons sont retirés ; les habitués restent enregistrés.");
        const bool yes = Confirm ? Confirm(question)
                                 : QMessageBox::question(this, UiText("rotsingers", "Chanteurs"), question) ==
                                       QMessageBox::Yes;
        if (!yes) return false;
    }
    // SaveEvening is called directly, so the emptied rotation is stored at once instead of after
    // the 300 ms delay, and a timer that Refresh started is stopped. The result is true even when
    // that write fails.
    FRotation.Clear();
    Refresh();
    SaveEvening();
    return true;
}

TSingerId TSingersPage::AskNewSinger() {
    const QString name =
        AskSingerName ? AskSingerName()
                      : QInputDialog::getText(this, UiText("rotsingers", "Chanteurs"),
                                              UiText("rotnewsingerask", "Nom du nouveau chanteur :"));
    return AddSinger(name);
}

bool TSingersPage::LengthsIdle() const {
    return FLengths->Idle();
}

void TSingersPage::AskLengths(const std::vector<TRotationSong>& songs) {
    // Songs with a known length are skipped, so restored ones that carry theirs cost no file
    // access.
    for (const TRotationSong& song : songs)
        if (song.lengthMs <= 0) FLengths->Ask(song.path, song.member);
}

void TSingersPage::AskMissingLengths() {
    for (const TSinger& s : FRotation.Singers()) AskLengths(s.queue);
}

void TSingersPage::TakeLengths() {
    // Gathers the result over the whole batch. The |= does not short-circuit, so SetSongLength
    // runs for each answer that has a length; answers without one are left out.
    bool changed = false;
    for (const TSongLengthReader::TAnswer& answer : FLengths->Take())
        if (answer.lengthMs) changed |= FRotation.SetSongLength(answer.path, answer.member, *answer.lengthMs);
    if (!changed) return;
    // The queue on show takes the lengths too; its rows stay where they are.
    FSingersModel->RefreshWaits();
    // The signal covers only the length column and avoids a reset, which would drop the selected
    // song. An empty queue is left out, as its last row would be -1.
    if (FQueueModel->rowCount() > 0)
        emit FQueueModel->dataChanged(FQueueModel->index(0, TQueueModel::kLength),
                                      FQueueModel->index(FQueueModel->rowCount() - 1, TQueueModel::kLength));
    if (FKeepEvening && !FSave->isActive()) FSave->start();
}

void TSingersPage::AddPanel(QWidget* panel) {
    FSplitter->addWidget(panel);
}

void TSingersPage::SingerCommand(const std::function<void(TSingerId)>& command) {
    // The id is taken before the command and looked up again after it, because the command may
    // have removed the singer.
    const TSingerId id = CurrentSinger();
    if (id == 0) return;
    command(id);
    Refresh();
    if (FRotation.Find(id) != nullptr) SelectSinger(id);
}

// Gives the id of a new singer, or of the one already there under that name, who is then only
// selected. A name that is empty after trimming gives 0 and leaves the field as typed.
TSingerId TSingersPage::AddSinger(const QString& name) {
    const std::string text = TrimmedName(name.toStdString());
    if (text.empty()) return 0;
    if (const TSinger* known = FRotation.FindByName(text)) {
        SelectSinger(known->id);
        FName->clear();
        return known->id;
    }
    const TSingerId id = FRotation.AddSinger(text);
    FName->clear();
    // The refresh has to come first: the table learns of the new row through the reset, and only
    // then can the row be selected.
    Refresh();
    SelectSinger(id);
    return id;
}

void TSingersPage::AddSongs(TSingerId id, const std::vector<TRotationSong>& songs) {
    if (FRotation.Find(id) == nullptr || songs.empty()) return;
    for (const TRotationSong& song : songs) FRotation.AddSong(id, song);
    SaveIfRegular(id);
    Refresh();
    SelectSinger(id);
    // Lengths are asked for last, when the songs are in the queue and an answer can be matched to
    // them by path and member.
    AskLengths(songs);
}

bool TSingersPage::SaveRegular(TSingerId id) {
    const TSinger* s = FRotation.Find(id);
    if (s == nullptr) return false;
    try {
        // The store is written before the flag is set, so a failed write leaves the singer's
        // regular flag as it was.
        FStore.Save(*s);
    } catch (const ERegularsFile& error) {
        Error(QString::fromStdString(error.what()));
        return false;
    }
    FRotation.SetRegular(id, true);
    Refresh();
    return true;
}

// For changes to a singer who may be a regular; others are passed over. A failed write is
// reported, but it neither undoes the change nor clears the regular flag.
void TSingersPage::SaveIfRegular(TSingerId id) {
    const TSinger* s = FRotation.Find(id);
    if (s == nullptr || !s->regular) return;
    try {
        FStore.Save(*s);
    } catch (const ERegularsFile& error) {
        Error(QString::fromStdString(error.what()));
    }
}

bool TSingersPage::LoadRegular(const QString& name) {
    std::optional<TSinger> regular;
    try {
        regular = FStore.Find(name.toStdString());
    } catch (const ERegularsFile& error) {
        Error(QString::fromStdString(error.what()));
        return false;
    }
    // False without a message, both for a name the store does not have and for a singer the
    // rotation gives no id.
    if (!regular) return false;
    const TSingerId id = FRotation.AddRegular(std::move(*regular));
    if (id == 0) return false;
    Refresh();
    SelectSinger(id);
    AskLengths(FRotation.Find(id)->queue);
    return true;
}

void TSingersPage::ShowRegularsMenu() {
    std::vector<TSinger> regulars;
    try {
        regulars = FStore.Load();
    } catch (const ERegularsFile& error) {
        Error(QString::fromStdString(error.what()));
        return;
    }
    QMenu menu(this);
    for (const TSinger& s : regulars) {
        QAction* a = menu.addAction(QStringLiteral("%1 (%2 %3)")
                                        .arg(Text(s.name))
                                        .arg(s.queue.size())
                                        .arg(UiText("rotcolsongs", "Chansons").toLower()));
        a->setEnabled(FRotation.FindByName(s.name) == nullptr);
        const QString name = Text(s.name);
        connect(a, &QAction::triggered, this, [this, name] { LoadRegular(name); });
    }
    if (regulars.empty()) menu.addAction(UiText("rotnoregulars", "Pas encore d'habitués"))->setEnabled(false);
    // exec returns only when the menu closes, so a menu on the stack lasts long enough. It opens
    // at the button's lower left corner.
    menu.exec(FRegulars->mapToGlobal(QPoint(0, FRegulars->height())));
}

// Handles drags over both tables. Drag and drop events end here with true, so the tables' own drop
// handling does not see them; other events pass on.
bool TSingersPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    // Drag-enter and drag-move events derive from QDropEvent, so one cast serves the three types.
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    const bool rows = mime != nullptr && std::any_of(DropFormats.begin(), DropFormats.end(),
                                                     [mime](const QString& f) { return mime->hasFormat(f); });
    // The target singer: the row under the mouse on the singers, the one on show on the queue.
    TSingerId target = 0;
    // indexAt wants viewport coordinates, which is what an event of the viewport carries. Below
    // the last row the index is invalid, its row is -1 and the target becomes 0.
    if (watched == FSingersView->viewport())
        target = FSingersModel->SingerAt(FSingersView->indexAt(drop->position().toPoint()).row());
    else if (watched == FQueueView->viewport())
        target = FQueueModel->Singer();
    // Decided anew at each move, so a drag refused over the empty area is taken again once it is
    // over a singer's row.
    if (!rows || !SongsOfDrop || target == 0) {
        drop->ignore();
        return true;
    }
    // A copy where the drag allows it; the song lists offer only a move, which leaves their
    // rows in place (their models remove no rows on a drop elsewhere).
    if (drop->possibleActions() & Qt::CopyAction) drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) AddSongs(target, SongsOfDrop(mime));
    return true;
}

}  // namespace trovela
