// The library window's player side: the transport on the tool bar, the catalogue page's
// jukebox controls, the log page, the player menu and the "Image" menu.

#include <QAction>
#include <QActionGroup>
#include <QDial>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "console/ui/player_console.h"
#include "library/song_picture.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/main_window.h"
#include "library/ui/path_text.h"
#include "library/ui/play_control.h"
#include "library/ui/play_log_page.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "library/ui/transport_bar.h"
#include "platform/paths.h"
#include "settings/ui/message_boxes.h"

namespace trovela {

namespace {

// The position in this array is the order number: PictureOrderClick takes it as its argument and
// stores it in choiceImage, so moving an entry changes what a stored choice means.
constexpr const char* kOrderActions[5] = {"ABC1", "ACB1", "BAC1", "CAB1", "BA1"};

}  // namespace

// Expects the tool bar, the catalogue page, page 2 of the tabs and the menu actions to exist
// already, since it uses them without a check. FPlay is built after the transport and the log page
// because it takes references to both; the connections come last because they need FPlay.
void TKDf1::BuildPlayer() {
    auto* tools = findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    FTransport = new TTransportBar(tools);
    tools->addWidget(FTransport);

    FJukeboxControls = new TJukeboxControls(FCataloguePage);
    // Index 1 places the controls right below the first item of the catalogue page's layout.
    if (auto* layout = qobject_cast<QVBoxLayout*>(FCataloguePage->layout()))
        layout->insertWidget(1, FJukeboxControls);

    auto* logLayout = new QVBoxLayout(FPages->widget(2));
    logLayout->setContentsMargins(0, 0, 0, 0);
    FLogPage = new TPlayLogPage(FPages->widget(2));
    logLayout->addWidget(FLogPage);
    // FLinks is looked up when an error occurs, so a box replaced after the window was built is
    // still the one used.
    FLogPage->ShowError = [this](const QString& text) {
        if (FLinks.ShowError)
            FLinks.ShowError(text);
        else
            WarningBox(text);
    };

    FPlay = new TPlayControl(*this, FSettings, *FTransport, *FLogPage);
    connect(FPlay, &TPlayControl::SongPictureChosen, this, &TKDf1::SongPictureChosen);
    connect(FTransport, &TTransportBar::PlayClicked, this, &TKDf1::PlayClick);
    connect(FTransport, &TTransportBar::PauseClicked, this, &TKDf1::PauseClick);
    connect(FTransport, &TTransportBar::StopClicked, this, &TKDf1::StopPlayback);
    connect(FTransport, &TTransportBar::JukeboxClicked, this, &TKDf1::JukeboxClick);
    connect(FTransport, &TTransportBar::CountClicked, FPlay, &TPlayControl::ToggleCountUp);
    connect(FTransport, &TTransportBar::PositionMoved, FPlay, &TPlayControl::PositionMoved);
    // FConsole is null until SetWindows has run and again once the console is destroyed; volume
    // changes are dropped in both cases.
    connect(FTransport, &TTransportBar::VolumeChanged, this, [this](int value) {
        if (FConsole != nullptr) FConsole->VolumeKnob()->setValue(value);
    });
    connect(FJukeboxControls, &TJukeboxControls::PreviousClicked, this, &TKDf1::PreviousSongClick);
    connect(FJukeboxControls, &TJukeboxControls::NextClicked, this, &TKDf1::NextSongClick);
    connect(FJukeboxControls, &TJukeboxControls::ModeChanged, this,
            [this](int mode) { FPlay->Dispatcher().SetMode(mode); });

    // The player menu.
    for (const char* name : {"InternalPlayer", "ExternalPlayer", "ChangeExtPlayer"})
        Action(name)->setEnabled(true);
    Menu("Player1")->menuAction()->setEnabled(true);
    connect(Action("InternalPlayer"), &QAction::triggered, this, &TKDf1::InternalPlayerClick);
    connect(Action("ExternalPlayer"), &QAction::triggered, this, &TKDf1::ExternalPlayerClick);
    connect(Action("ChangeExtPlayer"), &QAction::triggered, this, [this] { ChangeExtPlayerClick(); });
}

// Play, jukebox, next and previous ask for CurrentList() at the moment of the click, so they act
// on the list on show then, even if the playing song came from another pane.
void TKDf1::PlayClick() {
    FPlay->Dispatcher().PlaySelection(CurrentList().Model().List(), false);
}

void TKDf1::PauseClick() {
    FPlay->Dispatcher().PauseResume();
}

void TKDf1::JukeboxClick() {
    FPlay->Dispatcher().StartStopJukebox(CurrentList().Model().List());
}

void TKDf1::NextSongClick() {
    FPlay->Dispatcher().NextSong(CurrentList().Model().List());
}

void TKDf1::PreviousSongClick() {
    FPlay->Dispatcher().PreviousSong(CurrentList().Model().List());
}

// The song is stopped before the setting changes, so it ends under the player choice it began
// with. Setting the check mark here keeps the menu right for calls that do not come from it.
void TKDf1::InternalPlayerClick() {
    if (MidiPlaying()) StopPlayback();
    FSettings.internalPlayer = true;
    Action("InternalPlayer")->setChecked(true);
}

// The file is asked for only when none is stored. With extPlayer empty and the choice cancelled,
// ChangeExtPlayerClick returns false and both the mark and the setting go to the internal player;
// a song stopped on the first line stays stopped.
void TKDf1::ExternalPlayerClick() {
    if (MidiPlaying()) StopPlayback();
    if (FSettings.extPlayer.empty() && !ChangeExtPlayerClick()) {
        Action("InternalPlayer")->setChecked(true);
        FSettings.internalPlayer = true;
        return;
    }
    FSettings.internalPlayer = false;
    Action("ExternalPlayer")->setChecked(true);
}

// False means nothing was chosen, and the stored player is then untouched. Choosing a file does
// not itself switch to the external player; ExternalPlayerClick does that after a true result.
bool TKDf1::ChangeExtPlayerClick() {
    const QString current = FromPath(FSettings.extPlayer);
    const QString chosen = FLinks.ChooseExtPlayer ? FLinks.ChooseExtPlayer(current)
                                                  : QFileDialog::getOpenFileName(this, QString(), current);
    if (chosen.isEmpty()) return false;
    FSettings.extPlayer = ToPath(chosen);
    if (FLinks.ShowInfo)
        FLinks.ShowInfo(chosen);
    else
        InfoBox(chosen);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The "Image" menu

SongRow* TKDf1::SelectedRowOfCurrentList() {
    // Null when nothing is selected or the selected index is past the end of the list. The pointer
    // leads into the list itself, so it holds only as long as the list is not changed.
    TSongListView& view = CurrentList();
    const std::optional<std::size_t> row = view.SelectedRow();
    SongList& list = view.Model().List();
    if (!row || *row >= list.size()) return nullptr;
    return const_cast<SongRow*>(&list[*row]);
}

void TKDf1::ConnectImageMenu() {
    for (const char* name : {"Imagerep1", "Deleteimrep1", "Imageback1", "deleteimback1", "Defaut2",
                             "Erase1", "ignore", "first"})
        Action(name)->setEnabled(true);
    Menu("PrefOrder")->menuAction()->setEnabled(true);
    connect(Action("Imagerep1"), &QAction::triggered, this, &TKDf1::ImageRepClick);
    connect(Action("Deleteimrep1"), &QAction::triggered, this, &TKDf1::DeleteImageRepClick);
    // The karaoke window's own picture actions.
    const std::pair<const char*, const char*> karaActions[] = {
        {"Imageback1", "File"}, {"Defaut2", "defaut"}, {"deleteimback1", "erase"}, {"Erase1", "erased"}};
    // Each lambda copies the pointer out of karaActions, which is gone when this method returns;
    // the string literal it points to lives as long as the program.
    for (const auto& [name, action] : karaActions)
        connect(Action(name), &QAction::triggered, this,
                [this, action = action] { emit KaraPictureAction(QLatin1String(action)); });
    // QAction::triggered comes from a user's choice and not from setChecked, so showing a loaded
    // setting in the menu does not write it back through these two lambdas.
    connect(Action("ignore"), &QAction::triggered, this, [this](bool on) { FSettings.ignoreImages = on; });
    connect(Action("first"), &QAction::triggered, this, [this](bool on) { FSettings.firstImages = on; });
    // The order items toggle: a second choice of the checked one unchecks it.
    if (auto* group = Action(kOrderActions[0])->actionGroup())
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (int i = 0; i < 5; ++i) Action(kOrderActions[i])->setEnabled(true);
    for (int i = 0; i < 5; ++i)
        connect(Action(kOrderActions[i]), &QAction::triggered, this, [this, i] { PictureOrderClick(i); });
}

void TKDf1::PictureOrderClick(int order) {
    QAction* item = Action(kOrderActions[order]);
    // The action has toggled itself already: unchecked now means it was checked.
    if (!item->isChecked()) return;
    // With the group's exclusion off, this loop keeps at most one order checked. Choosing CAB1 (3)
    // while ABC1 is checked clears 0, 1, 2 and 4 and stores 3. The setChecked calls do not emit
    // triggered, so this method is not entered again.
    for (int i = 0; i < 5; ++i)
        if (i != order) Action(kOrderActions[i])->setChecked(false);
    FSettings.choiceImage = order;
}

void TKDf1::ImageRepClick() {
    const SongRow* row = SelectedRowOfCurrentList();
    if (row == nullptr) return;
    // The folder is copied out of the row before the chooser opens; the row is not used after
    // that.
    const std::string folder = FolderOf(row->entry.Path);
    if (folder.empty()) return;
    const std::string kept = ReadFolderPicture(folder);
    // The chooser starts at the picture the folder already has, else at the folder itself.
    const QString start = FromPath(kept.empty() ? folder : kept);
    QString chosen = FLinks.ChoosePicture
                         ? FLinks.ChoosePicture(start)
                         : QFileDialog::getOpenFileName(
                               this, QString(), start,
                               QStringLiteral("Images (*.jpg *.jpeg *.gif *.bmp *.png)"));
    if (chosen.isEmpty()) chosen = start;
    // A folder (no picture file chosen) writes nothing.
    if (chosen.endsWith(QLatin1Char('/'))) return;
    // Catches a start folder without a closing slash. When a picture was kept, cancelling makes
    // `chosen` that same picture, which is simply written again.
    if (chosen == start && kept.empty()) return;
    WriteFolderPicture(folder, ToPath(chosen));
}

void TKDf1::DeleteImageRepClick() {
    const SongRow* row = SelectedRowOfCurrentList();
    if (row == nullptr) return;
    // The question reuses the entry's present caption, so it follows the applied language:
    // "&Delete picture" becomes "Delete picture ?".
    QString question = Action("Deleteimrep1")->text();
    question.remove(QLatin1Char('&'));
    question += QStringLiteral(" ?");
    const bool yes = FLinks.AskYesNo ? FLinks.AskYesNo(question)
                                     : AskYesNo(question) == QMessageBox::Yes;
    if (!yes) return;
    DeleteFolderPicture(FolderOf(row->entry.Path));
}

}  // namespace trovela
