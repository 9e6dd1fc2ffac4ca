/*
 * Builds a small fixed-size dialog that callers fill through its accessors before they run it. The
 * constructor makes every row at once, the hidden second one included, and two methods then turn
 * the same object into its other forms. ShowSecondLine reveals the second row, MakeProgressWindow
 * takes away OK and Enter in the first edit box as ways to accept. Neither change can be undone.
 */
#include "library/ui/find_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace trovela {

TKDFind::TKDFind(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TKDFind"));
    setWindowTitle(QStringLiteral("Trovela:  Find"));
    auto* grid = new QGridLayout(this);
    FLabel = new QLabel(QStringLiteral("Entrer..."), this);
    FLabel->setObjectName(QStringLiteral("Label1"));
    QFont bold = FLabel->font();
    bold.setBold(true);
    FLabel->setFont(bold);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("Edit1"));
    FLabel2 = new QLabel(this);
    FLabel2->setObjectName(QStringLiteral("Label2"));
    FEdit2 = new QLineEdit(this);
    FEdit2->setObjectName(QStringLiteral("Edit2"));
    // Hidden widgets keep their grid rows 2 and 3 but take no space there until ShowSecondLine.
    FLabel2->hide();
    FEdit2->hide();
    FOk = new QPushButton(QStringLiteral("OK"), this);
    FOk->setObjectName(QStringLiteral("OKBtn"));
    FOk->setDefault(true);
    FCancel = new QPushButton(QStringLiteral("Annuler"), this);
    FCancel->setObjectName(QStringLiteral("CancelBtn"));
    grid->addWidget(FLabel, 0, 0);
    grid->addWidget(FEdit, 1, 0);
    grid->addWidget(FLabel2, 2, 0);
    grid->addWidget(FEdit2, 3, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    grid->addLayout(buttons, 4, 0);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    // The flag is set before reject(), so code that runs when the dialog finishes already sees
    // Cancelled() as true.
    connect(FCancel, &QPushButton::clicked, this, [this] {
        FCancelled = true;
        reject();
    });
    connect(FEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(FEdit2, &QLineEdit::returnPressed, this, &QDialog::accept);
    setFixedSize(403, 139);
}

void TKDFind::ShowSecondLine() {
    FLabel2->show();
    FEdit2->show();
    // The size is fixed, so it must be set again: 190 instead of 139 gives the second row 51
    // pixels.
    setFixedSize(403, 190);
}

void TKDFind::MakeProgressWindow() {
    FOk->hide();
    FEdit->setReadOnly(true);
    // Undoes the constructor's connection; a read-only edit box still reports Enter.
    disconnect(FEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
}

}  // namespace trovela
