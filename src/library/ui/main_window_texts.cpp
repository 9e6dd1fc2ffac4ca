/*
 * Puts the texts of the chosen language on the main window and on some objects of the karaoke
 * window and the zip browser, driven by a table instead of code for each widget. A row names a
 * window, an object in it and the kind of text; the pass looks the object up by its object name,
 * builds the text from the language file or the French default, and hands it to the setter for
 * that kind. Rows run in table order, and some read back captions, hints or column titles that
 * earlier rows have just set, so the widgets themselves carry the state between rows. An object
 * that is not found is passed over, while one that cannot take its text ends the pass.
 */
#include "library/ui/main_window_texts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVariant>
#include <cstring>

#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

using K = TextTargetKind;
using Row = LanguageTableRow;

// The helpers from here on keep the table to one line per text. Their designated initialisers must
// follow the field order of LanguageTableRow, and the fields left out, such as the window here,
// take the defaults declared there.
constexpr Row Cap(const char* key, const char* text, const char* object) {
    return Row{.key = key, .frenchDefault = text, .kind = K::Caption, .object = object};
}
constexpr Row Hint(const char* key, const char* text, const char* object) {
    return Row{.key = key, .frenchDefault = text, .kind = K::Hint, .object = object};
}
// "hint*": the hint is the caption without its accelerator.
constexpr Row HintStripped(const char* key, const char* text, const char* object) {
    return Row{.key = key, .frenchDefault = text, .kind = K::Hint, .object = object, .strip = true};
}
// `page` is the tab's position: 0 directories, 1 catalogue, 2 log. The accelerator is stripped, so
// the default "&Répertoires" is shown as "Répertoires".
constexpr Row Page(const char* key, const char* text, int page) {
    return Row{.key = key,
               .frenchDefault = text,
               .kind = K::PageCaption,
               .object = kMainPagesName,
               .index = page,
               .strip = true};
}
// The number in a key is not the column's position: in the table "col7" goes to column 1 and
// "col1" to column 2.
constexpr Row Column(const char* key, const char* text, const char* list, int column) {
    return Row{
        .key = key, .frenchDefault = text, .kind = K::Column, .object = list, .index = column};
}
// For this kind the index is a count, not a position: 4 copies columns 0 to 3 of LV1. The rows
// that title LV1 must therefore come earlier in the table.
constexpr Row CopyColumns(const char* to) {
    return Row{.key = nullptr,
               .frenchDefault = nullptr,
               .kind = K::CopyColumns,
               .object = to,
               .index = 4,
               .source = "LV1"};
}
// The erase entries of the picture menu: the text, a blank and another entry's caption.
constexpr Row EraseOf(const char* object, const char* of) {
    // The other entry's caption is read from the live object, so its row must come first. With the
    // French defaults, Erase1 is built as "&Effacer" + " " + "Fond a l'arret" and shown without
    // the accelerator as "Effacer Fond a l'arret".
    return Row{.key = "erase",
               .frenchDefault = "&Effacer",
               .kind = K::Caption,
               .object = object,
               .appendCaptionOf = of,
               .strip = true};
}
constexpr Row ZipHint(const char* key, const char* text, const char* object) {
    return Row{.key = key,
               .frenchDefault = text,
               .kind = K::Hint,
               .object = object,
               .window = kZipBrowserName};
}

// Order matters here. The PlayJuke hint precedes its copy to the karaoke window, JukeUp and
// JukeDown precede the menu captions taken from them, the LV1 columns precede their copies, the
// "folder" page precedes the Imagerep1 default that quotes it, and each picture entry precedes its
// erase entry. One key may serve several objects, and an object listed twice, such as Help1, keeps
// the text of its last row.
const Row kMainWindowTable[] = {
    Hint("play", "Lecture", "DirPlay"),
    Hint("pause", "Pause", "DirPause"),
    Hint("stop", "Arret", "DirStop"),
    Cap("file", "&Fichier", "File1"),
    Cap("option", "&Options", "Option1"),
    Cap("find", "&Rechercher", "FindMenu"),
    Cap("song", "&Chansons", "Chansons1"),
    Cap("see", "&Voir", "Voir1"),
    Cap("see", "&Voir", "Configure1"),
    Cap("lyrics", "&Paroles", "Paroles1"),
    Cap("lyrics", "&Paroles", "Lyrics3"),
    Cap("refresh", "&Actualiser", "refresh"),
    Cap("help", "&Aide", "Help1"),
    Cap("new", "&Nouveau...", "New1"),
    HintStripped("new", "&Nouveau...", "NewJuke"),
    Cap("open", "&Ouvrir...", "Open1"),
    HintStripped("open", "&Ouvrir...", "OpenJuke"),
    Cap("save", "&Enregistrer...", "Save1"),
    HintStripped("save", "&Enregistrer...", "SaveJuke"),
    Cap("saveas", "En&registrer sous...", "SaveAs1"),
    HintStripped("saveas", "En&registrer sous...", "SaveJukeAs"),
    HintStripped("delete", "Effacer...", "EffaceJuke"),
    Cap("preview", "&Aperçu impression", "Apercuimpression1"),
    HintStripped("preview", "&Aperçu impression", "PreviewJuke"),
    Cap("print", "&Imprimer...", "Print1"),
    HintStripped("print", "&Imprimer...", "PrintJuke"),
    Cap("exit", "&Quitter", "Exit1"),
    Cap("preference", "&Preferences", "Preference1"),
    Cap("zora", "&Trovela", "Zora1"),
    Cap("autosave", "Enregistrement &Auto du bureau", "Autosauve1"),
    Cap("savenow", "&Sauver maintenant", "SauveMaintenant1"),
    Page("folder", "&Répertoires", 0),
    Cap("zip", "Ouvre les &Zip", "ZipOption"),
    Page("jukebox", "&Jukebox et catalogues", 1),
    Cap("font", "&Fontes", "Fonte1"),
    Cap("mplayer", "&Lecteur midi", "Player1"),
    Cap("intplayer", "&Interne", "InternalPlayer"),
    Cap("extplayer", "&Externe", "ExternalPlayer"),
    Cap("changeext", "&Change externe", "ChangeExtPlayer"),
    Cap("newfind", "&Nouvelle recherche", "NewFind"),
    HintStripped("newfind", "&Nouvelle recherche", "JukeFindItem"),
    Cap("nextfind", "&Suivant", "NextFind"),
    HintStripped("nextfind", "&Suivant", "JukeFindNext"),
    Cap("cut", "&Couper", "Couper2"),
    HintStripped("cut", "&Couper", "cutClip"),
    Cap("cut", "&Couper", "Couper1"),
    Cap("copy", "C&opier", "Copier2"),
    HintStripped("copy", "C&opier", "copyClip"),
    Cap("copy", "C&opier", "Copier1"),
    Cap("paste", "Co&ller", "Coller2"),
    Cap("paste", "Co&ller", "Coller1"),
    HintStripped("paste", "Co&ller", "pasteClip"),
    Cap("edit", "&Editer les infos", "Editer2"),
    HintStripped("edit", "&Editer les infos", "JukeEdit"),
    Cap("edit", "&Editer les infos", "Editer1"),
    Cap("insertrem", "&Insérer un commentaire", "Insereruncommentaire1"),
    Cap("insertrem", "&Insérer un commentaire", "Inserer"),
    Cap("help", "&Aide", "Help1"),
    Cap("about", "&A propos...", "About1"),
    Row{.key = "top",
        .frenchDefault = "Toujours visible",
        .kind = K::Hint,
        .object = "Top1",
        .window = kKaraokeWindowName},
    Cap("fastlist", "Ecoute &interne", "Preecoute1"),
    Cap("fastlist", "Ecoute &interne", "Prcoute1"),
    Cap("fastliste", "Ecoute &externe", "Lectexterne1"),
    Cap("delete", "&Supprimer", "effacer1"),
    Cap("editmp3", "&Editer info mp3", "edmp3"),
    Cap("insjuke", "Insérer dans le &Jukebox", "AjoutJuke"),
    HintStripped("insjuke", "Insérer dans le &Jukebox", "btInsJuke"),
    Cap("addjuke", "&Ajouter à la fin du Jukebox", "AjouterlafinduJukeBox1"),
    HintStripped("addjuke", "&Ajouter à la fin du Jukebox", "AjoutJukeEnd"),
    Hint("subdir", "Inclure les sous répertoires", "btSubdir"),
    Hint("counter", "Nombre de chansons", "PCount"),
    Hint("jukeonoff", "Marche/Arret du jukebox", "PlayJuke"),
    Row{.key = nullptr,
        .frenchDefault = nullptr,
        .kind = K::CopyHint,
        .object = "PlayJuke",
        .window = kKaraokeWindowName,
        .source = "PlayJuke"},
    Row{.key = "normal",
        .frenchDefault = "Normal",
        .kind = K::ComboItem,
        .object = "JukeCbMode",
        .index = 0},
    Row{.key = "random",
        .frenchDefault = "Aléatoire",
        .kind = K::ComboItem,
        .object = "JukeCbMode",
        .index = 1},
    Row{.key = "fsel",
        .frenchDefault = "Depuis la sélection",
        .kind = K::ComboItem,
        .object = "JukeCbMode",
        .index = 2},
    Row{.key = nullptr,
        .frenchDefault = nullptr,
        .kind = K::SelectComboItem,
        .object = "JukeCbMode",
        .index = 0},
    Hint("jukeup", "Monter", "JukeUp"),
    Row{.key = nullptr,
        .frenchDefault = nullptr,
        .kind = K::CopyHintToCaption,
        .object = "Monter1",
        .source = "JukeUp"},
    Hint("jukedown", "Descendre", "JukeDown"),
    Row{.key = nullptr,
        .frenchDefault = nullptr,
        .kind = K::CopyHintToCaption,
        .object = "Descendre1",
        .source = "JukeDown"},
    Hint("jukeprev", "Chanson précédente", "JukePreviews"),
    Hint("jukenext", "Chanson suivante", "JukeNext"),
    Column("col0", "Fichier", "LV1", 0),
    Column("col7", "Index", "LV1", 1),
    Column("col1", "Titre", "LV1", 2),
    Column("col2", "Interprète", "LV1", 3),
    CopyColumns("LV2"),
    CopyColumns("LV3"),
    CopyColumns("LV4"),
    CopyColumns("LVJUKE"),
    Column("col3", "Style", "LVJUKE", 4),
    Column("col4", "Album", "LVJUKE", 5),
    Column("col5", "Année", "LVJUKE", 6),
    Column("col6", "Image", "LVJUKE", 7),
    ZipHint("closeall", "Tout fermer", "btClose"),
    ZipHint("openall", "Tout ouvrir", "btOpen"),
    ZipHint("minimize", "Réduire la fenêtre", "btMinim"),
    Row{.key = "top",
        .frenchDefault = "Toujours visible",
        .kind = K::Caption,
        .object = "ckTopz",
        .window = kZipBrowserName},
    Cap("findindex", "Aller a l'&Index", "Goto1"),
    Cap("editlyr", "Editer les paroles", "Lyrics1"),
    Cap("editlyr", "Editer les paroles", "Lyrics2"),
    Cap("editlyr", "Editer les paroles", "Editmidi1"),
    Cap("picture", "&Images", "Image1"),
    Row{.key = "picture",
        .frenchDefault = "&Images ",
        .kind = K::Caption,
        .object = "Imagerep1",
        .prefix = "(A) ",
        .defaultAddsFolderPage = true},
    EraseOf("Deleteimrep1", "Imagerep1"),
    Row{.key = "backsong",
        .frenchDefault = "&Fond sous les paroles",
        .kind = K::Caption,
        .object = "Imageback1",
        .prefix = "(B) "},
    EraseOf("deleteimback1", "Imageback1"),
    Row{.key = "backdef",
        .frenchDefault = "&Fond a l'arret",
        .kind = K::Caption,
        .object = "Defaut2",
        .strip = true},
    EraseOf("Erase1", "Defaut2"),
    Cap("ignoreImage", "Ignore Images", "ignore"),
    Row{.key = "firstImage",
        .frenchDefault = "first Images of the directory",
        .kind = K::Caption,
        .object = "first",
        .prefix = "(C) "},
    Cap("preforder", "Prefered order", "PrefOrder"),
    Cap("path", "Modification de chemins", "Path"),
    Cap("associate", "Associations", "Associate1"),
    Cap("optlyric", "Options des paroles", "Color1"),
    Cap("play", "Lecture", "Play1"),
    Cap("stop", "Arret", "Stop2"),
    Cap("pause", "Pause", "Pause2"),
    Cap("record", "Enregistrer", "Record1"),
    Cap("summary", "Sommaire", "Contents1"),
    Cap("listing", "Fichier liste", "Listing1"),
    Page("log", "&Log", 2),
    Cap("waves", "&Waves", "Wav"),
    Cap("waves", "&Waves", "Waves1"),
    Cap("multimedia", "&Multimedia", "Multimedia1"),
    Cap("multimedia", "&Multimedia", "Multimedia2"),
    Cap("mixer", "&Mixer", "Mixer2"),
    Hint("mixer", "Mixer", "BMix"),
    Cap("midi", "&Midi", "Midi1"),
    Cap("piano", "&Piano", "PianoM"),
};

// A target that cannot take its text ends the pass.
struct PassError {};

// Null entries are skipped, so a caller may pass a slot for a window it does not have. The first
// window with the matching object name wins.
QObject* FindWindow(std::span<QObject* const> windows, const char* name) {
    for (QObject* w : windows)
        if (w != nullptr && w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}

// Searches all descendants of the window, not the window itself. A missing window, a null name and
// an unknown object all give null, which ApplyRow treats as "not there yet" and not as an error.
QObject* FindObject(std::span<QObject* const> windows, const char* window, const char* name) {
    QObject* w = FindWindow(windows, window);
    if (w == nullptr || name == nullptr) return nullptr;
    return w->findChild<QObject*>(QLatin1String(name));
}

// Gives an empty text for null or for a type it does not know, where SetCaption throws. An erase
// entry whose partner is missing thus still gets its own word, followed by the blank.
QString CaptionOf(QObject* object) {
    if (object == nullptr) return {};
    if (auto* menu = qobject_cast<QMenu*>(object)) return menu->title();
    if (auto* action = qobject_cast<QAction*>(object)) return action->text();
    if (auto* button = qobject_cast<QAbstractButton*>(object)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(object)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(object)) return group->title();
    return {};
}

// Handles the same five types as CaptionOf; a type added to one belongs in the other too, or
// captions could be set but not quoted. Any other object ends the pass.
void SetCaption(QObject* object, const QString& text) {
    if (auto* menu = qobject_cast<QMenu*>(object))
        menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(object))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(object))
        group->setTitle(text);
    else
        throw PassError{};
}

QString HintOf(QObject* object) {
    return object != nullptr ? object->property("toolTip").toString() : QString();
}

// Going through the property serves widgets and actions alike, without a cast for each class.
// setProperty returns false when the object's class declares no toolTip property, and that ends
// the pass. The object must not be null; ApplyRow has checked it by then.
void SetHint(QObject* object, const QString& text) {
    if (!object->setProperty("toolTip", text)) throw PassError{};
}

// The object whose columns a row names: a song list is a widget holding its views (a report
// and a caption view on one model), so its columns are those of the item view inside.
QObject* ColumnsOf(QObject* list) {
    // An item view is returned as it is and not searched: its header is a QAbstractItemView too,
    // so findChild could return the header in place of the list.
    if (qobject_cast<QAbstractItemView*>(list) != nullptr) return list;
    if (auto* widget = qobject_cast<QWidget*>(list))
        if (auto* view = widget->findChild<QAbstractItemView*>(); view != nullptr) return view;
    // Nothing suitable was found; the object goes back unchanged and ColumnCount then throws for
    // it.
    return list;
}

// Also serves as the type check for ColumnText and SetColumnText: whatever gets past it is a tree,
// a table or another item view. A view without a model counts 0 columns, so their range tests
// reject every index before the model is used.
int ColumnCount(QObject* list) {
    if (auto* tree = qobject_cast<QTreeWidget*>(list)) return tree->columnCount();
    if (auto* table = qobject_cast<QTableWidget*>(list)) return table->columnCount();
    if (auto* view = qobject_cast<QAbstractItemView*>(list))
        return view->model() != nullptr ? view->model()->columnCount() : 0;
    throw PassError{};
}

QString ColumnText(QObject* list, int column) {
    list = ColumnsOf(list);
    if (column < 0 || column >= ColumnCount(list)) throw PassError{};
    if (auto* tree = qobject_cast<QTreeWidget*>(list)) return tree->headerItem()->text(column);
    if (auto* table = qobject_cast<QTableWidget*>(list)) {
        QTableWidgetItem* item = table->horizontalHeaderItem(column);
        // A table column that was never given a header item has no text of its own and reads as
        // empty.
        return item != nullptr ? item->text() : QString();
    }
    // The cast cannot fail here, since ColumnCount has already thrown for anything that is not an
    // item view.
    auto* view = qobject_cast<QAbstractItemView*>(list);
    return view->model()->headerData(column, Qt::Horizontal).toString();
}

void SetColumnText(QObject* list, int column, const QString& text) {
    list = ColumnsOf(list);
    if (column < 0 || column >= ColumnCount(list)) throw PassError{};
    if (auto* tree = qobject_cast<QTreeWidget*>(list)) {
        tree->headerItem()->setText(column, text);
    } else if (auto* table = qobject_cast<QTableWidget*>(list)) {
        QTableWidgetItem* item = table->horizontalHeaderItem(column);
        if (item == nullptr) {
            // A table has no header item for a column until one is set; the table takes ownership
            // of the new one.
            table->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        } else {
            item->setText(text);
        }
    } else {
        auto* view = qobject_cast<QAbstractItemView*>(list);
        // The model must implement setHeaderData: the version in QAbstractItemModel only returns
        // false, which would end the pass at this row.
        if (!view->model()->setHeaderData(column, Qt::Horizontal, text)) throw PassError{};
    }
}

// Entries are renamed, not added, so the combo box must be filled before the pass. A JukeCbMode
// with two entries would end the pass at the row with index 2.
QComboBox* ComboWithItem(QObject* object, int index) {
    auto* combo = qobject_cast<QComboBox*>(object);
    if (combo == nullptr || index < 0 || index >= combo->count()) throw PassError{};
    return combo;
}

// Builds the text in a fixed order: language text or default, prefix in front, another entry's
// caption behind, accelerator stripped last so that it also covers the added parts. Imagerep1,
// when its default is used, goes from "&Images " to "&Images Répertoires" and then to "(A) &Images
// Répertoires".
QString TextOfRow(const Row& row, std::span<QObject* const> windows) {
    QString text;
    if (row.defaultAddsFolderPage) {
        // The default names the directories page as it is captioned now.
        QString page;
        // Without the tab widget, or with no tabs in it, the page name stays empty and the default
        // is used alone.
        if (auto* pages =
                qobject_cast<QTabWidget*>(FindObject(windows, kMainWindowName, kMainPagesName));
            pages != nullptr && pages->count() > 0)
            page = pages->tabText(0);
        std::string fallback = row.frenchDefault + page.toStdString();
        text = UiText(row.key, fallback.c_str());
    } else {
        text = UiText(row.key, row.frenchDefault);
    }
    text.prepend(QString::fromUtf8(row.prefix));
    // The quoted entry is looked up in the row's own window, so a row can only quote an entry of
    // the window it belongs to.
    if (row.appendCaptionOf != nullptr)
        text += QLatin1Char(' ') + CaptionOf(FindObject(windows, row.window, row.appendCaptionOf));
    if (row.strip) text = StripAccelerator(text);
    return text;
}

// Applies one row; false when its target does not exist (yet).
bool ApplyRow(const Row& row, std::span<QObject* const> windows) {
    // There are two ways to fail: false for a missing target or source, after which the pass goes
    // on with the next row, and PassError for an object of the wrong type or an index out of
    // range, which stops it.
    QObject* target = FindObject(windows, row.window, row.object);
    if (target == nullptr) return false;
    // Looked up for each row, but only the three copy kinds use it, so a null source is no failure
    // for the others.
    QObject* source = FindObject(windows, row.sourceWindow, row.source);
    switch (row.kind) {
        case K::Caption:
            SetCaption(target, TextOfRow(row, windows));
            break;
        case K::Hint:
            SetHint(target, TextOfRow(row, windows));
            break;
        case K::PageCaption: {
            auto* pages = qobject_cast<QTabWidget*>(target);
            // setTabText would silently ignore a bad index, so the range is tested here to end the
            // pass as the other kinds do.
            if (pages == nullptr || row.index < 0 || row.index >= pages->count()) throw PassError{};
            pages->setTabText(row.index, TextOfRow(row, windows));
            break;
        }
        case K::Column:
            SetColumnText(target, row.index, TextOfRow(row, windows));
            break;
        case K::ComboItem:
            ComboWithItem(target, row.index)->setItemText(row.index, TextOfRow(row, windows));
            break;
        case K::SelectComboItem:
            // Applying the language puts the combo box back on this entry, 0 for the jukebox mode.
            // If another entry was chosen, the combo box emits its index-changed signal.
            ComboWithItem(target, row.index)->setCurrentIndex(row.index);
            break;
        case K::CopyColumns:
            if (source == nullptr) return false;
            // Columns are copied one at a time, so when either list has too few, those before the
            // failing one keep their new titles.
            for (int c = 0; c < row.index; ++c) SetColumnText(target, c, ColumnText(source, c));
            break;
        case K::CopyHint:
            if (source == nullptr) return false;
            SetHint(target, HintOf(source));
            break;
        case K::CopyHintToCaption:
            if (source == nullptr) return false;
            // The menu entry takes over the button's hint: with the French defaults Monter1 reads
            // "Monter", like JukeUp.
            SetCaption(target, HintOf(source));
            break;
    }
    return true;
}

}  // namespace

// The span covers a constant array with static lifetime, so callers may keep it.
std::span<const LanguageTableRow> MainWindowLanguageTable() {
    return kMainWindowTable;
}

// Returns the default as the table holds it, accelerator included: "File1" gives "&Fichier".
// Entries with a prefix or a quoted caption are left out because their default is only a part of
// what is shown, so "Imagerep1" and "Erase1" give null, as do unknown names and objects of other
// windows. The first matching row wins. `object` must not be null, and a row's prefix must be an
// empty string, not null, when there is none.
const char* MainWindowFrenchCaption(const char* object) {
    for (const Row& row : kMainWindowTable) {
        if (row.kind == TextTargetKind::Caption && std::strcmp(row.window, kMainWindowName) == 0 &&
            std::strcmp(row.object, object) == 0 && *row.prefix == '\0' &&
            row.appendCaptionOf == nullptr)
            return row.frenchDefault;
    }
    return nullptr;
}

// Returns how many rows were gone through, including those whose object was missing. A result
// below rows.size() is the index of the row that ended the pass: 5 means rows 0 to 4 were handled
// and row 5 threw.
std::size_t ApplyLanguageTable(std::span<const LanguageTableRow> rows,
                               std::span<QObject* const> windows) {
    std::size_t done = 0;
    try {
        for (const Row& row : rows) {
            // The result is ignored on purpose of the count: a missing object is no error, and its
            // text is set by a later pass run once the object exists.
            ApplyRow(row, windows);
            ++done;
        }
    } catch (const PassError&) {
        // The pass ends silently; the targets already set keep their new texts.
    }
    return done;
}

// Each pass looks the objects up afresh and keeps nothing from the last one, so it can be repeated
// after a change of language or once more windows exist.
std::size_t ApplyMainWindowLanguage(std::span<QObject* const> windows) {
    return ApplyLanguageTable(MainWindowLanguageTable(), windows);
}

}  // namespace trovela
