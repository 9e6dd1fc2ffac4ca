#include "lyrics/ui/karaoke_encoding.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <utility>

#include "platform/text_encoding.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// The menu's captions: language keys with their French texts. An encoding without a key
// (UTF-8) is called by its own name in every language.
struct TEncodingCaption {
    const char* Charset;
    const char* Key;
    const char* French;
};

constexpr TEncodingCaption kCaptions[] = {
    {"WINDOWS-1252", "enc1252", "Occidental (Windows-1252)"},
    {"CP850", "enc850", "Occidental (DOS 850)"},
    {"WINDOWS-1250", "enc1250", "Europe centrale (Windows-1250)"},
    {"WINDOWS-1251", "enc1251", "Cyrillique (Windows-1251)"},
    {"WINDOWS-1253", "enc1253", "Grec (Windows-1253)"},
    {"WINDOWS-1254", "enc1254", "Turc (Windows-1254)"},
    {"SHIFT_JIS", "encsjis", "Japonais (Shift-JIS)"},
    {"GB18030", "encgbk", "Chinois simplifié (GBK)"},
    {"BIG5", "encbig5", "Chinois traditionnel (Big5)"},
};

QString MenuTitle() {
    return UiText("textencoding", "Encodage du texte");
}

QString AutomaticCaption() {
    return UiText("automatic", "Automatique");
}

QString ChoiceCaption(const std::string& charset) {
    for (const TEncodingCaption& caption : kCaptions)
        if (charset == caption.Charset) return UiText(caption.Key, caption.French);
    if (const SongEncodingChoice* choice = FindSongEncodingChoice(charset))
        return QString::fromUtf8(choice->caption);
    return QString::fromStdString(charset);
}

}  // namespace

QString SongCaptionText(const std::string& caption, const SongEncoding& encoding) {
    if (encoding.charset.empty()) return QString::fromStdString(SongTextToUtf8(caption));
    return QString::fromStdString(TitleTextToUtf8(caption, encoding));
}

TKaraEncoding::TKaraEncoding(TLyricTimeline& timeline, QMenu* popup, QAction* before,
                             std::function<void()> changed, std::function<void()> redraw)
    : FTimeline(timeline), FChanged(std::move(changed)), FRedraw(std::move(redraw)) {
    FMenu = new QMenu(MenuTitle(), popup);
    FMenu->setObjectName("TextEncoding");
    if (before != nullptr)
        popup->insertMenu(before, FMenu);
    else
        popup->addMenu(FMenu);
    FGroup = new QActionGroup(FMenu);
    FGroup->setExclusive(true);
    const auto add = [this](const std::string& charset, const QString& caption) {
        QAction* action = FMenu->addAction(caption);
        action->setObjectName(charset.empty() ? QStringLiteral("EncodingAutomatic")
                                              : "Encoding" + QString::fromStdString(charset));
        action->setCheckable(true);
        FGroup->addAction(action);
        QObject::connect(action, &QAction::triggered, FMenu, [this, charset] { Choose(charset); });
        FActions.emplace_back(charset, action);
    };
    add("", AutomaticCaption());
    FMenu->addSeparator();
    for (const SongEncodingChoice& choice : SongEncodingChoices())
        add(choice.charset, ChoiceCaption(choice.charset));
    ShowChoice();
}

void TKaraEncoding::ApplyLanguage() {
    FMenu->setTitle(MenuTitle());
    for (const auto& [charset, action] : FActions)
        if (!charset.empty()) action->setText(ChoiceCaption(charset));
    ShowChoice();
}

TKaraEncoding::~TKaraEncoding() = default;

void TKaraEncoding::SetSongFile(std::string path, std::string member) {
    FNextPath = std::move(path);
    FNextMember = std::move(member);
    FNextAnnounced = true;
}

void TKaraEncoding::SongStarted() {
    if (FNextAnnounced) {
        FPath = std::move(FNextPath);
        FMember = std::move(FNextMember);
    } else {
        // A song the window was not told about (opened in the console): nothing to look up,
        // and the last song's choice must not follow it.
        FPath.clear();
        FMember.clear();
    }
    FNextPath.clear();
    FNextMember.clear();
    FNextAnnounced = false;
    std::string choice;
    if (!FPath.empty() && FStore.Find) choice = FStore.Find(FPath, FMember);
    // A name this program no longer offers (an edited cache) counts as no choice.
    if (!choice.empty() && FindSongEncodingChoice(choice) == nullptr) choice.clear();
    // The texts still on the timeline (title lines) are the last song's: the decision waits
    // for the builder's first refresh. Captions given before the song started (the library
    // names the song first) were read in the last song's encoding: the window reads them again.
    FEncoding.Restart(choice, FTimeline);
    if (FChanged) FChanged();
    ShowChoice();
}

void TKaraEncoding::Choose(const std::string& charset) {
    FEncoding.SetChoice(charset);
    if (!FPath.empty() && FStore.Store) FStore.Store(FPath, FMember, charset);
    Update();
    if (FRedraw) FRedraw();
}

void TKaraEncoding::Update() {
    if (FEncoding.Update(FTimeline) && FChanged) FChanged();
    ShowChoice();
}

QAction* TKaraEncoding::Action(const std::string& charset) const {
    for (const auto& [name, action] : FActions)
        if (name == charset) return action;
    return nullptr;
}

void TKaraEncoding::ShowChoice() {
    if (QAction* chosen = Action(FEncoding.Choice())) chosen->setChecked(true);
    // "Automatic" tells what it found, so the user sees what a choice would change.
    const std::string& found = FEncoding.Detected().charset;
    QString automatic = AutomaticCaption();
    if (!found.empty()) automatic += " (" + ChoiceCaption(found) + ")";
    if (QAction* action = Action("")) action->setText(automatic);
}

}  // namespace trovela
