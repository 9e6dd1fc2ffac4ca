#include "rotation/ui/singers_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <chrono>

#include "library/song_list.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"

namespace trovela {

namespace {

QString Text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// File names are the file system's bytes.
QString FileText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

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

TRotationSong SongOfRow(const SongRow& row) {
    TRotationSong song;
    song.path = row.entry.Path;
    if (row.entry.IsMember()) song.member = row.entry.MemberName;
    song.title = std::string(row.Column(kColumnTitle));
    if (song.title.empty()) song.title = row.caption;
    return song;
}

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

void TSingersModel::Refresh() {
    beginResetModel();
    FWaits = FRotation.EstimatedWaits(RemainingMs ? RemainingMs() : 0, GapMs ? GapMs() : 0);
    const auto next = FRotation.PeekNext();
    FNext = next ? next->singer : 0;
    endResetModel();
}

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
            const TSingerWait& w = row < FWaits.size() ? FWaits[row] : TSingerWait{};
            if (w.waitMs < 0) return QString();
            return w.songsBefore == 0 ? QStringLiteral("next (%1)").arg(Duration(w.waitMs))
                                      : Duration(w.waitMs);
        }
        case kKey:
            return s.tempo == 0 ? Signed(s.key) : QStringLiteral("%1 / %2").arg(Signed(s.key), Signed(s.tempo));
        case kState: {
            QStringList states;
            if (!s.active) states << QStringLiteral("inactive");
            if (s.skipTurn) states << QStringLiteral("skips this turn");
            if (s.sangThisRound) states << QStringLiteral("sang this round");
            if (s.regular) states << QStringLiteral("regular");
            return states.join(QStringLiteral(", "));
        }
        default:
            return {};
    }
}

QVariant TSingersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    static const char* const kCaptions[kColumns] = {"Singer", "Next song", "Songs", "Wait", "Key", ""};
    return section >= 0 && section < kColumns ? QString::fromUtf8(kCaptions[section]) : QVariant();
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
    static const char* const kCaptions[kColumns] = {"Song", "Length", "Key", "Tempo"};
    return section >= 0 && section < kColumns ? QString::fromUtf8(kCaptions[section]) : QVariant();
}

Qt::ItemFlags TQueueModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == kKey || index.column() == kTempo) f |= Qt::ItemIsEditable;
    return f;
}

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
    FJukebox = std::make_unique<TRotationJukebox>(FRotation, NowSeconds);
    FJukebox->Called = [this](const TNextUp& next) {
        SaveIfRegular(next.singer);
        Refresh();
    };
    Build();
}

TSingersPage::~TSingersPage() = default;

void TSingersPage::Build() {
    FSingersModel = new TSingersModel(FRotation, this);
    FQueueModel = new TQueueModel(FRotation, this);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    FName = new QLineEdit(this);
    FName->setObjectName(QStringLiteral("SingerName"));
    FName->setPlaceholderText(QStringLiteral("Singer's name"));
    FName->setMaxLength(60);
    auto* add = new QPushButton(QStringLiteral("&Add singer"), this);
    add->setObjectName(QStringLiteral("AddSinger"));
    FPlace = new QComboBox(this);
    FPlace->setObjectName(QStringLiteral("NewSingerPlace"));
    FPlace->addItem(QStringLiteral("New singers at the end of the rotation"));
    FPlace->addItem(QStringLiteral("New singers in this round"));
    FRegulars = new QPushButton(QStringLiteral("&Regulars"), this);
    FRegulars->setObjectName(QStringLiteral("Regulars"));
    auto* rotation = new QPushButton(QStringLiteral("Rotation &jukebox"), this);
    rotation->setObjectName(QStringLiteral("RotationJukebox"));
    rotation->setToolTip(QStringLiteral("Plays each singer's next song in turn"));
    top->addWidget(FName, 1);
    top->addWidget(add);
    top->addWidget(FPlace);
    FAfterNext = new QCheckBox(QStringLiteral("Show the one after"), this);
    FAfterNext->setObjectName(QStringLiteral("ShowAfterNext"));
    FAfterNext->setToolTip(QStringLiteral("Between songs the karaoke window also shows who sings after the next singer"));
    top->addWidget(FAfterNext);
    top->addWidget(FRegulars);
    top->addWidget(rotation);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    FSplitter = splitter;
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    FSingersView = new QTableView(left);
    FSingersView->setObjectName(QStringLiteral("SingersView"));
    FSingersView->setModel(FSingersModel);
    FSingersView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FSingersView->setSelectionMode(QAbstractItemView::SingleSelection);
    FSingersView->horizontalHeader()->setStretchLastSection(true);
    FSingersView->verticalHeader()->setDefaultSectionSize(FSingersView->fontMetrics().height() + 6);
    leftLayout->addWidget(FSingersView, 1);
    auto* commands = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption, QWidget* parentWidget,
                      QHBoxLayout* into) {
        auto* b = new QPushButton(caption, parentWidget);
        b->setObjectName(QString::fromLatin1(name));
        into->addWidget(b);
        return b;
    };
    QPushButton* up = button("SingerUp", QStringLiteral("Up"), left, commands);
    QPushButton* down = button("SingerDown", QStringLiteral("Down"), left, commands);
    QPushButton* skip = button("SkipTurn", QStringLiteral("&Skip this turn"), left, commands);
    FActive = button("SingerActive", QStringLiteral("&Inactive"), left, commands);
    QPushButton* remove = button("RemoveSinger", QStringLiteral("Remove"), left, commands);
    QPushButton* keep = button("SaveRegular", QStringLiteral("Keep as regular"), left, commands);
    leftLayout->addLayout(commands);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* keys = new QHBoxLayout;
    keys->addWidget(new QLabel(QStringLiteral("Singer's key"), right));
    FKey = new QSpinBox(right);
    FKey->setObjectName(QStringLiteral("SingerKey"));
    FKey->setRange(-12, 12);
    FKey->setSuffix(QStringLiteral(" st"));
    keys->addWidget(FKey);
    keys->addWidget(new QLabel(QStringLiteral("Tempo"), right));
    FTempo = new QSpinBox(right);
    FTempo->setObjectName(QStringLiteral("SingerTempo"));
    FTempo->setRange(-50, 50);
    FTempo->setToolTip(QStringLiteral("Tempo offset: beats per minute for MIDI songs, percent for MP3 and Ogg songs"));
    keys->addWidget(FTempo);
    keys->addStretch(1);
    rightLayout->addLayout(keys);
    FQueueView = new QTableView(right);
    FQueueView->setObjectName(QStringLiteral("QueueView"));
    FQueueView->setModel(FQueueModel);
    FQueueView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FQueueView->setSelectionMode(QAbstractItemView::SingleSelection);
    FQueueView->horizontalHeader()->setSectionResizeMode(TQueueModel::kTitle, QHeaderView::Stretch);
    rightLayout->addWidget(FQueueView, 1);
    auto* songCommands = new QHBoxLayout;
    QPushButton* songUp = button("SongUp", QStringLiteral("Up"), right, songCommands);
    QPushButton* songDown = button("SongDown", QStringLiteral("Down"), right, songCommands);
    QPushButton* songRemove = button("RemoveSong", QStringLiteral("Remove song"), right, songCommands);
    rightLayout->addLayout(songCommands);
    splitter->addWidget(left);
    splitter->addWidget(right);
    layout->addWidget(splitter, 1);

    // Rows of the song lists are dropped on a singer or on the queue on show.
    for (QTableView* view : {FSingersView, FQueueView}) {
        view->setAcceptDrops(true);
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }

    connect(add, &QPushButton::clicked, this, [this] { AddSinger(FName->text()); });
    connect(FName, &QLineEdit::returnPressed, this, [this] { AddSinger(FName->text()); });
    connect(FPlace, &QComboBox::currentIndexChanged, this, [this](int index) {
        FRotation.SetNewSingerPlace(index == 1 ? TNewSingerPlace::CurrentRound
                                               : TNewSingerPlace::EndOfRotation);
    });
    connect(rotation, &QPushButton::clicked, this, &TSingersPage::RotationJukeboxToggled);
    connect(FRegulars, &QPushButton::clicked, this, &TSingersPage::ShowRegularsMenu);
    connect(FSingersView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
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
        if (const TSingerId id = CurrentSinger()) SaveRegular(id);
    });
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
        const int target = step == 0 ? current.row() : current.row() + step;
        FQueueView->setCurrentIndex(FQueueModel->index(std::clamp(target, 0, FQueueModel->rowCount() - 1), 0));
    };
    connect(songUp, &QPushButton::clicked, this, [songCommand] { songCommand(-1); });
    connect(songDown, &QPushButton::clicked, this, [songCommand] { songCommand(1); });
    connect(songRemove, &QPushButton::clicked, this, [songCommand] { songCommand(0); });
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
        QMessageBox::warning(this, QStringLiteral("Singers"), text);
}

TSingerId TSingersPage::CurrentSinger() const {
    return FSingersModel->SingerAt(FSingersView->currentIndex().row());
}

void TSingersPage::SelectSinger(TSingerId id) {
    const int row = FSingersModel->RowOf(id);
    if (row < 0) {
        FQueueModel->ShowSinger(0);
        return;
    }
    FSingersView->setCurrentIndex(FSingersModel->index(row, 0));
    if (FQueueModel->Singer() != id) FQueueModel->ShowSinger(id);
    ShowSingerKey();
}

void TSingersPage::ShowSingerKey() {
    const TSinger* s = FRotation.Find(CurrentSinger());
    const QSignalBlocker keyBlock(FKey);
    const QSignalBlocker tempoBlock(FTempo);
    FKey->setValue(s != nullptr ? s->key : 0);
    FTempo->setValue(s != nullptr ? s->tempo : 0);
    FKey->setEnabled(s != nullptr);
    FTempo->setEnabled(s != nullptr);
    FActive->setText(s != nullptr && !s->active ? QStringLiteral("&Active") : QStringLiteral("&Inactive"));
}

void TSingersPage::Refresh() {
    const TSingerId current = CurrentSinger();
    FSingersModel->Refresh();
    FQueueModel->Refresh();
    SelectSinger(current != 0 && FRotation.Find(current) != nullptr ? current : FQueueModel->Singer());
}

void TSingersPage::AddPanel(QWidget* panel) {
    FSplitter->addWidget(panel);
}

void TSingersPage::SingerCommand(const std::function<void(TSingerId)>& command) {
    const TSingerId id = CurrentSinger();
    if (id == 0) return;
    command(id);
    Refresh();
    if (FRotation.Find(id) != nullptr) SelectSinger(id);
}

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
}

bool TSingersPage::SaveRegular(TSingerId id) {
    const TSinger* s = FRotation.Find(id);
    if (s == nullptr) return false;
    try {
        FStore.Save(*s);
    } catch (const ERegularsFile& error) {
        Error(QString::fromStdString(error.what()));
        return false;
    }
    FRotation.SetRegular(id, true);
    Refresh();
    return true;
}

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
    if (!regular) return false;
    const TSingerId id = FRotation.AddRegular(std::move(*regular));
    if (id == 0) return false;
    Refresh();
    SelectSinger(id);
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
        QAction* a = menu.addAction(QStringLiteral("%1 (%2 songs)").arg(Text(s.name)).arg(s.queue.size()));
        a->setEnabled(FRotation.FindByName(s.name) == nullptr);
        const QString name = Text(s.name);
        connect(a, &QAction::triggered, this, [this, name] { LoadRegular(name); });
    }
    if (regulars.empty()) menu.addAction(QStringLiteral("No regulars yet"))->setEnabled(false);
    menu.exec(FRegulars->mapToGlobal(QPoint(0, FRegulars->height())));
}

bool TSingersPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    const bool rows = mime != nullptr && mime->hasFormat(QString::fromLatin1(TSongListModel::kMimeType));
    // The target singer: the row under the mouse on the singers, the one on show on the queue.
    TSingerId target = 0;
    if (watched == FSingersView->viewport())
        target = FSingersModel->SingerAt(FSingersView->indexAt(drop->position().toPoint()).row());
    else if (watched == FQueueView->viewport())
        target = FQueueModel->Singer();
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
