/*
 * Carries out the file operations behind the rows of the song lists and keeps rows and disk in
 * step. Work arrives in three ways: caption edits through the model's Rename callback, menu
 * actions, and drag events caught by eventFilter. The commands take a copy of a row's entry, run
 * the file operation on it and touch the row afterwards, not before. Those that handle several
 * rows carry serial numbers, because positions shift as rows leave. AttachList, AttachTree and
 * AcceptDesktopDrops hook up the inputs and must run before edits or drops can reach the commands.
 */
#include "library/ui/song_file_commands.h"

#include <sys/stat.h>

#include <QDataStream>
#include <QDateTime>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>

#include "library/extraction.h"
#include "library/song_kind.h"
#include "library/text_catalogue.h"
#include "library/ui/library_prompts.h"
#include "library/ui/path_text.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "library/ui/zip_browser.h"
#include "lyrics/ui/lyric_editor.h"
#include "settings/library_settings.h"
#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// The folder part without its slash: "/music/a.mid" gives "/music", and a bare "a.mid" gives ".".
// TransferRows compares the result with its target folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Cuts trailing slashes, so "/music//" becomes "/music"; the size test keeps the root "/" from
// turning into an empty string.
std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The serial numbers of the selected rows, top down (rows may go while the list is worked).
std::vector<std::uint64_t> SelectedSerials(TSongListView& view) {
    std::vector<std::uint64_t> serials;
    const SongList& list = view.Model().List();
    for (std::size_t row : view.SelectedRows())
        if (row < list.size()) serials.push_back(list[row].serial);
    return serials;
}

// The kinds DeleteRows may send to the trash as files of their own. Rows of other kinds, archives
// and comments among them, are passed over there without a question.
bool Trashable(std::uint8_t kind) {
    return kind == skKar || kind == skMidi || kind == skTxk || kind == skMp3 || kind == skOgg;
}

// The caption editor of a song list: it opens only for a file that may be renamed, and
// says why when it does not.
class TCaptionDelegate : public QStyledItemDelegate {
  public:
    TCaptionDelegate(TSongListView& view, TLibraryPrompts& prompts, QObject* parent)
        : QStyledItemDelegate(parent), FView(view), FPrompts(prompts) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // The checks concern the first column of rows that stand for a file of their own. Archive
        // members, comments and other columns go straight to the standard editor.
        const SongList& list = FView.Model().List();
        const auto row = static_cast<std::size_t>(index.row());
        if (index.column() == 0 && row < list.size() && !list[row].entry.IsMember() &&
            !list[row].IsComment()) {
            const std::string& path = list[row].entry.Path;
            // The stat comes before the read-only test so that a file that has gone gets its own
            // message. A null editor tells the view not to start editing.
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) {
                FPrompts.DoInfo(QStringLiteral("Attrib error"));
                return nullptr;
            }
            if (IsReadOnlyFile(path)) {
                FPrompts.DoInfo(Formatted("qfilero", "%s est en lecture seule.", FromPath(path)));
                return nullptr;
            }
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

  private:
    TSongListView& FView;
    TLibraryPrompts& FPrompts;
};

}  // namespace

// The window is the QObject parent and so deletes this object; it is also the one window whose
// desktop drops eventFilter recognises. Prompts, settings and reader are kept as references and
// must live longer than this object.
TSongFileCommands::TSongFileCommands(TLibraryPrompts& prompts, LibrarySettings& settings,
                                     SComment& reader, QWidget* window)
    : QObject(window), FPrompts(prompts), FSettings(settings), FReader(reader), FWindow(window) {}

void TSongFileCommands::Warn(const QString& text) const {
    FPrompts.DoWarning(text);
}

void TSongFileCommands::AttachList(TSongListView& view) {
    TSongListView* target = &view;
    // The callback holds plain pointers to this object and to the view, so both must still exist
    // whenever the model reports an edit.
    view.Model().Rename = [this, target](std::size_t row, const QString& text) {
        RenameRow(*target, row, text);
    };
    // A Qt view does not take ownership of its delegate; the list view is made its parent and
    // frees it.
    auto* delegate = new TCaptionDelegate(view, FPrompts, &view);
    view.Report()->setItemDelegateForColumn(0, delegate);
    view.Captions()->setItemDelegate(delegate);
}

void TSongFileCommands::RenameRow(TSongListView& view, std::size_t row, const QString& typed) {
    SongList& list = view.Model().List();
    if (row >= list.size() || list[row].IsComment()) return;
    const SongRow& current = list[row];
    // An emptied caption or one left as it was is no rename, and the disk is not touched.
    if (typed.isEmpty() || typed.toStdString() == current.caption) return;
    // The operations work on this copy; the row gets it back only after success, so a failed
    // rename leaves the row's path and caption alone.
    TKItem entry = current.entry;
    FileOpResult result;
    if (entry.IsMember()) {
        result = RenameArchiveMember(entry, ToPath(typed));
        CleanExtracted(entry);
    } else {
        // Checked here as well as in the caption editor, since RenameRow is public and the file's
        // mode may have changed while the editor was open.
        if (IsReadOnlyFile(entry.Path)) {
            FPrompts.DoInfo(Formatted("qfilero", "%s est en lecture seule.", FromPath(entry.Path)));
            return;
        }
        result = RenameSongFile(entry, ToPath(typed));
    }
    if (!result.ok) {
        Warn(UiText("wfildeler", "Impossible d'effacer ce fichier") + QStringLiteral("\n") +
             QString::fromStdString(result.error));
        return;
    }
    // The caption is made from the entry's resulting name, not from the typed text, so the row
    // shows the name the operation really gave the file or member.
    list.Update(row, [&](SongRow& r) {
        r.entry = entry;
        r.caption = CaptionOfName(entry.IsMember() ? entry.MemberName : entry.Path);
    });
}

void TSongFileCommands::DeleteRows(TSongListView& view) {
    SongList& list = view.Model().List();
    const std::vector<std::size_t> selected = view.SelectedRows();
    if (selected.empty()) return;
    // Remembered before any row goes; it decides where the selection lands afterwards.
    const std::size_t first = selected.front();
    for (std::uint64_t serial : SelectedSerials(view)) {
        // The position is looked up anew for each serial. With rows 2, 3 and 5 selected, removing
        // row 2 puts the old row 3 at position 2, so positions noted at the start would hit the
        // wrong songs.
        const std::optional<std::size_t> at = list.FindSerial(serial);
        if (!at) continue;
        const TKItem entry = list[*at].entry;
        if (entry.IsMember()) {
            struct stat st {};
            if (::stat(entry.Path.c_str(), &st) != 0) {
                FPrompts.DoInfo(QStringLiteral("Attrib error"));
                continue;
            }
            // The owner's write bit alone decides. An archive with mode 0444 counts as read-only,
            // is set to 0644 for the update after a yes, and returns to 0444 whichever way the
            // next question is answered.
            const bool readOnly = (st.st_mode & S_IWUSR) == 0;
            if (readOnly) {
                if (FPrompts.DoAskYesNo(Formatted("qfileroq",
                                                  "%s est en lecture seule. Effacer quand meme?",
                                                  FromPath(entry.Path))) != kIdYes)
                    continue;
                ::chmod(entry.Path.c_str(), st.st_mode | S_IWUSR);
            }
            // Asked even after a yes to the read-only question: that one was about the archive,
            // this one names the member that will go.
            if (FPrompts.DoAskYesNo(Formatted("qfildel", " Supprimer %s?",
                                              FromPath(entry.Path + "/" + entry.MemberName))) ==
                kIdYes) {
                const FileOpResult result = DeleteArchiveMember(entry);
                if (result.ok)
                    list.Remove(*at);
                else
                    Warn(UiText("wfildeler", "Impossible d'effacer ce fichier") +
                         QStringLiteral("\n") + QString::fromStdString(result.error));
            }
            // The archive (replaced by the update) gets its mode back.
            if (readOnly) ::chmod(entry.Path.c_str(), st.st_mode & 07777);
            // A member ends here; the trash below takes whole files, and for a member entry.Path
            // is the archive with all its other songs.
            continue;
        }
        if (!Trashable(entry.Kind)) continue;
        if (FPrompts.DoAskYesNo(Formatted("qfildel", " Supprimer %s?", FromPath(entry.Path))) !=
            kIdYes)
            continue;
        const FileOpResult result = TrashSongFiles(entry);
        if (!result.ok) {
            Warn(UiText("wfildeler", "Impossible d'effacer ce fichier") + QStringLiteral("\n") +
                 QString::fromStdString(result.error));
            // A song already in the trash whose companion could not follow has still gone.
            if (QFileInfo::exists(FromPath(entry.Path))) continue;
        }
        list.Remove(*at);
    }
    // The selection moves to the row that took the first deleted one's place, or to the new last
    // row: deleting rows 8 and 9 of ten leaves eight, and min(8, 7) selects row 7.
    if (!list.empty()) view.SelectOnly(std::min(first, list.size() - 1));
    // Sent at the end of the pass even when each question was answered no, so a receiver has to
    // read the count again, not subtract from it.
    emit RowsRemoved();
}

void TSongFileCommands::TransferRows(TSongListView& view, const std::string& folder,
                                     TransferMode mode) {
    // Uses the selection of this moment. A drop calls the other overload with the serials stored
    // in the drag, which need not match the selection any more.
    TransferRows(view, SelectedSerials(view), folder, mode);
}

// For each serial, gathers the files that make up the song, transfers them in one call and then
// settles the row. A failure is told and the loop goes on with the next song.
void TSongFileCommands::TransferRows(TSongListView& view, const std::vector<std::uint64_t>& serials,
                                     const std::string& folder, TransferMode mode) {
    SongList& list = view.Model().List();
    // Brought to the form FolderOf returns, because the two are compared below; "/music/" would
    // otherwise never equal "/music".
    const std::string target = WithoutSlash(folder);
    for (std::uint64_t serial : serials) {
        const std::optional<std::size_t> at = list.FindSerial(serial);
        if (!at) continue;
        TKItem entry = list[*at].entry;
        const std::uint8_t kind = entry.EffectiveKind();
        // Comments and whole archives are skipped silently; archives dragged from the zip browser
        // take their own way through TransferArchive.
        if (!IsSongKind(kind) || kind == skArchive) continue;
        ResolvedFile play = PlayPath(entry);
        // One song can be several files: a text karaoke song adds its text file to the playable
        // one, and an MP3 adds its companions, so that they stay together in the new folder.
        std::vector<std::string> files;
        if (!play.path.empty()) files.push_back(play.path);
        if (kind == skTxk) {
            const ResolvedFile text = InfoPath(entry);
            if (!text.path.empty()) files.push_back(text.path);
        }
        if (entry.Kind == skMp3)
            for (const std::string& companion : CompanionFiles(entry)) files.push_back(companion);
        FileOpResult result;
        // A song that could not be resolved becomes a failed result without any transfer, so both
        // kinds of failure share the message and clean-up below.
        if (!play.errors.empty())
            result = FileOpResult::Failed(play.errors.front());
        else
            // A member stays in its archive: what goes is a copy of it.
            result = TransferFiles(files, target, entry.IsMember() ? TransferMode::Copy : mode);
        // Must come after the transfer, which may still be reading the extracted copy, and runs on
        // failure too.
        CleanExtracted(entry);
        if (!result.ok) {
            Warn(QString::fromStdString(result.error));
            continue;
        }
        // The row goes only if its file really left the folder. A copy, a member, or a move of
        // "/music/a.mid" into "/music" keeps its row.
        if (mode == TransferMode::Move && !entry.IsMember() && FolderOf(entry.Path) != target)
            list.Remove(*at);
    }
    emit RowsRemoved();
}

// Appends the dropped files at the end of the list in the order of the drop. Addresses that are
// not local files are skipped.
void TSongFileCommands::AddDroppedFiles(TSongListView& view, const QList<QUrl>& urls) {
    const std::string notFound = UiText("notfound", "Erreur, %s non trouvé").toStdString();
    ScanOptions options;
    options.members = FSettings.zipAsFolders;
    std::vector<SongRow> rows;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        const std::string path = ToPath(info.absoluteFilePath());
        const std::size_t slash = path.rfind('/');
        // A folder is no song file: it is listed as not found, like a missing file.
        if (info.isDir()) {
            rows.push_back(MakeCommentRow(FormatText(notFound, path), ""));
            continue;
        }
        // Each file is passed on as a one-line text list, "/music/a.mid" split into "/music/" and
        // "a.mid", so drops follow the same rules as list files. One file may yield several rows,
        // hence the loop.
        const std::vector<TextListLine> line = {
            {TextListLine::File, path.substr(0, slash + 1), path.substr(slash + 1)}};
        for (SongRow& row : ResolveTextList(line, options, notFound, TextListFormat::Cat))
            rows.push_back(std::move(row));
    }
    if (rows.empty()) return;
    SongList& list = view.Model().List();
    list.Insert(list.size(), std::move(rows));
    // Needed after the insert so that the background reader notices the new rows.
    FReader.Restart();
}

void TSongFileCommands::OpenTextEditor(const QString& path) {
    if (OpenTextFile) {
        OpenTextFile(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TSongFileCommands::OpenLyrics(TSongListView& view) {
    const std::optional<std::size_t> selected = view.SelectedRow();
    SongList& list = view.Model().List();
    if (!selected || *selected >= list.size()) return;
    TKItem entry = list[*selected].entry;
    const std::uint64_t serial = list[*selected].serial;
    const std::uint8_t kind = entry.EffectiveKind();
    if (kind == skMp3) {
        // For a member, entry.Path names the archive, so looking for a lyric file beside it would
        // search under the wrong name.
        if (entry.IsMember()) return;
        const std::string base =
            entry.Path.substr(0, entry.Path.size() - ExtensionOf(entry.Path).size());
        // The order is the priority: for "/music/a.mp3" an existing a.txt wins over a.lrc, and
        // a.lrc over a.kok. If none exists, nothing opens.
        for (const char* extension : {".txt", ".lrc", ".kok"}) {
            const QString lyric = FromPath(base + extension);
            if (QFileInfo::exists(lyric)) {
                OpenTextEditor(lyric);
                return;
            }
        }
        return;
    }
    if (kind != skKar && kind != skMidi && kind != skTxk) return;
    const ResolvedFile song = PlayPath(entry);
    // Three ways to fail: the resolver reported errors, it gave no path, or the file is not there.
    // The resolver's first error is preferred as the message.
    if (!song.errors.empty() || song.path.empty() || !QFileInfo::exists(FromPath(song.path))) {
        Warn(QString::fromStdString(song.errors.empty() ? "Unable to open " + song.path
                                                        : song.errors.front()));
        CleanExtracted(entry);
        return;
    }
    TFEditLyr::Links links;
    TSongListView* where = &view;
    QPointer<TSongListView> guard(where);
    // The editor stays open after this method returns, so the callback may run much later. The
    // guard tells whether the list view still exists, and the serial finds the row wherever it has
    // moved, or shows that it has gone.
    links.Saved = [this, entry, serial, where, guard](const std::string&, bool ownFile) {
        if (entry.IsMember()) {
            const std::vector<std::string> errors = StoreBackInArchive(entry);
            if (!errors.empty()) Warn(QString::fromStdString(errors.front()));
        }
        // The archive has been updated by this point, whether or not the list still exists; what
        // follows only refreshes the row.
        if (!ownFile || guard.isNull()) return;
        // The row's texts are read again from the saved song.
        SongList& rows = where->Model().List();
        if (const std::optional<std::size_t> at = rows.FindSerial(serial)) {
            rows.Update(*at, [](SongRow& r) {
                if (r.columns.size() > 1) r.columns.resize(1);
            });
            FReader.Restart();
        }
    };
    links.Cancelled = [entry] { CleanExtracted(entry); };
    links.AskYesNo = [this](const QString& text) { return FPrompts.DoAskYesNo(text) == kIdYes; };
    links.Warning = [this](const QString& text) { Warn(text); };
    auto* editor = new TFEditLyr(std::move(links), FWindow);
    // Load may throw. The editor has not been shown yet and is deleted directly, and the extracted
    // song is cleaned up before the reason is told.
    try {
        editor->Load(song.path, QFileInfo(FromPath(song.path)).fileName());
    } catch (const std::exception& e) {
        delete editor;
        CleanExtracted(entry);
        Warn(QString::fromUtf8(e.what()));
        return;
    }
    editor->show();
    if (EditorOpened) EditorOpened(editor);
    // The editor above has the playable file; the words of a text karaoke song are in a second
    // file, which opens in the text editor beside it.
    if (kind == skTxk) {
        const ResolvedFile text = InfoPath(entry);
        if (!text.path.empty()) OpenTextEditor(FromPath(text.path));
    }
}

void TSongFileCommands::ShowProperties(TSongListView& view) {
    const std::optional<std::size_t> selected = view.SelectedRow();
    const SongList& list = view.Model().List();
    if (!selected || *selected >= list.size() || list[*selected].IsComment()) return;
    const TKItem& entry = list[*selected].entry;
    // For a member this is the archive, so the size, date and access shown are the archive's; the
    // member adds only its name.
    const QFileInfo info(FromPath(entry.Path));
    QString text = info.absoluteFilePath();
    if (entry.IsMember()) text += QStringLiteral("\n") + FromPath(entry.MemberName);
    if (info.exists()) {
        // The path was put in before and takes no part in the arg calls, so a file name containing
        // "%1" is shown unchanged.
        text += QStringLiteral("\n%1 bytes\n%2\n%3")
                    .arg(info.size())
                    .arg(QLocale().toString(info.lastModified(), QLocale::LongFormat))
                    .arg(info.isWritable() ? QStringLiteral("read-write")
                                           : QStringLiteral("read-only"));
    }
    FPrompts.DoInfo(text);
}

void TSongFileCommands::AddMenuItems(QMenu& menu, TSongListView& view, bool withDelete) {
    menu.addSeparator();
    QAction* lyrics = menu.addAction(UiText("editlyr", "Editer les paroles"));
    lyrics->setObjectName(QStringLiteral("Lyrics1"));
    QAction* remove = withDelete ? menu.addAction(UiText("delete", "&Supprimer")) : nullptr;
    if (remove != nullptr) remove->setObjectName(QStringLiteral("effacer1"));
    QAction* properties = menu.addAction(QStringLiteral("Properties"));
    properties->setObjectName(QStringLiteral("Properties1"));
    // The actions keep a plain pointer, so the view must outlive the menu. Each command reads the
    // selection when its item is chosen, not when the menu is built.
    TSongListView* target = &view;
    connect(lyrics, &QAction::triggered, this, [this, target] { OpenLyrics(*target); });
    if (remove != nullptr)
        connect(remove, &QAction::triggered, this, [this, target] { DeleteRows(*target); });
    connect(properties, &QAction::triggered, this, [this, target] { ShowProperties(*target); });
}

void TSongFileCommands::AttachTree(QTreeView& tree, QFileSystemModel& folders,
                                   std::vector<TSongListView*> sources) {
    FTree = &tree;
    FFolders = &folders;
    // Plain pointers that SourceOf follows on every drag over the tree; the lists must stay alive
    // as long as drops are taken.
    FSources = std::move(sources);
    tree.setAcceptDrops(true);
    tree.viewport()->setAcceptDrops(true);
    // Qt delivers drags over an item view to its viewport, so the filter sits there and sees them
    // before the tree's own handling.
    tree.viewport()->installEventFilter(this);
}

void TSongFileCommands::AcceptDesktopDrops(QWidget& window) {
    window.setAcceptDrops(true);
    // eventFilter compares the watched object with the constructor's window, so that same window
    // has to be passed here.
    window.installEventFilter(this);
}

// Reads a 64-bit list id, a 32-bit row count and one 64-bit serial per row; two rows take 8 + 4 +
// 16 = 28 bytes. Without a serials vector only the origin of the drag is checked.
TSongListView* TSongFileCommands::SourceOf(const QMimeData* data,
                                           std::vector<std::uint64_t>* serials) const {
    if (data == nullptr) return nullptr;
    const QByteArray bytes = data->data(QString::fromLatin1(TSongListModel::kMimeType));
    if (bytes.isEmpty()) return nullptr;
    QDataStream in(bytes);
    quint64 id = 0;
    quint32 count = 0;
    in >> id >> count;
    for (TSongListView* view : FSources) {
        // The id is the address of the source list's model. It is only compared with the known
        // lists and never used as a pointer, so a drag from elsewhere finds no match.
        if (id != static_cast<quint64>(reinterpret_cast<quintptr>(&view->Model()))) continue;
        for (quint32 k = 0; k < count && serials != nullptr; ++k) {
            quint64 serial = 0;
            in >> serial;
            serials->push_back(serial);
        }
        // Data shorter than its count sets the stream's status and the drag is refused. The vector
        // may already hold zeros by then, so callers must test the result before using it.
        return in.status() == QDataStream::Ok ? view : nullptr;
    }
    return nullptr;
}

bool TSongFileCommands::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    // Enter and move events derive from QDropEvent, so one cast serves all three types.
    auto* drop = static_cast<QDropEvent*>(event);
    if (FTree != nullptr && watched == FTree->viewport()) {
        const QModelIndex at = FTree->indexAt(drop->position().toPoint());
        const bool alt = (drop->modifiers() & Qt::AltModifier) != 0;
        // An archive row of the zip browser: "preset row".
        const QList<QByteArray> zipRow =
            drop->mimeData() != nullptr
                ? drop->mimeData()->data(QString::fromLatin1(TFDirZip::kMimeType)).split(' ')
                : QList<QByteArray>();
        // Data without this format splits into a single empty piece and falls through to the song
        // list rows below.
        if (zipRow.size() == 2 && !FZip.isNull() && at.isValid()) {
            // Enter and move are accepted as well, since Qt sends the drop only to a target that
            // accepted the drag; the transfer itself waits for the drop.
            drop->setDropAction(alt ? Qt::MoveAction : Qt::CopyAction);
            drop->accept();
            if (type == QEvent::Drop) {
                const std::string error = FZip->TransferArchive(
                    zipRow[0].toInt(), zipRow[1].toInt(), ToPath(FFolders->filePath(at)), alt);
                if (!error.empty()) Warn(QString::fromStdString(error));
            }
            return true;
        }
        // Rows of the song lists: the drag names its list and rows.
        std::vector<std::uint64_t> serials;
        TSongListView* source = SourceOf(drop->mimeData(), &serials);
        const QModelIndex folder = FTree->indexAt(drop->position().toPoint());
        if (source == nullptr || !folder.isValid()) {
            // Refused but still reported as handled, which keeps the tree from trying its own drop
            // handling.
            drop->ignore();
            return true;
        }
        // Alt held moves the files; otherwise they are copied.
        const bool move = (drop->modifiers() & Qt::AltModifier) != 0;
        drop->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        drop->accept();
        if (type == QEvent::Drop)
            TransferRows(*source, serials, ToPath(FFolders->filePath(folder)),
                         move ? TransferMode::Move : TransferMode::Copy);
        return true;
    }
    if (watched == FWindow) {
        const QMimeData* data = drop->mimeData();
        // Rows dragged from the program's own lists are left alone here, so letting go of them
        // over the window does not add them a second time.
        if (data == nullptr || !data->hasUrls() || SourceOf(data, nullptr) != nullptr) return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (type == QEvent::Drop && CurrentList) {
            if (TSongListView* view = CurrentList()) AddDroppedFiles(*view, data->urls());
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace trovela
