/*
 * Ties the singers' page to the main window, the player, the console and the karaoke window,
 * mostly by setting callbacks and connecting signals in the constructor. Songs come in from pop-up
 * menus and drags and join a singer's queue; the play dispatcher then takes them from the page's
 * jukebox. A singer's key and tempo go straight to the MP3 page, or wait in FPendingMidi until the
 * console reports that the karaoke display has started. The values the MP3 page had before are
 * kept in FMp3Before and put back between songs. The destructor has to cut the links that hold
 * this object, because the page can outlive it.
 */
#include "app/rotation_wiring.h"

#include <QAction>
#include <QListWidget>
#include <QMimeData>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>

#include "console/ui/mp3_page.h"
#include "console/ui/player_console.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/directory_panes.h"
#include "library/folder_scan.h"
#include "library/song_kind.h"
#include "library/cdg_partner.h"
#include "library/zip_member_names.h"
#include "library/ui/main_window.h"
#include "library/ui/path_text.h"
#include "library/ui/zip_browser.h"
#include "settings/library_settings.h"
#include "library/ui/play_control.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "lyrics/ui/karaoke_window.h"
#include "rotation/regulars_store.h"
#include "rotation/rotation_jukebox.h"
#include "rotation/ui/next_singer_banner.h"
#include "rotation/ui/singers_page.h"
#include "settings/ui/message_boxes.h"

namespace trovela {

namespace {

std::vector<TRotationSong> SelectedSongs(TSongListView& view) {
    std::vector<TRotationSong> songs;
    const SongList& list = view.Model().List();
    for (std::size_t row : view.SelectedRows()) {
        // Comment rows and rows without a path cannot be queued, and a selected row past the end
        // of the list is passed over.
        if (row >= list.size() || list[row].IsComment() || list[row].entry.Path.empty()) continue;
        songs.push_back(SongOfRow(list[row]));
    }
    return songs;
}

// "Add to singer" on a song list's pop-up: the selected rows join the chosen singer's queue,
// or the queue of a new singer whose name is asked.
void AddSingerItems(QMenu& menu, TSongListView& view, TSingersPage& page) {
    QMenu* singers = menu.addMenu(UiText("rotaddto", "Ajouter au chanteur"));
    singers->setObjectName(QStringLiteral("AddToSinger"));
    QAction* fresh = singers->addAction(UiText("rotnewsinger", "Nouveau chanteur..."));
    fresh->setObjectName(QStringLiteral("AddToNewSinger"));
    QObject::connect(fresh, &QAction::triggered, &page, [&view, &page] {
        // The selection is read before the name is asked, so the songs are those selected when the
        // item was chosen. A zero id from AskNewSinger adds nothing.
        const std::vector<TRotationSong> songs = SelectedSongs(view);
        if (const TSingerId id = page.AskNewSinger()) page.AddSongs(id, songs);
    });
    const auto& all = page.Rotation().Singers();
    if (!all.empty()) singers->addSeparator();
    for (const TSinger& singer : all) {
        QAction* a = singers->addAction(QString::fromStdString(singer.name));
        // The action keeps the id and not the reference, which would dangle if the rotation's list
        // of singers changed while the menu was open.
        const TSingerId id = singer.id;
        QObject::connect(a, &QAction::triggered, &page,
                         [&view, &page, id] { page.AddSongs(id, SelectedSongs(view)); });
    }
}

// The songs of an archive dragged from the zip browser ("preset row"): its song members as
// the panes list them, a CD+G song once (its MP3 or Ogg half left out).
std::vector<TRotationSong> SongsOfArchiveDrag(const QMimeData* data, TFDirZip* zip) {
    std::vector<TRotationSong> songs;
    if (data == nullptr || zip == nullptr) return songs;
    // The data is two decimal numbers with one space between: "2 14" means row 14 of preset 2's
    // list. Anything else, or a preset outside 0 to kPresets - 1, gives no songs; a row outside
    // the list gives a null item below.
    const QList<QByteArray> parts = data->data(QString::fromLatin1(TFDirZip::kMimeType)).split(' ');
    if (parts.size() != 2) return songs;
    bool presetOk = false;
    bool rowOk = false;
    const int preset = parts[0].toInt(&presetOk);
    const int row = parts[1].toInt(&rowOk);
    if (!presetOk || !rowOk || preset < 0 || preset >= TFDirZip::kPresets) return songs;
    const QListWidgetItem* item = zip->List(preset)->item(row);
    if (item == nullptr) return songs;
    const std::string archive = ToPath(item->data(TFDirZip::kPathRole).toString());
    const std::size_t slash = archive.rfind('/');
    if (archive.empty() || slash == std::string::npos) return songs;
    ScanOptions options;
    // The archive is listed as one named file of its folder, with its members. The folder keeps at
    // least one character, so "/songs/a.zip" splits into "/songs" and "a.zip", and "/a.zip" into
    // "/" and "a.zip".
    options.members = true;
    const ScanResult listed =
        ListNamedFile(archive.substr(0, std::max<std::size_t>(slash, 1)), archive.substr(slash + 1), options, 0);
    // All member names are gathered first, since the CD+G half of a song may be listed after its
    // MP3 or Ogg half.
    std::vector<std::string> names;
    for (const SongRow& r : listed.rows)
        if (r.entry.IsMember()) names.push_back(std::string(MemberFileName(r.entry.MemberName)));
    for (const SongRow& r : listed.rows) {
        if (!r.entry.IsMember() || r.IsComment() || !IsSongKind(r.entry.MemberKind)) continue;
        // With song.mp3 and song.cdg in the archive, the MP3 row finds its partner and is skipped,
        // so the CD+G row alone stands for the song. An MP3 without a partner is kept.
        const auto kind = r.entry.MemberKind;
        if ((kind == skMp3 || kind == skOgg) &&
            !CdgPartnerAmong(MemberFileName(r.entry.MemberName), names).empty())
            continue;
        songs.push_back(SongOfRow(r));
    }
    return songs;
}

}  // namespace

TRotationWiring::TRotationWiring(TKDf1& main, TKFPlayer& console, TKara& kara,
                                 std::string regularsFile)
    : FMain(main), FConsole(console) {
    if (regularsFile.empty())
        regularsFile = TRegularsStore::DefaultFolder() + "/" + TRegularsStore::kFileName;
    // The tab widget is the page's parent and so deletes it; the destructor here only unhooks it.
    FPage = new TSingersPage(std::move(regularsFile), main.Pages());
    main.Pages()->addTab(FPage, UiText("rotsingers", "Chanteurs"));
    FBanner = new TNextSingerBanner(kara);
    // The page's texts follow the language chosen, after what was there before.
    auto languageApplied = main.Links().LanguageApplied;
    main.Links().LanguageApplied = [languageApplied, &main, page = FPage] {
        if (languageApplied) languageApplied();
        page->ApplyLanguage();
        // The tab is looked up by its page at each call, so a change in the order of tabs does no
        // harm.
        main.Pages()->setTabText(main.Pages()->indexOf(page), UiText("rotsingers", "Chanteurs"));
    };

    std::vector<TSongListView*> views;
    for (int p = 0; p < TDirectoryPanes::kPresets; ++p) views.push_back(&main.Panes().ListView(p));
    views.push_back(&main.Catalogues().ListView());
    FPage->DropFormats.append(QString::fromLatin1(TFDirZip::kMimeType));
    // The views are captured by value as a list of pointers, so the panes and the catalogue page
    // must outlive this callback; the destructor clears it. A zip browser drag is recognised by
    // its own format, and any other is read as rows of these views.
    FPage->SongsOfDrop = [views, &main](const QMimeData* data) {
        if (data != nullptr && data->hasFormat(QString::fromLatin1(TFDirZip::kMimeType)))
            return SongsOfArchiveDrag(data, main.ZipBrowser());
        return SongsOfRowDrag(data, views);
    };

    // The lists' pop-ups keep what they had and gain the singers.
    auto panesMenu = main.Panes().ExtendMenu;
    // The earlier callback runs first, so the singers' submenu comes after the items it adds.
    main.Panes().ExtendMenu = [panesMenu, page = FPage](QMenu& menu, TSongListView& view) {
        if (panesMenu) panesMenu(menu, view);
        AddSingerItems(menu, view, *page);
    };
    auto catalogueMenu = main.Catalogues().ExtendMenu;
    main.Catalogues().ExtendMenu = [catalogueMenu, page = FPage](QMenu& menu, TSongListView& view) {
        if (catalogueMenu) catalogueMenu(menu, view);
        AddSingerItems(menu, view, *page);
    };

    TPlayControl& player = main.Player();
    TPlayDispatcher& dispatcher = player.Dispatcher();
    dispatcher.SetRotation(&FPage->Jukebox());
    FConnections.push_back(QObject::connect(FPage, &TSingersPage::RotationJukeboxToggled, FPage,
                                            [this, &dispatcher] {
                                                // The state is read before the toggle: when the
                                                // jukebox is active, this press stops it, and the
                                                // MP3 page gets its own key and tempo back.
                                                if (dispatcher.JukeboxActive()) RestoreMp3Key();
                                                dispatcher.StartStopRotation();
                                                FPage->Refresh();
                                            }));
    // The rest of the song playing now, as the transport last showed it (0 once stopped).
    FPage->Singers().RemainingMs = [this] { return FRemainingMs; };
    FConnections.push_back(QObject::connect(&player, &TPlayControl::PositionShown, FPage,
                                            [this](int, qint64 currentMs, qint64 totalMs) {
                                                // At 150000 ms of 200000 the rest is 50000. A
                                                // position past the end gives 0 and not a negative
                                                // wait.
                                                FRemainingMs = totalMs > 0 ? std::max<qint64>(totalMs - currentMs, 0) : 0;
                                            }));
    // The waits count the jukebox's delay between songs (0 counts as 1 s, as it plays).
    FPage->Singers().GapMs = [&main] {
        // A songDelay of 0 gives 1000 ms, and one of 5 gives 5000.
        return static_cast<std::int64_t>(std::max(main.Settings().songDelay, 1)) * 1000;
    };
    player.Links().ApplyKeyTempo = [this](bool midi, const TSongKeyTempo& keyTempo) {
        // An MP3 song's values can go into the page at once. A MIDI song's would be lost when the
        // player prepares the song, so they wait for KaraokeDisplayStarted.
        if (midi)
            FPendingMidi = keyTempo;
        else
            ApplyMp3Key(keyTempo);
    };
    player.Links().ShowNextSinger = [this](const std::string& caption, int seconds) {
        // The song that used the singer's values is over, so they are undone before the next song
        // can bring its own. Without this, a next song with no key of its own would play with the
        // last singer's.
        RestoreMp3Key();
        QString text = QString::fromStdString(caption);
        // The second line, naming the singer after next, is added only to a caption that has text;
        // an empty caption reaches the banner as it is.
        if (!text.isEmpty() && FPage->ShowAfterNext()) {
            if (const auto after = FPage->Rotation().PeekAfterNext())
                text += QLatin1Char('\n') + Formatted("rotbannerthen", "puis %s",
                                                       QString::fromStdString(NextUpCaption(*after)));
        }
        FBanner->Show(text, seconds);
    };
    // Any song playing (its position moving) takes the banner away.
    FConnections.push_back(QObject::connect(&player, &TPlayControl::PositionShown, FBanner,
                                            [this](int, qint64, qint64 totalMs) {
                                                if (totalMs > 0) FBanner->Hide();
                                            }));
    console.Session().AddObserver(this);
    // The page's errors are the main window's; the evening under way before the program
    // closed comes back once the window is on show (so a damaged file is said over it).
    FPage->ShowError = [&main](const QString& text) {
        // The main window's link is looked up when the error comes, so one set after this
        // constructor is used too.
        if (main.Links().ShowError)
            main.Links().ShowError(text);
        else
            WarningBox(text);
    };
    FConnections.push_back(QObject::connect(&main, &TKDf1::FirstShowDone, FPage,
                                            [page = FPage] { page->RestoreEvening(); }));
}

TRotationWiring::~TRotationWiring() {
    FConsole.Session().RemoveObserver(this);
    // This class is not a QObject, and the connections have the page or the banner as their
    // context. Qt would therefore keep them after this object is gone, with lambdas that still
    // hold its address.
    for (const QMetaObject::Connection& connection : FConnections) QObject::disconnect(connection);
    TPlayControl& player = FMain.Player();
    // The dispatcher holds a pointer to the page's jukebox, and the callbacks cleared below
    // capture this object or the song lists.
    player.Dispatcher().SetRotation(nullptr);
    player.Links().ApplyKeyTempo = nullptr;
    player.Links().ShowNextSinger = nullptr;
    FPage->SongsOfDrop = nullptr;
    FPage->ShowError = nullptr;
    FPage->Singers().RemainingMs = nullptr;
}

void TRotationWiring::SongOpening(const std::string&) {
    // A key belongs to the song it was given for; a load that failed leaves none behind.
    FPendingMidi.reset();
    FBanner->Hide();
}

void TRotationWiring::KaraokeDisplayStarted() {
    // The player has prepared the song (which clears its tempo offset) and plays its first
    // note next: the singer's transposition and tempo go in now.
    if (!FPendingMidi) return;
    // The values are copied and the pending ones cleared before the controls change, so they serve
    // one start only, even if a control's change leads back here.
    const TSongKeyTempo keyTempo = *FPendingMidi;
    FPendingMidi.reset();
    if (QSlider* transposition = FConsole.TranspA()) transposition->setValue(keyTempo.key);
    if (QSpinBox* tempo = FConsole.TempoOffset()) tempo->setValue(keyTempo.tempo);
}

void TRotationWiring::ApplyMp3Key(const TSongKeyTempo& keyTempo) {
    TMp3Page* page = FConsole.Mp3Page();
    if (page == nullptr) return;
    // Only the first change saves the page's values. If a second singer's song follows with no
    // restore between, FMp3Before still holds the user's own settings and not the first singer's.
    if (!FMp3Before) FMp3Before = std::make_pair(page->KeyBox()->value(), page->TempoBox()->value());
    page->KeyBox()->setValue(std::clamp(keyTempo.key, page->KeyBox()->minimum(), page->KeyBox()->maximum()));
    // The singer's tempo is an offset and the box holds a value around 100: an offset of -10 sets
    // 90, and one beyond the box's range stops at its limit.
    page->TempoBox()->setValue(
        std::clamp(100 + keyTempo.tempo, page->TempoBox()->minimum(), page->TempoBox()->maximum()));
}

void TRotationWiring::RestoreMp3Key() {
    if (!FMp3Before) return;
    if (TMp3Page* page = FConsole.Mp3Page()) {
        page->KeyBox()->setValue(FMp3Before->first);
        page->TempoBox()->setValue(FMp3Before->second);
    }
    // Cleared even when there is no page, so that the next singer's song saves fresh values. A
    // second call in a row does nothing.
    FMp3Before.reset();
}

}  // namespace trovela
