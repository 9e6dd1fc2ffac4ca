/*
 * Builds the row editor's form of labelled lines and lets a picture chooser fill the last one. The
 * form only holds the texts: callers reach the lines through the accessors, and the mode methods
 * hide or disable parts of it. The background folder, the chooser runner and the last picture
 * folder are shared by all dialogs of this class.
 */
#include "library/ui/row_edit_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPalette>
#include <QToolButton>

#include "lyrics/ui/picture_chooser.h"

namespace trovela {

TFEdit::TFEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFEdit"));
    setWindowTitle(QStringLiteral("Trovela:  Edit"));
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < kLines; ++i) {
        auto* label = new QLabel(this);
        // Object names count from 1 and the arrays from 0, so the picture line, index 6, is
        // "Edit7".
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        label->setBuddy(edit);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        FLabels[static_cast<std::size_t>(i)] = label;
        FEdits[static_cast<std::size_t>(i)] = edit;
    }
    FPicture = new QToolButton(this);
    FPicture->setObjectName(QStringLiteral("btPicture"));
    FPicture->setText(QStringLiteral("..."));
    grid->addWidget(FPicture, kPictureLine, 2);
    connect(FPicture, &QToolButton::clicked, this, &TFEdit::ChoosePicture);
    FGenre = new QComboBox(this);
    FGenre->setObjectName(QStringLiteral("genre"));
    FGenre->setEditable(true);
    // A genre typed by hand stays in the edit field but is not added to the list.
    FGenre->setInsertPolicy(QComboBox::NoInsert);
    FGenre->hide();
    grid->addWidget(FGenre, 3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FButtons = buttons;
    grid->addWidget(buttons, kLines, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(558, 218);
    // Silver to grey, top to bottom, as the program's other edit dialogs.
    QLinearGradient gradient(0, 0, 0, 1);
    // Object mode scales the 0 to 1 coordinates to the painted area; otherwise the whole gradient
    // would fit in one pixel.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, QColor(0xE8, 0xE8, 0xE8));
    gradient.setColorAt(1, QColor(0xA0, 0xA0, 0xA0));
    QPalette shade = palette();
    shade.setBrush(QPalette::Window, gradient);
    setPalette(shade);
    setAutoFillBackground(true);
}

namespace {
// A static inside a function is built on first use, so the setters do not depend on the order in
// which globals are initialised.
std::function<QString()>& BackgroundFolder() {
    static std::function<QString()> folder;
    return folder;
}
std::function<int(Tlisti&)>& ChooserRunner() {
    static std::function<int(Tlisti&)> runner;
    return runner;
}
// The folder of the last picture chosen in any of these dialogs during this run.
QString& LastPictureFolder() {
    static QString folder;
    return folder;
}
}  // namespace

void TFEdit::SetBackgroundFolder(std::function<QString()> folder) {
    BackgroundFolder() = std::move(folder);
}

void TFEdit::SetChooserRunner(std::function<int(Tlisti&)> runner) {
    ChooserRunner() = std::move(runner);
}

void TFEdit::ChoosePicture() {
    // Each round opens a new chooser. After kApplied the loop goes on, and the next chooser starts
    // in the folder of the picture just applied; any other result ends it.
    for (;;) {
        Tlisti chooser(this);
        chooser.SetRandomizeEnabled(false);
        QString folder = LastPictureFolder();
        if (folder.isEmpty() && BackgroundFolder()) folder = BackgroundFolder()();
        chooser.SetFolder(folder);
        const int result = ChooserRunner() ? ChooserRunner()(chooser) : chooser.exec();
        // Cancelling leaves the line as it is, so a picture applied in an earlier round stays.
        if (result == QDialog::Rejected) return;
        const QString file = chooser.FileName();
        // With no file chosen, both the line and the remembered folder keep their values.
        if (!file.isEmpty()) {
            Line(kPictureLine)->setText(file);
            LastPictureFolder() = QFileInfo(file).absolutePath();
        }
        if (result != Tlisti::kApplied) return;
    }
}

// Only visibility changes: neither field's text is copied to the other.
void TFEdit::ShowGenre() {
    Line(3)->hide();
    FGenre->show();
}

void TFEdit::HidePictureLine() {
    LineLabel(kPictureLine)->hide();
    Line(kPictureLine)->hide();
    FPicture->hide();
}

void TFEdit::PictureOnly() {
    for (int i = 0; i < kPictureLine; ++i) Line(i)->setEnabled(false);
}

}  // namespace trovela
