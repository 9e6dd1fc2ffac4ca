#include "settings/ui/language_box.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace trovela {

TLanguageBox::TLanguageBox(QWidget* parent) : QComboBox(parent) {
    setObjectName("cbLocale");
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The box completes by itself, as the dialogs expect; Qt's completer would complete
    // differently and choose entries on its own.
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TLanguageBox::TextEdited);
    connect(this, &QComboBox::activated, this, [this](int index) {
        emit Completed(itemText(index));
    });
}

void TLanguageBox::SetLanguages(const std::vector<std::string>& languages) {
    const QString text = currentText();
    clear();
    for (const std::string& language : languages) addItem(QString::fromStdString(language));
    setCurrentIndex(-1);
    setEditText(text);
}

void TLanguageBox::NoteKey(const QKeyEvent* key) {
    FNoCompletion = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                    key->text() == QLatin1String(".");
}

// Keys reach the line edit through the box (its focus proxy) or straight.
void TLanguageBox::keyPressEvent(QKeyEvent* event) {
    NoteKey(event);
    QComboBox::keyPressEvent(event);
}

bool TLanguageBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress)
        NoteKey(static_cast<QKeyEvent*>(event));
    return QComboBox::eventFilter(watched, event);
}

void TLanguageBox::TextEdited(const QString& text) {
    // Erasing must not bring back what was just erased, and a "." is left as typed.
    if (text.isEmpty() || FNoCompletion) return;
    for (int i = 0; i < count(); ++i) {
        const QString entry = itemText(i);
        if (!entry.startsWith(text, Qt::CaseInsensitive)) continue;
        QLineEdit* edit = lineEdit();
        edit->setText(entry);
        edit->setSelection(static_cast<int>(text.size()),
                           static_cast<int>(entry.size() - text.size()));
        emit Completed(entry);
        return;
    }
}

}  // namespace trovela
