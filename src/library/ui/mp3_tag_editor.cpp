/*
 * Puts the ID3v1 tag of a row's MP3 file into a TFEdit dialog and returns a changed copy of the
 * row once the new tag is stored. The tag read first stays the base that the typed values are
 * merged into, and the result is written to the path it was read from. Text passes between song
 * text and UTF-8 through Shown and Typed. For an archive member that path is an extracted copy,
 * which has to go back into its archive before the row is updated.
 */
#include "library/ui/mp3_tag_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "library/extraction.h"
#include "library/mp3_tag_edit.h"
#include "library/ui/library_prompts.h"
#include "library/ui/row_edit_dialog.h"
#include "platform/exception.h"
#include "platform/log.h"
#include "platform/text_encoding.h"
#include "library/text_catalogue.h"
#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

QString Shown(std::string_view songText) {
    return QString::fromStdString(SongTextToUtf8(songText));
}

std::string Typed(const QLineEdit* edit) {
    return SongTextFromUtf8(edit->text().toStdString());
}

}  // namespace

std::optional<SongRow> EditMp3Tag(QWidget* parent, const SongRow& row,
                                  const std::optional<QString>& pictureCaption,
                                  const TLibraryPrompts& prompts) {
    // This local copy serves both the path lookup and the later store into the archive, so the
    // caller's row stays as it was.
    TKItem entry = row.entry;
    const std::string path = InfoPath(entry).path;
    if (path.empty()) return std::nullopt;
    Id3v1Tag read;
    try {
        ReadId3v1File(read, path);
    } catch (const EFOpenError&) {
        return std::nullopt;
    }

    TFEdit dialog(parent);
    if (QPushButton* cancel = dialog.Buttons()->button(QDialogButtonBox::Cancel))
        cancel->setText(UiText("cancel", "Annuler"));
    dialog.ShowGenre();
    QComboBox* genre = dialog.GenreList();
    for (int g = 0; g < kGenreCount; ++g) genre->addItem(QString::fromUtf8(GenreName(g).data(),
                                                                          static_cast<int>(GenreName(g).size())));
    const std::pair<const char*, const char*> labels[] = {
        {"col0", "Fichier"}, {"col1", "Titre"}, {"col2", "Interprète"},
        {"col3", "Style"},   {"col4", "Album"}, {"col5", "Année"}};
    for (int i = 0; i < 6; ++i) dialog.LineLabel(i)->setText(UiText(labels[i].first, labels[i].second));
    if (pictureCaption) {
        dialog.LineLabel(TFEdit::kPictureLine)->setText(*pictureCaption);
        dialog.Line(TFEdit::kPictureLine)->setText(Shown(row.Column(kColumnPicture)));
    } else {
        dialog.HidePictureLine();
    }
    dialog.Line(0)->setText(Shown(row.caption));
    dialog.Line(0)->setReadOnly(true);
    dialog.Line(0)->setFocusPolicy(Qt::ClickFocus);  // Tab passes it by
    dialog.Line(1)->setText(Shown(read.Title));
    dialog.Line(2)->setText(Shown(read.Artist));
    // A genre outside 0 to kGenreCount - 1 selects no item, as index -1 means "none" to a combo
    // box.
    genre->setCurrentIndex(read.Genre >= 0 && read.Genre < kGenreCount ? read.Genre : -1);
    if (read.Genre < 0) genre->setEditText(QString());
    dialog.Line(4)->setText(Shown(read.Album));
    dialog.Line(5)->setText(Shown(read.Year));
    dialog.Line(1)->setFocus();

    if (!prompts.DoRunDialog(dialog)) return std::nullopt;

    Mp3TagEdit edit;
    edit.Title = Typed(dialog.Line(1));
    edit.Artist = Typed(dialog.Line(2));
    // A name typed into the list counts when it is one of the table's.
    edit.Genre = genre->findText(genre->currentText(), Qt::MatchFixedString);
    edit.Album = Typed(dialog.Line(4));
    edit.Year = Typed(dialog.Line(5));
    // Genre arrives here as a list index, or as -1 when the text matched no item; letter case does
    // not matter in that match.
    const Id3v1Tag tag = EditedTag(read, edit);

    const TagWriteResult result = WriteTagWithPermission(path, tag, [&](const std::string& file) {
        const std::string text = FormatText(
            UiText("qfileroq", "%s est en lecture seule. Ecrire quand meme?").toStdString(), file);
        return prompts.DoAskYesNo(QString::fromStdString(text)) == kIdYes;
    });
    // Tested apart from `written`: the message can appear and the edit still go on.
    if (result.attribError) prompts.DoInfo(QStringLiteral("Attrib error"));
    if (!result.written) {
        if (!result.reason.empty()) LogLine(("tag editor: " + result.reason).c_str());
        prompts.DoInfo(UiText("filnopen", "Erreur d'ouverture du fichier"));
        return std::nullopt;
    }
    if (entry.IsMember()) {
        // The tag went into the extracted copy: the archive takes it back.
        const std::vector<std::string> failures = StoreBackInArchive(entry);
        for (const std::string& f : failures) prompts.DoWarning(QString::fromStdString(f));
        // The row must not show a tag that its archive did not take.
        if (!failures.empty()) return std::nullopt;
    }
    SongRow updated = row;
    // A path: the file system's bytes, not tag text.
    const std::string picture = dialog.Line(TFEdit::kPictureLine)->text().toUtf8().toStdString();
    // The picture counts only when its line was shown; otherwise the text above comes from a
    // hidden line and must not reach the row.
    UpdateRowFromTag(updated, tag, pictureCaption ? &picture : nullptr);
    return updated;
}

}  // namespace trovela
