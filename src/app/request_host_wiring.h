#pragma once

#include <QMetaObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "requests/request_options.h"

namespace trovela {

class RegistryStore;
class TKDf1;
class TKara;
class TOptionsWiring;
class TRequestInbox;
class TRequestInvite;
class TRequestListPanel;
class TRequestServer;
class TRotationWiring;

// The host's side of requests from phones: the "Requests" list beside the rotation on the
// "Singers" page, the invite (address, QR code, code) on the karaoke window between songs
// while the server listens, and the requests' group in the options dialog, whose changes are
// stored at once and handed to the server's side (`OptionsChanged`).
//
// Made after the rotation's and the options' wiring, destroyed before them.
//
// Threads: UI thread only.
class TRequestHostWiring {
  public:
    TRequestHostWiring(TKDf1& main, TKara& kara, TRotationWiring& rotation, TOptionsWiring& options,
                       RegistryStore& store, TRequestInbox& inbox);
    ~TRequestHostWiring();
    TRequestHostWiring(const TRequestHostWiring&) = delete;
    TRequestHostWiring& operator=(const TRequestHostWiring&) = delete;

    TRequestListPanel& Panel() { return *FPanel; }
    TRequestInvite& Invite() { return *FInvite; }
    const TRequestOptions& Options() const { return FOptions; }
    // Stores the options (the settings file is written), gives the inbox its setting and
    // tells the server's side; its answer (why it could not listen, empty when it could) is
    // shown under the options' group.
    void SetOptions(const TRequestOptions& options);
    // The options in force for this run without storing them (`trovela --requests`).
    void ShowOptions(const TRequestOptions& options);
    QString Problem() const { return FProblem; }

    // The server's side: whether it listens, the page's address and the code to type (empty
    // when none is required). Until set, nothing listens.
    std::function<bool()> Listening;
    std::function<QString()> PageUrl;
    std::function<QString()> Code;
    std::function<QString(const TRequestOptions&)> OptionsChanged;

    // Takes Listening, PageUrl and Code from the server and shows or hides the invite when it
    // starts or stops listening.
    void ConnectServer(TRequestServer& server);

    // Shows or hides the invite as things stand (the server started or stopped, a song
    // started or ended).
    void UpdateInvite();

  private:
    TKDf1& FMain;
    TRotationWiring& FRotation;
    TOptionsWiring& FOptionsWiring;
    RegistryStore& FStore;
    TRequestInbox& FInbox;
    TRequestOptions FOptions;
    QString FProblem;
    TRequestListPanel* FPanel = nullptr;
    TRequestInvite* FInvite = nullptr;
    bool FSongPlaying = false;
    std::function<void(const std::string&, int)> FNextSingerBefore;
    std::vector<QMetaObject::Connection> FConnections;
};

}  // namespace trovela
