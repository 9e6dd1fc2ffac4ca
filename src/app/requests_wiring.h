#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <thread>

#include "requests/request_inbox.h"
#include "requests/request_options.h"
#include "requests/song_book.h"

namespace trovela {

class TKDf1;
class TRequestServer;
class TRotationWiring;
class RegistryStore;

// Song requests from phones in the program: the inbox over the "Singers" page's rotation,
// the song book of the published folders and catalogues (the panes' four folders when none
// is chosen), and the server, listening while the options (or the command line) say so.
//
// The book is listed on a thread of its own (titles come from the song-information cache or
// the files); the server answers with the book it has until the new one is ready.
//
// Made after the rotation's wiring, destroyed before it.
//
// Threads: UI thread only (the listing thread hands its book over through the event loop).
class TRequestsWiring : public QObject {
    Q_OBJECT
  public:
    TRequestsWiring(TKDf1& main, TRotationWiring& rotation, RegistryStore& store);
    ~TRequestsWiring() override;

    // Applies options: the inbox's "accept directly", the book listed again when the
    // published sources changed, the server started (or restarted on a new port or rules)
    // or stopped. False when the server should listen and cannot (see LastError).
    bool Apply(const TRequestOptions& options);
    // `trovela --requests[=PORT]`: on for this run, on PORT when given (0: the options').
    bool StartFromCommandLine(std::uint16_t port);

    const TRequestOptions& Options() const { return FOptions; }
    TRequestInbox& Inbox() { return *FInbox; }
    TRequestServer& Server() { return *FServer; }
    QString LastError() const { return FError; }
    // The book the server answers with now.
    std::shared_ptr<const TSongBook> Book() const { return FBook; }

  signals:
    // A newly listed book is in use.
    void BookReady(std::size_t songs);

  private:
    TSongBookSources SourcesOf(const TRequestOptions& options) const;
    void ListBook(TSongBookSources sources);
    void BookListed(std::shared_ptr<const TSongBook> book, unsigned generation);
    bool StartServer();

    TKDf1& FMain;
    TRotationWiring& FRotation;
    TRequestOptions FOptions;
    std::unique_ptr<TRequestInbox> FInbox;
    std::unique_ptr<TRequestServer> FServer;
    std::shared_ptr<const TSongBook> FBook;
    TSongBookSources FSources;
    bool FListed = false;
    unsigned FGeneration = 0;
    std::thread FLister;
    QString FError;
};

}  // namespace trovela
