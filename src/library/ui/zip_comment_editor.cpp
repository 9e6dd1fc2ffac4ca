/*
 * Builds the dialog's widgets: the text box takes the spare height, and a row below it holds the
 * two buttons, pushed to the right.
 */
#include "library/ui/zip_comment_editor.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trovela {

TfDEdzik::TfDEdzik(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfDEdzik"));
    setWindowTitle(QStringLiteral("Edit Zik"));
    resize(479, 339);
    auto* layout = new QVBoxLayout(this);
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("Memo1"));
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(FMemo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // SaveButton hands this button out, so its owner can reach it; the closing button stays local.
    FSave = new QPushButton(QStringLiteral("Sauver"), this);
    FSave->setObjectName(QStringLiteral("SaveZik"));
    FSave->setToolTip(QStringLiteral("Sauver"));
    auto* close = new QPushButton(QStringLiteral("Fermer"), this);
    close->setObjectName(QStringLiteral("btMinimzik"));
    buttons->addWidget(FSave);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Both buttons only end the dialog with a result; nothing is stored here, and the text stays
    // in Memo() for the caller to read.
    connect(FSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace trovela
