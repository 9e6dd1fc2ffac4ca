/*
 * Shows zip archives in one list per preset and lets the user open or close their songs in the
 * song list, edit an archive's comment and drag an archive to a folder. Each row holds its
 * archive's path and a flag telling whether its songs are shown. The work on the song list goes
 * through the callbacks in FLinks, which are tested before use because they may be unset. A change
 * of state calls ArchiveRows and then SetShown, so that flag, icon and song list agree. Dragged
 * rows travel as a preset and a row number, the same pair that TransferArchive takes.
 */
#include "library/ui/zip_browser.h"

#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "library/song_file_ops.h"
#include "library/song_list.h"
#include "library/ui/library_prompts.h"
#include "library/ui/main_window_texts.h"
#include "library/ui/path_text.h"
#include "library/ui/row_pictures.h"
#include "library/ui/zip_comment_editor.h"
#include "library/zip_archive.h"
#include "library/zip_comment.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// How long "Zik Edit" waits for the background reader before it builds the block anyway.
constexpr int kReaderWaitMs = 60000;

// Turns the stored text back into the byte form of a file name, as the system calls and the
// archive functions take it.
std::string PathOf(const QListWidgetItem* item) {
    return QFile::encodeName(item->data(TFDirZip::kPathRole).toString()).toStdString();
}

// An archive list whose rows are dragged as "preset row" (onto the folder tree).
class TZipList : public QListWidget {
  public:
    TZipList(int preset, QWidget* parent) : QListWidget(parent), FPreset(preset) {}

  protected:
    QStringList mimeTypes() const override { return {QString::fromLatin1(TFDirZip::kMimeType)}; }
    // The data is text with two numbers counted from 0: the fifth row of the second preset gives
    // "1 4". A null result starts no drag. The row number holds good only while the list stays
    // unchanged.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        if (items.isEmpty()) return nullptr;
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(TFDirZip::kMimeType),
                      QByteArray::number(FPreset) + ' ' + QByteArray::number(row(items.front())));
        return mime;
    }

  private:
    int FPreset;
};

}  // namespace

TFDirZip::TFDirZip(TLibraryPrompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      FPrompts(prompts) {
    setObjectName(QString::fromLatin1(kZipBrowserName));
    setWindowTitle(QStringLiteral("Trovela:  Zip"));
    resize(269, 233);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* stack = new QStackedWidget(this);
    for (int p = 0; p < kPresets; ++p) {
        // The object names count from 1 while presets count from 0, so preset 0 is "LVZ1".
        auto* list = new TZipList(p, stack);
        list->setDragEnabled(true);
        list->setDragDropMode(QAbstractItemView::DragOnly);
        list->setObjectName(QStringLiteral("LVZ%1").arg(p + 1));
        list->setViewMode(QListView::ListMode);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QListWidget::itemActivated, this, &TFDirZip::ToggleRow);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
            QMenu menu(list);
            QAction* edit = menu.addAction(QStringLiteral("Zik Edit"));
            edit->setObjectName(QStringLiteral("ZikEdit"));
            connect(edit, &QAction::triggered, this, &TFDirZip::EditComment);
            // The position arrives in viewport coordinates, hence the mapping through the
            // viewport. exec() blocks until the menu closes, so the menu can live on the stack.
            menu.exec(list->viewport()->mapToGlobal(at));
        });
        FLists[static_cast<std::size_t>(p)] = list;
        stack->addWidget(list);
    }
    layout->addWidget(stack, 1);

    auto* bottom = new QHBoxLayout;
    auto button = [this, bottom](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        bottom->addWidget(b);
        return b;
    };
    connect(button("btClose", "Fermer", "Tout fermer"), &QToolButton::clicked, this,
            &TFDirZip::CloseAll);
    connect(button("btOpen", "Ouvrir", "Tout ouvrir"), &QToolButton::clicked, this,
            &TFDirZip::OpenAll);
    connect(button("btMinim", "_", "Réduire la fenêtre"), &QToolButton::clicked, this,
            &QWidget::hide);
    FTop = new QCheckBox(QStringLiteral("Toujours visible"), this);
    FTop->setObjectName(QStringLiteral("ckTopz"));
    // Checked before the connection is made: the window already has the stay-on-top flag from the
    // constructor's base call, and SetStayOnTop need not run yet.
    FTop->setChecked(true);
    connect(FTop, &QCheckBox::toggled, this, &TFDirZip::SetStayOnTop);
    bottom->addWidget(FTop);
    bottom->addStretch();
    layout->addLayout(bottom);
    ShowPreset(0);
}

// A number out of range is ignored and the present list stays on show.
void TFDirZip::ShowPreset(int preset) {
    if (preset < 0 || preset >= kPresets) return;
    FPreset = preset;
    // The stack is not kept as a member; it is found as the parent of the lists. Placing the lists
    // in another parent would make the cast fail and the page stay as it is.
    auto* stack = qobject_cast<QStackedWidget*>(FLists[0]->parentWidget());
    if (stack != nullptr) stack->setCurrentWidget(List(preset));
}

void TFDirZip::Clear(int preset) {
    List(preset)->clear();
}

void TFDirZip::AddArchive(int preset, const ZipBrowserEntry& archive) {
    QListWidget* list = List(preset);
    const QString caption = QString::fromStdString(SongTextToUtf8(archive.caption));
    // The caption decides what counts as a duplicate: a second archive with the same caption is
    // dropped, even when its path differs.
    if (!list->findItems(caption, Qt::MatchExactly).isEmpty()) return;
    auto* item = new QListWidgetItem(caption, list);
    item->setData(kPathRole, FromPath(archive.path));
    item->setToolTip(FromPath(archive.path));
    SetShown(item, archive.picture == 1);
}

// Updates the flag and the icon together, and nothing else; callers tell the song list themselves
// through ArchiveRows.
void TFDirZip::SetShown(QListWidgetItem* item, bool shown) {
    item->setData(kShownRole, shown);
    item->setIcon(ZipBrowserPicture(shown));
}

// Without the ArchiveRows callback the row keeps its state, since there is no song list to change.
void TFDirZip::ToggleRow(QListWidgetItem* item) {
    if (item == nullptr || !FLinks.ArchiveRows) return;
    const bool shown = item->data(kShownRole).toBool();
    FLinks.ArchiveRows(PathOf(item), !shown);
    SetShown(item, !shown);
}

// Switches archive contents on first, if they are off, and then opens the archives of the visible
// preset. Rows already marked as shown are skipped, so ArchiveRows is not asked to add the same
// archive again.
void TFDirZip::OpenAll() {
    if (FLinks.ArchiveContents && FLinks.SetArchiveContents && !FLinks.ArchiveContents())
        FLinks.SetArchiveContents(true);
    QListWidget* list = VisibleList();
    for (int r = 0; r < list->count(); ++r) {
        QListWidgetItem* item = list->item(r);
        if (item->data(kShownRole).toBool()) continue;
        if (FLinks.ArchiveRows) FLinks.ArchiveRows(PathOf(item), true);
        SetShown(item, true);
    }
}

// The mirror of OpenAll: contents are switched off first, then the rows marked as shown are
// closed. Other presets keep their flags, as only the visible list is walked.
void TFDirZip::CloseAll() {
    if (FLinks.ArchiveContents && FLinks.SetArchiveContents && FLinks.ArchiveContents())
        FLinks.SetArchiveContents(false);
    QListWidget* list = VisibleList();
    for (int r = 0; r < list->count(); ++r) {
        QListWidgetItem* item = list->item(r);
        if (!item->data(kShownRole).toBool()) continue;
        if (FLinks.ArchiveRows) FLinks.ArchiveRows(PathOf(item), false);
        SetShown(item, false);
    }
}

void TFDirZip::EditComment() {
    QListWidget* list = VisibleList();
    QListWidgetItem* item = list->currentItem();
    // The current item can be unselected, for example after a Ctrl+click, so both are checked.
    if (item == nullptr || !item->isSelected()) return;
    const std::string archive = PathOf(item);
    // Tested up front so that the user is not given an editor for a comment that cannot be saved.
    if (::access(archive.c_str(), W_OK) != 0) {
        FPrompts.DoInfo(QStringLiteral("ReadOnly file"));
        return;
    }
    // A comment that cannot be read is treated like an empty one, which leads to a block being
    // built below.
    std::vector<std::string> lines = ReadZipComment(archive).value_or(std::vector<std::string>{});
    if (JoinLines(lines).size() <= 4) {
        // No block yet: one is made from the titles and artists of the members' rows.
        if (!item->data(kShownRole).toBool()) {
            // The block is built from the rows in the song list, so the archive has to be opened
            // there first. It stays open afterwards, even when the editor is cancelled.
            if (FLinks.ArchiveRows) FLinks.ArchiveRows(archive, true);
            SetShown(item, true);
        }
        std::vector<std::string> names;
        // An archive that fails to open is reported, but the editor still comes up, with a block
        // built from no member names.
        try {
            const ZipArchive zip = ZipArchive::Open(archive);
            for (const ZipMember& m : zip.Members()) names.push_back(m.name);
        } catch (const std::exception&) {
            FPrompts.DoInfo(QStringLiteral("zip error"));
        }
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QElapsedTimer clock;
        clock.start();
        // Waits until the reader is idle, for at most 60 seconds, so that titles and artists are
        // filled in. Events are processed meanwhile to keep the window alive, which means other
        // slots can run and change the list. The code after the loop therefore works from the
        // copied path and must not use `item`.
        while (FLinks.ReaderIdle && !FLinks.ReaderIdle() && clock.elapsed() < kReaderWaitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::msleep(1);
        }
        QGuiApplication::restoreOverrideCursor();
        // Fetched after the wait, so the rows are those present once the reader has finished; with
        // no list the editor opens empty.
        const SongList* rows = FLinks.CurrentRows ? FLinks.CurrentRows() : nullptr;
        lines = rows != nullptr ? BuildInfoBlock(archive, names, rows->rows())
                                : std::vector<std::string>{};
    }
    TfDEdzik editor(this);
    QStringList shown;
    for (const std::string& line : lines) shown << QString::fromStdString(SongTextToUtf8(line));
    editor.Memo()->setPlainText(shown.join(QLatin1Char('\n')));
    // Nothing is written to the archive before this point, so Cancel leaves its comment untouched.
    if (!FPrompts.DoRunDialog(editor)) return;
    // The memo's lines, joined with CR LF as the comment keeps them.
    const std::string text =
        JoinLines(SplitLines(editor.Memo()->toPlainText().toUtf8().toStdString()));
    // A failed write arrives as an exception; it is caught here and shown, since it must not
    // escape into Qt's event loop.
    try {
        WriteZipComment(archive, text);
    } catch (const std::exception& e) {
        FPrompts.DoWarning(QString::fromUtf8(e.what()));
    }
}

// Copies or moves the archive of one row to a folder, and returns an empty string on success or
// the error text. The files are transferred before the list is touched, so a failure leaves the
// row as it was.
std::string TFDirZip::TransferArchive(int preset, int row, const std::string& folder, bool move) {
    if (preset < 0 || preset >= kPresets) return "no such archive row";
    QListWidgetItem* item = List(preset)->item(row);
    if (item == nullptr) return "no such archive row";
    const std::string archive = PathOf(item);
    const FileOpResult result =
        TransferFiles({archive}, folder, move ? TransferMode::Move : TransferMode::Copy);
    if (!result.ok) return result.error;
    const std::size_t slash = archive.rfind('/');
    std::string target = folder;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    // The row stays after a copy, and after a move to the folder the archive is already in. For
    // "/a/x.zip" and the folder "/a/", the trailing slash is trimmed and "/a" equals "/a".
    if (!move || archive.substr(0, slash) == target) return {};
    // The songs were opened under the old path, so they are closed under it before the row that
    // holds the path goes.
    if (item->data(kShownRole).toBool() && FLinks.ArchiveRows) FLinks.ArchiveRows(archive, false);
    // Deleting the item also takes it out of the list, and the rows below move up by one.
    delete item;
    return {};
}

void TFDirZip::SetStayOnTop(bool on) {
    // Read first, because changing a window flag hides the window; it is shown again only if it
    // was visible before.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) show();
    // Keeps the check box in step when the call comes from code. Changing the box emits toggled
    // and enters this function once more, where the box already matches and the calls end.
    if (FTop->isChecked() != on) FTop->setChecked(on);
}

}  // namespace trovela
