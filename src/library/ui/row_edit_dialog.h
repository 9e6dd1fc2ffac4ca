#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace trovela {

class Tlisti;

// The row editor of the catalogue ("TFEdit"): seven lines labelled with the list's column
// headers (file, title, artist, style, album, year, picture). The first line shows the caption
// and is editable on comment rows only; the picture line has a button that opens the
// background-picture chooser (its random box disabled; "Appliquer" opens it again). UI thread.
class TFEdit : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kLines = 7;
    static constexpr int kPictureLine = 6;

    explicit TFEdit(QWidget* parent = nullptr);

    QLineEdit* Line(int i) const { return FEdits[static_cast<std::size_t>(i)]; }
    QLabel* LineLabel(int i) const { return FLabels[static_cast<std::size_t>(i)]; }
    QToolButton* PictureButton() const { return FPicture; }
    // Several rows: only the picture line can be changed.
    void PictureOnly();
    // The genre list ("genre"), hidden until ShowGenre puts it in place of the style line.
    QComboBox* GenreList() const { return FGenre; }
    void ShowGenre();
    // Hides the picture line and its button.
    void HidePictureLine();
    QDialogButtonBox* Buttons() const { return FButtons; }

    // Where the picture chooser opens when no picture was chosen yet in this run: the folder
    // of the karaoke window's current background picture (the wiring sets it).
    static void SetBackgroundFolder(std::function<QString()> folder);
    // Runs the chooser modally and gives its result (tests replace it).
    static void SetChooserRunner(std::function<int(Tlisti&)> runner);
    void ChoosePicture();

  private:
    std::array<QLabel*, kLines> FLabels{};
    std::array<QLineEdit*, kLines> FEdits{};
    QToolButton* FPicture = nullptr;
    QComboBox* FGenre = nullptr;
    QDialogButtonBox* FButtons = nullptr;
};

}  // namespace trovela
