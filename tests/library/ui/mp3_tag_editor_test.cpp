// The MP3 tag editor through its dialog, off screen: from a folder list's pop-up and from the
// catalogue (its pop-up shows the picture line, its tool button does not), the file's tag
// and the row after OK, Cancel, and a read-only file the user declines to write.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <sys/stat.h>

#include "library/extraction.h"
#include "library/id3v1.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/row_edit_dialog.h"
#include "lyrics/ui/picture_chooser.h"
#include "library_window_fixture.h"
#include "platform/file_io.h"

namespace trovela::test {
namespace {

// Puts one tagged MP3 in the song folder and selects its row. Tests queue a handler for each
// dialog before the call that opens it; the handler plays the user, and its result stands for OK
// (true) or Cancel (false).
class Mp3TagEditorTest : public LibraryWindowTest {
  protected:
    // The order matters: the base sets up the folder, the file is written before the program
    // starts so that the listing finds it, and the size is asserted before row 0 is selected.
    void SetUp() override {
        LibraryWindowTest::SetUp();
        WriteFile(songs + "tune.mp3", TaggedMp3("Old title", "Old artist", "Old album", "1999",
                                                "a comment", 13));
        Start();
        ShowAndList();
        ASSERT_EQ(Pane().size(), 1u);
        PaneView().SelectOnly(0);
    }
    // Reads the tag from disk on each call, so a test sees what was really written and not what
    // the row displays.
    Id3v1Tag FileTag() {
        Id3v1Tag tag;
        EXPECT_TRUE(ReadId3v1File(tag, songs + "tune.mp3"));
        return tag;
    }
};

TEST_F(Mp3TagEditorTest, OkWritesTheTagAndTheFolderRowShowsIt) {
    // Queued first because the dialog runs inside EditMp3Tag, which returns only after it has
    // closed.
    dialogs.push_back([](QDialog& d) {
        auto& edit = static_cast<TFEdit&>(d);
        EXPECT_EQ(edit.Line(0)->text(), QStringLiteral("tune"));
        EXPECT_TRUE(edit.Line(0)->isReadOnly());
        EXPECT_EQ(edit.LineLabel(2)->text(), QStringLiteral("Interprète"));
        EXPECT_EQ(edit.Line(1)->text(), QStringLiteral("Old title"));
        EXPECT_EQ(edit.GenreList()->count(), kGenreCount);
        // The file was written with genre number 13, and the list is in genre order, so index 13
        // shows "Pop".
        EXPECT_EQ(edit.GenreList()->currentText(), QStringLiteral("Pop"));
        EXPECT_TRUE(edit.Line(TFEdit::kPictureLine)->isHidden());
        // Longer than the 30 bytes an ID3v1 title can hold, and with accents, so one text tests
        // both the cut and the encoding.
        edit.Line(1)->setText(QStringLiteral("Chanson d'été, longue de plus de trente lettres"));
        edit.GenreList()->setCurrentIndex(17);  // "Rock"
        edit.Line(5)->setText(QStringLiteral("2024"));
        return true;
    });
    EXPECT_EQ(Panes().EditMp3Tag(), 1);
    const Id3v1Tag tag = FileTag();
    // Windows-1252, cut to 30 bytes (the 30th, a blank, is the tag's padding).
    EXPECT_EQ(tag.Title, "Chanson d'\xE9t\xE9, longue de plus");
    EXPECT_EQ(tag.Genre, 17);
    EXPECT_EQ(tag.Year, "2024");
    // Fields the user did not touch must come through the rewrite of the tag unchanged.
    EXPECT_EQ(tag.Artist, "Old artist");
    EXPECT_EQ(tag.Comment, "a comment");
    // The row takes the title as stored, cut and in Windows-1252, not the longer text typed in the
    // dialog.
    EXPECT_EQ(Column(Pane(), 0, kColumnTitle), tag.Title);
    EXPECT_EQ(Column(Pane(), 0, kColumnStyle), "Rock");
    EXPECT_EQ(Column(Pane(), 0, kColumnYear), "2024");
    EXPECT_TRUE(messages.empty());
}

TEST_F(Mp3TagEditorTest, CancelAndADeclinedReadOnlyFileChangeNothing) {
    // The file's bytes and the row are kept from before both attempts, so the checks at the end
    // cover the cancelled edit and the declined one together.
    const Bytes before = ReadWholeFile(songs + "tune.mp3");
    const std::vector<std::string> row = Pane()[0].columns;
    dialogs.push_back([](QDialog& d) {
        static_cast<TFEdit&>(d).Line(1)->setText(QStringLiteral("Cancelled"));
        return false;
    });
    EXPECT_EQ(Panes().EditMp3Tag(), 0);
    // Removes write permission, which makes the editor ask before writing; the cancelled edit
    // above did not get as far as a question.
    ASSERT_EQ(::chmod((songs + "tune.mp3").c_str(), 0444), 0);
    dialogs.push_back([](QDialog& d) {
        static_cast<TFEdit&>(d).Line(1)->setText(QStringLiteral("Declined"));
        return true;
    });
    answers.push_back(kIdNo);
    EXPECT_EQ(Panes().EditMp3Tag(), 0);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QString::fromStdString(songs + "tune.mp3") +
                                QStringLiteral(" est en lecture seule. Ecrire quand meme?"));
    // Declining is still reported as a failure to open the file, so one message is expected after
    // the question.
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Erreur d'ouverture du fichier")});
    EXPECT_EQ(ReadWholeFile(songs + "tune.mp3"), before);
    EXPECT_EQ(Pane()[0].columns, row);
}

TEST_F(Mp3TagEditorTest, TheCataloguePopupShowsThePictureLineAndTheButtonKeepsThePicture) {
    // The catalogue has its own rows, separate from the folder list, but they refer to the same
    // file on disk.
    Main().Catalogues().AddToCatalogue(PaneView(), true);
    TCataloguePage& page = Main().Catalogues();
    SongList& rows = page.Catalogue().rows();
    ASSERT_EQ(rows.size(), 1u);
    page.Catalogue().SetPicture(std::vector<std::size_t>{0}, "/pictures/old.jpg");
    page.ListView().SelectOnly(0);
    // The name is queued for the save dialog. Saving clears the modified flag, which setting the
    // picture would otherwise leave on, so the check after the edit proves that the edit itself
    // marks the catalogue as modified.
    files.push_back(QString::fromStdString(root + "book.jbk"));
    page.SaveCatalogueAs();
    ASSERT_FALSE(page.Catalogue().modified());
    dialogs.push_back([](QDialog& d) {
        auto& edit = static_cast<TFEdit&>(d);
        EXPECT_FALSE(edit.Line(TFEdit::kPictureLine)->isHidden());
        EXPECT_EQ(edit.Line(TFEdit::kPictureLine)->text(), QStringLiteral("/pictures/old.jpg"));
        edit.Line(2)->setText(QStringLiteral("New artist"));
        edit.Line(TFEdit::kPictureLine)->setText(QStringLiteral("/pictures/été.jpg"));
        return true;
    });
    // With true the picture line is shown and its text goes to the row. The MP3 tag has no field
    // for it, so the picture is checked in the catalogue only.
    page.EditSelectedRows(true);
    EXPECT_EQ(FileTag().Artist, "New artist");
    EXPECT_EQ(Column(rows, 0, kColumnArtist), "New artist");
    // The two encodings live side by side in a row: "é" is the single byte E9 in a tag text, but
    // C3 A9 in this path.
    EXPECT_EQ(Column(rows, 0, kColumnPicture), "/pictures/\xC3\xA9t\xC3\xA9.jpg");  // a path stays UTF-8
    EXPECT_TRUE(page.Catalogue().modified());

    dialogs.push_back([](QDialog& d) {
        auto& edit = static_cast<TFEdit&>(d);
        EXPECT_TRUE(edit.Line(TFEdit::kPictureLine)->isHidden());
        edit.Line(4)->setText(QStringLiteral("New album"));
        return true;
    });
    // This way in hides the picture line. A hidden line must not blank the column, so the picture
    // set by the first edit has to be there still.
    page.EditRows();
    EXPECT_EQ(FileTag().Album, "New album");
    EXPECT_EQ(Column(rows, 0, kColumnAlbum), "New album");
    EXPECT_EQ(Column(rows, 0, kColumnPicture), "/pictures/\xC3\xA9t\xC3\xA9.jpg");
}

// The picture button opens the background-picture chooser where the karaoke window's picture
// is, without its random box; "Appliquer" opens it again; Cancel keeps what was chosen; the
// next time it opens where the last picture was chosen.
TEST_F(LibraryWindowTest, ThePictureButtonChoosesThroughThePictureChooser) {
    const std::string backgrounds = root + "backgrounds/";
    const std::string chosen = root + "chosen/";
    // Both folders get a real PNG, since the chooser is asked to select an existing file in each.
    for (const std::string& folder : {backgrounds, chosen}) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "a.png")));
    }
    TFEdit::SetBackgroundFolder([&] { return QString::fromStdString(backgrounds); });
    std::vector<QString> opened;
    // Results and picks are read side by side, one pair for each opening of the chooser. The first
    // ChoosePicture uses two pairs: "applied" with chosen/a.png, which reopens the chooser, then a
    // cancel. The second uses the last pair, accepted with backgrounds/a.png.
    std::vector<int> results = {Tlisti::kApplied, QDialog::Rejected, QDialog::Accepted};
    std::vector<std::string> picks = {chosen + "a.png", "", backgrounds + "a.png"};
    std::size_t call = 0;
    TFEdit::SetChooserRunner([&](Tlisti& chooser) {
        EXPECT_FALSE(chooser.findChild<QCheckBox*>()->isEnabled()) << "the random box";
        opened.push_back(QDir(chooser.Folder()).absolutePath());
        if (!picks[call].empty()) chooser.SelectFile(QString::fromStdString(picks[call]));
        // The index moves on only here, after the pick for the same opening has been read.
        return results[call++];
    });
    TFEdit dialog;
    dialog.ChoosePicture();
    EXPECT_EQ(dialog.Line(TFEdit::kPictureLine)->text(), QString::fromStdString(chosen + "a.png"));
    dialog.ChoosePicture();
    EXPECT_EQ(dialog.Line(TFEdit::kPictureLine)->text(),
              QString::fromStdString(backgrounds + "a.png"));
    // Brings the expected folders to the form recorded in the runner; absolutePath() gives no
    // trailing slash, while the strings above end in one.
    const auto absolute = [](const std::string& folder) {
        return QDir(QString::fromStdString(folder)).absolutePath();
    };
    EXPECT_EQ(opened, (std::vector<QString>{absolute(backgrounds), absolute(chosen),
                                            absolute(chosen)}));
    // Both hooks are static and outlive the dialog, and their lambdas refer to local variables of
    // this test, so they must be cleared before it returns.
    TFEdit::SetChooserRunner(nullptr);
    TFEdit::SetBackgroundFolder(nullptr);
}

TEST_F(LibraryWindowTest, AnArchiveMemberIsEditedAndPutBackIntoItsArchive) {
    // The second member gives the archive something besides the edited song, so the list has more
    // than one row to choose from.
    MakeZip(songs + "album.zip", {{"sung.mp3", TaggedMp3("Zip title", "Zip artist", "", "", "", 0)},
                                  {"other.kar", KarFile("Other", "Artist")}});
    LibrarySettings settings;
    // Lists the archive's members as rows of their own, which is what makes "sung" selectable.
    settings.zipAsFolders = true;
    Start(settings);
    ShowAndList();
    // The row is searched by caption, so the test does not depend on the order of the list.
    std::optional<std::size_t> row;
    for (std::size_t i = 0; i < Pane().size(); ++i)
        if (Pane()[i].caption == "sung") row = i;
    ASSERT_TRUE(row.has_value());
    PaneView().SelectOnly(*row);
    dialogs.push_back([](QDialog& d) {
        auto& edit = static_cast<TFEdit&>(d);
        EXPECT_EQ(edit.Line(1)->text(), QStringLiteral("Zip title"));
        edit.Line(1)->setText(QStringLiteral("Stored back"));
        return true;
    });
    EXPECT_EQ(Panes().EditMp3Tag(), 1);
    EXPECT_TRUE(messages.empty());
    // Read from the archive again.
    TKItem entry = Pane()[*row].entry;
    // Resolves the archive member to a file on disk that the tag reader can open. It is done after
    // the edit, so the new title can only come from the archive, and CleanExtracted is called for
    // the same entry at the end.
    const ResolvedFile file = InfoPath(entry);
    ASSERT_TRUE(file.errors.empty());
    Id3v1Tag tag;
    ASSERT_TRUE(ReadId3v1File(tag, file.path));
    EXPECT_EQ(tag.Title, "Stored back");
    EXPECT_EQ(tag.Artist, "Zip artist");
    CleanExtracted(entry);
}

}  // namespace
}  // namespace trovela::test
