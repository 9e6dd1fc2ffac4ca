#pragma once

#include <QComboBox>
#include <QString>
#include <string>
#include <vector>

namespace trovela {

// The language box of the options and first-use dialogs (object name "cbLocale"): an editable
// list of the language file's sections that completes what is typed. Each change of its text
// made by typing (erasing and typing "." excepted) looks for the first entry that begins with
// the text, without regard to case; when one does, the box shows that entry with the part not
// typed selected, and reports the entry. Choosing an entry from the list reports it too.
// User-interface thread only.
class TLanguageBox : public QComboBox {
    Q_OBJECT

  public:
    explicit TLanguageBox(QWidget* parent = nullptr);

    // The entries, in the order of the language file; the text typed is kept.
    void SetLanguages(const std::vector<std::string>& languages);

  signals:
    // A language was taken: the whole name of its entry.
    void Completed(const QString& language);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void NoteKey(const QKeyEvent* key);
    void TextEdited(const QString& text);

    bool FNoCompletion = false;  // the last key typed erased, or was "."
};

}  // namespace trovela
