#include "app/rotation_wiring.h"

#include <QAction>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>

#include "console/ui/mp3_page.h"
#include "console/ui/player_console.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/directory_panes.h"
#include "library/ui/main_window.h"
#include "settings/library_settings.h"
#include "library/ui/play_control.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "lyrics/ui/karaoke_window.h"
#include "rotation/regulars_store.h"
#include "rotation/rotation_jukebox.h"
#include "rotation/ui/next_singer_banner.h"
#include "rotation/ui/singers_page.h"

namespace trovela {

namespace {

// "Add to singer" on a song list's pop-up: the selected rows join the chosen singer's queue.
void AddSingerItems(QMenu& menu, TSongListView& view, TSingersPage& page) {
    QMenu* singers = menu.addMenu(QStringLiteral("Add to singer"));
    singers->setObjectName(QStringLiteral("AddToSinger"));
    const auto& all = page.Rotation().Singers();
    if (all.empty()) singers->addAction(QStringLiteral("No singers yet"))->setEnabled(false);
    for (const TSinger& singer : all) {
        QAction* a = singers->addAction(QString::fromStdString(singer.name));
        const TSingerId id = singer.id;
        QObject::connect(a, &QAction::triggered, &page, [&view, &page, id] {
            std::vector<TRotationSong> songs;
            const SongList& list = view.Model().List();
            for (std::size_t row : view.SelectedRows()) {
                if (row >= list.size() || list[row].IsComment()) continue;
                songs.push_back(SongOfRow(list[row]));
            }
            page.AddSongs(id, songs);
        });
    }
}

}  // namespace

TRotationWiring::TRotationWiring(TKDf1& main, TKFPlayer& console, TKara& kara,
                                 std::string regularsFile)
    : FMain(main), FConsole(console) {
    if (regularsFile.empty())
        regularsFile = TRegularsStore::DefaultFolder() + "/" + TRegularsStore::kFileName;
    FPage = new TSingersPage(std::move(regularsFile), main.Pages());
    main.Pages()->addTab(FPage, QStringLiteral("Singers"));
    FBanner = new TNextSingerBanner(kara);

    std::vector<TSongListView*> views;
    for (int p = 0; p < TDirectoryPanes::kPresets; ++p) views.push_back(&main.Panes().ListView(p));
    views.push_back(&main.Catalogues().ListView());
    FPage->SongsOfDrop = [views](const QMimeData* data) { return SongsOfRowDrag(data, views); };

    // The lists' pop-ups keep what they had and gain the singers.
    auto panesMenu = main.Panes().ExtendMenu;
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
                                                if (dispatcher.JukeboxActive()) RestoreMp3Key();
                                                dispatcher.StartStopRotation();
                                                FPage->Refresh();
                                            }));
    // The waits count the jukebox's delay between songs (0 counts as 1 s, as it plays).
    FPage->Singers().GapMs = [&main] {
        return static_cast<std::int64_t>(std::max(main.Settings().songDelay, 1)) * 1000;
    };
    player.Links().ApplyKeyTempo = [this](bool midi, const TSongKeyTempo& keyTempo) {
        if (midi)
            FPendingMidi = keyTempo;
        else
            ApplyMp3Key(keyTempo);
    };
    player.Links().ShowNextSinger = [this](const std::string& caption, int seconds) {
        RestoreMp3Key();
        QString text = QString::fromStdString(caption);
        if (!text.isEmpty() && FPage->ShowAfterNext()) {
            if (const auto after = FPage->Rotation().PeekAfterNext())
                text += QStringLiteral("\nthen ") + QString::fromStdString(NextUpCaption(*after));
        }
        FBanner->Show(text, seconds);
    };
    // Any song playing (its position moving) takes the banner away.
    FConnections.push_back(QObject::connect(&player, &TPlayControl::PositionShown, FBanner,
                                            [this](int, qint64, qint64 totalMs) {
                                                if (totalMs > 0) FBanner->Hide();
                                            }));
    console.Session().AddObserver(this);
}

TRotationWiring::~TRotationWiring() {
    FConsole.Session().RemoveObserver(this);
    for (const QMetaObject::Connection& connection : FConnections) QObject::disconnect(connection);
    TPlayControl& player = FMain.Player();
    player.Dispatcher().SetRotation(nullptr);
    player.Links().ApplyKeyTempo = nullptr;
    player.Links().ShowNextSinger = nullptr;
    FPage->SongsOfDrop = nullptr;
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
    const TSongKeyTempo keyTempo = *FPendingMidi;
    FPendingMidi.reset();
    if (QSlider* transposition = FConsole.TranspA()) transposition->setValue(keyTempo.key);
    if (QSpinBox* tempo = FConsole.TempoOffset()) tempo->setValue(keyTempo.tempo);
}

void TRotationWiring::ApplyMp3Key(const TSongKeyTempo& keyTempo) {
    TMp3Page* page = FConsole.Mp3Page();
    if (page == nullptr) return;
    if (!FMp3Before) FMp3Before = std::make_pair(page->KeyBox()->value(), page->TempoBox()->value());
    page->KeyBox()->setValue(std::clamp(keyTempo.key, page->KeyBox()->minimum(), page->KeyBox()->maximum()));
    page->TempoBox()->setValue(
        std::clamp(100 + keyTempo.tempo, page->TempoBox()->minimum(), page->TempoBox()->maximum()));
}

void TRotationWiring::RestoreMp3Key() {
    if (!FMp3Before) return;
    if (TMp3Page* page = FConsole.Mp3Page()) {
        page->KeyBox()->setValue(FMp3Before->first);
        page->TempoBox()->setValue(FMp3Before->second);
    }
    FMp3Before.reset();
}

}  // namespace trovela
