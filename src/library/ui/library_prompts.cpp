/*
 * Puts each question, box and file choice behind a method that calls its hook when one is set and
 * the real desktop function otherwise. A hook gets no parent widget, and its result is returned
 * unchanged, so callers handle both ways alike.
 */
#include "library/ui/library_prompts.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>

#include "settings/ui/message_boxes.h"

namespace trovela {

int TLibraryPrompts::DoAskYesNo(const QString& text) const {
    // The namespace must be written out: inside the struct the bare name means the member, and
    // calling an empty std::function throws.
    return AskYesNo ? AskYesNo(text) : trovela::AskYesNo(text);
}

int TLibraryPrompts::DoAskYesNoCancel(const QString& text) const {
    return AskYesNoCancel ? AskYesNoCancel(text) : trovela::AskYesNoCancel(text);
}

void TLibraryPrompts::DoInfo(const QString& text) const {
    if (Info)
        Info(text);
    else
        InfoBox(text);
}

void TLibraryPrompts::DoWarning(const QString& text) const {
    if (Warning)
        Warning(text);
    else
        WarningBox(text);
}

QString TLibraryPrompts::DoOpenFile(QWidget* parent, const QString& folder,
                                    const QString& filter) const {
    if (OpenFile) return OpenFile(folder, filter);
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
}

QString TLibraryPrompts::DoSaveFile(QWidget* parent, const QString& proposed,
                                    const QString& filter) const {
    if (SaveFile) return SaveFile(proposed, filter);
    // A dialog object is used because the static getSaveFileName cannot set a default suffix.
    QFileDialog dialog(parent, QString(), proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("jbk"));
    dialog.selectFile(proposed);
    // Cancelling and an empty selection both give an empty string, which callers take as "no
    // file".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

bool TLibraryPrompts::DoRunDialog(QDialog& dialog) const {
    if (RunDialog) return RunDialog(dialog);
    return dialog.exec() == QDialog::Accepted;
}

bool TLibraryPrompts::DoMoveToTrash(const QString& path) const {
    if (MoveToTrash) return MoveToTrash(path);
    return QFile::moveToTrash(path);
}

}  // namespace trovela
