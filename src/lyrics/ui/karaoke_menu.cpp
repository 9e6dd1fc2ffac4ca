// The karaoke window's popup menu, its commands, the colour and font dialogs, saving the
// lyrics, the control panel's buttons and the "Kara" settings the window keeps.
#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <algorithm>
#include <optional>

#include "lyrics/kara_settings_map.h"
#include "lyrics/lyrics_text.h"
#include "lyrics/ui/background_painter.h"
#include "lyrics/ui/control_panel.h"
#include "lyrics/ui/karaoke_encoding.h"
#include "lyrics/ui/karaoke_window.h"
#include "lyrics/ui/picture_chooser.h"
#include "midi/midi_data.h"
#include "settings/karaoke_settings.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// Builds one item's text. An empty key marks a caption that is not translated: it is returned as
// it stands, and the suffix is not added on that path.
QString ItemCaption(const TKaraMenuItem& item) {
    if (*item.Key == '\0') return QString::fromUtf8(item.Caption);
    QString text = UiText(item.Key, item.Caption);
    // The MP3 delay item shows the delay text without its accelerator.
    if (item.Command == TKaraCommand::DelayMp3) text = StripAccelerator(text);
    return text + QString::fromUtf8(item.Suffix);
}

// Asks for a colour with Qt's own dialog. Cancelling yields an invalid QColor, which becomes
// nullopt, so callers can tell "no change" from a choice of black.
std::optional<TLyricColor> StandardColorDialog(TLyricColor initial, const QString& title,
                                               QWidget* parent) {
    const QColor chosen = QColorDialog::getColor(ToQColor(initial), parent, title);
    if (!chosen.isValid()) return std::nullopt;
    // rgb() carries the alpha in its top byte, so opaque red comes as 0xFFFF0000. The mask leaves
    // 0xFF0000, the form in which the lyric colours are stored and compared.
    return static_cast<TLyricColor>(chosen.rgb() & 0xFFFFFF);
}

// Asks for a font with Qt's dialog and turns the answer into a TLyricFont. The result starts as a
// copy of the initial font, so fields the dialog does not offer, such as the colour, keep their
// values.
std::optional<TLyricFont> StandardFontDialog(const TLyricFont& initial, QWidget* parent) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, TLyricFonts::ToQFont(initial), parent, QString(),
                                              QFontDialog::DontUseNativeDialog);
    if (!ok) return std::nullopt;
    TLyricFont font = initial;
    font.Name = chosen.family().toStdString();
    // Qt reports a point size of -1 for a font that was set in pixels, so the two branches each
    // derive the missing unit at 96 dots per inch.
    if (chosen.pointSize() > 0) {
        font.Size = chosen.pointSize();
        // Height is negative pixels, and adding 36 (half of 72) rounds to the nearest one. 12
        // points give -(1152 + 36) / 72, which is -16; 11 points give -1092 / 72, which is -15.
        font.Height = -(chosen.pointSize() * 96 + 36) / 72;
    } else {
        // The way back from pixels to points: 16 pixels give a Height of -16 and a Size of 16 * 72
        // / 96 = 12.
        font.Height = -chosen.pixelSize();
        font.Size = chosen.pixelSize() * 72 / 96;
    }
    font.Bold = chosen.bold();
    font.Italic = chosen.italic();
    font.Underline = chosen.underline();
    font.StrikeOut = chosen.strikeOut();
    return font;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Menu

void TKara::BuildMenu() {
    // The menu is built from two tables, the items in their order and the submenus by path.
    // Submenus are created when the first item that lives in them is reached, so the item order
    // also decides where a submenu appears.
    FPopup = new QMenu(this);
    FPopup->setObjectName("PopupMenu1");
    std::vector<std::pair<std::string, QMenu*>> submenus;
    // Returns the menu for a path, creating it on first use and remembering it in submenus. A path
    // used by an item has to be listed in KaraSubmenus(), since the result is dereferenced at
    // once.
    auto submenuFor = [&](const std::string& path) -> QMenu* {
        if (path.empty()) return FPopup;
        for (const auto& [name, menu] : submenus)
            if (name == path) return menu;
        QMenu* parent = FPopup;
        // The part before the last slash names the parent: "A/B" goes into "A". The parent must
        // have been created by an earlier item, otherwise the submenu hangs directly under the
        // popup.
        const auto slash = path.rfind('/');
        if (slash != std::string::npos) {
            for (const auto& [name, menu] : submenus)
                if (name == path.substr(0, slash)) parent = menu;
        }
        QMenu* menu = nullptr;
        for (const TKaraSubmenu& sub : KaraSubmenus()) {
            if (path != sub.Path) continue;
            const QString caption =
                *sub.Key != '\0' ? UiText(sub.Key, sub.Caption) : QString::fromUtf8(sub.Caption);
            menu = parent->addMenu(caption);
            menu->setObjectName(sub.Name);
        }
        submenus.emplace_back(path, menu);
        return menu;
    };
    const std::vector<TKaraMenuItem>& items = KaraMenuItems();
    // The shortcuts run parallel to the items: shortcuts[i] belongs to items[i], and an empty
    // string means the item has none.
    const std::vector<std::string> shortcuts = EffectiveShortcuts(items);
    FActions.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TKaraMenuItem& item = items[i];
        QAction* action = submenuFor(item.Submenu)->addAction(ItemCaption(item));
        action->setObjectName(item.Name);
        action->setCheckable(item.Checkable);
        // ToggleValue gives the address of the bool behind a command, or null for a command that
        // is not a switch. Such an item gets no initial check mark.
        if (bool* value = ToggleValue(item.Command, FOptions, FTimeline))
            action->setChecked(*value);
        if (!shortcuts[i].empty()) {
            // The action is also added to the window itself. An action that lives only in a closed
            // popup would not react to its key.
            action->setShortcut(QKeySequence(QString::fromStdString(shortcuts[i])));
            action->setShortcutContext(Qt::WindowShortcut);
            addAction(action);
        }
        // The command is copied because the lambda outlives this loop pass. The signal is
        // triggered, not toggled, so the setChecked calls in Redraw do not run the command again.
        const TKaraCommand command = item.Command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        // FActions keeps the order of KaraMenuItems(). ApplyLanguage, MenuAction and Redraw pair
        // the two by index, so an item must not be skipped here.
        FActions.push_back(action);
    }
}

// Changes the texts in place instead of building the menu again, so actions, shortcuts,
// connections and check marks survive a change of language.
void TKara::ApplyLanguage() {
    const std::vector<TKaraMenuItem>& items = KaraMenuItems();
    for (std::size_t i = 0; i < items.size() && i < FActions.size(); ++i)
        FActions[i]->setText(ItemCaption(items[i]));
    // Submenus are found by the object name BuildMenu gave them, at any depth below the popup. One
    // with an empty key has a fixed caption and is left alone.
    for (const TKaraSubmenu& sub : KaraSubmenus())
        if (auto* menu = FPopup->findChild<QMenu*>(sub.Name); menu != nullptr && *sub.Key != '\0')
            menu->setTitle(UiText(sub.Key, sub.Caption));
    if (FEncoding) FEncoding->ApplyLanguage();
    FPanel->ApplyLanguage();
}

// Finds the action through the item table, as the action itself does not store its command. The
// result is null when no item has the command or the menu has not been built yet.
QAction* TKara::MenuAction(TKaraCommand command) const {
    const std::vector<TKaraMenuItem>& items = KaraMenuItems();
    for (std::size_t i = 0; i < items.size() && i < FActions.size(); ++i)
        if (items[i].Command == command) return FActions[i];
    return nullptr;
}

// Works in two stages. Commands that do something are handled by the first switch and return;
// whatever falls through is treated as a switch on one bool of the options or the timeline.
void TKara::RunCommand(TKaraCommand command) {
    using C = TKaraCommand;
    switch (command) {
        case C::Dir:
            if (FLinks.ShowLibrary) FLinks.ShowLibrary();
            return;
        case C::Midi:
            if (FLinks.ShowConsole) FLinks.ShowConsole();
            return;
        case C::Multimedia:
            emit MultimediaRequested();
            return;
        case C::Fonts:
            FontsCommand();
            return;
        case C::ActiveColor:
        case C::PostActiveColor:
        case C::NormalColor:
        case C::SecondVoiceColor:
        case C::TextBoxColor:
        case C::BackColor:
        case C::GradientColor:
            ColorCommand(command);
            return;
        case C::SongPicture:
            SongPictureCommand();
            return;
        case C::EraseSongPicture:
            EraseSongPictureCommand();
            return;
        case C::IdlePicture:
            IdlePictureCommand();
            return;
        case C::EraseIdlePicture:
            EraseIdlePictureCommand();
            return;
        case C::Slideshow:
            SlideshowCommand();
            return;
        case C::SlideshowDelay:
            SlideshowDelayCommand();
            return;
        case C::FullScreen:
            FulS1Click();
            return;
        case C::SaveLyrics:
            SaveLyricsCommand();
            return;
        case C::DelayMidi:
            Delay1Click();
            return;
        case C::DelayMp3:
            Delaymp3Click();
            return;
        default:
            break;
    }
    // A command with no value behind it ends here without a redraw.
    bool* value = ToggleValue(command, FOptions, FTimeline);
    if (value == nullptr) return;
    *value = !*value;
    // The placement modes of one picture exclude one another.
    switch (command) {
        // The value has been flipped already, so it tells the new state. Clicking "tile" while it
        // is off selects Tiled; clicking it again finds false and goes back to Plain.
        case C::SongTile:
            SetSongPictureMode(FOptions, *value ? TPictureMode::Tiled : TPictureMode::Plain);
            break;
        case C::SongStretch:
            SetSongPictureMode(FOptions, *value ? TPictureMode::Stretched : TPictureMode::Plain);
            break;
        case C::SongStretchProportional:
            SetSongPictureMode(FOptions, *value ? TPictureMode::Proportional : TPictureMode::Plain);
            break;
        case C::IdleTile:
            SetIdlePictureMode(FOptions, *value ? TPictureMode::Tiled : TPictureMode::Plain);
            break;
        case C::IdleStretch:
            SetIdlePictureMode(FOptions, *value ? TPictureMode::Stretched : TPictureMode::Plain);
            break;
        case C::IdleStretchProportional:
            SetIdlePictureMode(FOptions, *value ? TPictureMode::Proportional : TPictureMode::Plain);
            break;
        default:
            break;
    }
    // How much has to be drawn again is stated per item in the menu table, so a new switch needs
    // no case here, only the right Redraw entry.
    Redraw(KaraMenuItem(command).Redraw);
}

// Brings the window in line with changed values. The check marks are refreshed before the switch,
// so they are right even for an item whose Redraw is None.
void TKara::Redraw(TKaraRedraw what) {
    // Check marks follow the values (a mode item clears the other two).
    for (std::size_t i = 0; i < FActions.size(); ++i)
        if (bool* value = ToggleValue(KaraMenuItems()[i].Command, FOptions, FTimeline))
            FActions[i]->setChecked(*value);
    switch (what) {
        case TKaraRedraw::None:
            break;
        case TKaraRedraw::Page:
            ComposePage();
            Paint2Paint();
            break;
        case TKaraRedraw::Backgrounds:
        case TKaraRedraw::Synchro:
            // The backgrounds come first because the page is composed on top of them. Composing
            // earlier would show the lyrics on the old background until the next full paint.
            DrawBackground();
            FPainter.DrawSynchroBackground();
            SPaintPaint();
            ComposePage();
            Paint2Paint();
            break;
        case TKaraRedraw::Panel:
        case TKaraRedraw::Geometry:
            FormResize();
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Colours and fonts

void TKara::ColorCommand(TKaraCommand command) {
    using C = TKaraCommand;
    // One method serves seven colours: the first switch reads the present value to preselect in
    // the dialog, the second stores the answer and redraws what depends on it. Nothing is changed
    // when the dialog is cancelled.
    TLyricColor initial = 0;
    switch (command) {
        case C::ActiveColor:
            initial = FTimeline.ActiveColor;
            break;
        case C::PostActiveColor:
            initial = FTimeline.PostColor;
            break;
        case C::NormalColor:
            initial = FTimeline.Font.Color;
            break;
        case C::SecondVoiceColor:
            initial = FTimeline.SecondVoiceColor;
            break;
        case C::TextBoxColor:
            initial = FOptions.TextBoxColor;
            break;
        case C::BackColor:
            initial = FOptions.BackColor;
            break;
        case C::GradientColor:
            initial = FOptions.GradientColor;
            break;
        default:
            return;
    }
    const QString title = StripAccelerator(ItemCaption(KaraMenuItem(command)));
    // A ChooseColor hook, when set, takes the place of Qt's dialog and must likewise return
    // nullopt for a cancel.
    const std::optional<TLyricColor> chosen = FDialogs.ChooseColor
                                                  ? FDialogs.ChooseColor(initial, title)
                                                  : StandardColorDialog(initial, title, this);
    if (!chosen) return;
    const TLyricColor c = *chosen;
    switch (command) {
        case C::NormalColor:
            // Only syllables still in the common colour follow the change; one with a colour of
            // its own keeps it. If the common colour is white, white syllables change and a red
            // one stays red. The comparison needs the old value, so the loop must run before the
            // assignment below it.
            for (IChain& e : FTimeline.Chain)
                if (e.Font.Color == FTimeline.Font.Color) e.Font.Color = c;
            // The choice is stored twice, as the colour in use and in UserColors as the user's
            // own.
            FTimeline.Font.Color = FTimeline.UserColors.Normal = c;
            Redraw(TKaraRedraw::Page);
            break;
        case C::ActiveColor:
            // Same rule as for the normal colour: compare with the old active colour first,
            // replace it afterwards.
            for (IChain& e : FTimeline.Chain)
                if (e.ActiveColor == FTimeline.ActiveColor) e.ActiveColor = c;
            // The page is not composed again here, only the synchro bar. DrawActiveSyllable reads
            // a syllable's ActiveColor whenever it draws one.
            FTimeline.ActiveColor = FTimeline.UserColors.Active = c;
            // The synchro bar's now mark is in the active colour.
            FPainter.DrawSynchroBackground();
            SPaintPaint();
            break;
        case C::PostActiveColor:
            for (IChain& e : FTimeline.Chain)
                if (e.PostColor == FTimeline.PostColor) e.PostColor = c;
            FTimeline.PostColor = FTimeline.UserColors.Post = c;
            Redraw(TKaraRedraw::Page);
            break;
        case C::SecondVoiceColor:
            // Unlike the three colours above, this one is changed on the timeline alone; the chain
            // is not walked.
            FTimeline.SecondVoiceColor = FTimeline.UserColors.SecondVoice = c;
            Redraw(TKaraRedraw::Page);
            break;
        case C::TextBoxColor:
            FOptions.TextBoxColor = c;
            Redraw(TKaraRedraw::Page);
            break;
        case C::BackColor:
            FOptions.BackColor = c;
            // The page and the synchro bar both have the background colours, so both backgrounds
            // are rebuilt.
            Redraw(TKaraRedraw::Backgrounds);
            break;
        case C::GradientColor:
            FOptions.GradientColor = c;
            Redraw(TKaraRedraw::Backgrounds);
            break;
        default:
            break;
    }
}

void TKara::FontsCommand() {
    // As with the colours, a ChooseFont hook replaces the standard dialog when it is set.
    const std::optional<TLyricFont> chosen = FDialogs.ChooseFont
                                                 ? FDialogs.ChooseFont(FTimeline.Font)
                                                 : StandardFontDialog(FTimeline.Font, this);
    if (!chosen) return;
    TLyricFont font = *chosen;
    // The colour is not part of this choice. Without this line a hook that returns another colour
    // would change the normal colour behind ColorCommand's back.
    font.Color = FTimeline.Font.Color;
    // Syllables take over the face field by field rather than by assigning the whole font, because
    // each may have its own Font.Color, which has to stay.
    for (IChain& e : FTimeline.Chain) {
        TLyricFont& f = e.Font;
        if (f.Bold != font.Bold || f.Italic != font.Italic || f.Underline != font.Underline ||
            f.StrikeOut != font.StrikeOut) {
            f.Bold = font.Bold;
            f.Italic = font.Italic;
            f.Underline = font.Underline;
            f.StrikeOut = font.StrikeOut;
        }
        if (f.Size != font.Size || f.Height != font.Height) {
            f.Size = font.Size;
            f.Height = font.Height;
        }
        f.Name = font.Name;
    }
    // The common font is replaced before FormResize, so that the layout is worked out with the new
    // sizes.
    FTimeline.Font = font;
    setFont(TLyricFonts::ToQFont(font));
    FormResize();
    // The trigger top stays at least a line above the trigger bottom.
    const int least = font.Size + 10;
    // With Size 30 the distance must be at least 40. If the trigger bottom is at 300 and the top
    // at 280, the top moves up to 260, but never above the page's top margin.
    if (FGeometry.TriggerBottom - FGeometry.TriggerTop < least) {
        // The option holds the trigger as a percentage of the height between the margins: 260 on a
        // page from 100 to 500 is 160 * 100 / 400 = 40. The lower bound of 1 keeps the division
        // valid when the margins meet.
        const int span = std::max(1, FGeometry.Bottom - FGeometry.Top);
        FGeometry.TriggerTop = std::max(FGeometry.Top, FGeometry.TriggerBottom - least);
        FOptions.TriggerTop = (FGeometry.TriggerTop - FGeometry.Top) * 100 / span;
    }
    FScroll.TurnPage();
    ComposePage();
    Paint2Paint();
}

// ---------------------------------------------------------------------------------------------
// Saving the lyrics

bool TKara::SaveLyricsTo(const QString& path) {
    // The folder is remembered only after a successful write, so a failed attempt does not change
    // where the next dialog opens.
    if (!SaveLyricsText(FTimeline, path.toStdString())) return false;
    FOptions.LyricsFolder = QFileInfo(path).absolutePath().toStdString();
    return true;
}

void TKara::SaveLyricsCommand() {
    // With no lyrics loaded the command ends before a dialog appears.
    if (FTimeline.Empty()) return;
    QString name;
    // The proposed name is the song's file name without its last extension: "My.Song.kar" gives
    // "My.Song". Without a MIDI song the name stays empty.
    if (FMidiSong != nullptr)
        name = QFileInfo(QString::fromStdString(FMidiSong->FileName())).completeBaseName();
    const QString folder = QString::fromStdString(FOptions.LyricsFolder);
    std::optional<QString> path;
    if (FDialogs.ChooseLyricsFile) {
        path = FDialogs.ChooseLyricsFile(folder, name);
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({"Fichiers texte Text Files(*.txt *.TXT)", "All types (*)"});
        // A name typed without an extension gets this one, so "song" is saved as "song.txt".
        dialog.setDefaultSuffix("txt");
        dialog.setDirectory(folder.isEmpty() ? QDir::homePath() : folder);
        dialog.selectFile(name);
        // A cancelled dialog leaves path unset, which the test at the end treats like an empty
        // name.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    // A file that cannot be written is skipped without a message.
    if (path && !path->isEmpty()) SaveLyricsTo(*path);
}

// ---------------------------------------------------------------------------------------------
// Clicks on the page and the control panel

void TKara::PageClicked() {
    // OneClick swaps the meaning of the two clicks: when it is on, a single click asks for the
    // next song and a double click calls FormShow. PageDoubleClicked has to stay the exact mirror
    // of this.
    if (FOptions.OneClick)
        emit NextSongRequested();
    else
        FormShow();
}

void TKara::PageDoubleClicked() {
    if (FOptions.OneClick)
        FormShow();
    else
        emit NextSongRequested();
}

void TKara::ConnectPanel() {
    TKaraControlPanel* p = FPanel;
    // Pinning also shows the panel at once; unpinning only records the choice.
    connect(p, &TKaraControlPanel::PinToggled, this, [this](bool on) {
        FOptions.Pin = on;
        if (on) ShowControlPanel(true);
    });
    connect(p, &TKaraControlPanel::JukeboxClicked, this, &TKara::JukeboxToggleRequested);
    connect(p, &TKaraControlPanel::PlayClicked, this, &TKara::PlayRequested);
    connect(p, &TKaraControlPanel::PauseClicked, this, &TKara::PauseRequested);
    connect(p, &TKaraControlPanel::StopClicked, this, &TKara::StopRequested);
    // The panel's button is passed on as the same signal that the page clicks emit, so a listener
    // handles both in one place.
    connect(p, &TKaraControlPanel::NextClicked, this, &TKara::NextSongRequested);
    connect(p, &TKaraControlPanel::PreviousClicked, this, &TKara::PreviousSongRequested);
    connect(p, &TKaraControlPanel::PianoClicked, this, &TKara::PianoRequested);
    connect(p, &TKaraControlPanel::CountDirectionClicked, this, &TKara::CountDirectionToggled);
    connect(p, &TKaraControlPanel::PositionMoved, this, &TKara::PositionSliderMoved);
    connect(p, &TKaraControlPanel::VolumeNudged, this, &TKara::VolumeNudged);
    connect(p, &TKaraControlPanel::DirectoriesClicked, this, &TKara::DirectoriesClick);
    connect(p, &TKaraControlPanel::MidiClicked, this, &TKara::MidiClick);
    connect(p, &TKaraControlPanel::ColorRequested, this, &TKara::PanelColorCommand);
    connect(p, &TKaraControlPanel::WallpaperRequested, this, &TKara::WallpaperCommand);
    connect(p, &TKaraControlPanel::WallpaperEraseRequested, this, &TKara::WallpaperEraseCommand);
    // A pending timeout of FCursorTimer is cancelled as the panel's menu is about to open.
    connect(p->PopupMenu(), &QMenu::aboutToShow, this, [this] { FCursorTimer.stop(); });
}

void TKara::DirectoriesClick() {
    // The console comes to the front when shown; the library window hides or shows.
    if (FLinks.ConsoleVisible && FLinks.ConsoleVisible() && FLinks.ShowConsole)
        FLinks.ShowConsole();
    // The links are optional. With LibraryVisible unset the library counts as hidden, so a click
    // shows it.
    if (FLinks.LibraryVisible && FLinks.LibraryVisible()) {
        if (FLinks.HideLibrary) FLinks.HideLibrary();
    } else if (FLinks.ShowLibrary) {
        FLinks.ShowLibrary();
    }
}

void TKara::MidiClick() {
    // In full screen the library is shown before the console is switched, whatever state the
    // console is in.
    if (FFullScreen && FLinks.ShowLibrary) FLinks.ShowLibrary();
    if (FLinks.ConsoleVisible && FLinks.ConsoleVisible()) {
        if (FLinks.HideConsole) FLinks.HideConsole();
    } else if (FLinks.ShowConsole) {
        FLinks.ShowConsole();
    }
}

void TKara::PanelColorCommand() {
    const QString title = StripAccelerator(UiText("color", "Couleurs de &Fond"));
    const std::optional<TLyricColor> chosen =
        FDialogs.ChooseColor ? FDialogs.ChooseColor(FOptions.PanelColor, title)
                             : StandardColorDialog(FOptions.PanelColor, title, this);
    // A cancel leaves both the option and the panel as they were.
    if (!chosen) return;
    FOptions.PanelColor = *chosen;
    FPanel->SetColor(*chosen);
}

void TKara::SetPanelTimes(std::int64_t current, std::int64_t total) {
    FPanel->SetTimes(current, total);
}

void TKara::SetPanelPosition(int position) {
    FPanel->SetPosition(position);
}

// ---------------------------------------------------------------------------------------------
// Settings

void TKara::ApplyKaraSettings(const KaraSettings& settings) {
    // The qualified name is needed: inside this class the plain name would find the member
    // function instead of the free one.
    trovela::ApplyKaraSettings(settings, FOptions, FTimeline);
    // An interval of 0 would make Qt fire the timer on every pass of the event loop, so a delay of
    // 0 or less is raised to 1 ms.
    FTimer2.setInterval(std::max(1, FOptions.BackDelay));
    // The pictures the values name (a reset to the defaults names none).
    FSongPicture->Clear();
    FIdlePicture->Clear();
    if (!FOptions.BackImage.empty())
        LoadPicture(*FSongPicture, QString::fromStdString(FOptions.BackImage));
    if (!FOptions.DefaultImage.empty())
        LoadPicture(*FIdlePicture, QString::fromStdString(FOptions.DefaultImage));
    // An empty path gives the panel a null image. A file that cannot be read ends the same way,
    // because QImage is null after a failed load.
    FPanel->SetWallpaper(FOptions.PanelWallpaper.empty()
                             ? QImage()
                             : QImage(QString::fromStdString(FOptions.PanelWallpaper)));
    // Comes last, when the values, the timer and the pictures are all in place.
    ApplyOptions();
}

void TKara::StoreKaraSettings(KaraSettings& settings) const {
    trovela::StoreKaraSettings(FOptions, FTimeline, settings);
}

// The settings are written while the window still holds its values, then the library window is
// shown so that the user is not left without one.
void TKara::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (FLinks.WriteSettings) FLinks.WriteSettings();
    if (FLinks.ShowLibrary) FLinks.ShowLibrary();
}

}  // namespace trovela
