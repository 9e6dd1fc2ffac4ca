#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace trovela {

class TLanguageBox;

// The first-use dialog (object name "TFirstScreen"), shown at start while no language has
// been chosen: the language and the MIDI output, asked in both languages at once (its texts
// are not translated). It stores nothing; the start-up sequence reads the choices after it
// closes. User-interface thread only.
class TFirstScreen : public QDialog {
    Q_OBJECT

  public:
    // `languages`: the language file's sections; `outputs`: a copy of the console's output
    // list with `selectedOutput` chosen (none, -1, chooses the last); `offered`: the
    // language shown at first (the desktop's, when the file has it), or empty.
    TFirstScreen(const std::vector<std::string>& languages,
                 const std::vector<std::string>& outputs, int selectedOutput,
                 const std::string& offered, QWidget* parent = nullptr);

    // The language taken: the one the box completed or the user chose; else, when the
    // dialog was closed with OK, the one offered. Empty when none, so the dialog comes back
    // at the next start.
    std::string ChosenLanguage() const;
    int ChosenOutput() const;

    TLanguageBox* LanguageBox() const { return FLocale; }
    QComboBox* OutputBox() const { return FOutput; }
    QPushButton* OkButton() const { return FOk; }

  private:
    TLanguageBox* FLocale = nullptr;
    QComboBox* FOutput = nullptr;
    QPushButton* FOk = nullptr;
    std::string FCompleted;
    std::string FOffered;
};

}  // namespace trovela
