/*
 * Keeps the request inbox, the song book and the server in step with one set of options. Options
 * change only in Apply, which starts a listing when the sources differ and starts the server when
 * its settings differ or it is not listening. The listing thread builds a book and posts it to the
 * event loop, where BookListed swaps it in and passes it to the server.
 */
#include "app/requests_wiring.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cstdio>

#include "app/rotation_wiring.h"
#include "library/song_info_cache.h"
#include "library/ui/main_window.h"
#include "requests/ui/request_server.h"
#include "rotation/ui/singers_page.h"
#include "settings/library_settings.h"

namespace trovela {

TRequestsWiring::TRequestsWiring(TKDf1& main, TRotationWiring& rotation, RegistryStore& store)
    : FMain(main), FRotation(rotation) {
    FInbox = std::make_unique<TRequestInbox>(rotation.Page().Rotation());
    FServer = std::make_unique<TRequestServer>(*FInbox);
    FBook = std::make_shared<TSongBook>();
    // A request accepted (by the host or directly) changes the rotation the page shows.
    FInbox->AddChangedListener([page = &rotation.Page()] { page->Refresh(); });
    TRequestOptions options;
    ReadRequestOptions(store, options);
    // A server that cannot start does not stop the construction: the result is dropped here and
    // the reason stays in FError.
    Apply(options);
}

TRequestsWiring::~TRequestsWiring() {
    // The thread must be joined before the members go: destroying a joinable std::thread ends the
    // program, and the thread still tests self when its book is built.
    FServer->Stop();
    // The listing reads files only; its book is dropped when it ends.
    if (FLister.joinable()) FLister.join();
}

TSongBookSources TRequestsWiring::SourcesOf(const TRequestOptions& options) const {
    TSongBookSources sources;
    sources.folders = options.folders;
    sources.catalogues = options.catalogues;
    if (sources.folders.empty() && sources.catalogues.empty()) {
        // Panes may show the same folder, so each path is taken once: /a, /b, /a and an empty one
        // give /a, /b.
        for (const std::string& folder : FMain.Settings().paneFolders)
            if (!folder.empty() &&
                std::find(sources.folders.begin(), sources.folders.end(), folder) ==
                    sources.folders.end())
                sources.folders.push_back(folder);
    }
    sources.subfolders = FMain.Settings().subFolders;
    return sources;
}

void TRequestsWiring::ListBook(TSongBookSources sources) {
    // Assigning to a joinable std::thread would end the program, so a listing still running is
    // waited for, on the calling thread.
    if (FLister.joinable()) FLister.join();
    // The join does not take back a book already queued for the event loop. The new number makes
    // BookListed drop it: book 1 arriving when FGeneration is 2 is ignored.
    const unsigned generation = ++FGeneration;
    QPointer<TRequestsWiring> self(this);
    FLister = std::thread([self, sources = std::move(sources), generation] {
        SongInfoCache cache;  // one per thread
        auto book = std::make_shared<const TSongBook>(TSongBook::FromSources(sources, &cache));
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(), [self, book, generation] {
                if (self) self->BookListed(book, generation);
            },
            Qt::QueuedConnection);
    });
}

void TRequestsWiring::BookListed(std::shared_ptr<const TSongBook> book, unsigned generation) {
    if (generation != FGeneration) return;  // an older listing; a newer one is on its way
    FBook = std::move(book);
    FServer->SetBook(FBook);
    emit BookReady(FBook->size());
}

bool TRequestsWiring::StartServer() {
    TRequestServerOptions server;
    server.port = static_cast<std::uint16_t>(FOptions.port);
    server.codeRequired = FOptions.codeRequired;
    server.perMinute = FOptions.perMinute;
    server.book = FBook;
    TSingersPage* page = &FRotation.Page();
    server.placeOf = [page](const std::string& singer) -> std::optional<TRequestPlace> {
        const TRotation& rotation = page->Rotation();
        const TSinger* found = rotation.FindByName(singer);
        if (!found) return std::nullopt;
        const std::int64_t remaining = page->Singers().RemainingMs ? page->Singers().RemainingMs() : 0;
        const std::int64_t gap = page->Singers().GapMs ? page->Singers().GapMs() : 0;
        for (const TSingerWait& wait : rotation.EstimatedWaits(remaining, gap))
            if (wait.singer == found->id) return TRequestPlace{wait.songsBefore, wait.waitMs};
        return std::nullopt;
    };
    FError.clear();
    if (FServer->Start(server, &FError)) return true;
    std::fprintf(stderr, "trovela: %s\n", FError.toLocal8Bit().constData());
    return false;
}

bool TRequestsWiring::Apply(const TRequestOptions& options) {
    const TRequestOptions before = FOptions;
    const bool wasListening = FServer->IsListening();
    FOptions = Normalized(options);
    FInbox->SetAcceptDirectly(FOptions.acceptDirectly);
    if (!FOptions.enabled) {
        FServer->Stop();
        return true;
    }
    const TSongBookSources sources = SourcesOf(FOptions);
    // FListed makes the first enabled call list the book even when the sources equal the default
    // FSources.
    if (!FListed || sources.folders != FSources.folders ||
        sources.catalogues != FSources.catalogues || sources.subfolders != FSources.subfolders) {
        FSources = sources;
        FListed = true;
        ListBook(sources);
    }
    // Settings count only for a server that was listening, so a failed start is tried again at the
    // next call with the same options.
    const bool sameServer = wasListening && before.port == FOptions.port &&
                            before.codeRequired == FOptions.codeRequired &&
                            before.perMinute == FOptions.perMinute;
    if (sameServer) return true;
    return StartServer();
}

bool TRequestsWiring::StartFromCommandLine(std::uint16_t port) {
    TRequestOptions options = FOptions;
    options.enabled = true;
    if (port != 0) options.port = port;
    return Apply(options);
}

}  // namespace trovela
