#include "library/ui/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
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
#include <cstdio>
#include <vector>

#include "console/ui/piano_window.h"
#include "console/ui/player_console.h"
#include "library/ui/about_box.h"
#include "library/ui/main_window_texts.h"
#include "library/ui/splash.h"
#include "lyrics/ui/karaoke_window.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/registry_store.h"
#include "platform/ui/mixer_program.h"
#include "platform/ui/qt_message_poster.h"
#include "platform/window_messages.h"
#include "settings/language.h"
#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// The picture orders of the "Image" menu, in the order of the setting choiceImage.
constexpr const char* kOrderNames[5] = {"ABC1", "ACB1", "BAC1", "CAB1", "BA1"};
constexpr const char* kOrderCaptions[5] = {"A B C", "A C B", "B A C", "C A B", "B A"};

// Menu captions are written once, in the language table: entries without a caption of their
// own take its French default.
QString CaptionFor(const char* name) {
    const char* caption = MainWindowFrenchCaption(name);
    return caption != nullptr ? QString::fromUtf8(caption) : QString::fromUtf8(name);
}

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

// A song that could not be loaded leaves the karaoke window and the console as the end of a
// song does: no captions, no status, an empty page. The window would otherwise keep the
// previous song's lyrics on its page under the failed song's title.
void ClearSongDisplays(TKara* kara, QWidget* console) {
    if (console != nullptr) console->setWindowTitle(QString());
    if (kara == nullptr) return;
    kara->SetCaption("");
    kara->SetStatusLabel("");
    kara->ClearLyrics();
    kara->Timeline().TitleLines = DefaultTitleLines();
    kara->SetTitlePage(false);
    kara->ResetLyricPosition();
    kara->RefreshLyrics();
}

}  // namespace

THandOverEvent::THandOverEvent(QString path)
    : TWindowMessageEvent(WM_HANDOVER, 0, 0), FPath(std::move(path)) {}

// ---------------------------------------------------------------------------------------------
// Construction

TKDf1::TKDf1(RegistryStore& store, const std::string& appDir, std::unique_ptr<TSplash> splash,
             TQtMessagePoster* poster, QWidget* parent)
    : QMainWindow(parent), FStore(store), FSplash(std::move(splash)), FPoster(poster) {
    setObjectName(kMainWindowName);
    // The program's folder and its language file (which need not exist).
    SetAppDir(appDir);
    SetLanguageFile(std::make_shared<const IniFile>(IniFile::FromFile(LanguageFilePath(AppDir()))));
    BuildMenus();
    BuildPages();
    resize(FSettings.width, FSettings.height);
    // The defaults the settings may override are the members' initial values.
    SetSplashStatus("Repertoires et catalogues", true);
    LoadSettings(FStore, FSettings, AppDir());
    SetCurrentLocale(FSettings.locale);
    ApplySettingsToWindow();
    SetSplashStatus("Affichage", false);
    setWindowTitle(QString::fromUtf8(kIdleCaption));
    if (FPoster != nullptr) FPoster->SetReceiver(TMessageTarget::Library, this);
    SetMessageBoxOwner(this);
}

TKDf1::~TKDf1() {
    if (FPoster != nullptr && FPoster->Receiver(TMessageTarget::Library) == this)
        FPoster->SetReceiver(TMessageTarget::Library, nullptr);
    if (MessageBoxOwner() == this) SetMessageBoxOwner(nullptr);
}

void TKDf1::SetWindows(TKFPlayer* console, TPiano1* piano, TKara* kara) {
    FConsole = console;
    FPiano = piano;
    FKara = kara;
}

void TKDf1::BuildMenus() {
    QMenuBar* bar = menuBar();

    QMenu* file = TopMenu(bar, "File1");
    Entry(file, "New1");
    Entry(file, "Open1");
    Entry(file, "Save1");
    Entry(file, "SaveAs1");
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
    Entry(options, "ZipOption")->setCheckable(true);
    Entry(options, "Fonte1");
    Entry(options, "Color1");
    QMenu* player = SubMenu(options, "Player1");
    auto* players = new QActionGroup(player);
    for (QAction* a : {Entry(player, "InternalPlayer"), Entry(player, "ExternalPlayer")}) {
        a->setCheckable(true);
        players->addAction(a);
    }
    Entry(player, "ChangeExtPlayer");
    player->menuAction()->setEnabled(false);
    Entry(options, "Preference1", QKeySequence(Qt::CTRL | Qt::Key_F1));
    QMenu* associate = SubMenu(options, "Associate1");
    for (auto [name, caption] : {std::pair{"AMidi", ".mid"}, {"AKar", ".kar"}, {"AMp3", ".mp3"}})
        Entry(associate, name, caption)->setCheckable(true);
    associate->menuAction()->setEnabled(false);

    QMenu* find = TopMenu(bar, "FindMenu");
    Entry(find, "NewFind", QKeySequence(Qt::CTRL | Qt::Key_F));
    Entry(find, "NextFind", QKeySequence(Qt::Key_F3));
    Entry(find, "Goto1", QKeySequence(Qt::CTRL | Qt::Key_G));
    Entry(find, "Path");

    QMenu* view = TopMenu(bar, "Voir1");
    QAction* midi = Entry(view, "Midi1", QKeySequence(Qt::CTRL | Qt::Key_M));
    QAction* lyrics = Entry(view, "Paroles1", QKeySequence(Qt::CTRL | Qt::Key_P));
    Entry(view, "Waves1", QKeySequence(Qt::CTRL | Qt::Key_W));
    QAction* piano = Entry(view, "PianoM");
    Entry(view, "Multimedia2");
    QAction* mixer = Entry(view, "Mixer2");
    Entry(view, "refresh", QKeySequence(Qt::Key_F5));
    for (QAction* a : {midi, lyrics, piano, mixer}) a->setEnabled(true);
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
    lyricsMenu->setEnabled(false);

    QMenu* songs = TopMenu(bar, "Chansons1");
    Entry(songs, "Couper2");
    Entry(songs, "Copier2");
    Entry(songs, "Coller2");
    Entry(songs, "Editer2", QKeySequence(Qt::CTRL | Qt::Key_E));
    Entry(songs, "Insereruncommentaire1", QKeySequence(Qt::CTRL | Qt::Key_I));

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

void TKDf1::BuildPages() {
    FPages = new QTabWidget(this);
    FPages->setObjectName(kMainPagesName);
    // The panes, the catalogue list and the log fill these pages when they land.
    const char* names[3] = {"TabSheet1", "TabSheet2", "TabSheet3"};
    const char* captions[3] = {"Répertoires", "Jukebox et catalogues", "Log"};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(FPages);
        page->setObjectName(names[i]);
        FPages->addTab(page, QString::fromUtf8(captions[i]));
    }
    setCentralWidget(FPages);
}

void TKDf1::ApplySettingsToWindow() {
    const LibrarySettings& s = FSettings;
    move(s.left, s.top);
    if (s.width > 0 && s.height > 0) resize(s.width, s.height);
    if (s.activePage >= 0 && s.activePage < FPages->count()) FPages->setCurrentIndex(s.activePage);
    Action("Autosauve1")->setChecked(s.autoSave);
    Action("ZipOption")->setChecked(s.zipAsFolders);
    Action(s.internalPlayer ? "InternalPlayer" : "ExternalPlayer")->setChecked(true);
    Action("AMidi")->setChecked(s.associateMidi);
    Action("AKar")->setChecked(s.associateKar);
    Action("AMp3")->setChecked(s.associateMp3);
    Action("ignore")->setChecked(s.ignoreImages);
    Action("first")->setChecked(s.firstImages);
    // The stored picture order is checked; an unknown one checks nothing.
    for (int i = 0; i < 5; ++i) Action(kOrderNames[i])->setChecked(s.choiceImage == i);
}

void TKDf1::StoreWindowInSettings() {
    LibrarySettings& s = FSettings;
    s.left = pos().x();
    s.top = pos().y();
    s.width = width();
    s.height = height();
    s.activePage = std::max(FPages->currentIndex(), 0);
}

QAction* TKDf1::Action(const char* name) const {
    return findChild<QAction*>(QLatin1String(name));
}

QMenu* TKDf1::Menu(const char* name) const {
    return findChild<QMenu*>(QLatin1String(name));
}

QString TKDf1::HelpFile() const {
    return QString::fromStdString(AppDir()) + QStringLiteral("help/index.html");
}

int TKDf1::CurrentPane() const {
    const int current = FSettings.currentPane;
    return current >= 2 && current <= 4 ? current - 1 : 0;
}

void TKDf1::SetSplashStatus(const char* text, bool secondImage) {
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
    QMainWindow::showEvent(event);
    FRowShades = ComputeRowShades(palette().color(QPalette::Base));
    if (!FStarted) FirstShow();
}

void TKDf1::ApplyLanguage() {
    std::vector<QObject*> windows{this};
    if (FKara != nullptr) windows.push_back(FKara.data());
    ApplyMainWindowLanguage(windows);
}

void TKDf1::FirstShow() {
    ApplyLanguage();
    // No language is asked for until the first-use dialog lands.
    // The other windows' texts. A failure is shown and the start goes on.
    SetSplashStatus("Language", false);
    try {
        if (FConsole != nullptr) FConsole->ApplyLanguage();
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
    // The command-line song plays as a handed-over one, once this show is over.
    if (!StartupFile().empty()) PostHandOver(QString::fromStdString(StartupFile()));
    FStarted = true;
    emit FirstShowDone();
}

// ---------------------------------------------------------------------------------------------
// Messages

void TKDf1::PostHandOver(const QString& path) {
    QCoreApplication::postEvent(this, new THandOverEvent(path));
}

bool TKDf1::event(QEvent* event) {
    if (event->type() == TWindowMessageEvent::EventType()) {
        const auto* m = static_cast<TWindowMessageEvent*>(event);
        if (m->Message() == WM_HANDOVER) {
            if (const auto* handOver = dynamic_cast<const THandOverEvent*>(m))
                OpenHandedOverSong(handOver->Path());
        } else if (m->Message() == WM_PLAYER_STOP) {
            SongEnded();
        }
        return true;
    }
    return QMainWindow::event(event);
}

void TKDf1::OpenHandedOverSong(const QString& text) {
    if (text.isEmpty() || FClosed) return;
    FPages->setCurrentIndex(0);
    // The path starts at the first non-blank character.
    qsizetype first = 0;
    while (first < text.size() && text[first] == QLatin1Char(' ')) ++first;
    const std::string path = QFile::encodeName(text.mid(first)).toStdString();
    if (path.empty()) return;
    // The current pane shows the song's folder.
    const std::string folder = FolderOf(path);
    if (!folder.empty()) FSettings.paneFolders[static_cast<std::size_t>(CurrentPane())] = folder;
    PlayFile(path);
}

void TKDf1::ShowSongCaption(const std::string& path) {
    // A MIDI song's row caption: its file name without the last four characters.
    std::string caption = NameOf(path);
    caption.resize(caption.size() > 4 ? caption.size() - 4 : 0);
    setWindowTitle(QFile::decodeName(QByteArray::fromStdString(caption)));
    if (FKara != nullptr) {
        FKara->SetCaption(caption);
        FKara->SetStatusLabel(caption);
    }
}

void TKDf1::PlayFile(const std::string& path) {
    if (FDispatchBusy) {
        // Another song is being started (its waits process messages): this one follows it.
        FPendingSong = path;
        return;
    }
    FDispatchBusy = true;
    StopPlayback();
    const SongKind kind = KindOfName(path);
    const bool midiKind = kind == skKar || kind == skMidi || kind == skTxk;
    // Other kinds (MP3, video, archives) play when their players land; they are skipped.
    if (midiKind && FConsole != nullptr) {
        ShowSongCaption(path);
        FMidiPlaying = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            FConsole->LoadSong(path, kind, "", true);
            QGuiApplication::restoreOverrideCursor();
        } catch (const std::exception& e) {
            QGuiApplication::restoreOverrideCursor();
            ClearSongDisplays(FKara, FConsole);
            ShowError(QString::fromUtf8(e.what()));
            // The stopped player's end report clears MidiPlaying meanwhile.
            FConsole->StopSong();
            WaitWhileMidiPlaying(kErrorWaitMs);
            FMidiPlaying = false;
            ShowInfo(UiText("ifngood", "Erreur. Fichier non valide ou erreur systeme"));
            SongEnded();
        }
    }
    FDispatchBusy = false;
    if (!FPendingSong.empty() && !FClosed) {
        const std::string next = std::move(FPendingSong);
        FPendingSong.clear();
        PostHandOver(QFile::decodeName(QByteArray::fromStdString(next)));
    }
}

void TKDf1::WaitWhileMidiPlaying(int maxMs) {
    if (!FMidiPlaying) return;
    QEventLoop loop;
    connect(this, &TKDf1::MidiStopped, &loop, &QEventLoop::quit);
    QTimer::singleShot(maxMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void TKDf1::StopPlayback() {
    const bool wasBusy = FDispatchBusy;
    FDispatchBusy = true;
    if (FMidiPlaying && FConsole != nullptr) {
        TMidiPlayer& player = FConsole->Session().Player();
        const auto knob = static_cast<std::int16_t>(FConsole->ExpressionKnobControl()->value());
        if (FSettings.fade != 0) {
            // The expression goes down by 2 per step, with FadeStep ms after each.
            for (int n = knob; n >= -127; n -= 2) {
                player.ExpressionSet(static_cast<std::int16_t>(n));
                QCoreApplication::processEvents();
                QThread::msleep(static_cast<unsigned long>(std::max(FSettings.fade, 0)));
            }
        }
        FConsole->SilenceNotes();
        player.ExpressionSet(knob);
        QThread::msleep(4);
        FConsole->StopSong();
        WaitWhileMidiPlaying(kStopWaitMs);
        player.ExpressionSet(knob);
    }
    if (FKara != nullptr) FKara->ClearLyrics();
    FDispatchBusy = wasBusy;
}

void TKDf1::SongEnded() {
    setWindowTitle(QString::fromUtf8(kIdleCaption));
    if (FMidiPlaying) {
        FMidiPlaying = false;
        emit MidiStopped();
    }
}

// ---------------------------------------------------------------------------------------------
// Closing

void TKDf1::closeEvent(QCloseEvent* event) {
    CloseMainWindow();
    event->accept();
    // The main window ends the program, whatever other windows are still shown.
    QCoreApplication::quit();
}

void TKDf1::CloseMainWindow() {
    if (FClosed) return;
    FClosed = true;
    FPendingSong.clear();
    StopPlayback();
    if (FKara != nullptr) FKara->SetPlaying(false);
    // No catalogue can be modified yet: the settings are saved (with auto-save on).
    SaveSettings(FSettings.autoSave);
}

bool TKDf1::SaveSettings(bool write) {
    StoreWindowInSettings();
    try {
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

void TKDf1::Autosauve1Click() {
    FSettings.autoSave = !FSettings.autoSave;
    Action("Autosauve1")->setChecked(FSettings.autoSave);
}

void TKDf1::SauveMaintenant1Click() {
    StoreWindowInSettings();
    try {
        FormSave(true, FStore, FSettings);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TKDf1::Reset1Click() {
    const bool confirmed = FLinks.ConfirmReset ? FLinks.ConfirmReset() : ConfirmSettingsReset();
    ResetSettings(confirmed, FStore, FSettings, AppDir());
    SetCurrentLocale(FSettings.locale);
    ApplySettingsToWindow();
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
    if (FConsole == nullptr) return;
    FConsole->showNormal();
    FConsole->raise();
    FConsole->activateWindow();
}

void TKDf1::Paroles1Click() {
    if (FKara == nullptr) return;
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
    StartMixerProgram();
}

}  // namespace trovela
