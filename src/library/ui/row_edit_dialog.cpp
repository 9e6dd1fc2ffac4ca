#include "library/ui/row_edit_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace trovela {

TFEdit::TFEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFEdit"));
    setWindowTitle(QStringLiteral("Trovela:  Edit"));
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < kLines; ++i) {
        auto* label = new QLabel(this);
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
    connect(FPicture, &QToolButton::clicked, this, [this] {
        QLineEdit* line = Line(kPictureLine);
        const QString chosen = QFileDialog::getOpenFileName(
            this, QString(), QFileInfo(line->text()).path(),
            QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.gif)"));
        if (!chosen.isEmpty()) line->setText(chosen);
    });
    FGenre = new QComboBox(this);
    FGenre->setObjectName(QStringLiteral("genre"));
    FGenre->setEditable(true);
    FGenre->setInsertPolicy(QComboBox::NoInsert);
    FGenre->hide();
    grid->addWidget(FGenre, 3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FButtons = buttons;
    grid->addWidget(buttons, kLines, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(460, height());
}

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
