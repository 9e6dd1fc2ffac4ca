/*
 * Shows one catalogue of songs and turns buttons, menu entries, keys and drops into changes of it.
 * A typical command reads the selection from FView, lets FCatalogue do the change, then selects or
 * scrolls to the result and calls Changed, which updates the save button and tells listeners.
 * Commands that replace the list first go through AskToSave. FReader fills in song details in the
 * background: loading and cutting halt it first and restart it afterwards, and adding, pasting and
 * sorting restart it too. FClipboard holds cut or copied rows for pasting, and FQuietBox mutes the
 * catalogue box while code changes it.
 */
#include "library/ui/catalogue_page.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "library/catalogue_file.h"
#include "library/list_search.h"
#include "library/text_catalogue.h"
#include "library/ui/find_dialog.h"
#include "library/ui/library_prompts.h"
#include "library/ui/mp3_tag_editor.h"
#include "library/ui/path_text.h"
#include "library/ui/row_edit_dialog.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "library/ui/song_search.h"
#include "lyrics/mp3_sync.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "settings/library_settings.h"
#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

const QString kOpenFilter = QStringLiteral(
    "JukeBox, Catalogue, mp3 (*.jbk *.cat *.m3u *.m3u8 *.JBK *.CAT *.M3U *.M3U8);;"
    "JukeBox (*.jbk *.JBK);;Catalogue (*.cat *.CAT);;mp3 catalogue (*.m3u *.m3u8 *.M3U *.M3U8)");
const QString kSaveFilter = QStringLiteral("JukeBox (*.jbk *.JBK)");

}  // namespace

// The model is built on the rows inside FCatalogue, so a change made through FCatalogue is one the
// view can show. The box stays empty until ApplySettings fills it.
TCataloguePage::TCataloguePage(LibrarySettings& settings, SComment& reader,
                               TLibraryPrompts& prompts, TSongSearch& search, QWidget* parent)
    : QWidget(parent), FSettings(settings), FReader(reader), FPrompts(prompts), FSearch(search) {
    setObjectName(QStringLiteral("CataloguePage"));
    FModel = std::make_unique<TSongListModel>(FCatalogue.rows(), 7);
    FModel->Drop = [this](const std::vector<std::uint64_t>& serials, int target) {
        DropRows(serials, target);
    };
    BuildWidgets();
}

TCataloguePage::~TCataloguePage() {
    // FView is a child widget, which QWidget's destructor would delete only after the member
    // FModel is gone. Deleting it here also takes it off the parent's child list, so it is not
    // deleted twice.
    delete FView;  // before the model it shows
    FView = nullptr;
}

void TCataloguePage::BuildWidgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    auto button = [this, row](const char* name, const char* text, const char* hint,
                              void (TCataloguePage::*slot)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    button("NewJuke", "Nouveau", "Nouveau...", &TCataloguePage::NewCatalogue);
    button("OpenJuke", "Ouvrir", "Ouvrir...", &TCataloguePage::OpenCatalogueDialog);
    FSave = button("SaveJuke", "Sauver", "Enregistrer...", &TCataloguePage::SaveCatalogue);
    FSave->setEnabled(false);
    button("SaveJukeAs", "Sauver sous", "Enregistrer sous...", &TCataloguePage::SaveCatalogueAs);
    button("EffaceJuke", "Effacer", "Effacer...", &TCataloguePage::EraseCatalogue);
    row->addSpacing(6);
    button("JukeUp", "Monter", "Monter", &TCataloguePage::MoveUp);
    button("JukeDown", "Descendre", "Descendre", &TCataloguePage::MoveDown);
    button("cutClip", "Couper", "Couper", &TCataloguePage::CutRows);
    button("copyClip", "Copier", "Copier", &TCataloguePage::CopyRows);
    button("pasteClip", "Coller", "Coller", &TCataloguePage::PasteRows);
    button("JukeEdit", "Editer", "Editer les infos", &TCataloguePage::EditRows);
    button("Inserer", "Ins", "Insérer un commentaire", &TCataloguePage::InsertComment);
    button("btReIndex", "Re Index", "Re Index", &TCataloguePage::Renumber);
    row->addSpacing(6);
    button("PreviewJuke", "Aperçu", "Aperçu impression", &TCataloguePage::PreviewRequested);
    button("PrintJuke", "Imprimer", "Imprimer...", &TCataloguePage::PrintRequested);
    row->addSpacing(6);
    FBox = new QComboBox(this);
    FBox->setObjectName(QStringLiteral("CatalogueBox"));
    FBox->setMinimumContentsLength(30);
    FBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Qt sends activated for a user's pick, also when the current entry is picked again, so
    // choosing the same name loads the file afresh.
    connect(FBox, &QComboBox::activated, this, [this](int index) {
        if (!FQuietBox && index >= 0) OpenCatalogueFile(FBox->itemText(index));
    });
    row->addWidget(FBox, 1);
    layout->addLayout(row);

    FView = new TSongListView(*FModel, QStringLiteral("LVJUKE"), this);
    FView->AcceptOwnDrops();
    layout->addWidget(FView, 1);
    connect(FView, &TSongListView::RowActivated, this,
            [this](int r) { emit RowActivated(FView, r); });
    connect(FView, &TSongListView::CutKey, this, &TCataloguePage::CutRows);
    // Delete cuts as well: the removed rows replace what FClipboard held and can be pasted back.
    connect(FView, &TSongListView::DeleteKey, this, &TCataloguePage::CutRows);
    connect(FView, &TSongListView::CopyKey, this, &TCataloguePage::CopyRows);
    connect(FView, &TSongListView::PasteKey, this, &TCataloguePage::PasteRows);
    connect(FView, &TSongListView::DigitKey, this, &TCataloguePage::DigitTyped);
    connect(FView, &TSongListView::Sorted, this, [this] { FReader.Restart(); });
    connect(FView, &TSongListView::MenuRequested, this, [this](const QPoint& at) {
        // The menu can live on the stack because exec returns only once it has closed; ExtendMenu
        // therefore has to add its entries before exec.
        QMenu menu(FView);
        auto add = [&](const char* name, const QString& text, void (TCataloguePage::*slot)()) {
            QAction* a = menu.addAction(text);
            a->setObjectName(QString::fromLatin1(name));
            connect(a, &QAction::triggered, this, slot);
        };
        add("Monter1", QStringLiteral("&up"), &TCataloguePage::MoveUp);
        add("Descendre1", QStringLiteral("&Down"), &TCataloguePage::MoveDown);
        add("Couper1", UiText("cut", "&Couper"), &TCataloguePage::CutRows);
        add("Copier1", UiText("copy", "C&opier"), &TCataloguePage::CopyRows);
        add("Coller1", UiText("paste", "Co&ller"), &TCataloguePage::PasteRows);
        QAction* edit = menu.addAction(UiText("edit", "&Editer les infos"));
        edit->setObjectName(QStringLiteral("Editer1"));
        // The argument true marks the call as coming from the menu, which makes EditSelectedRows
        // hand the picture column's heading to the mp3 tag editor.
        connect(edit, &QAction::triggered, this, [this] { EditSelectedRows(true); });
        add("Inscom1", QStringLiteral("&Ins com"), &TCataloguePage::InsertComment);
        add("Path1", QStringLiteral("path"), &TCataloguePage::ReplacePathsCommand);
        AddForcedPlayItems(menu, this, [this](bool internal) { emit PlayForced(internal); });
        if (ExtendMenu) ExtendMenu(menu, *FView);
        menu.exec(at);
    });
}

int TCataloguePage::SongCount() const {
    int songs = 0;
    for (const SongRow& r : FCatalogue.rows().rows()) songs += r.IsComment() ? 0 : 1;
    return songs;
}

// Has to run after a change to FCatalogue: the save button and the listeners learn of the new
// state here.
void TCataloguePage::Changed() {
    FSave->setEnabled(FCatalogue.modified());
    emit ModifiedChanged(FCatalogue.modified());
    emit CountChanged();
}

void TCataloguePage::ApplySettings() {
    FQuietBox = true;
    FBox->clear();
    for (const std::string& file : FSettings.catalogues) FBox->addItem(FromPath(file));
    // A stored index past the end, say 3 with three files, selects nothing (-1).
    FBox->setCurrentIndex(FSettings.selectedCatalogue < FBox->count()
                              ? FSettings.selectedCatalogue
                              : -1);
    FQuietBox = false;
}

// The texts are written back in box order, so the stored index still points at the same file when
// ApplySettings reads both.
void TCataloguePage::StoreSettings() {
    FSettings.catalogues.clear();
    for (int i = 0; i < FBox->count(); ++i) FSettings.catalogues.push_back(ToPath(FBox->itemText(i)));
    FSettings.selectedCatalogue = FBox->currentIndex();
}

// Selects the path in the box, adding it only when it is not there yet, so saving or opening a
// file again makes no second entry. Nothing is loaded here.
void TCataloguePage::AddToBox(const QString& path) {
    FQuietBox = true;
    int index = FBox->findText(path, Qt::MatchExactly);
    if (index < 0) {
        FBox->addItem(path);
        index = FBox->count() - 1;
    }
    FBox->setCurrentIndex(index);
    FQuietBox = false;
}

void TCataloguePage::ShowPage() {
    FReader.SetList(FModel.get());
    // The chosen catalogue is loaded late, when the page is shown, and only into an untouched
    // page: rows or a file name already present are left as they are.
    if (FCatalogue.rows().empty() && FCatalogue.file().empty() && !FBox->currentText().isEmpty())
        OpenCatalogueFile(FBox->currentText());
    emit CountChanged();
}

QString TCataloguePage::DisplayName() const {
    return FromPath(FCatalogue.file().empty() ? CatalogueModel::kDefaultName : FCatalogue.file());
}

// Returns true when the caller may replace the rows. Answering no also returns true, so the
// changes are dropped; cancel keeps everything. The reason given only picks the wording of the
// question.
bool TCataloguePage::AskToSave(SaveAsking why) {
    if (!FCatalogue.modified()) return true;
    const char* text = why == SaveAsking::BeforeNew    ? "%s modifié. Sauver?"
                       : why == SaveAsking::BeforeOpen ? "%s est modifiée. Sauver?"
                                                       : "%s est modifiee. Sauver?";
    const int answer = FPrompts.DoAskYesNoCancel(Formatted("qmodlist", text, DisplayName()));
    if (answer == kIdCancel) return false;
    if (answer == kIdYes) {
        SaveCatalogue();
        // A save that failed or was refused keeps the catalogue; nothing is thrown away.
        if (FCatalogue.modified()) return false;
    }
    return true;
}

void TCataloguePage::NewCatalogue() {
    if (!AskToSave(SaveAsking::BeforeNew)) return;
    FCatalogue.New();
    FQuietBox = true;
    FBox->setCurrentIndex(-1);
    FQuietBox = false;
    Changed();
}

void TCataloguePage::OpenCatalogueDialog() {
    if (!AskToSave(SaveAsking::BeforeOpen)) return;
    const QString folder = FromPath(FolderOf(FCatalogue.file()));
    const QString chosen = FPrompts.DoOpenFile(this, folder, kOpenFilter);
    if (chosen.isEmpty()) return;
    AddToBox(chosen);
    Load(chosen);
}

void TCataloguePage::OpenCatalogueFile(const QString& path) {
    if (!AskToSave(SaveAsking::BeforeOpen)) return;
    Load(path);
}

// Replaces the rows without asking; callers run AskToSave first. A failure is reported in a
// message, and the reader's restart and Changed follow whatever the outcome. An empty path does
// nothing.
void TCataloguePage::Load(const QString& path) {
    if (path.isEmpty()) return;
    // The reader works on the rows from another thread and must be stopped before Open changes
    // them.
    FReader.Halt();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ScanOptions options;
    options.members = FSettings.zipAsFolders;
    options.hasLyrics = [](const std::string& song) { return HasLyrics(song); };
    const std::string notFound = UiText("notfound", "Erreur, %s non trouvé").toStdString();
    const CatalogueLoad load = FCatalogue.Open(ToPath(path), options, notFound);
    QGuiApplication::restoreOverrideCursor();
    switch (load.status) {
        case CatalogueLoad::Ok:
            break;
        case CatalogueLoad::BadFormat:
            FPrompts.DoInfo(UiText("ifngood", "Format incorrect. Ce fichier n'est pas valide"));
            break;
        case CatalogueLoad::CannotOpen:
        case CatalogueLoad::UnknownExtension:
            FPrompts.DoInfo(UiText("ifnexist", "Fichier inexistant"));
            break;
        case CatalogueLoad::ReadError:
            FPrompts.DoInfo(UiText("filnread", "Problème de lecture"));
            break;
    }
    if (!FView->Model().List().empty()) FView->SelectOnly(0);
    FReader.Restart();
    Changed();
}

void TCataloguePage::SaveCatalogue() {
    // A new catalogue's bare "default.jbk" names no folder: written as it stands it would land
    // wherever the program was started from, so its place is asked for.
    if (FCatalogue.file().empty() || !std::filesystem::path(FCatalogue.file()).is_absolute()) {
        SaveCatalogueAs();
        return;
    }
    // A copy, because AskJbkConversion rewrites it in place. Refusing the conversion leaves the
    // catalogue modified, which AskToSave reads as not saved.
    std::string file = FCatalogue.file();
    if (NeedsJbkConversion(file)) {
        if (!AskJbkConversion(file)) return;
        AddToBox(FromPath(file));
    }
    WriteCatalogue(file);
}

void TCataloguePage::SaveCatalogueAs() {
    const QString proposed = DisplayName();
    QString chosen = FPrompts.DoSaveFile(this, proposed, kSaveFilter);
    if (chosen.isEmpty()) return;
    std::string file = ToPath(chosen);
    // Asked only for names that need the conversion. A no ends the command before the box or a
    // file is touched.
    if (NeedsJbkConversion(file) && !AskJbkConversion(file)) return;
    AddToBox(FromPath(file));
    WriteCatalogue(file);
}

bool TCataloguePage::AskJbkConversion(std::string& file) {
    const int answer = FPrompts.DoAskYesNo(UiText(
        "qjsave", "Seul le type .jbk peut être sauvé dans un fichier. Voulez vous cette conversion ?"));
    if (answer != kIdYes) return false;
    file = JbkNameFor(file);
    return true;
}

void TCataloguePage::WriteCatalogue(const std::string& file) {
    try {
        FCatalogue.SaveTo(file);
    } catch (const std::exception& e) {
        // The catalogue stays modified: the rows are not lost with a file that failed.
        FPrompts.DoInfo(UiText("filnopen", "Ouverture impossible") + QStringLiteral("\n") +
                        QString::fromUtf8(e.what()));
    }
    // Runs after a failure too, so the save button stays enabled as long as the catalogue is
    // modified.
    Changed();
}

// Moves the file to the trash and takes its name out of the box. The loaded rows stay on the page.
// If the move is refused, the name stays in the box.
void TCataloguePage::EraseCatalogue() {
    const QString file = FromPath(FCatalogue.file());
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    if (FPrompts.DoAskYesNo(Formatted("qtrash", "Mettre %s à la corbeille ?", file)) != kIdYes)
        return;
    if (!FPrompts.DoMoveToTrash(file)) return;
    const int index = FBox->findText(file, Qt::MatchExactly);
    if (index >= 0) {
        FQuietBox = true;
        FBox->removeItem(index);
        FQuietBox = false;
    }
}

// The rows go in before the selected row; append clears the selection first, which leaves no such
// row. The source's selection is read before that, so it holds even when source is this page's own
// view.
void TCataloguePage::AddToCatalogue(TSongListView& source, bool append) {
    const std::vector<std::size_t> selected = source.SelectedRows();
    if (selected.empty()) return;
    if (append) FView->ClearSelection();
    const std::optional<std::size_t> before = FView->SelectedRow();
    const SongList& rows = source.Model().List();
    std::vector<SongRow> sources;
    for (std::size_t i : selected) sources.push_back(CopyEntry(rows[i]));
    // The question about a caption already present is put for a single row only; several rows go
    // in without asking.
    if (sources.size() == 1 &&
        NeedsDuplicateQuestion(FCatalogue.rows(), before, sources.front().caption)) {
        const QString caption = QString::fromStdString(SongTextToUtf8(sources.front().caption));
        const int answer = FPrompts.DoAskYesNo(
            Formatted("qjyet", " %s est déja ajouté.\n\rVoulez vous l'ajouter quand même?", caption));
        if (answer != kIdYes) return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const std::size_t first = FCatalogue.Add(sources, before);
    QGuiApplication::restoreOverrideCursor();
    // The rows stay where they were added; the selection stays on the row they went before.
    if (!before) FView->Report()->scrollTo(FModel->index(static_cast<int>(first), 0));
    FReader.Restart();
    Changed();
}

void TCataloguePage::MoveSelected(int by) {
    const std::optional<std::size_t> selected = FView->SelectedRow();
    if (!selected) return;
    const std::size_t size = FCatalogue.rows().size();
    // The first row cannot go up nor the last down. In a list of 5, row 4 gives 4 + 1 >= 5 and
    // stops; at row 0 the unsigned subtraction below would wrap round.
    if ((by < 0 && *selected == 0) || (by > 0 && *selected + 1 >= size)) return;
    const std::size_t to = by < 0 ? *selected - 1 : *selected + 1;
    const std::size_t at = FCatalogue.Move(*selected, to);
    // Move returns where the row ended up, and selecting it there lets repeated clicks carry the
    // same row on.
    FView->SelectOnly(at);
    Changed();
}

void TCataloguePage::MoveUp() {
    MoveSelected(-1);
}

void TCataloguePage::MoveDown() {
    MoveSelected(+1);
}

// Serials name the dragged rows independently of their positions. One that is no longer in the
// list is skipped, and if none is left nothing happens.
void TCataloguePage::DropRows(const std::vector<std::uint64_t>& serials, int target) {
    std::vector<std::size_t> positions;
    const SongList& list = FCatalogue.rows();
    for (std::uint64_t serial : serials)
        if (const std::optional<std::size_t> at = list.FindSerial(serial)) positions.push_back(*at);
    if (positions.empty()) return;
    std::vector<std::size_t> moved;
    FModel->Reordering([&] {
        // A negative target is raised to 0 first; cast directly to an unsigned type, -1 would
        // become a huge position.
        moved = FCatalogue.MoveBlock(positions, static_cast<std::size_t>(std::max(target, 0)));
    });
    FView->SelectRows(moved);
    Changed();
}

void TCataloguePage::CutRows() {
    const std::vector<std::size_t> selected = FView->SelectedRows();
    if (selected.empty()) return;
    // Halted while rows leave the list, and started again on what remains. The cut rows go to
    // FClipboard; unlike CopyRows, this method puts nothing on the desktop's clipboard.
    FReader.Halt();
    const std::optional<std::size_t> next = FCatalogue.Cut(selected, FClipboard);
    if (next) FView->SelectOnly(*next);
    FReader.Restart();
    Changed();
}

void TCataloguePage::CopyRows() {
    const std::vector<std::size_t> selected = FView->SelectedRows();
    if (selected.empty()) return;
    // The namespace is spelled out because this method's own name hides the free function.
    FClipboard = trovela::CopyRows(FCatalogue.rows(), selected);
    // The desktop's clipboard gets the songs' files, for a file manager or another program.
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    QStringList paths;
    for (const SongRow& row : FClipboard) {
        // Comments have no file to offer, though they stay in FClipboard. A member of an archive
        // gives the archive's path, so two members of one archive list it twice.
        if (row.IsComment() || row.entry.Path.empty()) continue;
        urls << QUrl::fromLocalFile(FromPath(row.entry.Path));
        paths << FromPath(row.entry.Path);
    }
    mime->setUrls(urls);
    mime->setText(paths.join(QLatin1Char('\n')));
    // The clipboard takes ownership of mime, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    FView->SelectOnly(selected.front());
}

// Pastes from FClipboard alone, so files copied in another program are not taken.
void TCataloguePage::PasteRows() {
    if (FClipboard.empty()) return;
    const std::size_t first = FCatalogue.Paste(FClipboard, FView->SelectedRow());
    FView->Report()->scrollTo(FModel->index(static_cast<int>(first), 0));
    FReader.Restart();
    Changed();
}

void TCataloguePage::InsertComment() {
    TKDFind dialog(this);
    dialog.setWindowTitle(UiText("caprem", "Commentaire"));
    dialog.Label()->setText(UiText("addrem", "Entrer le texte du commentaire"));
    dialog.CancelButton()->setText(UiText("cancel", "Annuler"));
    dialog.Edit()->setText(FSearch.LastFindText());
    if (!FPrompts.DoRunDialog(dialog)) return;
    const std::size_t at = FCatalogue.InsertComment(dialog.Edit()->text().toUtf8().toStdString(),
                                                    FView->SelectedRow());
    FView->SelectOnly(at);
    Changed();
}

// Takes one of three ways: a single mp3 opens the tag editor, another single row fills all lines
// of the dialog, and several rows share just the picture line.
void TCataloguePage::EditSelectedRows(bool fromPopup) {
    const std::vector<std::size_t> selected = FView->SelectedRows();
    if (selected.empty()) return;
    const SongList& list = FCatalogue.rows();
    // EffectiveKind looks at the member's kind for archive entries, so an mp3 inside a zip takes
    // this way too.
    if (selected.size() == 1 && list[selected.front()].entry.EffectiveKind() == skMp3) {
        std::optional<QString> pictureCaption;
        if (fromPopup) pictureCaption = FModel->headerData(kColumnPicture + 1, Qt::Horizontal).toString();
        const std::optional<SongRow> updated =
            EditMp3Tag(this, list[selected.front()], pictureCaption, FPrompts);
        if (!updated) return;
        FCatalogue.SetFields(selected.front(), FieldsOf(*updated));
        Changed();
        return;
    }
    TFEdit dialog(this);
    for (int i = 0; i < TFEdit::kLines; ++i)
        dialog.LineLabel(i)->setText(FModel->headerData(i == 0 ? 0 : i + 1, Qt::Horizontal).toString());
    const SongRow& first = list[selected.front()];
    if (selected.size() == 1) {
        const RowFields fields = FieldsOf(first);
        dialog.Line(0)->setText(QString::fromStdString(SongTextToUtf8(fields.caption)));
        // A song's caption is shown but cannot be changed; a comment row's can be typed.
        dialog.Line(0)->setReadOnly(!first.IsComment());
        for (int i = 1; i < TFEdit::kLines; ++i)
            dialog.Line(i)->setText(QString::fromStdString(
                SongTextToUtf8(fields.columns[static_cast<std::size_t>(i - 1)])));
    } else {
        dialog.Line(TFEdit::kPictureLine)
            ->setText(QString::fromStdString(SongTextToUtf8(first.Column(kColumnPicture))));
        dialog.PictureOnly();
    }
    if (!FPrompts.DoRunDialog(dialog)) return;
    if (selected.size() == 1) {
        RowFields fields;
        fields.caption = dialog.Line(0)->text().toUtf8().toStdString();
        for (int i = 1; i < TFEdit::kLines; ++i)
            fields.columns[static_cast<std::size_t>(i - 1)] =
                dialog.Line(i)->text().toUtf8().toStdString();
        FCatalogue.SetFields(selected.front(), fields);
    } else {
        // The one picture text is given to all selected rows, whatever each had before; the dialog
        // showed just the first row's.
        FCatalogue.SetPicture(selected,
                              dialog.Line(TFEdit::kPictureLine)->text().toUtf8().toStdString());
        FView->SelectOnly(selected.front());
    }
    Changed();
}

void TCataloguePage::Renumber() {
    FCatalogue.Renumber();
    Changed();
}

void TCataloguePage::ReplacePathsCommand() {
    TKDFind dialog(this);
    dialog.setWindowTitle(StripAccelerator(UiText("path", "Modification de chemins")));
    dialog.Label()->setText(UiText("chrpath", "Remplacer"));
    dialog.Label2()->setText(UiText("chwpath", "Par"));
    dialog.CancelButton()->setText(UiText("cancel", "Annuler"));
    dialog.ShowSecondLine();
    const QString folder = FromPath(ProposedReplaceFolder(FCatalogue.rows().rows(), FView->SelectedRow()));
    // Both lines start with the same folder, so only the part that differs has to be typed.
    dialog.Edit()->setText(folder);
    dialog.Edit2()->setText(folder);
    if (!FPrompts.DoRunDialog(dialog)) return;
    FCatalogue.ReplacePaths(ToPath(dialog.Edit()->text()), ToPath(dialog.Edit2()->text()));
    FView->View()->viewport()->update();
    Changed();
}

}  // namespace trovela
