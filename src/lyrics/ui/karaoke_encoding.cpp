#include "lyrics/ui/karaoke_encoding.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <utility>

#include "platform/text_encoding.h"

namespace trovela {

namespace {

constexpr const char* kAutomatic = "Automatic";

QString ChoiceCaption(const std::string& charset) {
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
    FMenu = new QMenu(QStringLiteral("Text encoding"), popup);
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
    add("", QString::fromUtf8(kAutomatic));
    FMenu->addSeparator();
    for (const SongEncodingChoice& choice : SongEncodingChoices())
        add(choice.charset, QString::fromUtf8(choice.caption));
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
    QString automatic = QString::fromUtf8(kAutomatic);
    if (!found.empty()) automatic += " (" + ChoiceCaption(found) + ")";
    if (QAction* action = Action("")) action->setText(automatic);
}

}  // namespace trovela
