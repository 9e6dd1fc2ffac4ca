/*
 * Fills four song lists from disk folders and keeps the folder tree, the explorer view and the
 * background song reader in step with the list on show. A preset press, a tree click or an option
 * change ends in ReloadPane, which scans on a worker thread and passes the result to
 * InsertScanResult. Because events are served during the scan, handlers can re-enter this class;
 * FScanning, FCancel and FPendingReload turn such a second request into a cancel followed by a new
 * scan. FCurrent is -1 until a preset is shown, and many methods then fall back to preset 0.
 */
#include "library/ui/directory_panes.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

#include "library/catalogue_edit.h"
#include "library/text_catalogue.h"
#include "library/ui/find_dialog.h"
#include "library/ui/library_prompts.h"
#include "library/ui/mp3_tag_editor.h"
#include "library/ui/path_text.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"
#include "library/ui/zip_browser.h"
#include "lyrics/mp3_sync.h"
#include "platform/paths.h"
#include "platform/registry_store.h"
#include "platform/text_encoding.h"
#include "settings/library_settings.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// Folders chosen by the user are stored with a closing slash: "D:/Songs" becomes "D:/Songs/", "/"
// stays as it is, and an empty string becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Runs the scan on a worker thread; this thread serves its events meanwhile.
ScanResult RunScan(const std::function<ScanResult()>& scan) {
    // The lambda writes this local by reference, which works because the function does not return
    // before the worker has ended.
    ScanResult result;
    QEventLoop loop;
    QThread* worker = QThread::create([&] { result = scan(); });
    // Queued, so quit is carried out by the loop on this thread. If the worker ends before exec()
    // starts, the event waits in the queue and still ends the loop.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    // The finished signal comes slightly before the thread is really over; wait() closes that gap,
    // so the thread object can be deleted and the result read.
    worker->wait();
    delete worker;
    return result;
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text, bool checkable) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// Builds the widgets without listing any folder; the first scan comes with the first preset shown
// or the first command that reloads.
TDirectoryPanes::TDirectoryPanes(LibrarySettings& settings, SComment& reader,
                                 TLibraryPrompts& prompts, QWidget* parent)
    : QWidget(parent), FSettings(settings), FReader(reader), FPrompts(prompts) {
    setObjectName(QStringLiteral("DirectoryPanes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    BuildToolRow(layout);

    FSplitter = new QSplitter(this);
    FSplitter->setObjectName(QStringLiteral("PanelTree"));
    layout->addWidget(FSplitter, 1);

    FTreeModel = new QFileSystemModel(this);
    FTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FTreeModel->setRootPath(QStringLiteral("/"));
    FTree = new QTreeView(FSplitter);
    FTree->setObjectName(QStringLiteral("DirTree"));
    FTree->setModel(FTreeModel);
    // Column 0 holds the folder name; the size, type and date columns are of no use in a folder
    // tree.
    for (int c = 1; c < FTreeModel->columnCount(); ++c) FTree->hideColumn(c);
    FTree->header()->hide();
    FTree->setUniformRowHeights(true);
    // Fires for selections made by code as well as by the user, which is why SelectTreeFolder
    // raises FTreeQuiet around its own change.
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TreeFolderChanged(); });

    FStack = new QStackedWidget(FSplitter);
    for (int p = 0; p < kPresets; ++p) {
        const auto i = static_cast<std::size_t>(p);
        FModels[i] = std::make_unique<TSongListModel>(FLists[i], 3);
        auto* view = new TSongListView(*FModels[i], QStringLiteral("LV%1").arg(p + 1), FStack);
        FViews[i] = view;
        FStack->addWidget(view);
        connect(view, &TSongListView::RowActivated, this,
                [this, view](int row) { emit RowActivated(view, row); });
        // The preset index is captured, so the row number is looked up in the list this view
        // shows, whichever preset is current.
        connect(view, &TSongListView::CurrentRowChanged, this,
                [this, p](int row) { ShowRowStatus(p, row); });
        connect(view, &TSongListView::DigitKey, this, &TDirectoryPanes::DigitTyped);
        connect(view, &TSongListView::PauseKey, this, &TDirectoryPanes::PauseKey);
        connect(view, &TSongListView::OtherKey, this,
                [this, view](QKeyEvent* e, bool* handled) { emit ListKey(view, e, handled); });
        connect(view, &TSongListView::Sorted, this, [this] { FReader.Restart(); });
        // The menu is built afresh at each opening, so its enabled state follows the row selected
        // at that moment. It lives on the stack, and exec() holds it there until it closes.
        connect(view, &TSongListView::MenuRequested, this, [this, view](const QPoint& at) {
            QMenu menu(view);
            QAction* insert = menu.addAction(UiText("insjuke", "Insérer dans le &Jukebox"));
            insert->setObjectName(QStringLiteral("AjoutJuke"));
            QAction* append = menu.addAction(UiText("addjuke", "&Ajouter à la fin du Jukebox"));
            append->setObjectName(QStringLiteral("AjouterlafinduJukeBox1"));
            connect(insert, &QAction::triggered, this, [this] { emit AddToCatalogueRequested(false); });
            connect(append, &QAction::triggered, this, [this] { emit AddToCatalogueRequested(true); });
            AddForcedPlayItems(menu, this, [this](bool internal) { emit PlayForced(internal); });
            QAction* tag = menu.addAction(UiText("editmp3", "&Editer info mp3"));
            tag->setObjectName(QStringLiteral("edmp3"));
            const std::optional<std::size_t> selected = view->SelectedRow();
            // The same test as in EditMp3Tag: a row must be selected and its effective kind must
            // be MP3.
            tag->setEnabled(selected &&
                            view->Model().List()[*selected].entry.EffectiveKind() == skMp3);
            connect(tag, &QAction::triggered, this, [this] { EditMp3Tag(); });
            // Called once the page's own items are in place, so the window's callback receives a
            // menu it can extend.
            if (ExtendMenu) ExtendMenu(menu, *view);
            menu.exec(at);
        });
    }
    FExplorerModel = new QFileSystemModel(this);
    FExplorerModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    FExplorerList = new QListView(FStack);
    FExplorerList->setObjectName(QStringLiteral("ExplorerList"));
    FExplorerList->setModel(FExplorerModel);
    FExplorerList->setUniformItemSizes(true);
    FExplorerList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FStack->addWidget(FExplorerList);
    FSplitter->setStretchFactor(1, 1);
    // QSplitter shares out the real width in proportion to these numbers. The floor of 40 keeps a
    // saved width of 0 from hiding the tree.
    FSplitter->setSizes({std::max(FSettings.panelTree, 40), 600});
}

// Raises the cancel flag first, since a scan may still be running when the page is closed.
TDirectoryPanes::~TDirectoryPanes() {
    CancelScan();
    // The views go before the models they show.
    for (TSongListView*& view : FViews) {
        // Left to Qt, the views would be deleted with the other child widgets in the base
        // destructor, after the FModels member had already been destroyed.
        delete view;
        view = nullptr;
    }
}

void TDirectoryPanes::BuildToolRow(QBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    for (int p = 0; p < kPresets; ++p) {
        QToolButton* button = ToolButton(this, "", QString::number(p + 1), true);
        button->setObjectName(QStringLiteral("DirButton%1").arg(p + 1));
        button->setToolTip(QStringLiteral("Répertoire %1").arg(p + 1));
        button->setAutoExclusive(true);
        // Connected to clicked and not to toggled: SwitchPane sets the checked state from code,
        // and that must not press the preset again.
        connect(button, &QToolButton::clicked, this, [this, p] { PressPreset(p); });
        FPresetButtons[static_cast<std::size_t>(p)] = button;
        row->addWidget(button);
    }
    row->addSpacing(8);
    FSubButton = ToolButton(this, "btSubdir", QStringLiteral("Sub"), true);
    FSubButton->setToolTip(QStringLiteral("Inclure les sous répertoires"));
    FSubButton->setChecked(FSettings.subFolders);
    // Here too clicked matters: ApplySettings calls setChecked, which would start a scan if
    // toggled were used.
    connect(FSubButton, &QToolButton::clicked, this, [this](bool on) { SetSubFolders(on); });
    row->addWidget(FSubButton);
    QToolButton* zip = ToolButton(this, "SpeedZip", QStringLiteral("Zip"), false);
    connect(zip, &QToolButton::clicked, this, &TDirectoryPanes::ZipBrowserToggled);
    row->addWidget(zip);
    FExplorerButton = ToolButton(this, "btExplorer", QStringLiteral("Trovela"), true);
    FExplorerButton->setToolTip(QStringLiteral("Windows / Trovela"));
    connect(FExplorerButton, &QToolButton::clicked, this, [this](bool on) { SetExplorerMode(on); });
    row->addWidget(FExplorerButton);
    row->addSpacing(8);
    // The order is a contract with SetViewStyle, which maps the indexes 0, 1 and 2 of
    // FStyleButtons to these same styles.
    const std::pair<const char*, TViewStyle> styles[3] = {{"Small Icon", TViewStyle::SmallIcon},
                                                          {"List", TViewStyle::List},
                                                          {"Report", TViewStyle::Report}};
    for (std::size_t i = 0; i < 3; ++i) {
        QToolButton* b = ToolButton(this, "", QString::fromLatin1(styles[i].first), true);
        b->setObjectName(QStringLiteral("btStyle%1").arg(i));
        b->setAutoExclusive(true);
        b->setChecked(styles[i].second == TViewStyle::Report);
        // Copied out of the local array because the lambda outlives this method.
        const TViewStyle style = styles[i].second;
        connect(b, &QToolButton::clicked, this, [this, style] { SetViewStyle(style); });
        FStyleButtons[i] = b;
        row->addWidget(b);
    }
    row->addSpacing(8);
    QToolButton* insert = ToolButton(this, "btInsJuke", QStringLiteral("Insérer"), false);
    insert->setToolTip(StripAccelerator(UiText("insjuke", "Insérer dans le &Jukebox")));
    connect(insert, &QToolButton::clicked, this, [this] { emit AddToCatalogueRequested(false); });
    row->addWidget(insert);
    QToolButton* append = ToolButton(this, "AjoutJukeEnd", QStringLiteral("Ajouter"), false);
    append->setToolTip(StripAccelerator(UiText("addjuke", "&Ajouter à la fin du Jukebox")));
    connect(append, &QToolButton::clicked, this, [this] { emit AddToCatalogueRequested(true); });
    row->addWidget(append);
    row->addStretch();
    layout->addLayout(row);
}

// Returns 0 when no row is selected, when the row is not an MP3 or when the editor gives nothing
// back. Otherwise the new columns are put into the row through SongList::Update and the result is
// 1.
int TDirectoryPanes::EditMp3Tag() {
    const int preset = std::max(FCurrent, 0);
    TSongListView& view = ListView(preset);
    const std::optional<std::size_t> selected = view.SelectedRow();
    SongList& rows = Rows(preset);
    if (!selected || *selected >= rows.size() || rows[*selected].entry.EffectiveKind() != skMp3)
        return 0;
    // Qualified with the namespace because the member of the same name hides the free function.
    std::optional<SongRow> updated = trovela::EditMp3Tag(this, rows[*selected], std::nullopt, FPrompts);
    if (!updated) return 0;
    rows.Update(*selected, [&](SongRow& row) { row.columns = std::move(updated->columns); });
    return 1;
}

TSongListView& TDirectoryPanes::CurrentView() {
    return *FViews[static_cast<std::size_t>(std::max(FCurrent, 0))];
}

// Shows a preset without scanning its folder; an index outside 0 to 3 is ignored. The reader is
// throttled while it moves from one list to another and released at the end.
void TDirectoryPanes::SwitchPane(int preset) {
    if (preset < 0 || preset >= kPresets) return;
    if (FCurrent >= 0 && FCurrent != preset) FReader.Throttle();
    // Must come before UpdateExplorer, which takes the folder from FCurrent.
    FCurrent = preset;
    const auto i = static_cast<std::size_t>(preset);
    FPresetButtons[i]->setChecked(true);
    FReader.SetList(FModels[i].get());
    if (FZip != nullptr) FZip->ShowPreset(preset);
    // SetViewStyle changes just the view on show, so a view that was hidden at the time catches up
    // here.
    FViews[i]->SetViewStyle(FStyle);
    FStack->setCurrentWidget(FExplorer ? static_cast<QWidget*>(FExplorerList) : FViews[i]);
    UpdateExplorer();
    FReader.Unthrottle();
}

// Scans only when the list is empty, so returning to a filled preset is quick and keeps its rows.
// A folder without songs is therefore scanned again at each press.
void TDirectoryPanes::PressPreset(int preset) {
    SwitchPane(preset);
    const auto i = static_cast<std::size_t>(preset);
    if (FLists[i].empty()) ReloadPane(preset);
    SelectTreeFolder(FSettings.paneFolders[i]);
    FPresetButtons[i]->setToolTip(FromPath(FSettings.paneFolders[i]));
    emit CountChanged(static_cast<int>(FLists[i].size()));
    emit StatusChanged(QString(), QString());
    FReader.Restart();
}

void TDirectoryPanes::ShowPage() {
    if (FCurrent < 0) {
        const int saved = FSettings.currentPane;
        // The setting counts from 1 and the presets from 0: a saved 3 gives preset 2, while 1 or
        // an out-of-range value such as 9 gives preset 0.
        PressPreset(saved >= 2 && saved <= 4 ? saved - 1 : 0);
    } else {
        PressPreset(FCurrent);
    }
}

// Collects the options common to folder scans and single-archive listings. The cancel flag is
// passed by address, so a later change of FCancel can reach a scan already started with these
// options.
ScanOptions TDirectoryPanes::Options(bool members) {
    ScanOptions options;
    options.members = members;
    options.subfolders = FSettings.subFolders;
    options.cancel = &FCancel;
    // MP3 rows show whether the song has lyrics of its own.
    options.hasLyrics = [](const std::string& path) { return HasLyrics(path); };
    return options;
}

// Returns true as well when the request was merely queued behind a running scan, so callers cannot
// take true as proof that the rows are in.
bool TDirectoryPanes::ReloadPane(int preset) {
    if (FScanning) {
        // One scan at a time: the running one stops at its next file and this one follows.
        FCancel = true;
        // One slot, so the latest request wins: if presets 1 and 2 are asked for during a scan of
        // preset 0, only 2 follows. Preset 1 is still empty or unchanged and can be reloaded
        // later.
        FPendingReload = preset;
        return true;
    }
    SwitchPane(preset);
    const auto i = static_cast<std::size_t>(preset);
    FScanning = true;
    // An earlier cancel leaves the flag set, and it would stop this scan at once.
    FCancel = false;
    // SwitchPane has just given the reader this list, so it is halted before the rows are cleared
    // and restarted after the new ones are in.
    FReader.Halt();
    if (FSettings.subFolders) {
        FProgress = new TKDFind(this);
        FProgress->setWindowTitle(StripAccelerator(UiText("find", "Recherche")));
        FProgress->Label()->setText(UiText("subscan", "Répertoire en cours"));
        FProgress->CancelButton()->setText(UiText("cancel", "Annuler"));
        FProgress->MakeProgressWindow();
        connect(FProgress->CancelButton(), &QAbstractButton::clicked, this, [this] { FCancel = true; });
        FProgress->show();
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FLists[i].Clear();
    // The preset's archives go with its rows, as InsertScanResult adds the ones found by the new
    // scan.
    if (FZip != nullptr) FZip->Clear(preset);
    emit CountChanged(0);

    // A copy, because the user can choose another folder while the scan runs; the worker and the
    // failure test below need the one the scan started with.
    const std::string folder = FSettings.paneFolders[i];
    ScanOptions options = Options(FSettings.zipAsFolders);
    // Events served during the scan may destroy this page. The pointer then turns null, and the
    // method returns after the scan without touching a member.
    QPointer<TDirectoryPanes> self(this);
    options.onFolder = [this, self](const std::string& shown) {
        // On the worker: the progress window shows the folder on this thread.
        QMetaObject::invokeMethod(
            this,
            [self, text = FromPath(shown)] {
                // Checked at delivery, since a queued update can arrive after the progress window
                // was dropped.
                if (self && self->FProgress != nullptr) self->FProgress->Edit()->setText(text);
            },
            Qt::QueuedConnection);
        return !FCancel.load();
    };
    ScanResult result = RunScan([&] { return ScanFolder(folder, options, 0); });
    if (self.isNull()) return false;
    // Only the top folder decides the result. With "/songs/" scanned and "/songs/old/" unreadable,
    // the problem is reported but the folder still counts as listed.
    bool listed = true;
    for (const ScanProblem& problem : result.problems)
        if (problem.kind == ScanProblem::FolderUnreadable && problem.path == folder) listed = false;
    // Rows listed before a cancel stay, as they would have been shown one by one.
    InsertScanResult(preset, std::move(result), false);
    if (!FLists[i].empty()) FViews[i]->SelectOnly(0);
    emit CountChanged(static_cast<int>(FLists[i].size()));
    QGuiApplication::restoreOverrideCursor();
    if (FProgress != nullptr) {
        FProgress->deleteLater();
        // Cleared at once, although the window is deleted later, so late folder updates find no
        // window to write to.
        FProgress = nullptr;
    }
    // Must be reset before the pending reload below, which would otherwise see a scan in progress
    // and queue itself again.
    FScanning = false;
    FReader.Restart();
    emit ScanDone(preset);
    if (FPendingReload >= 0) {
        const int next = FPendingReload;
        // Emptied before the call, so the follow-up scan does not find its own request and repeat
        // it. Its result does not alter the value returned here.
        FPendingReload = -1;
        ReloadPane(next);
    }
    return listed;
}

// Appends to what the list holds; ReloadPane clears the list first, while ArchiveRows relies on
// the rows staying. Problems are shown last, once the rows are in place.
void TDirectoryPanes::InsertScanResult(int preset, ScanResult result, bool renumber) {
    const auto i = static_cast<std::size_t>(preset);
    if (FZip != nullptr)
        for (const ZipBrowserEntry& archive : result.archives) FZip->AddArchive(preset, archive);
    // Moves out the rows alone; the problems are still read below.
    FLists[i].Insert(FLists[i].size(), std::move(result.rows));
    if (renumber) Renumber(FLists[i]);
    for (const ScanProblem& problem : result.problems) {
        if (problem.kind == ScanProblem::FolderUnreadable)
            FPrompts.DoInfo(FromPath(problem.path));
        else
            FPrompts.DoWarning(QString::fromStdString(FormatText(
                UiText("wziper", "Erreur dans le fichier zip %s").toStdString(),
                SongTextToUtf8(problem.path))));
    }
}

// The new folder is stored before the scan because ReloadPane reads it from the settings. If it
// cannot be listed, the previous folder is tried, then "/".
void TDirectoryPanes::ChooseFolder(const std::string& folder) {
    const int preset = std::max(FCurrent, 0);
    const auto i = static_cast<std::size_t>(preset);
    const std::string previous = FSettings.paneFolders[i];
    FReader.Halt();
    FSettings.paneFolders[i] = WithSlash(folder);
    if (!ReloadPane(preset)) {
        // Back to the folder it had, and to the root when that fails too.
        FSettings.paneFolders[i] = previous;
        if (!ReloadPane(preset)) {
            FSettings.paneFolders[i] = "/";
            ReloadPane(preset);
        }
    }
    FPresetButtons[i]->setToolTip(FromPath(FSettings.paneFolders[i]));
    // After a fallback the tree still stands on the folder that failed, so it is moved to the one
    // really in use.
    SelectTreeFolder(FSettings.paneFolders[i]);
    UpdateExplorer();
    FReader.Restart();
}

// The folder current in the tree takes precedence over the stored one; without a current tree item
// the stored folder is listed again.
void TDirectoryPanes::Refresh() {
    const QModelIndex current = FTree->currentIndex();
    const int preset = std::max(FCurrent, 0);
    if (current.isValid())
        FSettings.paneFolders[static_cast<std::size_t>(preset)] =
            WithSlash(ToPath(FTreeModel->filePath(current)));
    ReloadPane(preset);
}

void TDirectoryPanes::TreeFolderChanged() {
    // The change came from SelectTreeFolder, whose callers handle the listing themselves; going on
    // would scan the folder again.
    if (FTreeQuiet) return;
    const QModelIndex current = FTree->currentIndex();
    if (!current.isValid()) return;
    const std::string folder = ToPath(FTreeModel->filePath(current));
    if (folder.empty()) return;
    ChooseFolder(folder);
}

// Moves the tree without starting a scan. The selection signal arrives during setCurrentIndex, so
// raising the flag around that call is enough. A path the model cannot find leaves the tree where
// it was.
void TDirectoryPanes::SelectTreeFolder(const std::string& folder) {
    FTreeQuiet = true;
    std::string path = folder;
    // Stored folders end in a slash; it is dropped for the lookup, except for the root "/", which
    // would become empty.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const QModelIndex index = FTreeModel->index(FromPath(path));
    if (index.isValid()) {
        FTree->setCurrentIndex(index);
        FTree->scrollTo(index);
    }
    FTreeQuiet = false;
}

void TDirectoryPanes::ArchiveRows(const std::string& archive, bool add) {
    const int preset = std::max(FCurrent, 0);
    SongList& list = FLists[static_cast<std::size_t>(preset)];
    if (add) {
        // Archive contents on for this one listing.
        ScanOptions options = Options(true);
        options.subfolders = false;
        // Clears a cancel left by an earlier scan, as Options passes this same flag. The listing
        // then runs directly on this thread, without RunScan.
        FCancel = false;
        ScanResult result =
            ListNamedFile(FolderOf(archive), NameOf(archive), options, list.size());
        // With no archives left in the result, InsertScanResult adds rows and leaves the zip
        // browser's entries alone.
        result.archives.clear();
        InsertScanResult(preset, std::move(result), true);
        FReader.Restart();
    } else {
        FReader.Halt();
        // From the last row to the first, a run of the archive's rows at a time.
        std::size_t end = list.size();
        // Working backwards keeps the indexes still to be visited valid. For rows A, X, X, B, X
        // and archive X, the first pass removes row 4, the second removes rows 1 and 2, and the
        // third finds nothing and ends at 0.
        while (end > 0) {
            std::size_t last = end;
            while (last > 0 && list[last - 1].entry.Path != archive) --last;
            std::size_t first = last;
            while (first > 0 && list[first - 1].entry.Path == archive) --first;
            if (first < last) list.Remove(first, last - first);
            end = first;
        }
        FReader.Restart();
    }
    emit CountChanged(static_cast<int>(list.size()));
}

// Does not wait: it raises the flag and drops the queued reload, so no new scan follows the one
// being stopped.
void TDirectoryPanes::CancelScan() {
    FCancel = true;
    FPendingReload = -1;
}

// The setting is stored first because ReloadPane reads it for the scan and for the progress
// window. The other presets keep their rows until they are reloaded.
void TDirectoryPanes::SetSubFolders(bool on) {
    FSettings.subFolders = on;
    FSubButton->setChecked(on);
    ReloadPane(std::max(FCurrent, 0));
}

void TDirectoryPanes::SetViewStyle(TViewStyle style) {
    FStyle = style;
    for (std::size_t i = 0; i < 3; ++i) {
        const TViewStyle s = i == 0 ? TViewStyle::SmallIcon
                                    : (i == 1 ? TViewStyle::List : TViewStyle::Report);
        FStyleButtons[i]->setChecked(s == style);
    }
    if (FCurrent >= 0) FViews[static_cast<std::size_t>(FCurrent)]->SetViewStyle(style);
    FExplorerList->setViewMode(QListView::ListMode);
    // Small icons run in rows that wrap, the list style runs in columns that wrap, and the report
    // style is a single column without wrapping.
    FExplorerList->setFlow(style == TViewStyle::SmallIcon ? QListView::LeftToRight
                                                          : QListView::TopToBottom);
    FExplorerList->setWrapping(style != TViewStyle::Report);
}

void TDirectoryPanes::SetExplorerMode(bool on) {
    FExplorer = on;
    FExplorerButton->setChecked(on);
    FExplorerButton->setText(on ? QStringLiteral("Windows") : QStringLiteral("Trovela"));
    UpdateExplorer();
    // Before any preset is shown there is no view to switch to; SwitchPane picks the right widget
    // later from FExplorer.
    if (FCurrent >= 0)
        FStack->setCurrentWidget(on ? static_cast<QWidget*>(FExplorerList)
                                    : FViews[static_cast<std::size_t>(FCurrent)]);
}

void TDirectoryPanes::UpdateExplorer() {
    if (!FExplorer) {
        // Unbound while hidden: no folder is watched for nothing.
        FExplorerModel->setRootPath(QString());
        return;
    }
    const QString folder =
        FromPath(FSettings.paneFolders[static_cast<std::size_t>(std::max(FCurrent, 0))]);
    // setRootPath returns the model index of the folder, which the view needs as its root to show
    // that folder's contents.
    FExplorerList->setRootIndex(FExplorerModel->setRootPath(folder));
}

void TDirectoryPanes::SetListFont(const QFont& font) {
    for (TSongListView* view : FViews) view->setFont(font);
    FTree->setFont(font);
}

// Rows outside the list, such as -1 for no row, and kinds above skOgg leave the status as it was.
// For member "a.mp3" of "/z.zip" the path shown is " /z.zip/a.mp3".
void TDirectoryPanes::ShowRowStatus(int preset, int row) {
    const SongList& list = FLists[static_cast<std::size_t>(preset)];
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return;
    const TKItem& entry = list[static_cast<std::size_t>(row)].entry;
    if (entry.Kind > skOgg) return;
    // A plain file's path is whole already; a member is shown inside its archive.
    std::string path = " " + entry.Path + (entry.IsMember() ? "/" + entry.MemberName : "");
    DetectOemText(path);
    emit StatusChanged(QString::number(entry.Size), QString::fromStdString(SongTextToUtf8(path)));
}

void TDirectoryPanes::ApplySettings() {
    FSubButton->setChecked(FSettings.subFolders);
    // The list gets what the tree leaves, but at least 200: with a tree of 220, a page 800 wide
    // gives 220 and 580, and one 300 wide gives 220 and 200.
    FSplitter->setSizes({std::max(FSettings.panelTree, 40), std::max(width() - FSettings.panelTree, 200)});
}

// A front size of 0 means the tree is collapsed or not laid out yet; the stored width is returned
// then, so it is not replaced by 0.
int TDirectoryPanes::TreeWidth() const {
    const QList<int> sizes = FSplitter->sizes();
    return sizes.isEmpty() || sizes.front() <= 0 ? FSettings.panelTree : sizes.front();
}

// Each view has its own subkey, numbered from 1 to 4. RestoreColumns must build the same names to
// find the layouts again.
void TDirectoryPanes::SaveColumns(RegistryStore& store) const {
    for (int p = 0; p < kPresets; ++p)
        FViews[static_cast<std::size_t>(p)]->SaveColumns(
            store, std::string(kDirKey) + "\\" + std::to_string(p + 1));
}

void TDirectoryPanes::RestoreColumns(const RegistryStore& store) {
    for (int p = 0; p < kPresets; ++p)
        FViews[static_cast<std::size_t>(p)]->RestoreColumns(
            store, std::string(kDirKey) + "\\" + std::to_string(p + 1));
}

}  // namespace trovela
