/*
 * Builds the library window and joins its parts: menu entries, tab pages and signals are set up
 * here, and commands go on to the panes, the catalogue page, the play dispatcher or the other
 * windows. The constructor builds everything and then applies the settings; the first show starts
 * the reader and the page handling; CloseMainWindow ends them again. List commands act on
 * CurrentList, which follows the tab on show. Songs handed over arrive as posted events and go
 * through OpenHandedOverSong to PlayPath. FStarted and FClosed tell handlers which stage the
 * window is in.
 */
#include "library/ui/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDial>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

#include "console/mp3_commands.h"
#include "console/ui/mp3_page.h"
#include "console/ui/piano_window.h"
#include "console/ui/player_console.h"
#include "library/extraction.h"
#include "library/play_dispatch.h"
#include "library/song_info_cache.h"
#include "library/ui/about_box.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/directory_panes.h"
#include "library/ui/library_status_bar.h"
#include "library/ui/list_output.h"
#include "library/ui/main_window_texts.h"
#include "library/ui/path_text.h"
#include "library/ui/play_control.h"
#include "library/ui/play_log_page.h"
#include "library/ui/song_counter.h"
#include "library/ui/song_file_commands.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_search.h"
#include "library/ui/splash.h"
#include "library/ui/zip_browser.h"
#include "lyrics/ui/karaoke_window.h"
#include "platform/desktop_associations.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/registry_store.h"
#include "platform/ui/mixer_program.h"
#include "platform/ui/qt_message_poster.h"
#include "platform/window_messages.h"
#include "settings/language.h"
#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// The catalogue list's column layout in the settings.
const std::string kCatalogueColumnsKey = std::string(kDirKey) + "\\J";

// The picture orders of the "Image" menu, in the order of the setting choiceImage.
constexpr const char* kOrderNames[5] = {"ABC1", "ACB1", "BAC1", "CAB1", "BA1"};
// Both arrays share one index, which is also the value of choiceImage: 3 stands for "CAB1" and "C
// A B". An order added to one must be added to the other and to the loops that count to 5.
constexpr const char* kOrderCaptions[5] = {"A B C", "A C B", "B A C", "C A B", "B A"};

// Menu captions are written once, in the language table: entries without a caption of their
// own take its French default.
QString CaptionFor(const char* name) {
    // A name the table does not know becomes its own caption, so a forgotten text shows up in the
    // menu instead of leaving an empty entry.
    const char* caption = MainWindowFrenchCaption(name);
    return caption != nullptr ? QString::fromUtf8(caption) : QString::fromUtf8(name);
}

// The object name is how the rest of the window reaches the entry: Action() searches for it. It
// must therefore be unique among the window's actions, since the search returns a single match.
QAction* Entry(QMenu* menu, const char* name, const QString& caption,
               const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // Entries stay disabled until the work behind them lands; the constructor enables the
    // ones that are built.
    action->setEnabled(false);
    return action;
}

QAction* Entry(QMenu* menu, const char* name, const char* caption,
               const QKeySequence& shortcut = {}) {
    return Entry(menu, name, QString::fromUtf8(caption), shortcut);
}

QAction* Entry(QMenu* menu, const char* name, const QKeySequence& shortcut = {}) {
    return Entry(menu, name, CaptionFor(name), shortcut);
}

QMenu* SubMenu(QMenu* parent, const char* name, const char* caption = nullptr) {
    QMenu* menu =
        parent->addMenu(caption != nullptr ? QString::fromUtf8(caption) : CaptionFor(name));
    menu->setObjectName(name);
    return menu;
}

QMenu* TopMenu(QMenuBar* bar, const char* name, const char* caption = nullptr) {
    QMenu* menu = bar->addMenu(caption != nullptr ? QString::fromUtf8(caption) : CaptionFor(name));
    menu->setObjectName(name);
    return menu;
}

}  // namespace

// The path travels as a member of the event, so the two numeric message parameters stay 0. event()
// gets it back by casting to this type.
THandOverEvent::THandOverEvent(QString path)
    : TWindowMessageEvent(WM_HANDOVER, 0, 0), FPath(std::move(path)) {}

// ---------------------------------------------------------------------------------------------
// Construction

TKDf1::TKDf1(RegistryStore& store, const std::string& appDir, std::unique_ptr<TSplash> splash,
             TQtMessagePoster* poster, QWidget* parent)
    : QMainWindow(parent),
      FStore(store),
      FSplash(std::move(splash)),
      FPoster(poster),
      FReader(std::make_unique<SComment>(SongInfoCache::DefaultFolder())),
      FSearch(std::make_unique<TSongSearch>(FPrompts)) {
    setObjectName(kMainWindowName);
    // The program's folder and its language file (which need not exist).
    SetAppDir(appDir);
    SetLanguageFile(std::make_shared<const IniFile>(IniFile::FromFile(LanguageFilePath(AppDir()))));
    // The order of these calls matters. BuildPages reaches BuildFileCommands, which looks up
    // "Editmidi1" among the menu entries, and BuildListOutput needs the entries as well as the
    // catalogue and log pages. Called earlier, they would use null pointers.
    BuildMenus();
    BuildPages();
    ConnectImageMenu();
    BuildListOutput();
    resize(FSettings.width, FSettings.height);
    // The defaults the settings may override are the members' initial values.
    SetSplashStatus("Repertoires et catalogues", true);
    LoadSettings(FStore, FSettings, AppDir());
    SetCurrentLocale(FSettings.locale);
    // Applying the settings touches pages and menu entries, so both must exist by now. Restoring
    // the tab does not run PageChanged, which FirstShow connects later.
    ApplySettingsToWindow();
    FPanes->RestoreColumns(FStore);
    FCataloguePage->ListView().RestoreColumns(FStore, kCatalogueColumnsKey);
    SetSplashStatus("Affichage", false);
    setWindowTitle(QString::fromUtf8(kIdleCaption));
    // The window registers for messages and as the owner of message boxes once it is fully built.
    // The destructor takes both registrations back.
    if (FPoster != nullptr) FPoster->SetReceiver(TMessageTarget::Library, this);
    SetMessageBoxOwner(this);
}

TKDf1::~TKDf1() {
    // The reader ends (within one file) before the lists it fills go.
    FPanes->CancelScan();
    FReader->Stop();
    delete FCataloguePage;  // its list goes before the reader's last look at it
    FCataloguePage = nullptr;
    // Each registration is cleared only if it still names this window, so another window that has
    // registered since keeps its place.
    if (FPoster != nullptr && FPoster->Receiver(TMessageTarget::Library) == this)
        FPoster->SetReceiver(TMessageTarget::Library, nullptr);
    if (MessageBoxOwner() == this) SetMessageBoxOwner(nullptr);
    // FXPlayer is destroyed with this window, so the console's page must let go of its plain
    // pointer first.
    if (FConsole != nullptr) FConsole->Mp3Page()->SetPlayer(nullptr);
}

// The windows may be null, and the methods that use them check for that. This and SetMp3Player can
// come in either order: whichever is called second gives the player to the console's page.
void TKDf1::SetWindows(TKFPlayer* console, TPiano1* piano, TKara* kara) {
    FConsole = console;
    FPiano = piano;
    FKara = kara;
    FPlay->SetWindows(console, kara);
    if (console != nullptr) console->Mp3Page()->SetPlayer(FXPlayer.get());
}

void TKDf1::SetMp3Player(std::unique_ptr<TMp3Commands> player) {
    // The page gets the new pointer before the assignment below destroys the old player, so it is
    // not left with a pointer to a deleted object.
    if (FConsole != nullptr) FConsole->Mp3Page()->SetPlayer(player.get());
    FXPlayer = std::move(player);
}

// A null pointer detaches the browser: the panes and the file commands are told as well, and just
// the links are skipped.
void TKDf1::SetZipBrowser(TFDirZip* zip) {
    FZip = zip;
    FPanes->SetZipBrowser(zip);
    FFileCommands->SetZipBrowser(zip);
    if (zip == nullptr) return;
    // The links let the browser work on this window's state. The option is read from FSettings at
    // each call, a change goes through SetArchiveContents so that the menu's check mark follows,
    // and CurrentRows is looked up afresh because the current list changes with the tab.
    TFDirZip::Links& links = zip->GetLinks();
    links.ArchiveRows = [this](const std::string& archive, bool add) {
        FPanes->ArchiveRows(archive, add);
    };
    links.ArchiveContents = [this] { return FSettings.zipAsFolders; };
    links.SetArchiveContents = [this](bool on) { SetArchiveContents(on); };
    links.ReaderIdle = [this] { return FReader->IsIdle(); };
    links.CurrentRows = [this]() -> const SongList* { return &CurrentList().Model().List(); };
}

// Creates every entry under a fixed object name. New1, Open1, Save1, SaveAs1 and Path are
// connected here but left disabled, because PageChanged enables them while the catalogue page is
// on show. Print1, Listing1 and Apercuimpression1 get their commands in BuildListOutput, and
// Editmidi1 gets its own in BuildFileCommands; both find them by name.
void TKDf1::BuildMenus() {
    QMenuBar* bar = menuBar();

    QMenu* file = TopMenu(bar, "File1");
    connect(Entry(file, "New1"), &QAction::triggered, this, [this] { FCataloguePage->NewCatalogue(); });
    connect(Entry(file, "Open1"), &QAction::triggered, this,
            [this] { FCataloguePage->OpenCatalogueDialog(); });
    connect(Entry(file, "Save1"), &QAction::triggered, this, [this] { FCataloguePage->SaveCatalogue(); });
    connect(Entry(file, "SaveAs1"), &QAction::triggered, this,
            [this] { FCataloguePage->SaveCatalogueAs(); });
    file->addSeparator();
    Entry(file, "Apercuimpression1", QKeySequence(Qt::CTRL | Qt::Key_A));
    Entry(file, "Print1");
    Entry(file, "Listing1");
    file->addSeparator();
    Entry(file, "Editmidi1", QKeySequence(Qt::CTRL | Qt::Key_E));
    file->addSeparator();
    QAction* exit = Entry(file, "Exit1", QKeySequence(Qt::CTRL | Qt::Key_Q));
    exit->setEnabled(true);
    connect(exit, &QAction::triggered, this, &TKDf1::Exit1Click);

    QMenu* options = TopMenu(bar, "Option1");
    QMenu* zora = SubMenu(options, "Zora1");
    QAction* autoSave = Entry(zora, "Autosauve1");
    autoSave->setCheckable(true);
    autoSave->setEnabled(true);
    connect(autoSave, &QAction::triggered, this, &TKDf1::Autosauve1Click);
    QAction* saveNow = Entry(zora, "SauveMaintenant1");
    saveNow->setEnabled(true);
    connect(saveNow, &QAction::triggered, this, &TKDf1::SauveMaintenant1Click);
    QAction* zipOption = Entry(options, "ZipOption");
    zipOption->setCheckable(true);
    zipOption->setEnabled(true);
    connect(zipOption, &QAction::triggered, this, [this] { SetArchiveContents(!FSettings.zipAsFolders); });
    Entry(options, "Fonte1");
    QAction* lyricOptions = Entry(options, "Color1");
    lyricOptions->setEnabled(true);
    connect(lyricOptions, &QAction::triggered, this, &TKDf1::Color1Click);
    QMenu* player = SubMenu(options, "Player1");
    // An action group is exclusive by default, so checking one player unchecks the other.
    auto* players = new QActionGroup(player);
    for (QAction* a : {Entry(player, "InternalPlayer"), Entry(player, "ExternalPlayer")}) {
        a->setCheckable(true);
        players->addAction(a);
    }
    Entry(player, "ChangeExtPlayer");
    player->menuAction()->setEnabled(false);
    Entry(options, "Preference1", QKeySequence(Qt::CTRL | Qt::Key_F1));
    QMenu* associate = SubMenu(options, "Associate1");
    // Each row joins an entry to its extension and, through a pointer to member, to the setting it
    // switches. One handler thus serves all three: for "AKar", FSettings.*flag is
    // FSettings.associateKar.
    const std::tuple<const char*, const char*, TAssociatedExtension, bool LibrarySettings::*>
        extensions[] = {{"AMidi", ".mid", TAssociatedExtension::Midi, &LibrarySettings::associateMidi},
                        {"AKar", ".kar", TAssociatedExtension::Kar, &LibrarySettings::associateKar},
                        {"AMp3", ".mp3", TAssociatedExtension::Mp3, &LibrarySettings::associateMp3}};
    for (auto [name, caption, extension, flag] : extensions) {
        QAction* a = Entry(associate, name, caption);
        a->setCheckable(true);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, extension, flag](bool on) {
            // The check mark records the choice even when the desktop's files could not be
            // written; the log says why.
            FSettings.*flag = on;
            const TDesktopFolders folders = TDesktopFolders::FromEnvironment();
            const TAssociationResult r =
                on ? Associate(folders, ToPath(QCoreApplication::applicationFilePath()), extension)
                   : Dissociate(folders, extension);
            if (!r.error.empty()) LogLine(("file association: " + r.error).c_str());
        });
    }

    QMenu* find = TopMenu(bar, "FindMenu");
    QAction* newFind = Entry(find, "NewFind", QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction* nextFind = Entry(find, "NextFind", QKeySequence(Qt::Key_F3));
    QAction* goTo = Entry(find, "Goto1", QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(Entry(find, "Path"), &QAction::triggered, this,
            [this] { FCataloguePage->ReplacePathsCommand(); });
    for (QAction* a : {newFind, nextFind, goTo}) a->setEnabled(true);
    connect(newFind, &QAction::triggered, this, [this] { FSearch->FindText(CurrentList()); });
    connect(nextFind, &QAction::triggered, this, [this] { FSearch->FindNext(CurrentList()); });
    connect(goTo, &QAction::triggered, this, [this] { FSearch->GoToIndex(CurrentList()); });

    QMenu* view = TopMenu(bar, "Voir1");
    QAction* midi = Entry(view, "Midi1", QKeySequence(Qt::CTRL | Qt::Key_M));
    QAction* lyrics = Entry(view, "Paroles1", QKeySequence(Qt::CTRL | Qt::Key_P));
    Entry(view, "Waves1", QKeySequence(Qt::CTRL | Qt::Key_W));
    QAction* piano = Entry(view, "PianoM");
    Entry(view, "Multimedia2");
    QAction* mixer = Entry(view, "Mixer2");
    QAction* refresh = Entry(view, "refresh", QKeySequence(Qt::Key_F5));
    for (QAction* a : {midi, lyrics, piano, mixer, refresh}) a->setEnabled(true);
    connect(refresh, &QAction::triggered, this, [this] {
        // F5 does something on the directories page alone; on the other pages it is ignored.
        if (FPages->currentIndex() == 0) FPanes->Refresh();
    });
    connect(midi, &QAction::triggered, this, &TKDf1::Midi1Click);
    connect(lyrics, &QAction::triggered, this, &TKDf1::Paroles1Click);
    connect(piano, &QAction::triggered, this, &TKDf1::PianoMClick);
    connect(mixer, &QAction::triggered, this, &TKDf1::Mixer2Click);

    QMenu* image = TopMenu(bar, "Image1", "Image");
    Entry(image, "Imagerep1", "(A) &Images");
    Entry(image, "Deleteimrep1", "Effacer (A) Images");
    Entry(image, "Imageback1", "(B) &Fond sous les paroles");
    Entry(image, "deleteimback1", "Effacer (B) Fond sous les paroles");
    Entry(image, "Defaut2", "Fond a l'arret");
    Entry(image, "Erase1", "Effacer Fond a l'arret");
    image->addSeparator();
    Entry(image, "ignore")->setCheckable(true);
    Entry(image, "first", "(C) first Images of the directory")->setCheckable(true);
    QMenu* order = SubMenu(image, "PrefOrder");
    auto* orders = new QActionGroup(order);
    for (int i = 0; i < 5; ++i) {
        QAction* a = Entry(order, kOrderNames[i], kOrderCaptions[i]);
        a->setCheckable(true);
        orders->addAction(a);
    }
    order->menuAction()->setEnabled(false);

    QAction* lyricsMenu = bar->addAction(QStringLiteral("Lyrics"));
    lyricsMenu->setObjectName("Lyrics3");
    connect(lyricsMenu, &QAction::triggered, this, &TKDf1::Lyrics3Click);

    QMenu* songs = TopMenu(bar, "Chansons1");
    // The page is made after the menus: each entry finds it when chosen. (Calls through a
    // table of member pointers trip GCC's uninitialised-value warning at -O1.)
    const std::pair<const char*, std::function<void()>> songEntries[] = {
        {"Couper2", [this] { FCataloguePage->CutRows(); }},
        {"Copier2", [this] { FCataloguePage->CopyRows(); }},
        {"Coller2", [this] { FCataloguePage->PasteRows(); }},
        {"Editer2", [this] { FCataloguePage->EditRows(); }},
        {"Insereruncommentaire1", [this] { FCataloguePage->InsertComment(); }}};
    for (const auto& [name, command] : songEntries) {
        QAction* a = Entry(songs, name);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, command);
    }
    // Editmidi1 has Ctrl+E too and gives it up while the catalogue page is on show. Were both
    // active at once, Qt would call the shortcut ambiguous and trigger neither.
    Action("Editer2")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Action("Insereruncommentaire1")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    // Disabling the menu's own action greys the whole menu while its entries stay enabled;
    // PageChanged turns it on for the catalogue page.
    songs->menuAction()->setEnabled(false);

    QMenu* waves = TopMenu(bar, "Wav", "Waves");
    Entry(waves, "Stop2");
    Entry(waves, "Play1");
    Entry(waves, "Pause2");
    Entry(waves, "Record1");
    Entry(waves, "Configure1");

    QAction* multimedia = bar->addAction(QStringLiteral("Multimedia"));
    multimedia->setObjectName("Multimedia1");
    multimedia->setEnabled(false);

    QMenu* help = TopMenu(bar, "Help1");
    QAction* contents = Entry(help, "Contents1", QKeySequence(Qt::Key_F1));
    QAction* about = Entry(help, "About1", QKeySequence(Qt::Key_F10));
    QAction* reset = Entry(help, "Reset1", "Reset");
    help->addSeparator();
    // The web link waits for the program's site.
    Entry(help, "WebLink", "Trovela sur le web");
    for (QAction* a : {contents, about, reset}) a->setEnabled(true);
    connect(contents, &QAction::triggered, this, &TKDf1::Contents1Click);
    connect(about, &QAction::triggered, this, &TKDf1::About1Click);
    connect(reset, &QAction::triggered, this, &TKDf1::Reset1Click);
}

// Must follow BuildPages, since it uses the log and catalogue pages. The list is passed as a
// function, not as a reference, so that the output follows the tab on show.
void TKDf1::BuildListOutput() {
    FListOutput = new TListOutput(this, FPrompts, FSettings, *FReader, [this]() -> TSongListView& {
        return CurrentList();
    });
    const std::pair<const char*, void (TListOutput::*)()> entries[] = {
        {"Listing1", &TListOutput::Listing},
        {"Print1", &TListOutput::Print},
        {"Apercuimpression1", &TListOutput::Preview}};
    for (const auto& [name, command] : entries) {
        QAction* a = Action(name);
        a->setEnabled(true);
        connect(a, &QAction::triggered, FListOutput, command);
    }
    // The log is saved beside the catalogue.
    FLogPage->SaveFolder = [this] {
        // Worked out at each save: a catalogue at /music/a.jbk gives /music, and one that has no
        // file yet gives an empty string.
        const std::string& file = FCataloguePage->Catalogue().file();
        return file.empty() ? QString() : QFileInfo(FromPath(file)).absolutePath();
    };
    connect(FCataloguePage, &TCataloguePage::PrintRequested, FListOutput, &TListOutput::Print);
    connect(FCataloguePage, &TCataloguePage::PreviewRequested, FListOutput, &TListOutput::Preview);
}

// Makes the pages first and the tool bar and status bar after them. The handlers connected on the
// way read FCounter and FStatus only when a signal arrives, so the pages must not emit
// CountChanged or StatusChanged before this method is done.
void TKDf1::BuildPages() {
    FPages = new QTabWidget(this);
    FPages->setObjectName(kMainPagesName);
    // The log fills its page when it lands.
    const char* names[3] = {"TabSheet1", "TabSheet2", "TabSheet3"};
    const char* captions[3] = {"Répertoires", "Jukebox et catalogues", "Log"};
    // The order fixes the page numbers used throughout the window: 0 for the directories, 1 for
    // the catalogue, 2 for the log. CurrentList, ShowCount and PageChanged compare against them.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(FPages);
        page->setObjectName(names[i]);
        FPages->addTab(page, QString::fromUtf8(captions[i]));
    }
    setCentralWidget(FPages);

    auto* folders = new QVBoxLayout(FPages->widget(0));
    folders->setContentsMargins(0, 0, 0, 0);
    FPanes = new TDirectoryPanes(FSettings, *FReader, FPrompts, FPages->widget(0));
    folders->addWidget(FPanes);
    connect(FPanes, &TDirectoryPanes::CountChanged, this, [this] { ShowCount(); });
    connect(FPanes, &TDirectoryPanes::StatusChanged, this,
            [this](const QString& size, const QString& path) { FStatus->SetSong(size, path); });
    connect(FPanes, &TDirectoryPanes::PlayForced, this, [this](bool internal) {
        FPlay->Dispatcher().PlayEntry(CurrentList().Model().List(), internal);
    });
    connect(FPanes, &TDirectoryPanes::RowActivated, this,
            [this](TSongListView* view, int row) { PlayRow(*view, row); });
    connect(FPanes, &TDirectoryPanes::ListKey, this, &TKDf1::ListKey);
    connect(FPanes, &TDirectoryPanes::PauseKey, this, [this] { PauseClick(); });
    connect(FPanes, &TDirectoryPanes::DigitTyped, this,
            [this](QChar digit) { FSearch->GoToIndex(CurrentList(), digit); });
    connect(FPanes, &TDirectoryPanes::AddToCatalogueRequested, this, [this](bool append) {
        FCataloguePage->AddToCatalogue(FPanes->CurrentView(), append);
    });
    connect(FPanes, &TDirectoryPanes::ZipBrowserToggled, this, [this] {
        // The zip browser is set from outside and may be absent, in which case the toggle does
        // nothing.
        if (FZip == nullptr) return;
        FZip->setVisible(!FZip->isVisible());
    });

    auto* catalogues = new QVBoxLayout(FPages->widget(1));
    catalogues->setContentsMargins(0, 0, 0, 0);
    FCataloguePage = new TCataloguePage(FSettings, *FReader, FPrompts, *FSearch, FPages->widget(1));
    catalogues->addWidget(FCataloguePage);
    connect(FCataloguePage, &TCataloguePage::CountChanged, this, [this] { ShowCount(); });
    connect(FCataloguePage, &TCataloguePage::PlayForced, this, [this](bool internal) {
        FPlay->Dispatcher().PlayEntry(CurrentList().Model().List(), internal);
    });
    connect(FCataloguePage, &TCataloguePage::RowActivated, this,
            [this](TSongListView* view, int row) { PlayRow(*view, row); });
    connect(FCataloguePage, &TCataloguePage::DigitTyped, this,
            [this](QChar digit) { FSearch->GoToIndex(CurrentList(), digit); });
    connect(&FCataloguePage->ListView(), &TSongListView::PauseKey, this, [this] { PauseClick(); });
    connect(&FCataloguePage->ListView(), &TSongListView::OtherKey, this,
            [this](QKeyEvent* e, bool* handled) { ListKey(&FCataloguePage->ListView(), e, handled); });

    // Needs both pages, as it attaches the panes' lists and extends the context menus of panes and
    // catalogue.
    BuildFileCommands();

    QToolBar* tools = addToolBar(QStringLiteral("Outils"));
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setMovable(false);
    FCounter = new TSongCounter(tools);
    tools->addWidget(FCounter);
    connect(FCounter, &TSongCounter::Clicked, this, [this] { FSearch->GoToIndex(CurrentList()); });
    // The buttons that show, hide or drive the other windows.
    tools->addSeparator();
    const std::pair<const char*, const char*> windowButtons[] = {
        {"BLyrics", "Lyrics"}, {"BMidi", "Midi"}, {"BPiano", "Piano"}, {"BMix", "Mixer"}};
    for (const auto& [name, caption] : windowButtons) {
        auto* button = new QToolButton(tools);
        button->setObjectName(name);
        button->setText(QString::fromLatin1(caption));
        button->setToolTip(QString::fromLatin1(caption));
        button->setAutoRaise(true);
        tools->addWidget(button);
    }
    connect(findChild<QToolButton*>("BLyrics"), &QToolButton::clicked, this,
            &TKDf1::LyricsButtonClick);
    connect(findChild<QToolButton*>("BMidi"), &QToolButton::clicked, this, [this] {
        if (FKara != nullptr) FKara->MidiClick();
    });
    connect(findChild<QToolButton*>("BPiano"), &QToolButton::clicked, this, &TKDf1::PianoMClick);
    connect(findChild<QToolButton*>("BMix"), &QToolButton::clicked, this, &TKDf1::Mixer2Click);
    FStatus = new TLibraryStatusBar(this);
    setStatusBar(FStatus);
    BuildPlayer();
}

// Gives the file commands access to the window's lists. Each preset's list is attached on its own
// and also collected in `panes`, which the folder tree is attached with. The last argument of
// AddMenuItems tells the two menus apart: true for a pane, false for the catalogue.
void TKDf1::BuildFileCommands() {
    FFileCommands = new TSongFileCommands(FPrompts, FSettings, *FReader, this);
    FFileCommands->CurrentList = [this] { return &CurrentList(); };
    std::vector<TSongListView*> panes;
    for (int p = 0; p < TDirectoryPanes::kPresets; ++p) {
        FFileCommands->AttachList(FPanes->ListView(p));
        panes.push_back(&FPanes->ListView(p));
    }
    FFileCommands->AttachTree(*FPanes->FolderTree(), *FPanes->FolderModel(), panes);
    FFileCommands->AcceptDesktopDrops(*this);
    FPanes->ExtendMenu = [this](QMenu& menu, TSongListView& view) {
        FFileCommands->AddMenuItems(menu, view, true);
    };
    FCataloguePage->ExtendMenu = [this](QMenu& menu, TSongListView& view) {
        FFileCommands->AddMenuItems(menu, view, false);
    };
    connect(FFileCommands, &TSongFileCommands::RowsRemoved, this, [this] { ShowCount(); });
    QAction* editLyrics = Action("Editmidi1");
    editLyrics->setEnabled(true);
    connect(editLyrics, &QAction::triggered, this,
            [this] { FFileCommands->OpenLyrics(CurrentList()); });
    // The catalogue page's own Ctrl+E edits its rows there.
    connect(FPages, &QTabWidget::currentChanged, this, [editLyrics](int page) {
        // An empty key sequence removes the shortcut. This connection exists before the settings
        // are applied, so a start that restores the catalogue tab already passes through here.
        editLyrics->setShortcut(page == 1 ? QKeySequence() : QKeySequence(Qt::CTRL | Qt::Key_E));
    });
}

// Every tab other than the catalogue's, the log included, answers with the current pane's list.
// The result changes with the tab and the pane, so handlers ask again each time instead of keeping
// the reference.
TSongListView& TKDf1::CurrentList() {
    return FPages->currentIndex() == 1 ? FCataloguePage->ListView() : FPanes->CurrentView();
}

void TKDf1::ShowCount() {
    // The catalogue counts its songs, not its comment rows.
    FCounter->ShowCount(FPages->currentIndex() == 1
                            ? FCataloguePage->SongCount()
                            : static_cast<int>(FPanes->CurrentView().Model().List().size()));
}

// The menu entry and the zip browser both come through here, which keeps the setting and the check
// mark alike. setChecked does not emit triggered, so the menu's handler is not called again.
void TKDf1::SetArchiveContents(bool on) {
    FSettings.zipAsFolders = on;
    Action("ZipOption")->setChecked(on);
}

// Does nothing until FStarted is set; FirstShow then queues one call itself for the page it starts
// on. After that each change of tab switches the catalogue entries, lets the page show itself,
// clears the status bar, whose song belonged to the page just left, and restarts the reader. On
// the log page the catalogue entries are off and neither ShowPage runs.
void TKDf1::PageChanged(int page) {
    if (!FStarted) return;
    for (const char* name : {"New1", "Open1", "Save1", "SaveAs1"}) Action(name)->setEnabled(page == 1);
    Menu("Chansons1")->menuAction()->setEnabled(page == 1);
    Action("Path")->setEnabled(page == 1);
    if (page == 0) {
        FPanes->ShowPage();
    } else if (page == 1) {
        FCataloguePage->setFont(FPanes->FolderTree()->font());
        if (FZip != nullptr) FZip->hide();
        FCataloguePage->ShowPage();
    }
    FStatus->SetSong(QString(), QString());
    ShowCount();
    FReader->Restart();
}

void TKDf1::ListKey(TSongListView*, QKeyEvent* event, bool* handled) {
    // While a MIDI song plays the console takes the keys, "g" and "G" excepted.
    if (!MidiPlaying() || FConsole == nullptr) return;
    // Returning early leaves *handled as the caller set it, so the list can still treat the key as
    // its own.
    if (event->text() == QLatin1String("g") || event->text() == QLatin1String("G")) return;
    *handled = FConsole->KeyDown(event, true);
}

// Plays one row of a list. A row outside the list, -1 included, is ignored, and the negative test
// must come before the cast, which would turn -1 into a huge index.
void TKDf1::PlayRow(TSongListView& view, int row) {
    SongList& list = view.Model().List();
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return;
    const SongRow& song = list[static_cast<std::size_t>(row)];
    // Comment rows, and comment members of archives, are not songs.
    if (song.IsComment() || song.entry.EffectiveKind() == skComment) return;
    // PlaySelection gets the whole list and no row number, so the row has to be made the only
    // selected one first.
    view.SelectOnly(static_cast<std::size_t>(row));
    FPlay->Dispatcher().PlaySelection(list, true);
}

// Brings the window in line with FSettings. It runs at construction and again after a reset, so it
// sets each check mark from its value and does not rely on the state it finds.
void TKDf1::ApplySettingsToWindow() {
    const LibrarySettings& s = FSettings;
    move(s.left, s.top);
    // A width or height of zero or less counts as not stored, and the window keeps the size it
    // has.
    if (s.width > 0 && s.height > 0) resize(s.width, s.height);
    // A page number outside the existing tabs leaves the current tab alone.
    if (s.activePage >= 0 && s.activePage < FPages->count()) FPages->setCurrentIndex(s.activePage);
    Action("Autosauve1")->setChecked(s.autoSave);
    Action("ZipOption")->setChecked(s.zipAsFolders);
    FPanes->ApplySettings();
    FCataloguePage->ApplySettings();
    Action(s.internalPlayer ? "InternalPlayer" : "ExternalPlayer")->setChecked(true);
    Action("AMidi")->setChecked(s.associateMidi);
    Action("AKar")->setChecked(s.associateKar);
    Action("AMp3")->setChecked(s.associateMp3);
    Action("ignore")->setChecked(s.ignoreImages);
    Action("first")->setChecked(s.firstImages);
    // The stored picture order is checked; an unknown one checks nothing.
    for (int i = 0; i < 5; ++i) Action(kOrderNames[i])->setChecked(s.choiceImage == i);
}

// The counterpart of ApplySettingsToWindow: it copies position, size, tab and pane into FSettings
// and writes nothing to the store. Whoever saves the settings calls it first.
void TKDf1::StoreWindowInSettings() {
    LibrarySettings& s = FSettings;
    s.left = pos().x();
    s.top = pos().y();
    s.width = width();
    s.height = height();
    // A tab widget without a current page reports -1, which is stored as page 0.
    s.activePage = std::max(FPages->currentIndex(), 0);
    // The settings count panes from 1 and the presets from 0, so preset 2 is stored as 3. When no
    // preset is active the value stored earlier stays.
    if (FPanes->CurrentPreset() >= 0) s.currentPane = FPanes->CurrentPreset() + 1;
    s.panelTree = FPanes->TreeWidth();
    FCataloguePage->StoreSettings();
}

// Answers null for an unknown name. Callers here use the result without a test, so renaming an
// entry means changing each place that looks it up.
QAction* TKDf1::Action(const char* name) const {
    return findChild<QAction*>(QLatin1String(name));
}

QMenu* TKDf1::Menu(const char* name) const {
    return findChild<QMenu*>(QLatin1String(name));
}

QString TKDf1::HelpFile() const {
    // The two parts are joined without a separator, so AppDir() has to end with one.
    return QString::fromStdString(AppDir()) + QStringLiteral("help/index.html");
}

// Gives the pane number counted from 0. Without an active preset it falls back on the stored
// number, which counts from 1: 2 to 4 become 1 to 3, and 1 or a value out of range becomes 0.
int TKDf1::CurrentPane() const {
    if (FPanes->CurrentPreset() >= 0) return FPanes->CurrentPreset();
    const int current = FSettings.currentPane;
    return current >= 2 && current <= 4 ? current - 1 : 0;
}

void TKDf1::SetSplashStatus(const char* text, bool secondImage) {
    // The splash is dropped in FirstShow and may be missing from the start, so later status texts
    // simply go nowhere.
    if (!FSplash) return;
    FSplash->SetStatus(QString::fromUtf8(text));
    FSplash->ShowSecondImage(secondImage);
}

void TKDf1::ShowError(const QString& text) {
    if (FLinks.ShowError)
        FLinks.ShowError(text);
    else
        WarningBox(text);
}

void TKDf1::ShowInfo(const QString& text) {
    if (FLinks.ShowInfo)
        FLinks.ShowInfo(text);
    else
        InfoBox(text);
}

// ---------------------------------------------------------------------------------------------
// First show

void TKDf1::showEvent(QShowEvent* event) {
    // Runs at each show, not just the first. The row shades are worked out again from the
    // palette's base colour every time, so a palette changed while the window was hidden is picked
    // up.
    QMainWindow::showEvent(event);
    FRowShades = ComputeRowShades(palette().color(QPalette::Base));
    for (int p = 0; p < TDirectoryPanes::kPresets; ++p) FPanes->Model(p).SetShades(FRowShades);
    FCataloguePage->Model().SetShades(FRowShades);
    if (!FStarted) FirstShow();
}

// Collects the windows that exist at this moment, so it can run before the karaoke window and the
// zip browser are set. FirstShow calls it a second time after the first-use dialog, because the
// language may have changed.
void TKDf1::ApplyLanguage() {
    std::vector<QObject*> windows{this};
    if (FKara != nullptr) windows.push_back(FKara.data());
    if (FZip != nullptr) windows.push_back(FZip.data());
    ApplyMainWindowLanguage(windows);
    if (FLinks.LanguageApplied) FLinks.LanguageApplied();
}

void TKDf1::FirstShow() {
    ApplyLanguage();
    // A new user chooses a language (and an output); until one is chosen this comes back at
    // every start.
    if (CurrentLocale().empty() && FLinks.FirstUse) {
        FLinks.FirstUse();
        ApplyLanguage();
    }
    // The other windows' texts. A failure is shown and the start goes on.
    SetSplashStatus("Language", false);
    try {
        if (FConsole != nullptr) FConsole->ApplyLanguage();
        if (FKara != nullptr) FKara->ApplyLanguage();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    SetSplashStatus("Creation des fiches", true);
    // The catalogue page stays when it was the one saved; any other comes back as the
    // directories page.
    if (FPages->currentIndex() != 1) FPages->setCurrentIndex(0);
    if (FSplash) {
        FSplash->close();
        FSplash.reset();
    }
    FReader->Start();
    // Connected after the tab has settled; from now on a change made by the user reaches
    // PageChanged.
    connect(FPages, &QTabWidget::currentChanged, this, &TKDf1::PageChanged);
    // The command-line song plays as a handed-over one, once this show is over.
    if (!StartupFile().empty()) PostHandOver(QString::fromStdString(StartupFile()));
    // Must be set before the queued call below is delivered, as PageChanged returns at once
    // without it. That call and the posted song both wait for the event loop, so FirstShowDone is
    // emitted ahead of them.
    FStarted = true;
    // The page's first listing runs once the show is over (a scan serves events meanwhile).
    QMetaObject::invokeMethod(
        this, [this] { PageChanged(FPages->currentIndex()); }, Qt::QueuedConnection);
    emit FirstShowDone();
}

// ---------------------------------------------------------------------------------------------
// Messages

void TKDf1::PostHandOver(const QString& path) {
    // postEvent takes ownership of the event, which is why it is made with new and not deleted
    // here. The song opens when the event loop delivers it, not inside this call.
    QCoreApplication::postEvent(this, new THandOverEvent(path));
}

// Sorts the posted window messages by their number and leaves all other events to QMainWindow. A
// WM_HANDOVER that is not a THandOverEvent carries no path and is dropped by the cast. Messages
// with a number not listed here still count as handled.
bool TKDf1::event(QEvent* event) {
    if (event->type() == TWindowMessageEvent::EventType()) {
        const auto* m = static_cast<TWindowMessageEvent*>(event);
        if (m->Message() == WM_HANDOVER) {
            if (const auto* handOver = dynamic_cast<const THandOverEvent*>(m))
                OpenHandedOverSong(handOver->Path());
        } else if (m->Message() == WM_PLAYER_STOP) {
            SongEnded();
        } else if (m->Message() == WM_XAUDIO) {
            FPlay->DeliverMp3Reports();
        }
        return true;
    }
    return QMainWindow::event(event);
}

void TKDf1::OpenHandedOverSong(const QString& text) {
    if (text.isEmpty() || FClosed) return;
    // The path starts at the first non-blank character.
    qsizetype first = 0;
    while (first < text.size() && text[first] == QLatin1Char(' ')) ++first;
    // Leading blanks are cut off: "  /music/a.mid" becomes "/music/a.mid". A text of blanks alone
    // leaves an empty path and ends at the next line.
    const std::string path = ToPath(text.mid(first));
    if (path.empty()) return;
    if (IsCatalogueFile(path)) {
        // A catalogue opens on its page; the jukebox asked for at start plays it.
        FPages->setCurrentIndex(1);
        FCataloguePage->OpenCatalogueFile(QString::fromStdString(path));
        if (FJukeboxAtStart) {
            // Cleared before the jukebox starts, so the request made at start applies to the first
            // catalogue handed over and not to later ones.
            FJukeboxAtStart = false;
            if (!FPlay->Dispatcher().JukeboxActive()) JukeboxClick();
        }
        return;
    }
    FPages->setCurrentIndex(0);
    // The current pane shows the song's folder.
    const std::string folder = FolderOf(path);
    const int pane = CurrentPane();
    // A reference into the settings: assigning to it changes the pane's stored folder. The list is
    // reloaded only when the folder differs and the start is over, so a second song from the same
    // folder does not read it again.
    std::string& paneFolder = FSettings.paneFolders[static_cast<std::size_t>(pane)];
    if (!folder.empty() && folder != paneFolder) {
        paneFolder = folder;
        if (FStarted) FPanes->ReloadPane(pane);
    }
    PlayPath(path);
}

// Starts the song, or keeps it and tries again every 100 ms while the player refuses. There is
// room for one waiting song, so a newer one replaces it. If two timers are then running, the first
// to fire takes the song and the second finds the string empty and stops.
void TKDf1::PlayPath(const std::string& path) {
    if (FPlay->PlayPath(path)) return;
    // Another song is being started or stopped (its waits process messages): this one
    // follows once that is done.
    FPendingSong = path;
    QTimer::singleShot(100, this, [this] {
        if (FPendingSong.empty() || FClosed) return;
        // Moved out and cleared before the next try, because a moved-from string may hold anything
        // and PlayPath may store into FPendingSong again.
        const std::string next = std::move(FPendingSong);
        FPendingSong.clear();
        PlayPath(next);
    });
}

bool TKDf1::MidiPlaying() const {
    return FPlay->Dispatcher().MidiPlaying();
}

void TKDf1::StopPlayback() {
    FPlay->Dispatcher().StopPlayback();
}

void TKDf1::SongEnded() {
    // The dispatcher goes first, so whoever listens to MidiStopped sees the state after the song's
    // end.
    FPlay->Dispatcher().SongEnded();
    emit MidiStopped();
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TKDf1::CanClose() {
    // Once the window has closed, the question about the catalogue is not asked again.
    return FClosed || FCataloguePage->AskToSave(TCataloguePage::SaveAsking::Closing);
}

// An unsaved catalogue can stop the close: if CanClose answers false the event is ignored and
// everything keeps running. A second close event after a finished one passes straight through,
// since FClosed answers for both CanClose and CloseMainWindow.
void TKDf1::closeEvent(QCloseEvent* event) {
    if (!CanClose()) {
        event->ignore();
        return;
    }
    CloseMainWindow();
    event->accept();
    // The main window ends the program, whatever other windows are still shown.
    QCoreApplication::quit();
}

void TKDf1::CloseMainWindow() {
    if (FClosed) return;
    // Set before anything is shut down, so a waiting PlayPath timer or a handed-over song that
    // arrives in the meantime finds it and does nothing.
    FClosed = true;
    FPendingSong.clear();
    // The scan, the reader and the player end before the settings are saved, so they are no longer
    // at work on the lists while the final state is taken.
    FPanes->CancelScan();
    FReader->Halt();
    FPlay->Close();
    if (FKara != nullptr) FKara->SetPlaying(false);
    // No catalogue can be modified yet: the settings are saved (with auto-save on).
    SaveSettings(FSettings.autoSave);
}

// Copies the window's state into FSettings even when `write` is false, and passes the flag on to
// FormSave. A failure is printed and answered with false instead of being shown in a box, so the
// closing that calls this goes on.
bool TKDf1::SaveSettings(bool write) {
    StoreWindowInSettings();
    try {
        if (write) {
            FPanes->SaveColumns(FStore);
        FCataloguePage->ListView().SaveColumns(FStore, kCatalogueColumnsKey);
            FCataloguePage->ListView().SaveColumns(FStore, kCatalogueColumnsKey);
        }
        FormSave(write, FStore, FSettings);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trovela: settings not saved: %s\n", e.what());
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Menu entries

void TKDf1::Exit1Click() {
    close();
}

// Qt has already flipped the check mark when triggered arrives. The setting is what counts, and
// setting the mark from it again keeps the two alike.
void TKDf1::Autosauve1Click() {
    FSettings.autoSave = !FSettings.autoSave;
    Action("Autosauve1")->setChecked(FSettings.autoSave);
}

// Saves whatever the auto-save setting says. Unlike SaveSettings it shows a failure to the user,
// who asked for the saving and is there to read it.
void TKDf1::SauveMaintenant1Click() {
    StoreWindowInSettings();
    try {
        FPanes->SaveColumns(FStore);
        FCataloguePage->ListView().SaveColumns(FStore, kCatalogueColumnsKey);
        FormSave(true, FStore, FSettings);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// The user's answer is passed on to ResetSettings, which fills FSettings. The steps after it
// repeat those of the constructor in the same order: language, window and menu marks, then the
// column layouts. The SettingsReset link is told only about a confirmed reset.
void TKDf1::Reset1Click() {
    const bool confirmed = FLinks.ConfirmReset ? FLinks.ConfirmReset() : ConfirmSettingsReset();
    ResetSettings(confirmed, FStore, FSettings, AppDir());
    SetCurrentLocale(FSettings.locale);
    ApplySettingsToWindow();
    FPanes->RestoreColumns(FStore);
    FCataloguePage->ListView().RestoreColumns(FStore, kCatalogueColumnsKey);
    if (confirmed && FLinks.SettingsReset) FLinks.SettingsReset();
}

void TKDf1::Contents1Click() {
    // Without the help folder the entry does nothing visible.
    const QString help = HelpFile();
    if (!QFileInfo::exists(help)) return;
    const QUrl url = QUrl::fromLocalFile(help);
    if (FLinks.OpenUrl)
        FLinks.OpenUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void TKDf1::About1Click() {
    TAbout about(this);
    about.exec();
}

void TKDf1::Midi1Click() {
    // The console is a window of its own and may not be set. showNormal also brings it back when
    // it was minimised, which show would not do.
    if (FConsole == nullptr) return;
    FConsole->showNormal();
    FConsole->raise();
    FConsole->activateWindow();
}

void TKDf1::Paroles1Click() {
    if (FKara == nullptr) return;
    // The two cases differ because show keeps the full-screen state while showNormal would end it.
    if (FKara->FullScreen()) {
        // A full-screen karaoke window keeps the screen to itself.
        FKara->show();
        hide();
    } else {
        FKara->showNormal();
    }
    FKara->raise();
    FKara->activateWindow();
}

void TKDf1::PianoMClick() {
    if (FPiano != nullptr) FPiano->Toggle();
}

void TKDf1::Mixer2Click() {
    // Without a volume control on the machine the user learns why nothing opened.
    if (!StartMixerProgram())
        LogLine("mixer: no volume control found (pavucontrol, pwvucontrol or alsamixer)");
}

// Works as a switch on the window's visibility. Showing goes through Paroles1Click, so the
// full-screen case is treated the same way from the button and the menu.
void TKDf1::LyricsButtonClick() {
    if (FKara == nullptr) return;
    if (FKara->isVisible())
        FKara->hide();
    else
        Paroles1Click();
}

void TKDf1::Color1Click() {
    if (FKara == nullptr) return;
    Paroles1Click();
    // The window is shown first, then its menu opens a third of the way in: at 300,200 for a
    // window of 900 by 600, mapped to the screen. popup returns at once and does not wait for a
    // choice.
    FKara->PopupMenu()->popup(FKara->mapToGlobal(QPoint(FKara->width() / 3, FKara->height() / 3)));
}

void TKDf1::Lyrics3Click() {
    // Opens the same menu as Color1Click, but at the mouse pointer and without showing the karaoke
    // window.
    if (FKara != nullptr) FKara->PopupMenu()->popup(QCursor::pos());
}

}  // namespace trovela
