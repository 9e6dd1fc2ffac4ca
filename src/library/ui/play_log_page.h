#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QListWidget;

namespace trovela {

// The "Log" page: the list of the songs started (LogBox), one line each, with buttons that
// clear it and save it as a text file.
//
// Threads: UI thread only.
class TPlayLogPage : public QWidget {
    Q_OBJECT

  public:
    explicit TPlayLogPage(QWidget* parent = nullptr);

    // Adds the line of a song started now: the date and time in the user's short date and
    // long time formats, two blanks, the file.
    void AddSong(const std::string& path);
    std::vector<std::string> Lines() const;
    void Clear();
    // Saves the lines to `path`; false (with `why`) when it could not be written.
    bool Save(const QString& path, QString* why);
    QListWidget* LogBox() const { return FBox; }

    // The file to save to, given the name proposed (a save dialog by default); empty to
    // cancel.
    std::function<QString(const QString& proposed)> ChooseSaveFile;
    std::function<void(const QString& text)> ShowError;
    // The folder the save dialog starts in (the catalogue's).
    std::function<QString()> SaveFolder;
    // The name the save dialog proposes: the last one saved under, "default.txt" at first.
    const QString& LastFileName() const { return FLastName; }
    void SaveClicked();

  private:
    QListWidget* FBox = nullptr;
    QString FLastName = QStringLiteral("default.txt");
};

// The date and time of a log line for `when` in the user's formats.
QString LogDateTime(const class QDateTime& when);

}  // namespace trovela
