/*
 * Builds three small Qt windows, runs the language pass over them and reads back the captions,
 * hints, column headers and combo items it leaves. Windows owns the widgets and finds them by
 * object name, which is also how a table row names its target. Apply passes the window pointers to
 * ApplyMainWindowLanguage; the returned count equals the table size after a full pass, and
 * otherwise is the index of the row that failed. The language file and the locale are state
 * outside the fixture: a test sets both before Apply, and TearDown clears them.
 */
#include "library/ui/main_window_texts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "settings/language.h"

namespace trovela {
namespace {

// A small stand-in for the three windows the pass reaches: only the targets the tests look
// at, with the names the real windows give them.
struct Windows {
    std::unique_ptr<QMainWindow> main = std::make_unique<QMainWindow>();
    std::unique_ptr<QWidget> kara = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> zip = std::make_unique<QWidget>();
    // These two are not owned here: the main window is their Qt ancestor and deletes them, so the
    // pointers are valid only while main lives.
    QTabWidget* pages = nullptr;
    QComboBox* jukeMode = nullptr;

    // The object names must be in place before a pass runs, because rows and lookups go by name.
    // Starting texts mostly differ from the expected ones, so an unchanged text shows that a row
    // was not reached; "Log" is the exception, being the same before and after.
    Windows() {
        main->setObjectName(kMainWindowName);
        kara->setObjectName(kKaraokeWindowName);
        zip->setObjectName(kZipBrowserName);

        QMenu* file = main->menuBar()->addMenu(QStringLiteral("File"));
        file->setObjectName("File1");
        for (const char* name : {"New1", "Exit1", "Autosauve1"}) Action(file, name);
        QMenu* image = main->menuBar()->addMenu(QStringLiteral("Image"));
        image->setObjectName("Image1");
        for (const char* name : {"Imagerep1", "Deleteimrep1", "Imageback1", "deleteimback1",
                                 "Defaut2", "Erase1", "ignore", "first", "Monter1", "Play1"})
            Action(image, name);

        pages = new QTabWidget(main.get());
        pages->setObjectName(kMainPagesName);
        for (const char* caption : {"Repertoires", "Catalogues", "Log"})
            pages->addTab(new QWidget, QString::fromUtf8(caption));
        main->setCentralWidget(pages);

        // A new tree widget labels its columns "1", "2", "3" and so on. Those numbers are what a
        // list shows when the pass has not reached it.
        for (const char* name : {"LV1", "LV2", "LV3", "LV4"}) List(name, 4);
        List("LVJUKE", 8);

        jukeMode = new QComboBox(main.get());
        jukeMode->setObjectName("JukeCbMode");
        jukeMode->addItems({"a", "b", "c"});
        // Starts on the last item, so that finding index 0 after a pass proves the pass selected
        // it.
        jukeMode->setCurrentIndex(2);

        // "PlayJuke" exists in the main window and again in the karaoke window, which is why the
        // lookups below take the window as well as the name.
        for (const char* name : {"DirPlay", "NewJuke", "PlayJuke", "JukeUp", "BMix"})
            Button(main.get(), name);
        for (const char* name : {"PlayJuke", "Top1"}) Button(kara.get(), name);
        Button(zip.get(), "btClose");
        auto* top = new QCheckBox(zip.get());
        top->setObjectName("ckTopz");
        auto* counter = new QLabel(main.get());
        counter->setObjectName("PCount");
    }

    // The "?" marks an action whose caption has not been set yet.
    static void Action(QMenu* menu, const char* name) {
        menu->addAction(QStringLiteral("?"))->setObjectName(name);
    }
    void List(const char* name, int columns) {
        auto* list = new QTreeWidget(main.get());
        list->setObjectName(name);
        list->setColumnCount(columns);
    }
    // No tooltip is given, so an empty hint later means that the pass left the button alone.
    static void Button(QWidget* parent, const char* name) {
        auto* button = new QToolButton(parent);
        button->setObjectName(name);
    }

    // Searches the window's whole child tree for an object with both the name and the type T. The
    // check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value;
    // a missing child is reported by name and null is returned.
    template <typename T = QObject>
    T* Find(QObject* window, const char* name) const {
        T* found = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Menus and actions share one set of names in the tests, but a menu keeps its text in title().
    // The menu is tried first: "File1" is answered there, while "New1" falls through to the
    // action's text().
    QString Caption(const char* name) const {
        if (auto* menu = main->findChild<QMenu*>(QLatin1String(name))) return menu->title();
        return Find<QAction>(main.get(), name)->text();
    }
    QString Hint(QObject* window, const char* name) const {
        return Find<QWidget>(window, name)->toolTip();
    }
    QStringList Columns(const char* name) const {
        QStringList texts;
        auto* list = Find<QTreeWidget>(main.get(), name);
        for (int c = 0; c < list->columnCount(); ++c) texts << list->headerItem()->text(c);
        return texts;
    }
    // Plain pointers without ownership: the list must not outlive the Windows object it came from.
    std::vector<QObject*> All() const { return {main.get(), kara.get(), zip.get()}; }
};

// An English section that lacks some keys, as a translation in progress would.
const char kEnglish[] =
    "[English]\n"
    "play=Play\n"
    "file=&File\n"
    "new=&New...\n"
    "exit=&Quit\n"
    "folder=&Folders\n"
    "jukebox=&Jukebox and catalogues\n"
    "jukeonoff=Jukebox on/off\n"
    "normal=Normal\n"
    "random=Random\n"
    "jukeup=Move up\n"
    "col0=File\n"
    "col2=Artist\n"
    "col6=Picture\n"
    "top=Always on top\n"
    "picture=&Pictures\n"
    "erase=&Erase\n"
    "backsong=&Song background\n"
    "mixer=Mixer\n";

class MainWindowTexts : public testing::Test {
  protected:
    // Without this reset a test that chose English would leave its language to the next one, and
    // the French expectations there would depend on the order of the tests.
    void TearDown() override {
        SetLanguageFile(nullptr);
        SetCurrentLocale("");
    }
    // Returns how many table rows were gone through, counting those whose target does not exist in
    // these windows.
    static std::size_t Apply(const Windows& w) {
        std::vector<QObject*> all = w.All();
        return ApplyMainWindowLanguage(all);
    }
};

TEST_F(MainWindowTexts, WithoutALanguageEveryTargetGetsItsFrenchTextAndItsDerivedForms) {
    Windows w;
    EXPECT_EQ(Apply(w), MainWindowLanguageTable().size());  // missing targets are skipped

    EXPECT_EQ(w.Hint(w.main.get(), "DirPlay"), QStringLiteral("Lecture"));
    EXPECT_EQ(w.Caption("Play1"), QStringLiteral("Lecture"));
    EXPECT_EQ(w.Caption("File1"), QStringLiteral("&Fichier"));
    EXPECT_EQ(w.Caption("New1"), QStringLiteral("&Nouveau..."));
    // A hint cannot show an accelerator, so the "&" is dropped: "&Nouveau..." in the menu becomes
    // "Nouveau..." here.
    EXPECT_EQ(w.Hint(w.main.get(), "NewJuke"), QStringLiteral("Nouveau..."));  // hint*
    EXPECT_EQ(w.Caption("Autosauve1"), QStringLiteral("Enregistrement &Auto du bureau"));
    // Page captions lose their accelerator.
    EXPECT_EQ(w.pages->tabText(0), QStringLiteral("Répertoires"));
    EXPECT_EQ(w.pages->tabText(1), QStringLiteral("Jukebox et catalogues"));
    EXPECT_EQ(w.pages->tabText(2), QStringLiteral("Log"));
    // The directory lists share the first four columns; the catalogue list has four more.
    const QStringList first = {"Fichier", "Index", "Titre", "Interprète"};
    for (const char* list : {"LV1", "LV2", "LV3", "LV4"}) EXPECT_EQ(w.Columns(list), first);
    EXPECT_EQ(w.Columns("LVJUKE"), (first + QStringList{"Style", "Album", "Année", "Image"}));
    // The jukebox mode box gets its three items and shows the first.
    EXPECT_EQ(w.jukeMode->itemText(0), QStringLiteral("Normal"));
    EXPECT_EQ(w.jukeMode->itemText(1), QStringLiteral("Aléatoire"));
    EXPECT_EQ(w.jukeMode->itemText(2), QStringLiteral("Depuis la sélection"));
    // The box was built showing item 2, so this index comes from the pass and not from the
    // default.
    EXPECT_EQ(w.jukeMode->currentIndex(), 0);
    // Copies to other targets and other windows.
    EXPECT_EQ(w.Hint(w.kara.get(), "PlayJuke"), QStringLiteral("Marche/Arret du jukebox"));
    EXPECT_EQ(w.Caption("Monter1"), QStringLiteral("Monter"));
    EXPECT_EQ(w.Hint(w.kara.get(), "Top1"), QStringLiteral("Toujours visible"));
    EXPECT_EQ(w.Hint(w.zip.get(), "btClose"), QStringLiteral("Tout fermer"));
    EXPECT_EQ(w.Find<QCheckBox>(w.zip.get(), "ckTopz")->text(), QStringLiteral("Toujours visible"));
    EXPECT_EQ(w.Hint(w.main.get(), "PCount"), QStringLiteral("Nombre de chansons"));
    // The picture entries: prefixes, the folder page's caption and the erase entries.
    EXPECT_EQ(w.Caption("Image1"), QStringLiteral("&Images"));
    // Derived captions put a fixed prefix before a looked-up text and keep its accelerator: "(A) "
    // and "&Images Répertoires" here. The erase entry on the next line puts "Effacer " in front of
    // that whole result.
    EXPECT_EQ(w.Caption("Imagerep1"), QStringLiteral("(A) &Images Répertoires"));
    EXPECT_EQ(w.Caption("Deleteimrep1"), QStringLiteral("Effacer (A) &Images Répertoires"));
    EXPECT_EQ(w.Caption("Imageback1"), QStringLiteral("(B) &Fond sous les paroles"));
    EXPECT_EQ(w.Caption("deleteimback1"), QStringLiteral("Effacer (B) &Fond sous les paroles"));
    EXPECT_EQ(w.Caption("Defaut2"), QStringLiteral("Fond a l'arret"));
    EXPECT_EQ(w.Caption("Erase1"), QStringLiteral("Effacer Fond a l'arret"));
    EXPECT_EQ(w.Caption("ignore"), QStringLiteral("Ignore Images"));
    EXPECT_EQ(w.Caption("first"), QStringLiteral("(C) first Images of the directory"));
    EXPECT_EQ(w.Hint(w.main.get(), "BMix"), QStringLiteral("Mixer"));
}

// The section has some keys only, so each text falls back by itself: one missing key does not turn
// its neighbours French.
TEST_F(MainWindowTexts, ALanguageSectionReplacesWhatItHasAndLeavesTheRestFrench) {
    SetLanguageFile(std::make_shared<IniFile>(IniFile::FromText(kEnglish)));
    SetCurrentLocale("English");
    Windows w;
    Apply(w);
    EXPECT_EQ(w.Caption("File1"), QStringLiteral("&File"));
    EXPECT_EQ(w.Caption("Exit1"), QStringLiteral("&Quit"));
    EXPECT_EQ(w.Hint(w.main.get(), "NewJuke"), QStringLiteral("New..."));
    EXPECT_EQ(w.Caption("Autosauve1"), QStringLiteral("Enregistrement &Auto du bureau"));
    // The section holds "&Folders"; the accelerator is removed from a translated page caption just
    // as from a French one.
    EXPECT_EQ(w.pages->tabText(0), QStringLiteral("Folders"));
    EXPECT_EQ(w.pages->tabText(2), QStringLiteral("Log"));
    // The number in a key is not always the column index: col0 fills column 0, but col2 ("Artist")
    // lands in column 3 and, in the catalogue list, col6 ("Picture") in column 7.
    const QStringList first = {"File", "Index", "Titre", "Artist"};
    EXPECT_EQ(w.Columns("LV4"), first);
    EXPECT_EQ(w.Columns("LVJUKE"), (first + QStringList{"Style", "Album", "Année", "Picture"}));
    EXPECT_EQ(w.jukeMode->itemText(1), QStringLiteral("Random"));
    EXPECT_EQ(w.jukeMode->itemText(2), QStringLiteral("Depuis la sélection"));
    EXPECT_EQ(w.Hint(w.kara.get(), "PlayJuke"), QStringLiteral("Jukebox on/off"));
    EXPECT_EQ(w.Caption("Monter1"), QStringLiteral("Move up"));
    EXPECT_EQ(w.Find<QCheckBox>(w.zip.get(), "ckTopz")->text(), QStringLiteral("Always on top"));
    // A translated "picture" replaces the whole default, folder page included.
    EXPECT_EQ(w.Caption("Imagerep1"), QStringLiteral("(A) &Pictures"));
    // "&Erase" loses its accelerator when used as a prefix, so that the caption keeps a single
    // "&", the one of "&Pictures".
    EXPECT_EQ(w.Caption("Deleteimrep1"), QStringLiteral("Erase (A) &Pictures"));
    EXPECT_EQ(w.Caption("Imageback1"), QStringLiteral("(B) &Song background"));
    // One caption can mix languages: the prefix is in the section, the rest has no entry there and
    // stays French.
    EXPECT_EQ(w.Caption("Erase1"), QStringLiteral("Erase Fond a l'arret"));
}

TEST_F(MainWindowTexts, ALanguageWhoseSectionIsGoneLeavesEveryTextFrench) {
    SetLanguageFile(std::make_shared<IniFile>(IniFile::FromText(kEnglish)));
    // The file has an [English] section and no other, so this locale finds nothing to read and the
    // defaults apply.
    SetCurrentLocale("Deutsch");
    Windows w;
    Apply(w);
    EXPECT_EQ(w.Caption("File1"), QStringLiteral("&Fichier"));
    EXPECT_EQ(w.pages->tabText(0), QStringLiteral("Répertoires"));
}

// Runs three passes over the same widgets. Derived texts must be built from the table each time
// and not from what the widget shows, or the second pass would give a doubled "(A) (A)" prefix and
// the return to French would fail.
TEST_F(MainWindowTexts, ApplyingAgainFollowsTheNewLanguage) {
    Windows w;
    Apply(w);
    SetLanguageFile(std::make_shared<IniFile>(IniFile::FromText(kEnglish)));
    SetCurrentLocale("English");
    Apply(w);
    EXPECT_EQ(w.Caption("File1"), QStringLiteral("&File"));
    EXPECT_EQ(w.Caption("Imagerep1"), QStringLiteral("(A) &Pictures"));
    SetCurrentLocale("");
    Apply(w);
    EXPECT_EQ(w.Caption("File1"), QStringLiteral("&Fichier"));
    EXPECT_EQ(w.Caption("Imagerep1"), QStringLiteral("(A) &Images Répertoires"));
}

TEST_F(MainWindowTexts, TheFirstErrorEndsThePassAndTheTextsAlreadySetStay) {
    Windows w;
    w.jukeMode->clear();
    // The box exists and is of the right kind, but has no second item. Unlike a missing target,
    // this is an error and stops the pass.
    w.jukeMode->addItem(QStringLiteral("only one"));  // item 1 cannot be set
    QAction* monter = w.Find<QAction>(w.main.get(), "Monter1");
    // A marker text: its row comes after the failing one, so it must survive.
    monter->setText(QStringLiteral("old"));
    std::size_t done = Apply(w);
    EXPECT_LT(done, MainWindowLanguageTable().size());
    // The count of finished rows doubles as the index of the row that failed, since rows are
    // handled in table order.
    EXPECT_STREQ(MainWindowLanguageTable()[done].key, "random");
    EXPECT_EQ(w.jukeMode->itemText(0), QStringLiteral("Normal"));  // set before the error
    EXPECT_EQ(w.Hint(w.kara.get(), "PlayJuke"), QStringLiteral("Marche/Arret du jukebox"));
    EXPECT_EQ(monter->text(), QStringLiteral("old"));  // after it
    // The column rows also come later in the table, so the header still has Qt's default numbers.
    EXPECT_EQ(w.Columns("LV1"), (QStringList{"1", "2", "3", "4"}));
}

TEST_F(MainWindowTexts, TargetsOnWindowsThatDoNotExistYetAreSkipped) {
    Windows w;
    // The other two windows exist but are not handed over, which is how a window not yet created
    // looks to the pass. Their rows are skipped and still counted, so the result is the full table
    // size.
    std::vector<QObject*> mainOnly = {w.main.get()};
    EXPECT_EQ(ApplyMainWindowLanguage(mainOnly), MainWindowLanguageTable().size());
    EXPECT_EQ(w.Caption("File1"), QStringLiteral("&Fichier"));
    EXPECT_EQ(w.Hint(w.kara.get(), "PlayJuke"), QString());
    EXPECT_EQ(w.Hint(w.zip.get(), "btClose"), QString());
}

TEST_F(MainWindowTexts, ATargetOfTheWrongKindIsAnError) {
    // Three rows with the bad one in the middle show both sides of the stop: row 0 is applied, row
    // 1 fails and gives the result 1, and row 2 is not reached, so "Exit1" keeps its "?".
    const LanguageTableRow rows[] = {
        {.key = "file",
         .frenchDefault = "&Fichier",
         .kind = TextTargetKind::Caption,
         .object = "File1"},
        // A combo box has no caption.
        {.key = "normal",
         .frenchDefault = "Normal",
         .kind = TextTargetKind::Caption,
         .object = "JukeCbMode"},
        {.key = "exit",
         .frenchDefault = "&Quitter",
         .kind = TextTargetKind::Caption,
         .object = "Exit1"},
    };
    Windows w;
    std::vector<QObject*> all = w.All();
    EXPECT_EQ(ApplyLanguageTable(rows, all), 1u);
    EXPECT_EQ(w.Caption("File1"), QStringLiteral("&Fichier"));
    EXPECT_EQ(w.Caption("Exit1"), QStringLiteral("?"));
}

// Checks the table itself, with no windows or language. A row with a key looks its text up and
// needs a default to fall back on; a row without one must take its text from another place.
TEST(MainWindowLanguageTable, EveryLookupHasAFrenchDefaultAndEveryCopyASource) {
    for (const LanguageTableRow& row : MainWindowLanguageTable()) {
        if (row.key != nullptr) {
            // An ASSERT, because building a string_view from a null pointer on the next line would
            // be undefined behaviour.
            ASSERT_NE(row.frenchDefault, nullptr) << row.key;
            EXPECT_NE(std::string_view(row.frenchDefault), "") << row.key;
        } else {
            // A row that selects a combo item sets an index and no text, so it is the one kind
            // that may lack both a key and a source.
            bool copies = row.kind == TextTargetKind::SelectComboItem || row.source != nullptr;
            EXPECT_TRUE(copies) << row.object;
        }
        EXPECT_NE(row.object, nullptr);
    }
}

}  // namespace
}  // namespace trovela
