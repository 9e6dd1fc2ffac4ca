/*
 * Connects the request list, the invite and the options group to the player, the inbox and the
 * settings store. Changes made in the list or in the dialog go through SetOptions, which updates
 * the shared FOptions, passes the values on and ends in UpdateInvite. That method alone decides
 * whether the invite shows, from the server callbacks, the options and FSongPlaying, so whatever
 * alters one of these calls it afterwards. The constructor hooks into callbacks owned by other
 * objects, and the destructor takes back those that capture this object.
 */
#include "app/request_host_wiring.h"

#include <QPointer>

#include "app/options_wiring.h"
#include "app/rotation_wiring.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "lyrics/ui/karaoke_window.h"
#include "requests/request_inbox.h"
#include "requests/ui/request_invite.h"
#include "requests/ui/request_list_panel.h"
#include "requests/ui/request_options_group.h"
#include "requests/ui/request_server.h"
#include "rotation/ui/singers_page.h"
#include "settings/library_settings.h"
#include "settings/ui/options_dialog.h"

namespace trovela {

TRequestHostWiring::TRequestHostWiring(TKDf1& main, TKara& kara, TRotationWiring& rotation,
                                       TOptionsWiring& options, RegistryStore& store,
                                       TRequestInbox& inbox)
    : FMain(main), FRotation(rotation), FOptionsWiring(options), FStore(store), FInbox(inbox) {
    // Read first, since the inbox takes its setting from the stored values.
    ReadRequestOptions(store, FOptions);
    FInbox.SetAcceptDirectly(FOptions.acceptDirectly);

    TSingersPage& page = rotation.Page();
    FPanel = new TRequestListPanel(inbox, &page);
    page.AddPanel(FPanel);
    // The requests' wiring redraws the page on every change of the inbox.
    FPanel->AcceptDirectlyChanged = [this](bool on) {
        // Starts from a copy of the current options so that the tick changes one field and the
        // others keep their values.
        TRequestOptions changed = FOptions;
        changed.acceptDirectly = on;
        SetOptions(changed);
    };
    FInvite = new TRequestInvite(kara);
    // The list's and the invite's texts follow the language chosen, after what was there.
    auto languageApplied = main.Links().LanguageApplied;
    // This handler stays installed after the destructor, so it captures no this and holds the
    // widgets by QPointer, which turns null once they are destroyed.
    main.Links().LanguageApplied = [languageApplied, panel = QPointer(FPanel),
                                    invite = QPointer(FInvite)] {
        if (languageApplied) languageApplied();
        if (panel) panel->ApplyLanguage();
        if (invite) invite->ApplyLanguage();
    };

    // Between songs of the rotation the invite joins the next singer's banner.
    TPlayControl& player = main.Player();
    // The earlier handler is kept both to be called first and to be put back by the destructor.
    FNextSingerBefore = player.Links().ShowNextSinger;
    player.Links().ShowNextSinger = [this](const std::string& caption, int seconds) {
        if (FNextSingerBefore) FNextSingerBefore(caption, seconds);
        // Cleared before UpdateInvite, which would otherwise still see a song playing and hide the
        // invite.
        FSongPlaying = false;
        UpdateInvite();
    };
    // A song's position moving means a song plays; the idle display (no length) means none.
    FConnections.push_back(QObject::connect(&player, &TPlayControl::PositionShown, FInvite,
                                            [this](int, qint64, qint64 totalMs) {
                                                const bool playing = totalMs > 0;
                                                // Positions arrive repeatedly during a song; only a
                                                // change between playing and idle needs the invite
                                                // updated.
                                                if (playing == FSongPlaying) return;
                                                FSongPlaying = playing;
                                                UpdateInvite();
                                            }));

    options.ExtendDialog = [this](TOptions& dialog) {
        auto* group = new TRequestOptionsGroup(&dialog);
        // Reads FOptions when called, so the group also sees changes made in the list after the
        // dialog was extended.
        group->Current = [this] { return FOptions; };
        group->Apply = [this, group](const TRequestOptions& changed) {
            SetOptions(changed);
            // Has to follow SetOptions, which refreshes FProblem with the answer to this very
            // change.
            group->ShowProblem(FProblem);
        };
        group->Folders = [this] {
            const auto& panes = FMain.Settings().paneFolders;
            return std::vector<std::string>(panes.begin(), panes.end());
        };
        group->Catalogues = [this] { return FMain.Settings().catalogues; };
        QObject::connect(&dialog, &TOptions::LanguageApplied, group,
                         &TRequestOptionsGroup::ApplyLanguage);
        dialog.AddSideGroup(group);
        // A problem left by an earlier change is shown as soon as the dialog is extended.
        group->ShowProblem(FProblem);
    };
}

// The connections and handlers undone here capture this object and would call into it after its
// end; the player and the options wiring must therefore still exist.
TRequestHostWiring::~TRequestHostWiring() {
    for (const QMetaObject::Connection& connection : FConnections) QObject::disconnect(connection);
    FOptionsWiring.ExtendDialog = nullptr;
    FMain.Player().Links().ShowNextSinger = FNextSingerBefore;
    FPanel->AcceptDirectlyChanged = nullptr;
}

void TRequestHostWiring::SetOptions(const TRequestOptions& options) {
    // Everything below reads the normalized copy, so the store, the inbox and the server's side
    // receive the same values.
    FOptions = Normalized(options);
    // A file that cannot be written keeps the values in the store for the closing save,
    // which reports it like every other setting.
    WriteRequestOptions(FStore, FOptions);
    FInbox.SetAcceptDirectly(FOptions.acceptDirectly);
    FPanel->ShowAcceptDirectly();
    // Without a listener the problem becomes empty, which also clears an older message.
    FProblem = OptionsChanged ? OptionsChanged(FOptions) : QString();
    UpdateInvite();
}

// Leaves the store and OptionsChanged alone, so FProblem keeps its last value.
void TRequestHostWiring::ShowOptions(const TRequestOptions& options) {
    FOptions = Normalized(options);
    FPanel->ShowAcceptDirectly();
    UpdateInvite();
}

void TRequestHostWiring::ConnectServer(TRequestServer& server) {
    // The three callbacks hold the server by reference, and the destructor does not reset them:
    // the server must live as long as UpdateInvite can run.
    Listening = [&server] { return server.IsListening(); };
    PageUrl = [&server] { return server.PageUrl().toString(); };
    Code = [&server] { return server.Code(); };
    FConnections.push_back(QObject::connect(&server, &TRequestServer::ListeningChanged, FInvite,
                                            [this] { UpdateInvite(); }));
    // The server may already be listening, in which case no change signal would come to show the
    // invite.
    UpdateInvite();
}

void TRequestHostWiring::UpdateInvite() {
    const bool listening = Listening && Listening();
    const QString url = PageUrl ? PageUrl() : QString();
    // One failed condition is enough to hide it; an empty address counts too, as there would be
    // nothing to show.
    if (!listening || !FOptions.showInvite || FSongPlaying || url.isEmpty()) {
        FInvite->Hide();
        return;
    }
    // An empty code is passed when none is required or no Code callback is set.
    FInvite->Show(url, FOptions.codeRequired && Code ? Code() : QString());
}

}  // namespace trovela
